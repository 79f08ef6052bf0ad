// INI_FILE: line-based editor of the suite's shared settings file, changing the file in place.
//
// Comparisons are case-insensitive matches of the start of a line: "[DIR]" matches a line
// beginning "[dir]", "Key=" a line beginning "key=" (no blank before '='). A written key becomes
// the first line after its section header; its old line is overwritten with bytes 7 and dropped
// when the file is closed. A file left empty at close is deleted.
#pragma once

#include <cstdio>
#include <string>

class INI_FILE {
 public:
  // Opens the file for reading and updating, creating it empty when missing (read-only
  // permission is cleared first). Without a file reads give defaults and writes do nothing.
  explicit INI_FILE(const std::string& path);
  // Close().
  ~INI_FILE();
  INI_FILE(const INI_FILE&) = delete;
  INI_FILE& operator=(const INI_FILE&) = delete;

  bool HasFile() const { return file != nullptr; }
  bool Modified() const { return modified; }

  // buffer = the value of the key in the section (the rest of its line after "key=", cut at
  // the first CR or LF), or `defaultValue`.
  void ReadString(const std::string& section, const std::string& key, std::string& buffer,
                  const std::string& defaultValue);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue);
  // 0 written, 1 no file (or the file could not be changed). A line break in the value ends it.
  int WriteString(const std::string& section, const std::string& key, const std::string& value);
  // 0 added, 1 already there or no file.
  int AddSection(const std::string& section);
  // From the current position: 0 when a line beginning with `prefix` is found before a line
  // beginning with a non-empty `stop` (the file then stands at the start of that line), else 1.
  int FindLine(const std::string& prefix, const std::string& stop);

  // Drops the marked lines (when modified) by writing the remaining lines to a temporary file
  // beside the settings file and renaming it over the file, closes it and deletes it when empty.
  // False when the cleaned file could not be stored (the file then keeps its marked lines,
  // which no reader takes for a key). Safe to call twice.
  bool Close();

 private:
  bool ReadLine(std::string& line);

  bool modified = false;
  std::FILE* file = nullptr;
  std::string path;
  std::string folder;
};
