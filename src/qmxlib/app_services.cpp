// Program path, file times and starting programs or documents without a shell.
#include "qmxlib/app_services.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <mutex>
#include <thread>

#include "qmxlib/qmx_files.h"

// Locates the running program, formats file times and starts programs or documents. ShellOpen
// picks the route: an executable file is spawned by its own path, other targets go to the program
// named by DocumentOpener, and both end in Spawn, which hands this environment to the child. The
// opener's name is guarded by a mutex, while the path override is plain shared state.
extern char** environ;

namespace {

std::mutex& OpenerMutex() {
  static std::mutex m;
  return m;
}
// Hands out a bare reference, so callers hold OpenerMutex for as long as they use it.
std::string& Opener() {
  static std::string opener = "xdg-open";
  return opener;
}

// The regular-file test matters because folders usually carry the execute permission too. stat
// follows links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts argv[0] (looked up in PATH when `searchPath`) with the given argument vector, in
// `folder` when not empty. The child is reaped by a background thread.
bool Spawn(const std::vector<std::string>& argv, bool searchPath, const std::string& folder) {
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn call
  // returns. argv needs at least the program name, as args[0] is what gets started.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ok = true;
  // The folder change takes place in the child, so this process keeps its own working folder.
  if (!folder.empty())
    ok = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
  pid_t pid = 0;
  if (ok) {
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The spawn functions return the error number itself instead of setting errno.
    ok = rc == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) return false;
  // Without a wait the finished child would stay as a zombie. The thread is detached and copies
  // the pid, so it does not depend on this call's frame.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; another error ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

}  // namespace

namespace {
std::string& ProgramPathOverride() {
  static std::string path;
  return path;
}
}  // namespace

void SetProgramPathOverride(const std::string& path) { ProgramPathOverride() = path; }

std::string ProgramPath() {
  if (!ProgramPathOverride().empty()) return ProgramPathOverride();
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts silently and adds no closing null. A result that fills the buffer may
    // therefore be cut, and the loop tries again with 8192 bytes, then 16384.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  std::string folder = QMXFiles::DriveAndFolder(ProgramPath());
  // The fallback still ends in '/', so a file name can be appended directly.
  return folder.empty() ? std::string("./") : folder;
}

std::string FileTimeText(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::string();
  std::time_t t = st.st_mtime;
  // localtime_r fills this local struct, so threads do not share a result buffer.
  std::tm local{};
  if (!::localtime_r(&t, &local)) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> out;
  std::string current;
  // `any` records that an argument has begun, even an empty one: a "b c" "" gives a, b c and an
  // empty string, while repeated blanks give nothing.
  bool inQuotes = false, any = false;
  for (char c : parameters) {
    // Quotes are dropped and may open inside an argument: x="a b" becomes x=a b. An unclosed quote
    // runs to the end of the text.
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

bool ShellOpen(const std::string& operation, const std::string& file,
               const std::vector<std::string>& arguments, const std::string& folder) {
  if (file.empty() || (!operation.empty() && operation != "open")) return false;
  struct stat st;
  bool exists = ::stat(file.c_str(), &st) == 0;
  if (!exists && file.find("://") == std::string::npos) return false;
  // Local names are made absolute: the child may change into `folder` first, and a name
  // starting with '-' must not be taken for an option of the opener.
  std::string target = exists ? Absolute(file) : file;
  // Tested in the current folder, before the child changes into `folder`. Relative names inside
  // `arguments` are passed on unchanged.
  if (IsExecutableFile(file)) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(target);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Spawn(argv, false, folder);
  }
  // The opener is looked up in PATH and gets the target alone; `arguments` are not used on this
  // route.
  return Spawn({DocumentOpener(), target}, true, folder);
}

bool ShellOpen(const std::string& operation, const std::string& file, const std::string& parameters,
               const std::string& folder) {
  return ShellOpen(operation, file, SplitParameters(parameters), folder);
}

void SetDocumentOpener(const std::string& program) {
  std::lock_guard<std::mutex> guard(OpenerMutex());
  Opener() = program.empty() ? std::string("xdg-open") : program;
}

std::string DocumentOpener() {
  // The returned copy is made while the lock is held, so a later change cannot touch it.
  std::lock_guard<std::mutex> guard(OpenerMutex());
  return Opener();
}
