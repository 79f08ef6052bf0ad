// INI_FILE: the line-based, in-place editor of the suite settings file.
#include "qmxlib/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "qmxlib/ini_document.h"
#include "qmxlib/qmx_files.h"

namespace {

constexpr char kDeletedMark = 7;

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of("\r\n") == std::string::npos;
}

std::string CutAtLineEnd(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// A scratch file that disappears when closed: in `folder` if possible, else the system's.
std::FILE* OpenScratchFile(const std::string& folder) {
  std::string pattern = (folder.empty() ? std::string("./") : folder) + "TMPXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd >= 0) {
    ::unlink(name.data());
    if (std::FILE* f = ::fdopen(fd, "w+b")) return f;
    ::close(fd);
  }
  return std::tmpfile();
}

// One line with its line end; false at the end of the file.
bool ReadLineFrom(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(f)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace

INI_FILE::INI_FILE(const std::string& p) : path(p), folder(QMXFiles::DriveAndFolder(p)) {
  if (path.empty()) return;
  QMXFiles::SetAttributesQuietly(path, QMXFiles::kAttributeNormal);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    std::FILE* created = std::fopen(path.c_str(), "wb");
    if (!created) return;
    std::fclose(created);
  } else if (!S_ISREG(st.st_mode)) {
    return;
  }
  file = std::fopen(path.c_str(), "r+b");
}

INI_FILE::~INI_FILE() { Close(); }

bool INI_FILE::ReadLine(std::string& line) { return ReadLineFrom(file, line); }

int INI_FILE::FindLine(const std::string& prefix, const std::string& stop) {
  if (!file) return 1;
  std::string line;
  for (;;) {
    long position = std::ftell(file);
    if (position < 0 || !ReadLine(line)) return 1;
    if (!stop.empty() && StartsWithNoCase(line, stop)) return 1;
    if (StartsWithNoCase(line, prefix)) {
      std::fseek(file, position, SEEK_SET);
      return 0;
    }
  }
}

void INI_FILE::ReadString(const std::string& section, const std::string& key, std::string& buffer,
                          const std::string& defaultValue) {
  buffer = defaultValue;
  if (!file) return;
  std::rewind(file);
  std::string line;
  if (FindLine("[" + section + "]", "") != 0) return;
  ReadLine(line);
  std::string prefix = key + "=";
  if (FindLine(prefix, "[") != 0) return;
  ReadLine(line);
  buffer = CutAtLineEnd(line.substr(prefix.size()));
}

std::string INI_FILE::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  std::string buffer;
  ReadString(section, key, buffer, defaultValue);
  return buffer;
}

int INI_FILE::AddSection(const std::string& section) {
  if (!file) return 1;
  modified = true;
  std::rewind(file);
  std::string header = "[" + section + "]";
  if (FindLine(header, "") == 0) return 1;
  if (std::fseek(file, 0, SEEK_END) != 0) return 1;
  long size = std::ftell(file);
  // A last line without its line end must not run into the new header.
  bool needBreak = false;
  if (size > 0 && std::fseek(file, size - 1, SEEK_SET) == 0) {
    needBreak = std::getc(file) != '\n';
    std::fseek(file, 0, SEEK_END);
  }
  if (needBreak) std::fputc('\n', file);
  std::fputs((header + "\n").c_str(), file);
  return std::fflush(file) == 0 ? 0 : 1;
}

int INI_FILE::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  if (!file) return 1;
  modified = true;
  // The scratch copy comes first, so that a failure leaves the file as it was.
  std::FILE* scratch = OpenScratchFile(folder);
  if (!scratch) return 1;
  const std::string header = "[" + section + "]";
  const std::string prefix = key + "=";
  std::string line;

  std::rewind(file);
  if (FindLine(header, "") != 0) AddSection(section);

  // Mark an existing line of the key as deleted.
  std::rewind(file);
  if (FindLine(header, "") == 0 && ReadLine(line) && FindLine(prefix, "[") == 0) {
    long position = std::ftell(file);
    ReadLine(line);
    std::size_t length = CutAtLineEnd(line).size();
    std::fseek(file, position, SEEK_SET);
    std::string marks(length, kDeletedMark);
    std::fwrite(marks.data(), 1, marks.size(), file);
    std::fflush(file);
  }

  // Put the key directly after the header, followed by the non-empty lines that were there.
  bool ok = false;
  std::rewind(file);
  if (FindLine(header, "") == 0 && ReadLine(line)) {
    const bool headerEnded = line.back() == '\n';
    long position = std::ftell(file);
    ok = position >= 0;
    while (ok && ReadLineFrom(file, line))
      ok = std::fwrite(line.data(), 1, line.size(), scratch) == line.size();
    ok = ok && std::fflush(scratch) == 0 && std::fseek(file, position, SEEK_SET) == 0;
    if (ok) {
      // A header that ends the file without a line end gets one before the key.
      std::string entry = (headerEnded ? "" : "\n") + prefix + CutAtLineEnd(value) + "\n";
      ok = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    }
    std::rewind(scratch);
    while (ok && ReadLineFrom(scratch, line))
      if (!IsBlankLine(line)) ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Dropped blank lines may leave the file shorter than before: cut the stale tail.
    long end = std::ftell(file);
    ok = ok && std::fflush(file) == 0 && end >= 0 && ::ftruncate(::fileno(file), end) == 0;
  }
  std::fclose(scratch);
  return ok ? 0 : 1;
}

bool INI_FILE::Close() {
  if (!file) return true;
  std::string kept;
  bool ok = true;
  std::rewind(file);
  std::string line;
  while (ReadLine(line))
    if (line[0] != kDeletedMark) kept += line;
  ok = !std::ferror(file);
  std::fclose(file);
  file = nullptr;
  if (!ok) return false;
  if (kept.empty()) return ::unlink(path.c_str()) == 0;
  if (!modified) return true;
  modified = false;
  return QMXFiles::ReplaceFileContent(path, kept);
}
