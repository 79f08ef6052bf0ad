// The CAD bridge: the command string, the questions and retries of OpenInAutoCAD, the
// automation and window-message paths over a recording transport, and LibreCAD started on a
// copy of the drawing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_files.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qt/qmx_autocad_ctrl.h"

namespace {

namespace R = MessageBoxResult;
using namespace MessageBoxFlags;

// Installs a recording transport and answers message boxes from a script.
class CadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps references to argc and argv for as long as it lives, so both are static,
    // and argv ends in a null pointer as a real one does.
    static int argc = 1;
    static char name[] = "qmxlib_qt_tests";
    static char* argv[] = {name, nullptr};
    // The application is created by the first test that needs it and never deleted; later tests
    // find it through instance(), since a process may hold only one at a time.
    if (!QApplication::instance()) new QApplication(argc, argv);
    // The call hands back the transport that was installed before, and TearDown puts that one back
    // even when a test has installed others meanwhile.
    previous_ = SetAutoCADTransport(cad);
  }
  void TearDown() override { SetAutoCADTransport(previous_); }

  std::shared_ptr<RecordingAutoCADTransport> cad = std::make_shared<RecordingAutoCADTransport>();
  // Scripted results are taken from the front, one for each message box in the order the boxes
  // appear.
  std::deque<int> answers;
  struct Box {
    std::string text;
    unsigned flags;
  };
  std::vector<Box> boxes;
  // The handler captures this and touches answers and boxes, so it is declared after them: members
  // are destroyed in reverse order, and the handler goes first.
  ScopedMessageHandler handler{[this](const std::string& text, const std::string&, unsigned flags) {
    boxes.push_back({text, flags});
    // With the script used up, a box gets its default button, so an unexpected question still
    // returns and shows up in the count of boxes.
    if (answers.empty()) return DefaultButton(flags);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }};

 private:
  std::shared_ptr<AutoCADTransport> previous_;
};

// The import text ends in a newline and the erase text in a space, so the two join without a
// separator. The extra text has no newline; the expectations add it.
const std::string kImport =
    "(command \"_dxfin\" \"/tmp/a b/$nesting.dxf\") (command \"zoom\" \"e\") "
    "(command \"viewres\" \"\" \"20000\") (command \"regen\")\n";
const std::string kErase = "(command \"erase\" \"all\" \"\") (command \"purge\" \"a\" \"*\" \"n\") ";
const std::string kExtra =
    "(command \"osnap\" \"none\" \"grid\" \"on\" \"limits\" \"0,0\" \"10000,3000\" \"regen\")";

TEST(AutoCADCommand, ExactStringWithEscapedPath) {
  EXPECT_EQ(AutoCADImportCommand("/tmp/a b/$nesting.dxf", kExtra, true),
            kErase + kImport + kExtra + "\n");
  // An empty extra text adds nothing, not even a second newline, and without the erase flag the
  // command starts at the import.
  EXPECT_EQ(AutoCADImportCommand("/tmp/a b/$nesting.dxf", "", false), kImport);
  struct Case {
    std::string path, lisp;
  } cases[] = {
      {"/plain/path.dxf", "/plain/path.dxf"},
      {"/odd\\name.dxf", "/odd\\\\name.dxf"},
      {"/say \"hi\".dxf", "/say \\\"hi\\\".dxf"},
      {"/line\nbreak\t.dxf", "/line\\nbreak\\t.dxf"},
      {"/中文 图.dxf", "/中文 图.dxf"},
  };
  for (const Case& c : cases) {
    // A backslash or quote gains a backslash, and a newline or tab becomes a two-character escape,
    // so the path stays inside its quotes. Spaces and UTF-8 text pass unchanged.
    EXPECT_EQ(QMXAutoCADCtrl::LispPath(c.path), c.lisp) << c.path;
    // The transport reads the same path back out of the command.
    EXPECT_EQ(LibreCADTransport::DxfinPath(AutoCADImportCommand(c.path, kExtra, true)), c.path);
  }
  EXPECT_EQ(LibreCADTransport::DxfinPath("(command \"zoom\")"), "");
  // A path whose closing quote is absent counts as no path, instead of yielding the rest of the
  // text.
  EXPECT_EQ(LibreCADTransport::DxfinPath("(command \"_dxfin\" \"/no/end"), "");
}

TEST_F(CadFixture, NotRunningStartsShowsAndImportsWithoutAsking) {
  EXPECT_TRUE(OpenInAutoCAD("/tmp/a b/$nesting.dxf", kExtra, false));
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(cad->commands.size(), 1u);
  EXPECT_EQ(cad->commands[0], kErase + kImport + kExtra + "\n");
  const std::vector<std::string> expected = {
      "attach AutoCAD.Application",        "find AutoCAD - ",  // IsRunning
      "attach AutoCAD.Application",        "attach AutoCAD.Application create", "started",
      "visible 1",                         "send",             // SendCommand
      "visible 1",                                              // Show
      "hwnd",                              "front 7",          // BringToFront
      "release"};
  // The whole log is compared, so an added, lost or reordered call fails. The server is first
  // attached without creating it, and created only once that attempt has failed.
  EXPECT_EQ(cad->calls, expected);
}

TEST_F(CadFixture, RunningAsksOnceAndOnlyOkProceeds) {
  struct Case {
    bool askErase;
    int answer;
    bool result;
    bool erase;
    unsigned buttons;
  } cases[] = {
      {false, R::kOk, true, true, kOkCancel},
      {false, R::kCancel, false, false, kOkCancel},
      {true, R::kYes, true, true, kYesNoCancel},
      {true, R::kNo, true, false, kYesNoCancel},
      {true, R::kCancel, false, false, kYesNoCancel},
  };
  for (const Case& c : cases) {
    // A new transport for each case starts with empty logs, so the counts below belong to one call
    // of OpenInAutoCAD.
    cad = std::make_shared<RecordingAutoCADTransport>();
    cad->serverRunning = true;
    SetAutoCADTransport(cad);
    boxes.clear();
    answers = {c.answer};
    EXPECT_EQ(OpenInAutoCAD("/tmp/a b/$nesting.dxf", "", c.askErase), c.result);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadMessage(17));
    // askErase selects the buttons. Without it, OK means erase and import; with it, Yes erases
    // first, No imports into the drawing as it stands, and Cancel sends nothing.
    EXPECT_EQ(boxes[0].flags, c.buttons | kIconQuestion);
    if (!c.result) {
      EXPECT_TRUE(cad->commands.empty());
      continue;
    }
    ASSERT_EQ(cad->commands.size(), 1u);
    EXPECT_EQ(cad->commands[0], (c.erase ? kErase : std::string()) + kImport);
    // Already running: not shown again, only brought to the front.
    EXPECT_EQ(std::count(cad->calls.begin(), cad->calls.end(), "visible 1"), 0);
    EXPECT_EQ(cad->calls.back(), "release");
  }
}

TEST_F(CadFixture, RefusedCommandOffersRetryWithTheSameString) {
  cad->serverRunning = true;
  // Both sends fail: the first brings a box answered Retry, the second one answered Cancel. With
  // the opening question that makes three boxes and two sends.
  cad->failFirstSends = 2;
  answers = {R::kOk, R::kRetry, R::kCancel};  // erase: OK; failures: Retry, then Cancel
  EXPECT_FALSE(OpenInAutoCAD("/tmp/a b/$nesting.dxf", "", false));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, LoadMessage(16));
  EXPECT_EQ(boxes[1].flags, kRetryCancel | kIconError);
  EXPECT_EQ(std::count(cad->calls.begin(), cad->calls.end(), "send"), 2);

  cad->failFirstSends = 1;
  boxes.clear();
  answers = {R::kOk, R::kRetry};
  EXPECT_TRUE(OpenInAutoCAD("/tmp/a b/$nesting.dxf", "", false));
  // The transport is the one from the first run, so a single recorded command also shows that the
  // three refused sends left nothing in commands.
  ASSERT_EQ(cad->commands.size(), 1u);
  EXPECT_EQ(cad->commands[0], kErase + kImport);
}

TEST_F(CadFixture, WithoutAutomationTheMainWindowGetsTheTextAndItsZero) {
  cad->canStart = false;
  cad->mainWindow = 42;
  cad->copyDataAccepted = true;
  QMXAutoCADCtrl ctrl;
  EXPECT_TRUE(ctrl.IsRunning());
  EXPECT_TRUE(ctrl.SendCommand("(command \"regen\")\n"));
  ASSERT_EQ(cad->commands.size(), 1u);
  // The expected text is built by appending the zero to a string, because a literal converted to
  // std::string would stop at the first zero.
  EXPECT_EQ(cad->commands[0], std::string("(command \"regen\")\n") + '\0');
  EXPECT_EQ(cad->calls.back(), "copydata 1");
  EXPECT_TRUE(ctrl.BringToFront());
  EXPECT_EQ(cad->calls.back(), "front 42");

  // No document open: false, and no fallback.
  cad->canStart = true;
  // The window and its acceptance of text are still set up from above, so a fallback would succeed
  // and be logged. Only a failed automation may lead there, not a missing document.
  cad->sendResult = AutoCADTransport::NoDocument;
  QMXAutoCADCtrl other;
  // The log still holds the successful window message from the first part, which would spoil the
  // count below.
  cad->calls.clear();
  EXPECT_FALSE(other.SendCommand("x"));
  EXPECT_EQ(std::count(cad->calls.begin(), cad->calls.end(), "copydata 1"), 0);

  // Nothing at all: every operation reports false.
  auto none = std::make_shared<RecordingAutoCADTransport>();
  none->canStart = false;
  SetAutoCADTransport(none);
  QMXAutoCADCtrl nothing;
  EXPECT_FALSE(nothing.IsRunning());
  EXPECT_FALSE(nothing.SendCommand("x"));
  EXPECT_FALSE(nothing.SetVisible(true));
  EXPECT_FALSE(nothing.Show(true));
  EXPECT_FALSE(nothing.BringToFront());
}

// LibreCAD is started on a copy of the drawing beside it; the original may go at once.
TEST(LibreCADTransportTest, StartsTheProgramOnACopy) {
  testfiles::TempDir dir;
  const std::string record = dir.File("args.txt");
  const std::string stub = dir.File("librecad-stub");
  // The script writes one argument per line to a temporary name and then renames it, so once the
  // record exists it is complete and the wait below can't read half of it.
  testfiles::WriteFile(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                 record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
  ::chmod(stub.c_str(), 0700);
  // The dollar sign, space and quotes must survive the escaping into the command and the way back,
  // or the drawing would not be found.
  const std::string drawing = dir.File("$nesting \"x\".dxf");
  testfiles::WriteFile(drawing, "  0\nEOF\n");

  LibreCADTransport transport(stub);
  // Without permission to create, attaching reports false, and a send before a successful attach
  // counts as failed automation.
  EXPECT_FALSE(transport.AttachServer("AutoCAD.Application", false));
  EXPECT_EQ(transport.ServerSendCommand(AutoCADImportCommand(drawing, "", true)),
            AutoCADTransport::AutomationFailed);
  ASSERT_TRUE(transport.AttachServer("AutoCAD.Application", true));
  EXPECT_EQ(transport.ServerSendCommand(AutoCADImportCommand(dir.File("missing.dxf"), "", true)),
            AutoCADTransport::NoDocument);
  ASSERT_EQ(transport.ServerSendCommand(AutoCADImportCommand(drawing, "", true)),
            AutoCADTransport::Sent);
  // The original goes before the stub is known to have run, so what follows can rely only on the
  // copy.
  std::filesystem::remove(drawing);
  const std::string copy = transport.LastCopy();
  EXPECT_EQ(std::filesystem::path(copy).parent_path(), std::filesystem::path(drawing).parent_path());
  EXPECT_EQ(testfiles::ReadFile(copy), "  0\nEOF\n");
  QElapsedTimer timer;
  timer.start();
  while (!std::filesystem::exists(record) && timer.elapsed() < 10000) QThread::msleep(20);
  // The stub writes a line for each argument, so this equality also proves that the copy's path
  // was the only one passed.
  EXPECT_EQ(testfiles::ReadFile(record), copy + "\n");

  LibreCADTransport missing(dir.File("no-such-program"));
  missing.AttachServer("AutoCAD.Application", true);
  // The drawing was removed above and is written again, so the failure comes from the program that
  // can't be started and not from a missing file.
  testfiles::WriteFile(drawing, "x");
  EXPECT_EQ(missing.ServerSendCommand(AutoCADImportCommand(drawing, "", true)),
            AutoCADTransport::AutomationFailed);
}

}  // namespace
