// QMXIniFile over IniDocument with write-through, all-or-nothing saving.
#include "qmxlib/qmx_ini_file.h"

#include <sys/stat.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>

#include "qmxlib/qmx_files.h"

namespace {

// strtod that ignores the process locale (a GUI may have set one with ',' as decimal mark).
double StrtodC(const std::string& text) {
  // Created on the first call and kept for the life of the process, so later conversions reuse it.
  static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c ? ::strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

}  // namespace

int QMXIniFile::Open(const std::string& path) {
  // Runs before any check, so a failed Open leaves the object closed. The members are set only at
  // the end, after the file was read completely.
  Close();
  if (path.empty()) return 0;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  std::string resolved = ec ? path : full.string();
  IniDocument doc;
  struct stat st;
  if (::stat(resolved.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return 0;
    std::ifstream in(resolved, std::ios::binary);
    if (!in) return 0;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return 0;
    doc.Parse(content);
  }
  doc_ = std::move(doc);
  path_ = resolved;
  open_ = true;
  return 1;
}

void QMXIniFile::Close() {
  open_ = false;
  path_.clear();
  doc_ = IniDocument();
}

std::string QMXIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
  if (!open_) return defaultValue;
  std::optional<std::string> value = doc_.Get(section, key);
  return value ? *value : defaultValue;
}

bool QMXIniFile::WriteString(const std::string& section, const std::string& key,
                             const std::string& value) {
  if (!open_) return false;
  // The document in memory changes before the save. If saving fails, later reads still return the
  // new value, and the next successful write stores it as well.
  doc_.Set(section, key, value);
  return Save();
}

bool QMXIniFile::ReadBool(const std::string& section, const std::string& key,
                          bool defaultValue) const {
  // The default travels as text through the same comparison, so any stored text other than "true"
  // reads as false even when the default is true.
  return ReadString(section, key, defaultValue ? "true" : "false") == "true";
}

bool QMXIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "true" : "false");
}

double QMXIniFile::ReadFloat(const std::string& section, const std::string& key,
                             double defaultValue) const {
  if (!open_) return defaultValue;
  std::optional<std::string> text = doc_.Get(section, key);
  if (!text) return defaultValue;
  double value = StrtodC(*text);
  return std::isfinite(value) ? value : defaultValue;
}

bool QMXIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  return WriteString(section, key, FloatText(value));
}

std::string QMXIniFile::FloatText(double value) {
  char buffer[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 is stored as "0.3", so a value read back can
  // differ in its last bits. The longest texts, such as "-1.23456789012345e-308" with 22
  // characters, fit the buffer easily.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// Writes the document as loaded by Open plus later Sets; the file on disk is not read again or
// merged.
bool QMXIniFile::Save() { return QMXFiles::ReplaceFileContent(path_, doc_.ToText()); }
