// tarvin: the nesting workstation's program entry.
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdlib>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "integration/qt_message_box.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/workstation_events.h"

namespace {

constexpr int kMsgFatalError = 41001;

// The text shown for an exception; the catalogue's pattern when one is loaded.
std::string ExceptionText(const char* what) {
  const std::string pattern = LoadMessage(kMsgFatalError);
  if (pattern.empty()) return std::string("Unexpected error: ") + what;
  return FormatMessage(kMsgFatalError, {std::string(what)});
}

// Shows exceptions that escape an event handler and keeps the message loop running.
class TarvinApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      ShowMessageBox(ExceptionText(ex.what()), MessageBoxFlags::kIconError);
    } catch (...) {
      ShowMessageBox(ExceptionText("unknown exception"), MessageBoxFlags::kIconError);
    }
    return false;
  }
};

// With $TARVIN_SCREENSHOT set to a PNG path: once the window has shown and every posted event
// (the opening of a drawing included) has been handled, the whole window is painted into that
// file, the time from the start to this first full paint goes to stderr, and the program ends.
// Used by scripts/screenshot and the start-up benchmark.
void ScheduleScreenshot(QWidget& window, std::chrono::steady_clock::time_point started) {
  const char* target = std::getenv("TARVIN_SCREENSHOT");
  if (target == nullptr || *target == 0) return;
  const std::string path = target;
  QTimer::singleShot(0, &window, [&window, path, started] {
    // Events posted during the first show (zoom, open) are handled before this runs.
    QCoreApplication::processEvents();
    const QPixmap picture = window.grab();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    const bool saved = picture.save(QString::fromStdString(path), "PNG");
    std::fprintf(stderr, "tarvin: first full paint after %lld ms%s\n",
                 static_cast<long long>(ms), saved ? "" : " (the picture was not saved)");
    QCoreApplication::exit(saved ? 0 : 1);
  });
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
  return args;
}

int Run(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  TarvinApplication app(argc, argv);
  InstallQtMessageBox();
  if (!Locale().LoadLocaleLibraryOrReport(LocaleLibUtil::DefaultCataloguePath())) return 1;
  SetApplicationTitle(LoadMessage(3));
  QApplication::setApplicationName(QString::fromStdString(ApplicationTitle()));
  int result = 0;
  {
    TFormAutoNest window;
    window.show();
    const std::string path = OpenFileArgument(Arguments(argc, argv));
    if (!path.empty()) PostWindowMessage(&window, WindowEvent::kOpenFile, path);
    ScheduleScreenshot(window, started);
    result = app.exec();
  }
  Locale().FreeLocaleLibrary();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // The box may not be showable any more; the text also goes to stderr.
    std::fprintf(stderr, "tarvin: %s\n", e.what());
    ShowMessageBox(ExceptionText(e.what()), MessageBoxFlags::kIconError);
  } catch (...) {
    std::fprintf(stderr, "tarvin: unknown exception\n");
  }
  Locale().FreeLocaleLibrary();
  return 1;
}
