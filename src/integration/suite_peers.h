// The suite's peer programs (the shape library Mirado, the CNC programming program Korbet):
// where they are looked for and how they are started. Peers are always started with an
// argument list, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts `program` with `arguments`; true when it started.
using PeerLauncher =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

// Installs the launcher every later peer start uses (empty restores ShellOpen "open") and
// returns the one it replaces. Tests install a recorder.
PeerLauncher SetPeerLauncher(PeerLauncher launcher);
bool LaunchPeer(const std::string& program, const std::vector<std::string>& arguments);

// The first existing file of: <folder>name, <folder>name without ".exe", and the same two in
// the subfolder `subfolder` of the program folder (when `subfolder` is not empty). Empty when
// none exists.
std::string FindPeerProgram(const std::string& name, const std::string& subfolder);

// The shape library: "Mirado.exe" in the program folder, else in its "Mirado" subfolder.
// Starts it when found (the result is not checked further); false when not found or not
// started.
bool StartShapeLibrary();
