// Workbook contents held in memory between reading (or building) and saving: sheets of cells
// addressed from 1, row then column, as spreadsheet programs number them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QMXExcel {

// The sheet size of the .xlsx format; a reference beyond it makes a workbook corrupt.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr std::size_t kMaxSheetNameLength = 31;
inline constexpr std::size_t kMaxCellTextLength = 32767;
inline constexpr int kMaxColumnWidth = 255;
// Readers give up on a workbook with more cells than this (a parts list has a few thousand);
// it bounds the memory a hostile file can make us spend.
inline constexpr std::size_t kMaxCells = 1000000;

// The number formats of text cells and of number cells. Excel's "_" reserves the width of the
// character after it; files store the number format with that blank (StoredNumberFormat), so
// 5 shows as "5.00 ".
inline constexpr const char* kTextFormat = "@";
inline constexpr const char* kNumberFormat = "0.00_";

enum class CellKind { kEmpty, kText, kNumber, kBoolean, kError };

struct Cell {
  CellKind kind = CellKind::kEmpty;
  std::string text;    // kText and kError
  double number = 0;   // kNumber; kBoolean as 0 or 1
  std::string format;  // number format code; empty for "General"
};

struct Sheet {
  std::string name;
  std::map<std::pair<int, int>, Cell> cells;  // (row, column), both from 1
  std::map<int, int> columnWidths;            // column -> width in characters

  bool Empty() const { return cells.empty(); }
  // First and last row holding a cell (0 for an empty sheet).
  int FirstUsedRow() const { return cells.empty() ? 0 : cells.begin()->first.first; }
  int LastUsedRow() const { return cells.empty() ? 0 : cells.rbegin()->first.first; }
  // The rows of the used range, from its first to its last row (0 for an empty sheet).
  int UsedRowCount() const { return cells.empty() ? 0 : LastUsedRow() - FirstUsedRow() + 1; }
};

struct Workbook {
  std::vector<Sheet> sheets;
  std::size_t activeSheet = 0;
  std::string path;  // the file it was read from or last saved to; empty for a new book
};

// A new workbook as a spreadsheet program makes one: a single empty sheet "Sheet1".
Workbook NewWorkbook();

// The value of a cell as text: texts as they are, numbers in the shortest form with up to 15
// significant digits ("3", "2.5", "1E+20" style exponents as "%.15G" writes them), booleans
// "TRUE"/"FALSE", errors as their code ("#N/A"), empty cells as "".
std::string CellText(const Cell& cell);

// True when `name` can name a sheet: 1 to 31 characters, none of []:*?/\ and no apostrophe at
// either end.
bool ValidSheetName(std::string_view name);

// The number of characters (code points) of UTF-8 text.
std::size_t Utf8Length(std::string_view text);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The format code to store in a file: a trailing "_", "*" or "\" that lacks the character it
// applies to gets a blank, so "0.00_" is stored as the valid code "0.00_ ".
std::string StoredNumberFormat(std::string_view format);

// Parses an "A1" style reference; false for anything else or a cell outside the sheet size.
bool ParseCellReference(std::string_view ref, int& row, int& column);

}  // namespace QMXExcel
