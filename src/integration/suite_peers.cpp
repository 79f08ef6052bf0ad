// The suite's peer programs: where they are looked for and how they are started.
#include "integration/suite_peers.h"

#include <filesystem>
#include <mutex>

#include "qmxlib/app_services.h"

namespace {

// Finds the executables of peer programs and starts them. A start goes through one process-wide
// launcher that can be swapped at run time; while it is empty, ShellOpen does the work. The mutex
// guards each read and exchange of that launcher, and both are function statics, so they exist
// before their first use.
std::mutex& LauncherMutex() {
  static std::mutex m;
  return m;
}
PeerLauncher& Launcher() {
  static PeerLauncher launcher;
  return launcher;
}

// The error_code overload keeps a path that is missing or can't be read from throwing; it just
// counts as no file.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string WithoutExe(const std::string& name) {
  const std::string ext = ".exe";
  // "Mirado.EXE" becomes "Mirado", while a name that is nothing but ".exe" stays whole, so the
  // result is empty only for an empty name.
  if (name.size() > ext.size()) {
    std::string tail = name.substr(name.size() - ext.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ext) return name.substr(0, name.size() - ext.size());
  }
  return name;
}

}  // namespace

PeerLauncher SetPeerLauncher(PeerLauncher launcher) {
  std::lock_guard<std::mutex> guard(LauncherMutex());
  PeerLauncher previous = std::move(Launcher());
  Launcher() = std::move(launcher);
  return previous;
}

bool LaunchPeer(const std::string& program, const std::vector<std::string>& arguments) {
  PeerLauncher launcher;
  {
    // The lock covers only the copy. The launcher runs after it is released, so a slow start
    // blocks nobody and a launcher may itself call SetPeerLauncher without deadlock.
    std::lock_guard<std::mutex> guard(LauncherMutex());
    launcher = Launcher();
  }
  if (launcher) return launcher(program, arguments);
  return ShellOpen("open", program, arguments);
}

std::string FindPeerProgram(const std::string& name, const std::string& subfolder) {
  std::vector<std::string> folders = {ProgramFolder()};
  if (!subfolder.empty()) folders.push_back(ProgramFolder() + subfolder + "/");
  for (const std::string& folder : folders)
    for (const std::string& file : {name, WithoutExe(name)})
      if (IsFile(folder + file)) return folder + file;
  return std::string();
}

bool StartShapeLibrary() {
  const std::string program = FindPeerProgram("Mirado.exe", "Mirado");
  if (program.empty()) return false;
  return LaunchPeer(program, {});
}
