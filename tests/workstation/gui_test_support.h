// Shared set-up of the GUI tests: one QApplication, a private program folder with the message
// catalogue, and the scripted message responder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../common/test_files.h"
#include "integration/qt_message_box.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace guitest {

// The program runs as <folder>/tarvin in a fresh folder holding the zh_CN catalogue, so the
// settings file, help file and peers are looked for there.
class ProgramFolder {
 public:
  ProgramFolder() {
    SetProgramPathOverride(dir.File("tarvin"));
    std::filesystem::copy_file(std::string(TARVIN_BIN_DIR) + "/LocaleLib.zh_CN.txt",
                               dir.File("LocaleLib.zh_CN.txt"));
    Locale().LoadLocaleLibrary(dir.File("LocaleLib.zh_CN.txt"));
    SetApplicationTitle(LoadMessage(3));
  }
  ~ProgramFolder() { SetProgramPathOverride(std::string()); }
  std::string File(const std::string& name) const { return dir.File(name); }
  std::string SettingsFile() const { return dir.File("tarvin.ini"); }

  testfiles::TempDir dir{"tarvin_gui"};
};

inline std::string Sample(const std::string& name) {
  return std::string(TARVIN_SOURCE_DIR) + "/samples/" + name;
}

// The private temporary folder (undo file, CAD drawing) moved into a scratch folder while it
// lives.
class PrivateFolder {
 public:
  PrivateFolder() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old, hadOld_ = true;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  }
  ~PrivateFolder() {
    if (hadOld_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  testfiles::TempDir dir{"tarvin_private"};

 private:
  std::string old_;
  bool hadOld_ = false;
};

// The widget as the display shows it (the window system's copy when there is one).
inline QImage WindowShot(QWidget& w) {
  QScreen* screen = w.screen();
  QPixmap pixmap = screen ? screen->grabWindow(w.winId()) : QPixmap();
  if (pixmap.isNull() || pixmap.size() != w.size()) pixmap = w.grab();
  return pixmap.toImage();
}

// Lets posted events run.
inline void Pump(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

}  // namespace guitest
