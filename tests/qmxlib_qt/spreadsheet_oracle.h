// Runs the openpyxl/xlwt oracle script for the spreadsheet tests.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace spreadsheet_oracle {

inline std::string Script() { return std::string(TARVIN_SOURCE_DIR) + "/tests/qmxlib_qt/xlsx_oracle.py"; }

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Writes the named test workbook to `path`; true when the script succeeded.
inline bool Make(const std::string& name, const std::string& path) {
  std::string command = "/usr/bin/python3 " + Quote(Script()) + " make " + name + " " + Quote(path);
  return std::system(command.c_str()) == 0;
}

// Writes several test workbooks with one start of the script: pairs of name and path.
inline bool MakeAll(const std::vector<std::pair<std::string, std::string>>& cases) {
  std::string command = "/usr/bin/python3 " + Quote(Script()) + " make";
  for (const auto& [name, path] : cases) command += " " + name + " " + Quote(path);
  return std::system(command.c_str()) == 0;
}

// openpyxl's reading of the workbook at `path` (an empty object when it failed).
inline QJsonObject Dump(const std::string& path) {
  std::string command = "/usr/bin/python3 " + Quote(Script()) + " dump " + Quote(path);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (::pclose(pipe) != 0) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

}  // namespace spreadsheet_oracle
