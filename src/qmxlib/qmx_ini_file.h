// QMXIniFile: reads and writes the program's own settings file (sections and keys without
// regard to case). Every write is stored at once: the whole file is written to a temporary file
// beside it, which replaces the file only when every write succeeded.
#pragma once

#include <string>

#include "qmxlib/ini_document.h"

class QMXIniFile {
 public:
  QMXIniFile() = default;
  ~QMXIniFile() { Close(); }
  QMXIniFile(const QMXIniFile&) = delete;
  QMXIniFile& operator=(const QMXIniFile&) = delete;

  // Closes an open file first; the path is made absolute (used as given if that fails).
  // 1 when opened (a missing file counts: it is created by the first write), 0 when the path is
  // empty or names something that cannot be read as a file.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  // The stored text, or `defaultValue` when the key is missing or nothing is open.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // True when the value was stored in the file (callers may ignore a failure).
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  // True exactly when the stored text is "true" (case matters); the default when missing.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  // The stored text converted as strtod does (in the C locale; text that is no number gives 0);
  // the default when missing or when the stored number is not finite (nan, inf, 1e999).
  double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;
  // Writes the shortest general form with up to 15 significant digits and '.' as separator.
  bool WriteFloat(const std::string& section, const std::string& key, double value);

  // The text form WriteFloat stores.
  static std::string FloatText(double value);

 private:
  bool Save();

  bool open_ = false;
  std::string path_;
  IniDocument doc_;
};
