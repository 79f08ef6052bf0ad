// Test seams of the workstation and where it keeps its temporary files.
//
// - Program folder: SetProgramPathOverride (qmxlib/app_services.h) moves the settings file, the
//   help file, the peers, the catalogue and the undo file to another folder.
// - Message boxes: ScriptedMessageResponder (integration/qt_message_box.h) answers them.
// - File choosers: every dialog that asks for a file or a folder goes through
//   WorkstationFileChoosers(); tests replace its functions.
// - Peers: SetPeerLauncher (integration/suite_peers.h) records starts instead of running them.
// - Temporary files live in WorkstationTempFolder(), never beside the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QMXOpenDialogDXF;
class QWidget;

struct FileChoosers {
  // A file to open (for a DXF filter through the window's one open dialog, which keeps its
  // folder and preview between uses); empty when cancelled. `filter` is a Qt name filter ("DXF (*.dxf)").
  std::function<std::string(QWidget* parent, const std::string& title, const std::string& filter)>
      openFile;
  // Several files to open; empty when cancelled.
  std::function<std::vector<std::string>(QWidget* parent, const std::string& title,
                                         const std::string& filter)>
      openFiles;
  // A file to save to, with `suffix` ("dxf") added when the name has none; empty when cancelled.
  std::function<std::string(QWidget* parent, const std::string& title, const std::string& filter,
                            const std::string& suffix)>
      saveFile;
  // A folder; empty when cancelled.
  std::function<std::string(QWidget* parent, const std::string& title)> folder;
};

// The choosers in use (QFileDialog by default).
FileChoosers& WorkstationFileChoosers();
// The one DXF open dialog of the widget's window, made on first use (shared by open, import
// and add parts); null without a widget.
QMXOpenDialogDXF* WindowOpenDialog(QWidget* widget);

// Puts the QFileDialog choosers back.
void ResetFileChoosers();

// A folder only this user may use: $XDG_RUNTIME_DIR/tarvin when that exists, else
// <temporary folder>/tarvin-<uid>; created with mode 0700, refused (empty) when it exists but
// is not a folder of this user with no access for others or is a symbolic link. With a trailing
// '/'.
std::string WorkstationTempFolder();
