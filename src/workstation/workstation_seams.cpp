// Test seams of the workstation and its private temporary folder.
#include "workstation/workstation_seams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QStringList>

#include <cerrno>
#include <cstdlib>

#include "qmxlib/qmx_files.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

FileChoosers DialogChoosers() {
  FileChoosers c;
  c.openFile = [](QWidget* parent, const std::string& title, const std::string& filter) {
    return QFileDialog::getOpenFileName(parent, Q(title), QString(), Q(filter)).toStdString();
  };
  c.openFiles = [](QWidget* parent, const std::string& title, const std::string& filter) {
    std::vector<std::string> files;
    for (const QString& f : QFileDialog::getOpenFileNames(parent, Q(title), QString(), Q(filter)))
      files.push_back(f.toStdString());
    return files;
  };
  c.saveFile = [](QWidget* parent, const std::string& title, const std::string& filter,
                  const std::string& suffix) {
    QFileDialog dialog(parent, Q(title), QString(), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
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
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

FileChoosers& WorkstationFileChoosers() {
  static FileChoosers choosers = DialogChoosers();
  return choosers;
}

void ResetFileChoosers() { WorkstationFileChoosers() = DialogChoosers(); }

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
