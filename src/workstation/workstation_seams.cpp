// Test seams of the workstation and its private temporary folder.
#include "workstation/workstation_seams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QStringList>

#include <cerrno>
#include <cstdlib>

#include "qmxlib/qmx_files.h"
#include "qmxlib/qt/qmx_open_dialog_dxf.h"

namespace {

// Supplies the file choosers and the temporary folder the workstation uses. Callers reach the
// choosers through WorkstationFileChoosers, a replaceable set of functions that starts out with
// real dialogs and returns to them with ResetFileChoosers. Filters that mention DXF go to one
// dialog kept per window; others go to the standard Qt dialogs.
QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsDxfFilter(const std::string& filter) {
  return QString::fromStdString(filter).contains(QStringLiteral("*.dxf"), Qt::CaseInsensitive);
}

// Shows the window's open dialog with this title and filter; the files chosen, in order.
QStringList RunOpenDialog(QMXOpenDialogDXF& dialog, const std::string& title,
                          const std::string& filter, bool multiple) {
  // The dialog is reused between calls, so title, filter and mode are set each time; otherwise a
  // single choice after a multiple one would still allow several files.
  dialog.setWindowTitle(Q(title));
  dialog.setNameFilter(Q(filter));
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!dialog.Execute()) return {};
  return dialog.selectedFiles();
}

// Each chooser reports a cancelled dialog as an empty string or an empty list.
FileChoosers DialogChoosers() {
  FileChoosers c;
  c.openFile = [](QWidget* parent, const std::string& title, const std::string& filter) {
    // Without a window to own the DXF dialog the pointer is null and the standard dialog is used
    // instead.
    if (QMXOpenDialogDXF* dialog = IsDxfFilter(filter) ? WindowOpenDialog(parent) : nullptr) {
      const QStringList files = RunOpenDialog(*dialog, title, filter, false);
      return files.isEmpty() ? std::string() : files.first().toStdString();
    }
    return QFileDialog::getOpenFileName(parent, Q(title), QString(), Q(filter)).toStdString();
  };
  c.openFiles = [](QWidget* parent, const std::string& title, const std::string& filter) {
    std::vector<std::string> files;
    QMXOpenDialogDXF* dialog = IsDxfFilter(filter) ? WindowOpenDialog(parent) : nullptr;
    const QStringList chosen =
        dialog != nullptr ? RunOpenDialog(*dialog, title, filter, true)
                          : QFileDialog::getOpenFileNames(parent, Q(title), QString(), Q(filter));
    for (const QString& f : chosen) files.push_back(f.toStdString());
    return files;
  };
  c.saveFile = [](QWidget* parent, const std::string& title, const std::string& filter,
                  const std::string& suffix) {
    QFileDialog dialog(parent, Q(title), QString(), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added when the user types a name without one.
    dialog.setDefaultSuffix(Q(suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  c.folder = [](QWidget* parent, const std::string& title) {
    return QFileDialog::getExistingDirectory(parent, Q(title)).toStdString();
  };
  return c;
}

// A folder of ours that nobody else can enter, made when missing.
bool PrivateFolder(const std::string& path) {
  // An existing path is accepted here and judged below. Only the last level is created, so the
  // parent must exist.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a symbolic link, so a link at this path fails the directory test even if
  // it points to a folder.
  if (::lstat(path.c_str(), &st) != 0) return false;
  // The mask 077 covers the bits of group and others: mode 0700 leaves 0 and passes, 0755 leaves
  // 055 and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QMXOpenDialogDXF* WindowOpenDialog(QWidget* widget) {
  QWidget* window = widget != nullptr ? widget->window() : nullptr;
  if (window == nullptr) return nullptr;
  // The object name is the key that finds the dialog again, so it must match the one set below.
  // The window is the parent and deletes the dialog.
  auto* dialog = window->findChild<QMXOpenDialogDXF*>(QStringLiteral("openDialog"),
                                                       Qt::FindDirectChildrenOnly);
  if (dialog == nullptr) {
    dialog = new QMXOpenDialogDXF(window);
    dialog->setObjectName(QStringLiteral("openDialog"));
  }
  return dialog;
}

// The set is built on first use, and the reference stays valid because a reset assigns to the same
// object.
FileChoosers& WorkstationFileChoosers() {
  static FileChoosers choosers = DialogChoosers();
  return choosers;
}

void ResetFileChoosers() { WorkstationFileChoosers() = DialogChoosers(); }

// Prefers the user's runtime directory and falls back to the general temporary folder, adding the
// user id there to keep users apart. The fallback depends only on the runtime directory being
// usable: if the chosen folder fails PrivateFolder, the result is empty and no second place is
// tried. Otherwise it ends in a slash, ready for a file name.
std::string WorkstationTempFolder() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    struct stat st;
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
      folder = runtime;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      folder += "/tarvin";
    }
  }
  if (folder.empty())
    folder = QMXFiles::TemporaryFolder() + "tarvin-" + std::to_string(::getuid());
  return PrivateFolder(folder) ? folder + "/" : std::string();
}
