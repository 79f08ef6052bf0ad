// QMXAutoCADCtrl: the bridge to the CAD program. It keeps the automation operations (attach
// or start the server, show it, send it a command string, bring it to the front, the window
// message fallback) over a replaceable transport. Here the transport starts LibreCAD on a
// copy of the drawing named in the command string; tests install a recording transport.
// OpenInAutoCAD builds the command string that makes the CAD program import a drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the CAD side offers; every operation reports failure rather than throwing.
class AutoCADTransport {
 public:
  // Results of ServerSendCommand.
  enum SendResult : int { Sent = 0, NoDocument = 1, AutomationFailed = 2 };
  using WindowId = std::uintptr_t;  // 0: none

  virtual ~AutoCADTransport() = default;
  // Attaches to the running server of progId, or starts one when `create` is set.
  virtual bool AttachServer(const std::string& progId, bool create) = 0;
  virtual void ReleaseServer() = 0;
  virtual bool ServerSetVisible(bool visible) = 0;
  // The active document's SendCommand.
  virtual int ServerSendCommand(const std::string& text) = 0;
  // The server's main window; 0 when the property cannot be read.
  virtual WindowId ServerWindow() = 0;
  // The first top-level window whose title begins with `titlePrefix`.
  virtual WindowId FindMainWindow(const std::string& titlePrefix) = 0;
  virtual bool ShowMainWindow(WindowId window, bool show) = 0;
  // A copy-data message with the tag and the bytes (the text with its terminating zero).
  virtual bool SendCopyData(WindowId window, int tag, const std::string& bytes) = 0;
  virtual bool ForceForeground(WindowId window) = 0;
};

// LibreCAD cannot be attached to or driven once running: every command that imports a
// drawing starts a new LibreCAD on a copy of it (the caller deletes its file right after).
// The copy goes beside the drawing, so it stays in the same private folder; copies older
// than a day are removed when the next one is made.
class LibreCADTransport : public AutoCADTransport {
 public:
  // `program` empty: "librecad" looked up in PATH.
  explicit LibreCADTransport(std::string program = std::string());

  bool AttachServer(const std::string& progId, bool create) override;
  void ReleaseServer() override { attached_ = false; }
  bool ServerSetVisible(bool) override { return attached_; }
  int ServerSendCommand(const std::string& text) override;
  WindowId ServerWindow() override { return 0; }
  WindowId FindMainWindow(const std::string&) override { return 0; }
  bool ShowMainWindow(WindowId, bool) override { return false; }
  bool SendCopyData(WindowId, int, const std::string&) override { return false; }
  bool ForceForeground(WindowId) override { return false; }

  // The drawing a command string imports (the first "_dxfin" argument, unescaped); empty
  // when there is none.
  static std::string DxfinPath(const std::string& command);
  // Where the last started LibreCAD's copy went.
  const std::string& LastCopy() const { return lastCopy_; }

 private:
  std::string program_;
  std::string lastCopy_;
  bool attached_ = false;
};

// Records every call and answers from its settings; for tests.
class RecordingAutoCADTransport : public AutoCADTransport {
 public:
  bool serverRunning = false;     // a server can be attached without starting one
  bool canStart = true;           // a server can be started
  int sendResult = Sent;          // answer of ServerSendCommand
  int failFirstSends = 0;         // this many sends answer AutomationFailed first
  WindowId mainWindow = 0;        // what FindMainWindow finds
  bool copyDataAccepted = false;

  std::vector<std::string> calls;     // "attach 0", "send", "visible 1", ...
  std::vector<std::string> commands;  // texts sent, through either path
  // Per command sent: whether the drawing named in it existed at that moment.
  std::vector<bool> drawingExisted;

  bool AttachServer(const std::string& progId, bool create) override;
  void ReleaseServer() override;
  bool ServerSetVisible(bool visible) override;
  int ServerSendCommand(const std::string& text) override;
  WindowId ServerWindow() override;
  WindowId FindMainWindow(const std::string& titlePrefix) override;
  bool ShowMainWindow(WindowId window, bool show) override;
  bool SendCopyData(WindowId window, int tag, const std::string& bytes) override;
  bool ForceForeground(WindowId window) override;

 private:
  bool attached_ = false;
};

// The transport every QMXAutoCADCtrl uses (a LibreCADTransport until one is installed).
AutoCADTransport& CurrentAutoCADTransport();
// Installs a transport (null puts a LibreCADTransport back); returns the previous one.
std::shared_ptr<AutoCADTransport> SetAutoCADTransport(std::shared_ptr<AutoCADTransport> t);

class QMXAutoCADCtrl {
 public:
  explicit QMXAutoCADCtrl(std::string progId = "AutoCAD.Application");
  ~QMXAutoCADCtrl();
  QMXAutoCADCtrl(const QMXAutoCADCtrl&) = delete;
  QMXAutoCADCtrl& operator=(const QMXAutoCADCtrl&) = delete;

  bool application = false;  // attached to the server
  std::string progId;

  bool Connect(bool create);
  bool IsRunning();
  bool SetVisible(bool visible);
  bool Show(bool show);
  bool SendCommand(const std::string& text);
  bool SendCommandByMessage(const std::string& text);
  AutoCADTransport::WindowId FindAutoCADWindow();
  bool BringToFront();
  // The path as a string inside a command: a backslash or a double quotation mark is
  // escaped with a backslash, as are line breaks and tabs (\n, \r, \t).
  static std::string LispPath(const std::string& path);

 private:
  std::shared_ptr<AutoCADTransport> transport_;
};

// Makes the CAD program import the drawing: asks message 17 when it runs (Yes/No/Cancel with
// askErase, else OK/Cancel), sends the command string and, on failure, offers message 16 with
// Retry/Cancel. True when the command string was accepted.
bool OpenInAutoCAD(const std::string& dxfPath, const std::string& extraCommands, bool askErase);
// The command string OpenInAutoCAD sends.
std::string AutoCADImportCommand(const std::string& dxfPath, const std::string& extraCommands,
                                 bool erase);
