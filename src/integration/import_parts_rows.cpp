// Parts-list import rows: names to paths, amounts, merging and the file look-up.
#include "integration/import_parts_rows.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "qmxlib/qmx_files.h"

namespace {

// Turns workbook names and amounts into rows holding a path and, where one exists on disk, a file.
// Add trims the name, builds the path and merges by the case-folded path in index_, whose values
// are positions in rows_; rows are only appended, so the positions stay right. New rows and
// Refresh share CheckRow, which asks the finder passed in. The finder keeps its folder listings
// for its lifetime, so seeing a new file under a differently cased name can take a fresh finder.
std::string Folded(const std::string& name) { return QString::fromStdString(name).toCaseFolded().toStdString(); }

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

namespace ImportParts {

// Bytes are compared as unsigned, so UTF-8 letters, whose bytes lie above 127, are not taken for
// control characters where char is signed.
std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

int ParseAmount(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 1;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 1;
    value = value * 10 + (text[i] - '0');
    // The limit is one above INT_MAX, so long digit runs cannot overflow value while "-2147483648"
    // still gives 0 as a negative; "2147483648" passes here and gives 1 below.
    if (value > static_cast<long long>(INT_MAX) + 1) return 1;
  }
  if (negative) return 0;
  return value > INT_MAX ? 1 : static_cast<int>(value);
}

bool NameLeavesFolder(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         name.find("..") != std::string::npos || name.find('\0') != std::string::npos;
}

std::string PartPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  std::string extension = QMXFiles::Extension(name);
  if (QString::fromStdString(extension).compare(QLatin1StringView(".dxf"), Qt::CaseInsensitive) != 0)
    path += ".dxf";
  return path;
}


std::string PartFileFinder::Find(const std::string& path) {
  if (path.empty()) return std::string();
  if (IsRegularFile(path)) return path;
  std::string folder = QMXFiles::DriveAndFolder(path);
  std::string name = QMXFiles::NameWithExtension(path);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    std::map<std::string, std::vector<std::string>> names;
    std::error_code ec;
    // A folder that cannot be listed yields the end iterator, so an empty listing is stored and
    // the folder is not tried again.
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, ec), end; !ec && entry != end;
         entry.increment(ec)) {
      std::string file = entry->path().filename().string();
      names[Folded(file)].push_back(file);
    }
    for (auto& [key, files] : names) std::sort(files.begin(), files.end());
    it = folders_.emplace(folder, std::move(names)).first;
  }
  auto match = it->second.find(Folded(name));
  if (match == it->second.end()) return std::string();
  // Listed names may be directories or be gone by now, so each is checked on disk. The folder is
  // joined without a separator and must bring its own.
  for (const std::string& file : match->second)
    if (IsRegularFile(folder + file)) return folder + file;
  return std::string();
}

void CheckRow(ImportPartRow& row, PartFileFinder& finder) {
  row.found = row.outside || row.number <= 0 ? std::string() : finder.Find(row.path);
}

}  // namespace ImportParts

bool ImportPartRows::Add(const std::string& folder, const std::string& name, const std::string& amountText,
                         ImportParts::PartFileFinder& finder) {
  std::string trimmed = ImportParts::Trim(name);
  if (trimmed.empty()) return false;
  int amount = ImportParts::ParseAmount(ImportParts::Trim(amountText));
  std::string path = ImportParts::PartPath(folder, trimmed);
  std::string key = Folded(path);
  // With folder "/p", "A" and then "a.DXF" both have the key "/p/a.dxf": the second only adds its
  // amount, and the row keeps the path "/p/A.dxf".
  auto it = index_.find(key);
  if (it != index_.end()) {
    ImportPartRow& row = rows_[it->second];
    // Summed as long long before the cap, so INT_MAX plus 5 stays INT_MAX instead of overflowing.
    row.amount = static_cast<int>(std::min<long long>(INT_MAX, static_cast<long long>(row.amount) + amount));
    return true;
  }
  ImportPartRow row;
  row.number = Count() + 1;
  row.path = path;
  row.amount = amount;
  row.outside = ImportParts::NameLeavesFolder(trimmed);
  ImportParts::CheckRow(row, finder);
  // Stored before push_back, while rows_.size() is still the new row's position.
  index_.emplace(key, rows_.size());
  rows_.push_back(std::move(row));
  return true;
}

void ImportPartRows::Refresh(ImportParts::PartFileFinder& finder) {
  for (ImportPartRow& row : rows_) ImportParts::CheckRow(row, finder);
}

int ImportPartRows::ExistingCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const ImportPartRow& r) { return r.Exists(); }));
}

void ImportPartRows::ExistingFiles(std::vector<std::string>& files, std::vector<int>& amounts) const {
  files.clear();
  amounts.clear();
  for (const ImportPartRow& row : rows_) {
    if (!row.Exists()) continue;
    files.push_back(row.found);
    amounts.push_back(row.amount);
  }
}
