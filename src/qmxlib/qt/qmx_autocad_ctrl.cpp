// QMXAutoCADCtrl and its transports; OpenInAutoCAD.
#include "qmxlib/qt/qmx_autocad_ctrl.h"

#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace {

// Carries a command string from OpenInAutoCAD through a QMXAutoCADCtrl to the transport held in
// one mutex-guarded slot. The control attaches to or starts a server and sends the string there,
// falling back to a window message when automation fails. The LibreCAD transport does not run the
// string: it reads the drawing path back out of the _dxfin part and starts a process on a copy, so
// the text AutoCADImportCommand builds and the parser DxfinPath must stay in step. A control takes
// its transport at construction and keeps it, so another transport has to be installed before the
// control is created.
constexpr char kWindowTitlePrefix[] = "AutoCAD - ";
constexpr char kCopyPrefix[] = "cad-copy-";
constexpr auto kCopyLifetime = std::chrono::hours(24);

// Guards the pointer in TransportSlot, which does no locking itself; take it before touching the
// slot.
std::mutex transportMutex;
std::shared_ptr<AutoCADTransport>& TransportSlot() {
  static std::shared_ptr<AutoCADTransport> slot;
  return slot;
}

// Creates the default transport on first use, and again after a null was installed. The returned
// copy shares ownership, so a control's transport survives a later replacement in the slot.
std::shared_ptr<AutoCADTransport> SharedTransport() {
  std::lock_guard<std::mutex> lock(transportMutex);
  std::shared_ptr<AutoCADTransport>& slot = TransportSlot();
  if (!slot) slot = std::make_shared<LibreCADTransport>();
  return slot;
}

// Copies older than a day in `folder` are left over from earlier hand-offs.
void RemoveOldCopies(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  // With ec given, a folder that cannot be opened yields an empty range, so the clean-up does
  // nothing and the hand-off goes on.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 can match only at the start, so a name that merely contains the prefix
    // is passed over.
    if (name.rfind(kCopyPrefix, 0) != 0 || !entry.is_regular_file(ec)) continue;
    const auto written = entry.last_write_time(ec);
    // A file whose time cannot be read is kept. A failed removal is ignored, and the file comes up
    // again at the next hand-off.
    if (!ec && now - written > kCopyLifetime) std::filesystem::remove(entry.path(), ec);
  }
}

// Qt stacks override cursors, so each set needs exactly one restore. on_ keeps them paired: a
// repeated Set or Restore does nothing, and the destructor restores only what is still set.
class WaitCursor {
 public:
  WaitCursor() { Set(); }
  ~WaitCursor() { Restore(); }
  void Set() {
    // Without a GUI application object there is no cursor to override; on_ then stays false and
    // Restore has nothing to undo.
    if (on_ || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    on_ = true;
  }
  void Restore() {
    if (!on_) return;
    QGuiApplication::restoreOverrideCursor();
    on_ = false;
  }

 private:
  bool on_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// LibreCAD.

LibreCADTransport::LibreCADTransport(std::string program) : program_(std::move(program)) {}

// The answer is simply `create`: Connect's first try without it fails, and its second one succeeds
// without any process having been started.
bool LibreCADTransport::AttachServer(const std::string&, bool create) {
  // Nothing running can be attached; "starting" waits for the drawing to start LibreCAD on.
  attached_ = create;
  return attached_;
}

// Reverses LispPath on the first _dxfin argument: the text (command "_dxfin" "D:\\a.dxf") gives
// D:\a.dxf.
std::string LibreCADTransport::DxfinPath(const std::string& command) {
  const std::string head = "(command \"_dxfin\" \"";
  std::size_t i = command.find(head);
  if (i == std::string::npos) return std::string();
  std::string path;
  for (i += head.size(); i < command.size(); ++i) {
    const char c = command[i];
    if (c == '"') return path;
    // A backslash as the very last character has nothing to escape; it is taken as it is, and the
    // loop then ends without a closing quotation mark.
    if (c != '\\' || i + 1 >= command.size()) {
      path += c;
      continue;
    }
    // An escaped character other than n, r or t stands for itself, which covers the doubled
    // backslash and the quotation mark.
    const char e = command[++i];
    path += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
  }
  return std::string();  // no closing quotation mark
}

// The result steers SendCommand: NoDocument ends the attempt, while AutomationFailed lets it try
// the window message. Of the text, only the drawing path is used.
int LibreCADTransport::ServerSendCommand(const std::string& text) {
  if (!attached_) return AutomationFailed;
  const std::filesystem::path drawing = DxfinPath(text);
  std::error_code ec;
  if (drawing.empty() || !std::filesystem::is_regular_file(drawing, ec)) return NoDocument;
  const QString program =
      program_.empty() ? QStandardPaths::findExecutable("librecad") : QString::fromStdString(program_);
  if (program.isEmpty()) return AutomationFailed;
  // Shared by all instances, so with the process id it keeps copy names apart within a run: the
  // second copy of plan.dxf in process 4321 is cad-copy-4321-2-plan.dxf.
  static std::atomic<int> counter{0};
  const std::filesystem::path folder = drawing.parent_path();
  RemoveOldCopies(folder);
  const std::filesystem::path copy =
      folder / (std::string(kCopyPrefix) + std::to_string(::getpid()) + "-" +
                std::to_string(++counter) + "-" + drawing.filename().string());
  if (!std::filesystem::copy_file(drawing, copy, std::filesystem::copy_options::overwrite_existing,
                                  ec))
    return AutomationFailed;
  // The detached process outlives this one and reads the copy in its own time, so the copy is
  // deleted here only when the start failed.
  if (!QProcess::startDetached(program, {QString::fromStdString(copy.string())})) {
    std::filesystem::remove(copy, ec);
    return AutomationFailed;
  }
  lastCopy_ = copy.string();
  return Sent;
}

// ---------------------------------------------------------------------------------------------
// Recording.

bool RecordingAutoCADTransport::AttachServer(const std::string& progId, bool create) {
  calls.push_back("attach " + progId + (create ? " create" : ""));
  // A start leaves serverRunning set, so later attaches succeed without `create`. A refused
  // attempt leaves attached_ as it was.
  if (serverRunning || (create && canStart)) {
    if (!serverRunning) calls.push_back("started");
    serverRunning = true;
    attached_ = true;
  }
  return attached_;
}

void RecordingAutoCADTransport::ReleaseServer() {
  if (attached_) calls.push_back("release");
  attached_ = false;
}

bool RecordingAutoCADTransport::ServerSetVisible(bool visible) {
  calls.push_back(std::string("visible ") + (visible ? "1" : "0"));
  return attached_;
}

int RecordingAutoCADTransport::ServerSendCommand(const std::string& text) {
  calls.push_back("send");
  if (!attached_) return AutomationFailed;
  // Counted down before sendResult is looked at: with 2, the first two sends fail unrecorded and
  // the third gives sendResult.
  if (failFirstSends > 0) {
    --failFirstSends;
    return AutomationFailed;
  }
  if (sendResult == Sent) {
    commands.push_back(text);
    std::error_code ec;
    // Checked during the send, because the caller may delete its drawing as soon as the call
    // returns.
    drawingExisted.push_back(
        std::filesystem::exists(LibreCADTransport::DxfinPath(text), ec));
  }
  return sendResult;
}

AutoCADTransport::WindowId RecordingAutoCADTransport::ServerWindow() {
  calls.push_back("hwnd");
  // Any nonzero id will do here: it keeps BringToFront from going on to search by title.
  return attached_ ? 7 : 0;
}

AutoCADTransport::WindowId RecordingAutoCADTransport::FindMainWindow(const std::string& prefix) {
  calls.push_back("find " + prefix);
  return mainWindow;
}

bool RecordingAutoCADTransport::ShowMainWindow(WindowId window, bool show) {
  calls.push_back(std::string("show window ") + (show ? "1" : "0"));
  return window != 0;
}

bool RecordingAutoCADTransport::SendCopyData(WindowId window, int tag, const std::string& bytes) {
  calls.push_back("copydata " + std::to_string(tag));
  if (window == 0 || !copyDataAccepted) return false;
  // These bytes include the terminating zero SendCommandByMessage adds; texts recorded by
  // ServerSendCommand do not.
  commands.push_back(bytes);
  return true;
}

bool RecordingAutoCADTransport::ForceForeground(WindowId window) {
  calls.push_back("front " + std::to_string(window));
  return window != 0;
}

// The reference owns nothing: it is valid only while the slot or another holder keeps this
// transport.
AutoCADTransport& CurrentAutoCADTransport() { return *SharedTransport(); }

// Controls that already exist keep the transport they started with. The result is null when the
// slot had not been filled yet.
std::shared_ptr<AutoCADTransport> SetAutoCADTransport(std::shared_ptr<AutoCADTransport> t) {
  std::lock_guard<std::mutex> lock(transportMutex);
  std::shared_ptr<AutoCADTransport> previous = std::move(TransportSlot());
  TransportSlot() = std::move(t);
  return previous;
}

// ---------------------------------------------------------------------------------------------
// QMXAutoCADCtrl.

QMXAutoCADCtrl::QMXAutoCADCtrl(std::string progId_)
    : progId(std::move(progId_)), transport_(SharedTransport()) {}

QMXAutoCADCtrl::~QMXAutoCADCtrl() {
  if (application) transport_->ReleaseServer();
}

// Attachment is remembered in `application`, so later calls succeed without asking the transport
// again. Only a server started here is made visible; one that was already running keeps its state.
bool QMXAutoCADCtrl::Connect(bool create) {
  if (application) return true;
  if (transport_->AttachServer(progId, false)) {
    application = true;
  } else if (create && transport_->AttachServer(progId, true)) {
    application = true;
    transport_->ServerSetVisible(true);
  }
  return application;
}

// Asks without `create`, so the question starts nothing, but a successful attach stays in force
// for later calls.
bool QMXAutoCADCtrl::IsRunning() { return Connect(false) || FindAutoCADWindow() != 0; }

bool QMXAutoCADCtrl::SetVisible(bool visible) {
  if (application && transport_->ServerSetVisible(visible)) return true;
  const AutoCADTransport::WindowId window = FindAutoCADWindow();
  return window != 0 && transport_->ShowMainWindow(window, visible);
}

bool QMXAutoCADCtrl::Show(bool show) {
  if (Connect(false)) return SetVisible(show);
  const AutoCADTransport::WindowId window = FindAutoCADWindow();
  return window != 0 && transport_->ShowMainWindow(window, show);
}

// Connects with `create`, so sending may start the program. A missing document is final, since the
// window message is tried only when no server was reached or automation failed.
bool QMXAutoCADCtrl::SendCommand(const std::string& text) {
  if (Connect(true)) {
    const int result = transport_->ServerSendCommand(text);
    if (result == AutoCADTransport::Sent) return true;
    if (result == AutoCADTransport::NoDocument) return false;
  }
  return SendCommandByMessage(text);
}

bool QMXAutoCADCtrl::SendCommandByMessage(const std::string& text) {
  const AutoCADTransport::WindowId window = FindAutoCADWindow();
  if (window == 0) return false;
  // The zero is added as a one-character string because appending the literal "\0" would add
  // nothing.
  return transport_->SendCopyData(window, 1, text + std::string(1, '\0'));
}

AutoCADTransport::WindowId QMXAutoCADCtrl::FindAutoCADWindow() {
  return transport_->FindMainWindow(kWindowTitlePrefix);
}

// May start the server. A server that gives no window id is looked for by its title instead.
bool QMXAutoCADCtrl::BringToFront() {
  AutoCADTransport::WindowId window = Connect(true) ? transport_->ServerWindow() : 0;
  if (window == 0) window = FindAutoCADWindow();
  if (window == 0) return false;
  return transport_->ForceForeground(window);
}

// DxfinPath has to undo each escape made here, so change both together. Without the doubling, the
// \n in D:\new.dxf would be read as a line break.
std::string QMXAutoCADCtrl::LispPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// OpenInAutoCAD.

std::string AutoCADImportCommand(const std::string& dxfPath, const std::string& extraCommands,
                                 bool erase) {
  std::string command;
  // Must come before the import, or the new drawing would be erased too. The empty string ends the
  // selection prompt, and "n" turns off the confirmation for each purged name.
  if (erase) {
    command += "(command \"erase\" \"all\" \"\") ";
    command += "(command \"purge\" \"a\" \"*\" \"n\") ";
  }
  command += "(command \"_dxfin\" \"";
  command += QMXAutoCADCtrl::LispPath(dxfPath);
  command += "\") ";
  command += "(command \"zoom\" \"e\") ";
  command += "(command \"viewres\" \"\" \"20000\") ";
  command += "(command \"regen\")\n";
  // Placed after the import on a line of their own, so they act on the drawing just loaded.
  if (!extraCommands.empty()) {
    command += extraCommands;
    command += "\n";
  }
  return command;
}

bool OpenInAutoCAD(const std::string& dxfPath, const std::string& extraCommands, bool askErase) {
  using namespace MessageBoxFlags;
  const std::string question = LoadMessage(17);
  const std::string failure = LoadMessage(16);
  QMXAutoCADCtrl cad("AutoCAD.Application");
  // Asked before the first send, which may itself start the program. The answer decides both
  // whether the user is questioned and whether Show is called afterwards.
  const bool running = cad.IsRunning();
  // Stays true when the program was not running or the user chose OK; only a No with askErase
  // keeps the present drawing.
  bool erase = true;
  if (running) {
    if (askErase) {
      const int answer = ShowMessageBox(question, kYesNoCancel | kIconQuestion);
      if (answer == MessageBoxResult::kCancel) return false;
      erase = answer == MessageBoxResult::kYes;
    } else {
      if (ShowMessageBox(question, kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
        return false;
    }
  }
  WaitCursor cursor;
  const std::string command = AutoCADImportCommand(dxfPath, extraCommands, erase);
  for (;;) {
    if (cad.SendCommand(command)) {
      if (!running) cad.Show(true);
      // The result is ignored: the command was accepted, so failing to raise a window does not
      // make the import fail.
      cad.BringToFront();
      return true;
    }
    // The wait cursor must not cover the message box. After Cancel the destructor finds it already
    // restored; after Retry it is set again.
    cursor.Restore();
    if (ShowMessageBox(failure, kRetryCancel | kIconError) != MessageBoxResult::kRetry)
      return false;
    cursor.Set();
  }
}
