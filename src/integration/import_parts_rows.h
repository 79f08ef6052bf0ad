// The rows of a parts-list import: a workbook's names and amounts matched against a folder of
// part drawings. Plain data and rules, shown by TFormImportParts.
#pragma once

#include <map>
#include <string>
#include <vector>

class QMXExcelSheet;

struct ImportPartRow {
  int number = 0;      // running number from 1; 0 for the grid's empty row
  std::string path;    // the folder, '/', the name and ".dxf" unless it already ends so
  int amount = 0;
  bool outside = false;  // the name leads out of the folder: never taken as a file
  std::string found;     // the file found for the path (empty when it is missing)
  bool Exists() const { return !found.empty(); }
};

namespace ImportParts {

// Text with the characters up to and including the blank removed at both ends.
std::string Trim(const std::string& text);

// The amount of a cell: its integer (optional sign, decimal digits), 1 when it is not one
// (empty, text, "3.5", too large), 0 when it is negative.
int ParseAmount(const std::string& text);

// True for a name that would reach outside the chosen folder ("/", "\", ".." or a zero byte).
bool NameLeavesFolder(const std::string& name);

// The grid path of a name: the folder, '/' unless the folder ends with one, the name, and
// ".dxf" unless the name ends with ".dxf" in any case.
std::string PartPath(const std::string& folder, const std::string& name);

// Finds part files: the path itself when it is a regular file, else a regular file of the same
// folder whose name equals the path's name without regard to case (names typed on Windows,
// files on Linux); the first of several such in name order. Each folder is listed once.
class PartFileFinder {
 public:
  std::string Find(const std::string& path);

 private:
  // folder -> case-folded name -> the file names that fold to it, sorted
  std::map<std::string, std::map<std::string, std::vector<std::string>>> folders_;
};

// Checks a row's file again.
void CheckRow(ImportPartRow& row, PartFileFinder& finder);

}  // namespace ImportParts

// The rows of the import grid in order, with an index of their paths for merging.
class ImportPartRows {
 public:
  const std::vector<ImportPartRow>& Rows() const { return rows_; }
  int Count() const { return static_cast<int>(rows_.size()); }

  // Adds one workbook row: a row with an equal path (without regard to case) gets the amount
  // added (kept within int); otherwise a row is appended with the next running number and its
  // file looked up. A name that is empty once trimmed adds nothing and gives false.
  bool Add(const std::string& folder, const std::string& name, const std::string& amountText,
           ImportParts::PartFileFinder& finder);
  // Looks up every row's file again.
  void Refresh(ImportParts::PartFileFinder& finder);
  // The number of rows whose file exists.
  int ExistingCount() const;
  // The result of an accepted import: the files found and their amounts, in row order.
  void ExistingFiles(std::vector<std::string>& files, std::vector<int>& amounts) const;

 private:
  std::vector<ImportPartRow> rows_;
  std::map<std::string, std::size_t> index_;  // case-folded path -> row
};
