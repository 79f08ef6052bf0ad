// The main window driven through its named controls: settings read at first show and written
// on close, "/open", the enabled states, keys, closing with a running worker.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <thread>

#include "gui_test_support.h"
#include "integration/suite_peers.h"
#include "nesting/auto_nest_lib.h"
#include "qmxlib/qmx_ini_file.h"
#include "workstation/command_state.h"
#include "workstation/part_preview_view.h"
#include "workstation/t_form_auto_nest.h"

namespace {

using guitest::Pump;
using guitest::Sample;
namespace R = MessageBoxResult;

// Drives a real TFormAutoNest through its named controls, window events and keys, and checks
// settings, enabled states, closing and worker handling against what the window then shows. A test
// writes any settings first, because they are read at the first show, then calls Show, calls Open
// if it needs a drawing, acts, and usually ends with CloseNow. Window messages are posted rather
// than called, so their effect is visible only after events have been processed. The program
// folder and the scripted message answers are shared state of the fixture, created anew for each
// test.
class MainWindowTest : public ::testing::Test {
 protected:
  // As fixture members, the folder and the responder are built before the window a test declares
  // and destroyed after it, so a window that closes late still finds its settings path and its
  // scripted answers.
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;

  void WriteSettings(const std::string& text) { testfiles::WriteFile(folder.SettingsFile(), text); }

  // Shows the window and lets the first show's posted events run.
  void Show(TFormAutoNest& w) {
    w.show();
    Pump();
  }
  // Expects a window that Show has already run on. The ASSERT leaves only this helper when it
  // fails; the calling test carries on with its next line.
  void Open(TFormAutoNest& w) {
    PostWindowMessage(&w, WindowEvent::kOpenFile, Sample("nest/sample_nest.dxf"));
    Pump();
    ASSERT_TRUE(w.hasParts);
  }
  // Closes the window for good (answers any question with OK).
  void CloseNow(TFormAutoNest& w) {
    // Two answers are queued because one close can ask twice: about a running worker (40016) and
    // about unsaved work (40017).
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }
};

// In the first case length 0 and width -1 are replaced by 10000 and 3000, margin -3 becomes 0 and
// spacing 0.2 rises to 0.5. The second case lies within the limits and must pass unchanged. The
// third also spells its sections and one key in another case, so it passes only if the lookup
// ignores case.
TEST_F(MainWindowTest, FirstShowClampsTheStoredPlateValues) {
  struct Case {
    const char* ini;
    double length, width, margin, spacing;
  } cases[] = {
      {"[Plate]\nLong=0\nWidth=-1\n[Parameter]\nPartToPlateSpace=-3\nPartToPartSpace=0.2\n",
       10000, 3000, 0, 0.5},
      {"[Plate]\nLong=2500\nWidth=1250\n[Parameter]\nPartToPlateSpace=5\nPartToPartSpace=3\n",
       2500, 1250, 5, 3},
      // Values that would make the engine scan for ever are brought to the limits.
      {"[plate]\nlong=1e300\nWidth=1e300\n[PARAMETER]\nPartToPlateSpace=1e300\nPartToPartSpace=1e300\n",
       100000, 100000, 10000, 10000},
  };
  for (const Case& c : cases) {
    // Closing a window writes the settings file too, so each round has to overwrite it before the
    // next window is shown, or that window would read the previous round's values.
    WriteSettings(c.ini);
    TFormAutoNest w;
    Show(w);
    const PlateSettings& s = w.engine->settings;
    EXPECT_EQ(s.Long, c.length) << c.ini;
    EXPECT_EQ(s.Width, c.width) << c.ini;
    EXPECT_EQ(s.PartToPlateSpace, c.margin) << c.ini;
    EXPECT_EQ(s.PartToPartSpace, c.spacing) << c.ini;
    CloseNow(w);
  }
}

TEST_F(MainWindowTest, MissingSettingsKeepTheEngineDefaultsAndCloseWritesTheFourValues) {
  {
    TFormAutoNest w;
    Show(w);
    EXPECT_EQ(w.engine->settings.Long, PlateSettings{}.Long);
    EXPECT_EQ(w.engine->settings.PartToPartSpace, PlateSettings{}.PartToPartSpace);
    // The fractions .5 are exact in binary, so the stored text must give back precisely the same
    // doubles and EXPECT_EQ can be used below without a tolerance.
    w.engine->settings.Long = 2500.5;
    w.engine->settings.Width = 1200;
    w.engine->settings.PartToPlateSpace = 7;
    w.engine->settings.PartToPartSpace = 2.5;
    w.engine->settings.QuickNest = false;
    // No answer is scripted here: changing plate settings alone sets neither modified nor
    // resultUnsaved, and the close must be accepted at once.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.closing);
  }
  // The file is read only after the inner scope has destroyed the window, so these are the values
  // left on disk, not those in the engine.
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(folder.SettingsFile()), 1);
  EXPECT_EQ(ini.ReadFloat("Plate", "Long", 0), 2500.5);
  EXPECT_EQ(ini.ReadFloat("Plate", "Width", 0), 1200);
  EXPECT_EQ(ini.ReadFloat("Parameter", "PartToPlateSpace", 0), 7);
  EXPECT_EQ(ini.ReadFloat("Parameter", "PartToPartSpace", 0), 2.5);
  // The option flags are not stored.
  EXPECT_EQ(ini.ReadString("Parameter", "QuickNest", "none"), "none");
}

// The switch may stand anywhere in the list, as after the two platform arguments. A switch with
// nothing after it, a path without the switch and an empty list all give an empty path.
TEST(OpenFileArgument, SlashOpenInAnyCaseFollowedByAPath) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{"/OPEN", "/tmp/a b.dxf"}, "/tmp/a b.dxf"},
      {{"/open", "x.dxf"}, "x.dxf"},
      {{"-platform", "offscreen", "/Open", "y.dxf"}, "y.dxf"},
      {{"/open"}, ""},
      {{"x.dxf"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenFileArgument(c.args), c.path);
}

TEST_F(MainWindowTest, OpenEventOpensTheDrawingAndFillsTheStatusBar) {
  TFormAutoNest w;
  Show(w);
  const std::string path = Sample("nest/sample_nest.dxf");
  PostWindowMessage(&w, WindowEvent::kOpenFile, path);
  Pump();
  EXPECT_EQ(w.nestFileName, path);
  EXPECT_TRUE(w.hasParts);
  EXPECT_FALSE(w.modified);
  EXPECT_FALSE(w.engine->layout.IsEmpty());
  auto* list = w.findChild<QTreeWidget*>("ListViewParts");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(w.partsRows.size()));
  // The comparison above would also hold for an empty list beside empty partsRows, so this line
  // makes sure that rows really arrived.
  EXPECT_GT(list->topLevelItemCount(), 0);
  auto* pathPanel = w.findChild<QLabel*>("StatusPanel4");
  ASSERT_NE(pathPanel, nullptr);
  EXPECT_EQ(pathPanel->text().toStdString(), LoadMessage(40005) + path);
  CloseNow(w);
}

// Every control and action with a rule exists under its name and follows its rule.
void ExpectRulesApplied(TFormAutoNest& w, const char* state) {
  // The controls are brought up to date first, so that they and the state read on the next line
  // describe the same moment.
  w.refreshCommands();
  const CommandState s = w.commandState();
  for (const CommandRule& rule : CommandRuleTable()) {
    bool enabled = false;
    // A rule's name may belong to a widget or to an action, so both are searched. A name found in
    // neither is recorded as a failure and the loop goes on, so one run reports every missing
    // control.
    if (auto* widget = w.findChild<QWidget*>(rule.name)) enabled = widget->isEnabled();
    else if (auto* action = w.findChild<QAction*>(rule.name)) enabled = action->isEnabled();
    else {
      ADD_FAILURE() << rule.name << " does not exist";
      continue;
    }
    EXPECT_EQ(enabled, rule.enabled(s)) << rule.name << " when " << state;
  }
}

TEST_F(MainWindowTest, EnabledStatesWhenEmptyLoadedBusyAndWithASelection) {
  TFormAutoNest w;
  Show(w);
  ExpectRulesApplied(w, "empty");
  EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonAutoNest")->isEnabled());
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonOpen")->isEnabled());

  Open(w);
  ExpectRulesApplied(w, "loaded");
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonAutoNest")->isEnabled());
  EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonEsc")->isEnabled());

  w.findChild<QAction*>("ActionSelectAll")->trigger();
  w.ListViewParts->setCurrentItem(w.ListViewParts->topLevelItem(0));
  w.EditPartAmount->setText("2");
  EXPECT_GT(w.selectedCount, 0);
  ExpectRulesApplied(w, "selection");
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonEsc")->isEnabled());
  EXPECT_TRUE(w.findChild<QAction*>("ActionRotate90")->isEnabled());

  // The job spins until this flag is set, which keeps the window busy for as long as the checks
  // need. It is captured by reference, so the worker must have ended before the test returns.
  std::atomic<bool> release{false};
  ASSERT_TRUE(w.startWorker(WindowEvent::kNestStarted, WindowEvent::kNestFinished,
                            [&](const WorkerContext&) {
                              while (!release) std::this_thread::yield();
                              return WorkerRecord{};
                            }));
  // The checks up to the release are non-fatal: a failed one still lets the test reach the line
  // that frees the worker.
  ExpectRulesApplied(w, "busy");
  EXPECT_TRUE(w.findChild<QToolButton*>("SBStop")->isEnabled());
  EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonOpen")->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("ActionRotate90")->isEnabled());
  // The wait that follows must keep processing events, because the end of the worker is handled in
  // this thread. The Open button has to be enabled again as soon as the loop ends, without a
  // further refresh.
  release = true;
  while (w.workerThread.Exists()) QCoreApplication::processEvents();
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonOpen")->isEnabled());
  CloseNow(w);
}

TEST_F(MainWindowTest, CtrlDLowersTheAmountOnThePartsListAndPushesDownOnTheLayout) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // Focus and shortcuts work only in the active window, so the test makes it active and waits for
  // that before sending keys.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.findChild<QAction*>("ActionSelectAll")->trigger();
  w.ListViewParts->setCurrentItem(w.ListViewParts->topLevelItem(0));
  // The same key belongs to two actions and the focused control decides which one runs. Both are
  // counted so that each press proves one fired and the other did not: 1 and 0 after the list,
  // then 1 and 1 after the layout.
  QSignalSpy lower(w.findChild<QAction*>("PopItemSubstractAmount"), &QAction::triggered);
  QSignalSpy down(w.findChild<QAction*>("ActionDownCloseWith"), &QAction::triggered);

  w.ListViewParts->setFocus();
  QTest::keyClick(w.ListViewParts, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(lower.count(), 1);
  EXPECT_EQ(down.count(), 0);

  w.PaintBoxNest->setFocus();
  QTest::keyClick(w.PaintBoxNest, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(lower.count(), 1);
  EXPECT_EQ(down.count(), 1);
  CloseNow(w);
}

TEST_F(MainWindowTest, EscInWindowSelectionModeWithAndWithoutASelection) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.PaintBoxNest->setFocus();
  // Nothing selected: Esc leaves window selection mode for pan and pick.
  w.findChild<QToolButton*>("SpeedButtonMultiSelection")->click();
  EXPECT_EQ(w.mouseMode, 8);
  QTest::keyClick(w.PaintBoxNest, Qt::Key_Escape);
  EXPECT_EQ(w.mouseMode, 1);
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonPan")->isChecked());

  // With a selection: Esc unselects everything.
  w.findChild<QAction*>("ActionSelectAll")->trigger();
  ASSERT_GT(w.selectedCount, 0);
  // The mode is set after selecting, so a single Esc has to do both things: clear the selection
  // and return to mode 1.
  w.setMouseMode(8);
  QTest::keyClick(w.PaintBoxNest, Qt::Key_Escape);
  EXPECT_EQ(w.selectedCount, 0);
  // The window keeps its own count beside the engine's flags, and the two must agree after the
  // selection is cleared.
  EXPECT_EQ(w.engine->CountSelected(), 0);
  EXPECT_EQ(w.mouseMode, 1);
  CloseNow(w);
}

TEST_F(MainWindowTest, KeysOfTheLayoutPaneOnlyWhileItIsActive) {
  TFormAutoNest w;
  Show(w);
  w.setActivePane(0);
  QSignalSpy zoomIn(w.findChild<QToolButton*>("SpeedButtonScaleUp"), &QToolButton::clicked);
  // A false result means the key was not used. The spy confirms that no zoom click slipped through
  // while another pane was active.
  EXPECT_FALSE(w.handleWindowKey(Qt::Key_PageUp, Qt::NoModifier));
  EXPECT_EQ(zoomIn.count(), 0);
  w.setActivePane(2);
  EXPECT_TRUE(w.handleWindowKey(Qt::Key_PageUp, Qt::NoModifier));
  EXPECT_EQ(zoomIn.count(), 1);
  // The handler is called directly, so these checks depend on the active pane alone and not on
  // keyboard focus.
  EXPECT_TRUE(w.handleWindowKey(Qt::Key_S, Qt::ControlModifier));
  EXPECT_EQ(w.mouseMode, 8);
  EXPECT_TRUE(w.handleWindowKey(Qt::Key_F1, Qt::ControlModifier));
  EXPECT_EQ(w.mouseMode, 1);
  EXPECT_TRUE(w.handleWindowKey(Qt::Key_F7, Qt::NoModifier));
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonGrid")->isChecked());
  CloseNow(w);
}

TEST_F(MainWindowTest, PaneTitlesFollowTheActivePane) {
  TFormAutoNest w;
  Show(w);
  w.setActivePane(0);
  const QColor navy(0, 0, 128);
  EXPECT_EQ(w.PanelTitleParts->palette().color(QPalette::Window), navy);
  EXPECT_NE(w.PanelTitleNest->palette().color(QPalette::Window), navy);
  w.setActivePane(2);
  EXPECT_EQ(w.PanelTitleNest->palette().color(QPalette::Window), navy);
  w.setActivePane(3);
  EXPECT_EQ(w.PanelCutinTitle->palette().color(QPalette::Window), QColor(255, 255, 0));
  // Activating a pane must also take the mark off the one that had it; pane 2 was navy just
  // before.
  EXPECT_NE(w.PanelTitleNest->palette().color(QPalette::Window), navy);
  CloseNow(w);
}

// Replaces the finished handler without calling the base one, so a test sees which finished
// numbers arrive while none of the base handling of results runs.
class RecordingWindow : public TFormAutoNest {
 public:
  // A list rather than a flag, so that a second call for the same worker would show up as an extra
  // entry.
  std::vector<int> finished;

 protected:
  void onWorkerFinished(int number, const WorkerRecord&) override { finished.push_back(number); }
};

TEST_F(MainWindowTest, WorkerReportsThroughEventsAndTheFinishedHandlerRunsOnce) {
  RecordingWindow w;
  Show(w);
  std::thread::id workerId;
  ASSERT_TRUE(w.startWorker(WindowEvent::kCutinStarted, WindowEvent::kCutinFinished,
                            [&](const WorkerContext& c) {
                              // Written on the worker and read only after the wait loop has seen
                              // the worker gone, so a plain variable is enough.
                              workerId = std::this_thread::get_id();
                              c.status("generating");
                              c.progress(1, 4);
                              return WorkerRecord{7, false, false};
                            }));
  // The refused job carries a different finished number, so had it run after all, kNestFinished
  // would appear in the list checked below.
  EXPECT_FALSE(w.startWorker(0, WindowEvent::kNestFinished, [](const WorkerContext&) {
    return WorkerRecord{};
  }));  // one worker at a time
  while (w.workerThread.Exists()) QCoreApplication::processEvents();
  EXPECT_NE(workerId, std::this_thread::get_id());
  EXPECT_EQ(w.LabelStatus->text(), "generating");
  EXPECT_EQ(w.finished, std::vector<int>{WindowEvent::kCutinFinished});
  EXPECT_TRUE(w.PanelStatus->isHidden());
  CloseNow(w);
}

TEST_F(MainWindowTest, ClosingWhileAWorkerRunsAsksAndWaitsForIt) {
  TFormAutoNest w;
  Show(w);
  std::atomic<bool> ended{false};
  auto job = [&](const WorkerContext& c) {
    while (!IsStopped(c.stop)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The job goes on for 50 ms after it notices the stop. A close that only asked for the stop
    // and did not wait would return while ended is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
    return WorkerRecord{};
  };
  ASSERT_TRUE(w.startWorker(WindowEvent::kNestStarted, WindowEvent::kNestFinished, job));

  // Cancel keeps the window and the worker.
  responder.Answer({R::kCancel});
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(responder.Showed(40016));
  EXPECT_TRUE(w.workerThread.Exists());
  EXPECT_FALSE(w.closing);

  // OK stops the worker and waits until its finished event was handled.
  responder.Clear();
  // Adds the unsaved question to the worker question, so this close needs both OK answers. The
  // responder was cleared first, so that 40016 must be shown again and is not left over from the
  // cancelled close.
  w.modified = true;
  responder.Answer({R::kOk, R::kOk});
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(responder.Showed(40016));
  EXPECT_TRUE(responder.Showed(40017));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(w.workerThread.Exists());
  EXPECT_TRUE(w.closing);
  EXPECT_TRUE(std::filesystem::exists(folder.SettingsFile()));
}

TEST_F(MainWindowTest, UnsavedResultAsksBeforeClosingAndCancelKeepsTheWindow) {
  TFormAutoNest w;
  Show(w);
  w.resultUnsaved = true;
  responder.Answer({R::kCancel});
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(responder.Showed(40017));
  // Settings are written only by a close that goes through; after Cancel the file must not exist
  // yet.
  EXPECT_FALSE(std::filesystem::exists(folder.SettingsFile()));
  CloseNow(w);
}

TEST_F(MainWindowTest, CommitChangeMarksModifiedBeforeTheUndoRecord) {
  TFormAutoNest w;
  Show(w);
  std::vector<bool> modifiedWhenRecorded;
  // The probe takes the place of the undo recorder and notes the flag at the moment of the call.
  // Recording before marking would push false, and a second record would make the list longer.
  w.undo.record = [&](bool) { modifiedWhenRecorded.push_back(w.modified); };
  w.commitChange();
  EXPECT_EQ(modifiedWhenRecorded, std::vector<bool>{true});
  CloseNow(w);
}

TEST_F(MainWindowTest, HelpButtonNeedsTheHelpFile) {
  {
    TFormAutoNest w;
    Show(w);
    EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonHelp")->isEnabled());
    CloseNow(w);
  }
  // Four characters are enough here: the button depends on the file being there, not on a complete
  // help file. The window is created afterwards, so it finds the file from the start.
  testfiles::WriteFile(folder.File("Korbet.chm"), "ITSF");
  TFormAutoNest w;
  Show(w);
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonHelp")->isEnabled());
  CloseNow(w);
}

TEST_F(MainWindowTest, ShapeLibraryButtonStartsMiradoFromTheFolderThenItsSubfolder) {
  std::vector<std::string> started;
  // Takes the place of real program starts: it notes the path, checks that no arguments are passed
  // and reports success.
  SetPeerLauncher([&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program);
    EXPECT_TRUE(args.empty());
    return true;
  });
  TFormAutoNest w;
  Show(w);
  auto* mirado = w.findChild<QToolButton*>("SpeedButtonMirado");
  mirado->click();
  EXPECT_TRUE(started.empty());  // not installed: nothing starts
  std::filesystem::create_directory(folder.File("Mirado"));
  testfiles::WriteFile(folder.File("Mirado/Mirado.exe"), "");
  mirado->click();
  // Both copies exist from here on, so the third click shows the order of the search: the program
  // folder wins over its subfolder. The three clicks therefore give two starts.
  testfiles::WriteFile(folder.File("Mirado.exe"), "");
  mirado->click();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], folder.File("Mirado/Mirado.exe"));
  EXPECT_EQ(started[1], folder.File("Mirado.exe"));
  SetPeerLauncher(nullptr);
  CloseNow(w);
}

}  // namespace

namespace {

// Pixels of the image that are not the black background.
int DrawnPixels(const QImage& image) {
  // The mask drops the alpha byte: opaque black is 0xFF000000, which becomes 0 and counts as
  // background, while any colour leaves a value above 0.
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) ++drawn;
  return drawn;
}

}  // namespace

TEST_F(MainWindowTest, ClickingARowShowsItsPartInThePreview) {
  TFormAutoNest w;
  w.resize(1200, 800);
  Show(w);
  Open(w);
  auto* list = w.findChild<QTreeWidget*>("ListViewParts");
  auto* size = w.findChild<QLabel*>("LabelPartSize");
  auto* name = w.findChild<QLineEdit*>("EditPartName");
  auto* origin = w.findChild<QToolButton*>("SpeedButtonPreviewOrigin");
  auto* preview = w.findChild<PartPreviewView*>("PaintBoxPreview");
  ASSERT_TRUE(list && size && name && origin && preview);
  // Opening selects the first row and shows its part.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_EQ(name->text(), list->topLevelItem(0)->text(0));
  EXPECT_FALSE(size->text().isEmpty());

  // flange_d200 is a 200 mm disc with holes: its row shows a 200 x 200 box.
  QTreeWidgetItem* flange = nullptr;
  // The row is looked up by name, so the test does not depend on the order of the parts in the
  // list.
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0) == "flange_d200") flange = list->topLevelItem(i);
  ASSERT_NE(flange, nullptr);
  // The rectangle is in viewport coordinates, which is why the click goes to the viewport and not
  // to the list itself.
  const QRect rect = list->visualItemRect(flange);
  // The row is wider than the pane: click on the name.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
  Pump();
  ASSERT_EQ(list->currentItem(), flange);
  EXPECT_EQ(size->text().toStdString(), "200.00 * 200.00 (mm)");
  EXPECT_EQ(name->text().toStdString(), "flange_d200");
  EXPECT_TRUE(origin->isEnabled());
  EXPECT_GT(DrawnPixels(preview->Image()), 100);

  // The origin button fits the part again after the preview was zoomed by the wheel.
  const double fitted = preview->previewView.Scale();
  // Setting the scale directly stands in for the wheel. The value saved above is the fitted one,
  // because the row was just selected and nothing has zoomed since.
  preview->previewView.SetScale(fitted * 4);
  origin->click();
  Pump();
  EXPECT_DOUBLE_EQ(preview->previewView.Scale(), fitted);

  // No row selected: nothing shown, no size.
  list->setCurrentItem(nullptr);
  Pump();
  EXPECT_TRUE(size->text().isEmpty());
  // The image must be cleared completely; a single pixel left from the flange would fail this.
  EXPECT_EQ(DrawnPixels(preview->Image()), 0);
  CloseNow(w);
}
