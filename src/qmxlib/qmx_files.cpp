// Path splitting, sizes, permissions and temporary names.
#include "qmxlib/qmx_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "qmxlib/app_services.h"

namespace QMXFiles {
namespace {

// Length of the drive-and-folder part: up to and including the last separator, or "X:" of a
// drive letter.
std::size_t FolderLength(std::string_view path) {
  // The later of the two separators counts: "C:\a/b.txt" has its last one at index 4, so the
  // folder part is 5 characters long.
  std::size_t at = path.find_last_of("/\\");
  if (at != std::string_view::npos) return at + 1;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return 2;
  return 0;
}

// Position of the extension's dot inside the name part, or npos.
std::size_t DotPosition(std::string_view path) {
  std::size_t start = FolderLength(path);
  std::size_t dot = path.find_last_of('.');
  // A dot before start belongs to a folder name: in "a.b/c" the dot is at 1 and the name starts at
  // 4, so there is no extension.
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a unique file "TMPxxxxxx" in folder, deletes it and returns its name.
std::string MakeTemporaryName(const std::string& folder) {
  std::string pattern = WithSeparator(folder) + "TMPXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkstemp writes the chosen letters over the X's, so it needs a writable buffer with its own
  // terminator.
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return std::string();
  ::close(fd);
  ::unlink(buffer.data());
  return std::string(buffer.data());
}

}  // namespace

std::string DriveAndFolder(std::string_view path) {
  return std::string(path.substr(0, FolderLength(path)));
}

std::string PathWithoutExtension(std::string_view path) {
  std::size_t dot = DotPosition(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string NameWithExtension(std::string_view path) {
  return std::string(path.substr(FolderLength(path)));
}

std::string Extension(std::string_view path) {
  std::size_t dot = DotPosition(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string NameWithoutExtension(std::string_view path) {
  std::size_t start = FolderLength(path);
  std::size_t dot = DotPosition(path);
  return std::string(dot == std::string_view::npos ? path.substr(start)
                                                    : path.substr(start, dot - start));
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Testing the remainder instead of adding 1023 first cannot overflow for sizes near the 64-bit
// limit; 1025 gives 1 + 1 = 2.
std::uint64_t SizeInKB(std::uint64_t size) { return size / 1024 + (size % 1024 != 0 ? 1 : 0); }

bool SetAttributesQuietly(const std::string& path, unsigned attributes) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // Keeps the permission, set-id and sticky bits and drops the file type, which chmod does not
  // take.
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttributeReadOnly)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else
    mode |= S_IWUSR;
  // Nothing to change counts as success, even where this process would not be allowed to call
  // chmod.
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(path.c_str(), mode) == 0;
}

std::string TemporaryFolder() {
  std::string folder = "/tmp/";
  if (const char* env = std::getenv("TMPDIR"); env && *env && IsFolder(env))
    folder = WithSeparator(env);
  if (folder.size() > 260) {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size())) return WithSeparator(buffer.data());
    return std::string();
  }
  return folder;
}

std::string TemporaryFileName(const std::string& folder) {
  std::string name = MakeTemporaryName(folder.empty() ? ProgramFolder() : folder);
  if (name.empty()) name = MakeTemporaryName(TemporaryFolder());
  return name;
}

std::string TemporaryPatternBeside(const std::string& target) {
  return target + ".tmp." + std::to_string(static_cast<long>(::getpid())) + ".XXXXXX";
}

void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = DriveAndFolder(target);
  const std::string prefix = NameWithExtension(target) + ".tmp.";
  // A length of 5 is ".tmp." alone: the target has no name part, and the prefix would match files
  // unrelated to it.
  if (prefix.size() == 5) return;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) continue;
    // PID '.' and the six characters of mkstemp.
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    // The rest must be PID, dot and exactly six characters: "123.AbCdEf" has its dot at 3 and 10 -
    // 3 - 1 = 6.
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6) continue;
    long pid = 0;
    // At most nine digits, so the number stays below 2147483647 and fits a 32-bit pid_t.
    bool digits = dot <= 9;
    for (std::size_t i = 0; digits && i < dot; ++i) {
      if (rest[i] < '0' || rest[i] > '9') digits = false;
      else pid = pid * 10 + (rest[i] - '0');
    }
    // Zero must not reach kill, where it means the caller's whole process group instead of one
    // process.
    if (!digits || pid <= 0) continue;
    // Signal 0 delivers nothing and only checks for existence. EPERM means the process runs under
    // another user, so ESRCH alone allows the file to be deleted.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + std::string(name);
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link with a matching name is left in place.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

bool ReplaceFileContent(const std::string& path, std::string_view content) {
  if (path.empty()) return false;
  std::string target = path;
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  // Renaming over a link would replace the link itself. Working on the resolved path keeps the
  // link and puts the temporary file in the real file's folder; a dangling link fails in realpath.
  if (exists && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    target = resolved;
    std::free(resolved);
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return false;
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so the second call puts it back at once. A mask of
    // 022 gives a new file 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  RemoveStaleTemporaries(target);
  std::string pattern = TemporaryPatternBeside(target);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  const char* p = content.data();
  std::size_t left = content.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted write is repeated with the same range; a short write moves p forward and the
    // loop sends what is left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with access for the owner only, so the wanted mode is set explicitly.
  // fsync comes before the rename so that a crash cannot leave the target's name on data that was
  // not yet written.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close stands on the left so that it runs after an earlier failure too.
  ok = (::close(fd) == 0) && ok;
  // Both names are in one folder, so rename swaps the file in one step and a reader sees either
  // the old content or the new.
  ok = ok && ::rename(name.data(), target.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace QMXFiles
