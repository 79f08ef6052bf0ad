// The window's long operations driven through its controls: open through the chooser, F9 with
// the parameters dialog, stop, close-with and find place, cut-in generation, save, and save
// and program handing the drawing to the CNC programming program.
#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <map>
#include <tuple>

#include "gui_test_support.h"
#include "integration/suite_peers.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "workstation/layout_view.h"
#include "workstation/long_operations.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/t_form_nest_parameters.h"
#include "workstation/workstation_seams.h"

namespace {

using guitest::Pump;
using guitest::Sample;
namespace R = MessageBoxResult;

const std::string kPython = "/usr/bin/python3";

// Output of a Python snippet run on `path`; empty when it failed.
std::string RunPython(const std::string& script, const std::string& path) {
  // The folder lives as long as this call, so the script file is still there while the interpreter
  // reads it.
  testfiles::TempDir dir{"tarvin_py"};
  testfiles::WriteFile(dir.File("s.py"), script);
  // The single quotes keep a path with blanks, such as "layout copy.dxf", one argument. A path
  // holding a single quote itself would break the command.
  const std::string command = kPython + " '" + dir.File("s.py") + "' '" + path + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Error output is merged into the text by 2>&1, so a script that fails would otherwise hand
    // its traceback back as if it were a result. A non-zero exit status turns it into an empty
    // string, which callers check for before comparing.
    if (::pclose(pipe) != 0) return std::string();
  }
  return out;
}

// ezdxf's count of the INSERTs of a drawing per block name and scales, START left out:
// "name xscale yscale count" lines, sorted.
std::string EzdxfInsertCounts(const std::string& path) {
  // START is skipped because the cut-in flags are inserts too but have no row in the parts list.
  // The counter's keys are (name, xscale, yscale) and are printed sorted, in the same form as
  // ListCounts writes its lines, so the two texts can be compared directly.
  return RunPython(
      "import sys, collections, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "c = collections.Counter((i.dxf.name, i.dxf.xscale, i.dxf.yscale)\n"
      "    for i in doc.modelspace().query('INSERT') if i.dxf.name.upper() != 'START')\n"
      "for (n, x, y), k in sorted(c.items()): print('%s %g %g %d' % (n, x, y, k))\n",
      path);
}

// The same lines from the window's parts list.
std::string ListCounts(const QTreeWidget* list) {
  // The map sorts by name, then by the two scales, as the script's sorted tuples do, and rows with
  // an equal key add up their amounts. Column 0 is the name, 1 the amount, 2 and 3 the scales.
  // Both sides print scales with %g, so 1.0 becomes 1 in each.
  std::map<std::tuple<std::string, double, double>, long> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    rows[{item->text(0).toStdString(), item->text(2).toDouble(), item->text(3).toDouble()}] +=
        item->text(1).toLong();
  }
  std::string out;
  char line[512];
  for (const auto& [key, amount] : rows) {
    std::snprintf(line, sizeof line, "%s %g %g %ld\n", std::get<0>(key).c_str(), std::get<1>(key),
                  std::get<2>(key), amount);
    out += line;
  }
  return out;
}

// Counts the cut-in flags by the name START, whether or not they are selected.
std::size_t FlagCount(AutoNestLib& engine) {
  std::vector<NestInsertSet*> flags;
  engine.CollectItems(FilterAll, "START", flags);
  return flags.size();
}

class WorkerCommandsTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  testfiles::TempDir out{"tarvin_saved"};
  std::vector<bool> undoRecords;  // withParts of every recorded state
  std::string openPath = Sample("nest/sample_nest.dxf");
  std::string savePath;
  int openAsked = 0;
  int saveAsked = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;

  void SetUp() override {
    FileChoosers& c = WorkstationFileChoosers();
    c.openFile = [this](QWidget*, const std::string&, const std::string&) {
      ++openAsked;
      return openPath;
    };
    c.saveFile = [this](QWidget*, const std::string&, const std::string&, const std::string&) {
      ++saveAsked;
      return savePath;
    };
    // Notes the program and its arguments and reports a successful start without running anything.
    SetPeerLauncher([this](const std::string& program, const std::vector<std::string>& args) {
      started.emplace_back(program, args);
      return true;
    });
  }
  void TearDown() override {
    ResetFileChoosers();
    SetPeerLauncher(nullptr);
  }

  void Show(TFormAutoNest& w) {
    // Replaced before the window is shown, so that every state recorded from then on lands in
    // undoRecords. Tests compare its size before and after a command instead of counting from
    // zero.
    w.undo.record = [this](bool withParts) { undoRecords.push_back(withParts); };
    w.show();
    Pump();
  }
  void Open(TFormAutoNest& w) {
    w.SpeedButtonOpen->click();
    ASSERT_TRUE(w.hasParts);
  }
  static bool WaitIdle(TFormAutoNest& w) {
    // The wait runs the event loop, which the worker's posted events need to reach the window.
    // After 20 seconds it gives up and returns false.
    const bool idle = QTest::qWaitFor([&] { return w.isIdle(); }, 20000);
    Pump();  // events the finished handler posted
    return idle;
  }
  // Answers the parameters dialog that the next command opens with OK.
  static void AcceptParametersSoon() {
    // A zero timer fires when an event loop next runs, here the one of the modal dialog. It must
    // therefore be set before the command that opens the dialog, as that command does not return
    // until the dialog closes. With another window or none active, the cast gives null and nothing
    // is clicked.
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<TFormNestParameters*>(QApplication::activeModalWidget()))
        d->ButtonOk->click();
    });
  }
  // Closes without questions (the tests ask about closing themselves).
  static void CloseNow(TFormAutoNest& w) {
    // An unsaved result or hand edits make the window ask on closing, so both marks are cleared
    // first.
    w.resultUnsaved = false;
    w.modified = false;
    EXPECT_TRUE(w.close());
  }
  // Selects the first placed part that is not a cut-in flag.
  static NestInsertSet* SelectFirstPart(TFormAutoNest& w) {
    // Clears the earlier selection so that the returned part is the one selected item. The
    // selection is made on the engine directly, hence the call that lets the window follow. Null
    // comes back when the layout holds nothing but flags.
    w.engine->SelectAll(false);
    for (NestInsertSet* item : w.engine->layout)
      if (item->part != nullptr && !item->IsCutinFlag()) {
        item->Select();
        w.updateSelection();
        return item;
      }
    return nullptr;
  }
};

TEST_F(WorkerCommandsTest, OpenThroughTheChooserCountsOneRowPerPartAndScale) {
  TFormAutoNest w;
  Show(w);
  ASSERT_TRUE(w.handleWindowKey(Qt::Key_F3, Qt::NoModifier));
  EXPECT_EQ(openAsked, 1);
  ASSERT_TRUE(w.hasParts);
  // The expected rows come from an independent reader of the same file, not from the program's own
  // DXF code. An empty text means that reader failed, and is caught before the comparison.
  const std::string expected = EzdxfInsertCounts(openPath);
  ASSERT_FALSE(expected.empty()) << "ezdxf did not read the sample";
  EXPECT_EQ(ListCounts(w.ListViewParts), expected);
  // l_bracket stands once as drawn and once mirrored: two rows.
  int brackets = 0;
  for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i)
    brackets += w.ListViewParts->topLevelItem(i)->text(0) == "l_bracket";
  EXPECT_EQ(brackets, 2);
  EXPECT_EQ(w.nestFileName, openPath);
  EXPECT_EQ(w.StatusPanels[4]->text().toStdString(), LoadMessage(40005) + openPath);
  EXPECT_FALSE(w.modified);
  EXPECT_FALSE(w.resultUnsaved);
  EXPECT_EQ(w.PanelTitleNest->text().toStdString(), LoadMessage(40020));
  EXPECT_EQ(undoRecords.back(), true);  // the opened state with its parts
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, OpenAsksBeforeDroppingAnUnsavedResultOrHandEdits) {
  // Each case gives the two marks, the queued answer, whether question 40008 must appear and
  // whether the drawing opens. With neither mark set there is no question; Cancel must end the
  // command before the chooser, and OK goes on to it.
  struct Case {
    bool resultUnsaved, modified;
    int answer;
    bool asked, opened;
  } cases[] = {
      {false, false, 0, false, true},
      {true, false, R::kCancel, true, false},
      {false, true, R::kCancel, true, false},
      {false, true, R::kOk, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resultUnsaved << c.modified << c.answer);
    TFormAutoNest w;
    Show(w);
    w.resultUnsaved = c.resultUnsaved;
    w.modified = c.modified;
    // The fixture outlives the loop, so the chooser count and the messages of the previous case
    // are reset here.
    openAsked = 0;
    responder.Clear();
    if (c.asked) responder.Answer({c.answer});
    w.SpeedButtonOpen->click();
    EXPECT_EQ(responder.Showed(40008), c.asked);
    EXPECT_EQ(openAsked == 1, c.opened);
    EXPECT_EQ(w.hasParts, c.opened);
    CloseNow(w);
  }
}

TEST_F(WorkerCommandsTest, ADrawingWithoutPlacedObjectsShowsItsMessage) {
  {
    ReadDXFEx reader;
    AutoNestLib engine;
    ASSERT_TRUE(engine.OpenNestDrawing(openPath, reader));
    engine.RemoveAllItems();
    openPath = out.File("blocks only.dxf");
    ASSERT_TRUE(engine.WriteNestDrawing(reader.parts, openPath));
  }
  TFormAutoNest w;
  Show(w);
  w.SpeedButtonOpen->click();
  EXPECT_TRUE(responder.Showed(40004));
  EXPECT_FALSE(w.hasParts);
  EXPECT_EQ(w.ListViewParts->topLevelItemCount(), 0);
  EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonAutoNest")->isEnabled());
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, F9NestsEveryCopyOnTheWorkerAndTheTitleShowsTheTime) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // The sum of the wanted amounts over all rows, taken before the run as the number the layout
  // must hold afterwards.
  const long copies = TotalAmount(w.partsRows);
  const std::size_t recordsBefore = undoRecords.size();
  AcceptParametersSoon();
  ASSERT_TRUE(w.handleWindowKey(Qt::Key_F9, Qt::NoModifier));
  EXPECT_FALSE(w.isIdle());
  EXPECT_FALSE(w.findChild<QToolButton*>("SpeedButtonOpen")->isEnabled());
  ASSERT_TRUE(WaitIdle(w));

  EXPECT_TRUE(w.nested);
  EXPECT_TRUE(w.resultUnsaved);
  EXPECT_TRUE(w.modified);
  EXPECT_TRUE(w.PanelStatus->isHidden());
  EXPECT_EQ(w.LabelStatus->text().toStdString(), LoadMessage(40011));
  // A nesting run adds one undo state, recorded without the parts.
  ASSERT_EQ(undoRecords.size(), recordsBefore + 1);
  EXPECT_FALSE(undoRecords.back());
  const std::string title = w.PanelTitleNest->text().toStdString();
  // The title must carry the run's own measured time. The next check looks for text 40021 as well,
  // so the test does not rest on LayoutTitle alone.
  EXPECT_EQ(title, LayoutTitle(true, static_cast<std::uint32_t>(w.lastNestMillis)));
  EXPECT_NE(title.find(LoadMessage(40021)), std::string::npos);

  // Every copy wanted is on the plate, inside the margin; the flags went with the old layout.
  const PlateSettings& s = w.engine->settings;
  long onPlate = 0;
  for (NestInsertSet* item : w.engine->layout) {
    ASSERT_NE(item->part, nullptr);
    EXPECT_FALSE(item->IsCutinFlag());
    // Refreshes the item's bounds from its present position before they are compared with the
    // plate margin.
    item->UpdateOutline(false, false);
    const double eps = 1e-6;
    onPlate += item->boundsMin.x >= s.PartToPlateSpace - eps &&
               item->boundsMin.y >= s.PartToPlateSpace - eps &&
               item->boundsMax.x <= s.Long - s.PartToPlateSpace + eps &&
               item->boundsMax.y <= s.Width - s.PartToPlateSpace + eps;
  }
  EXPECT_EQ(onPlate, copies);
  // The check above counts copies inside the margin; this one shuts out extra items lying
  // elsewhere. Together they mean that every item is on the plate and none is missing or doubled.
  EXPECT_EQ(static_cast<long>(w.engine->layout.Count()), copies);
  EXPECT_FALSE(w.layoutShapes.IsEmpty());

  // Cancel at question 40017 must keep the window open with its unsaved result.
  responder.Answer({R::kCancel});
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(responder.Showed(40017));
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, StopDuringASlowRunStillRunsTheFinishedHandler) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // Many copies of the first row make a run that lasts well beyond the stop.
  QTreeWidgetItem* first = w.ListViewParts->topLevelItem(0);
  // The item carries the index of its row in partsRows under Qt::UserRole. The rows are reached
  // through it, not through the item's position in the list.
  const int row = first->data(0, Qt::UserRole).toInt();
  // Amount and caption are changed together, because the copy of the rows made for nesting also
  // looks at the text in the list.
  w.partsRows[static_cast<std::size_t>(row)].amount = 3000;
  first->setText(1, "3000");
  const std::size_t recordsBefore = undoRecords.size();
  AcceptParametersSoon();
  w.SpeedButtonAutoNest->click();
  ASSERT_FALSE(w.isIdle());
  // The copies are made and the placing has begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ProgressBar->value() > 0; }, 10000));

  // Cancel leaves the run going; OK asks it to stop.
  responder.Answer({R::kCancel});
  w.SBStop->click();
  // The flag is what the worker is asked to stop by. It has to stay 0 after Cancel and become 1
  // after OK, even though both answers come while the run is going.
  EXPECT_EQ(w.stopRequested.load(), 0);
  responder.Answer({R::kOk});
  w.SBStop->click();
  EXPECT_EQ(w.stopRequested.load(), 1);
  ASSERT_TRUE(WaitIdle(w));

  EXPECT_TRUE(w.nested);
  EXPECT_TRUE(w.modified);
  EXPECT_EQ(undoRecords.size(), recordsBefore + 1);
  EXPECT_TRUE(w.findChild<QToolButton*>("SpeedButtonOpen")->isEnabled());
  // Every copy made belongs to a part of the library, and the display list shows them all.
  std::size_t copies = 0;
  for (NestInsertSet* item : w.engine->layout) {
    ++copies;
    bool known = false;
    // Compares by address: a copy must point to a part the library still holds, not to one that
    // merely looks the same.
    for (NestPart* part : w.partsLibrary->parts) known = known || part == item->part;
    EXPECT_TRUE(known);
  }
  EXPECT_EQ(static_cast<long>(copies), TotalAmount(w.partsRows));  // every copy made, none lost
  // Collects the shapes anew from the engine once the worker is done. Equal counts show that the
  // finished handler rebuilt the window's display list from the final layout.
  List<Shape*> fresh;
  w.engine->CollectLayoutShapes(fresh, FilterAll, false, false, false, false);
  EXPECT_EQ(w.layoutShapes.Count(), fresh.Count());
  CloseNow(w);
}

// Repaints forced while the worker empties and refills the layout draw the display list taken
// before the run; run under the sanitizers this catches a paint that reads the engine's list.
TEST_F(WorkerCommandsTest, RepaintsForcedDuringARunLeaveTheLayoutToTheWorker) {
  TFormAutoNest w;
  w.resize(1200, 800);
  Show(w);
  Open(w);
  // The manager's marks and a full selection are switched on so that the forced repaints have
  // marks and highlight to deal with as well as the plain shapes.
  w.PanelCutinManager->show();
  w.layoutView->SetCutinMarks({RealPointType(100, 100)}, true);
  w.findChild<QAction*>("ActionSelectAll")->trigger();
  QTreeWidgetItem* first = w.ListViewParts->topLevelItem(0);
  w.partsRows[static_cast<std::size_t>(first->data(0, Qt::UserRole).toInt())].amount = 400;
  first->setText(1, "400");
  const std::size_t shapesBefore = w.layoutShapes.Count();
  // Starts the run directly, without the parameters dialog, so no answer has to be prepared.
  ASSERT_TRUE(w.startAutomaticNesting());
  QElapsedTimer forced;
  forced.start();
  int repaints = 0;
  // Repaints for at most 800 ms, or less if the run ends sooner. Each round forces the layout, the
  // preview and the command states, then handles pending events.
  while (!w.isIdle() && forced.elapsed() < 800) {
    w.repaintLayout();
    w.layoutView->repaint();
    w.PaintBoxPreview->repaint();
    w.refreshCommands();
    QCoreApplication::processEvents();
    ++repaints;
    // The events just handled may include the end of the run, after which the display list is
    // rebuilt. The count is therefore compared only while the worker is still going.
    if (!w.isIdle()) {
      EXPECT_EQ(w.layoutShapes.Count(), shapesBefore);
    }
  }
  EXPECT_GT(repaints, 0);
  // Sets the stop flag directly, which avoids the question the stop button asks.
  w.stopRequested.store(1);
  ASSERT_TRUE(WaitIdle(w));
  EXPECT_TRUE(w.nested);
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, TheElapsedTimeLabelCountsFromTheStartOfTheRun) {
  TFormAutoNest w;
  Show(w);
  // The job spins until this turns true, which holds the run open while the label and timer are
  // examined. It must be set before WaitIdle, or the wait would run out.
  std::atomic<bool> release{false};
  ASSERT_TRUE(w.startWorker(WindowEvent::kCloseWithStarted, WindowEvent::kCloseWithFinished,
                            [&](const WorkerContext&) {
                              while (!release) std::this_thread::yield();
                              return WorkerRecord{};
                            }));
  EXPECT_TRUE(w.TimerRefreshTimeUsed->isActive());
  // The worker thread posts the started event itself; at idle priority on a busy machine
  // that may take a while.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w.LabelStatus->text().toStdString() == LoadMessage(40040); }, 20000))
      << w.LabelStatus->text().toStdString();
  // As if the run had started a minute and a second ago (the window's tick: steady clock ms).
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  w.opStartTick = static_cast<std::int32_t>(now.count()) - 61000;
  w.refreshTimeUsed();
  EXPECT_EQ(w.LabelTimeUsed->text().toStdString(), LoadMessage(40030) + ElapsedText(61000));
  release = true;
  ASSERT_TRUE(WaitIdle(w));
  EXPECT_FALSE(w.TimerRefreshTimeUsed->isActive());
  // The duration is taken from the same start tick as the label, so moving the tick back by 61000
  // ms must show up here too.
  EXPECT_GE(w.lastNestMillis, 61000);
  EXPECT_EQ(w.PanelTitleNest->text().toStdString(), LoadMessage(40020));  // not a nesting run
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, CloseWithPushesTheSelectionOnTheWorker) {
  // Each case moves the part 400 away from the edge it will be pushed to and names the axis to
  // measure: the left push is judged by the smallest x, the downward push by the smallest y.
  struct Case {
    const char* action;
    double dx, dy;
    bool alongX;
  } cases[] = {{"ActionLeftCloseWith", 400, 0, true}, {"ActionDownCloseWith", 0, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    TFormAutoNest w;
    Show(w);
    Open(w);
    w.engine->settings.Long = 3000;
    w.engine->settings.Width = 2000;
    // The part alone on the plate, moved away from the edge it is pushed to.
    NestInsertSet* item = SelectFirstPart(w);
    ASSERT_NE(item, nullptr);
    // Turns the selection round, so that everything except the part is selected and removed. The
    // part itself survives unselected, its pointer stays valid, and it has to be selected again.
    w.engine->ToggleAll();
    w.engine->RemoveSelected();
    item->Select();
    w.updateSelection();
    w.engine->MoveSelected(c.dx, c.dy);
    item->UpdateOutline(false, false);
    const double before = c.alongX ? item->boundsMin.x : item->boundsMin.y;
    const std::size_t recordsBefore = undoRecords.size();
    // Cleared so that the check after the run proves that this command set it.
    w.modified = false;
    // The engine was changed behind the window's back, so the command states are brought up to
    // date first; trigger() does nothing on a disabled action.
    w.refreshCommands();
    w.findChild<QAction*>(c.action)->trigger();
    EXPECT_FALSE(w.isIdle());
    ASSERT_TRUE(WaitIdle(w));
    item->UpdateOutline(false, false);
    const double after = c.alongX ? item->boundsMin.x : item->boundsMin.y;
    // The part was moved 400 from where it stood, so a working push must take it back by more than
    // 100. The exact resting place is left open.
    EXPECT_LT(after, before - 100);
    EXPECT_TRUE(w.modified);
    EXPECT_TRUE(w.resultUnsaved);
    EXPECT_EQ(undoRecords.size(), recordsBefore + 1);
    CloseNow(w);
  }
}

TEST_F(WorkerCommandsTest, FindPlaceAsksFirstAndRunsOnTheWorker) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  NestInsertSet* item = SelectFirstPart(w);
  ASSERT_NE(item, nullptr);
  // Far beyond the plate: the search brings it back onto the plate.
  w.engine->MoveSelected(50000, 0);
  w.refreshCommands();
  QAction* find = w.findChild<QAction*>("ActionSelectedFindOptimalPlace");
  responder.Answer({R::kCancel});
  find->trigger();
  EXPECT_TRUE(responder.Showed(40051));
  // Cancel at question 40051 must leave the worker unstarted. The selection is kept, so the same
  // action can be triggered again with OK below.
  EXPECT_TRUE(w.isIdle());

  const std::size_t recordsBefore = undoRecords.size();
  responder.Answer({R::kOk});
  find->trigger();
  EXPECT_FALSE(w.isIdle());
  ASSERT_TRUE(WaitIdle(w));
  item->UpdateOutline(false, false);
  EXPECT_LE(item->boundsMax.x, w.engine->settings.Long);
  EXPECT_TRUE(w.modified);
  EXPECT_EQ(undoRecords.size(), recordsBefore + 1);
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, CutinGenerationRecordsWithPartsAroundTheRunAndReportsTheCount) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // Starting without any flag means that every flag counted after the run was made by it.
  w.engine->RemoveCutinFlags(FilterAll);
  w.rebuildLayoutShapes();
  w.refreshCommands();
  const std::size_t recordsBefore = undoRecords.size();
  responder.Answer({R::kOk});
  w.findChild<QAction*>("ActionAutoInsertCutinFlags")->trigger();
  EXPECT_TRUE(responder.Showed(40041));
  ASSERT_TRUE(WaitIdle(w));
  const std::size_t flags = FlagCount(*w.engine);
  EXPECT_GT(flags, 0u);
  // Two states are recorded, one on each side of the run, and both include the parts, unlike the
  // single state of a nesting run.
  ASSERT_EQ(undoRecords.size(), recordsBefore + 2);
  EXPECT_TRUE(undoRecords[recordsBefore]);
  EXPECT_TRUE(undoRecords[recordsBefore + 1]);
  EXPECT_TRUE(responder.Showed(40043));
  // The time in message 40043 is not known beforehand. The text is formatted with the real count
  // and a time of 0.0, cut off where "0.00" stands, and the shown message must begin with what is
  // left.
  std::string head = FormatMessage(40043, {static_cast<int>(flags), 0.0});
  head = head.substr(0, head.rfind("0.00"));
  EXPECT_EQ(responder.Texts().back().rfind(head, 0), 0u) << responder.Texts().back();

  // For the selection: the flags of the other parts stay.
  SelectFirstPart(w);
  responder.Answer({R::kOk});
  w.findChild<QAction*>("ActionAutoInsertCutinFlagsOnSelections")->trigger();
  EXPECT_TRUE(responder.Showed(40071));
  ASSERT_TRUE(WaitIdle(w));
  // Flags of the unselected parts stay and the selected part gets its own again, so the total may
  // not fall below the first count.
  EXPECT_GE(FlagCount(*w.engine), flags);
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, SaveAsksBeforeReplacingAndWritesADrawingEzdxfReads) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // A name the writer must repair: the row's caption follows the part's new name.
  QTreeWidgetItem* first = w.ListViewParts->topLevelItem(0);
  NestPart* part = w.partsRows[static_cast<std::size_t>(first->data(0, Qt::UserRole).toInt())].part;
  part->name = "flange (copy) 1.5";
  first->setText(0, "flange (copy) 1.5");
  w.resultUnsaved = true;
  w.modified = true;
  savePath = out.File("layout copy.dxf");
  // The file exists before the save, which brings up question 18. Its old content shows after
  // Cancel that nothing was written.
  testfiles::WriteFile(savePath, "old bytes");

  responder.Answer({R::kCancel});
  w.SpeedButtonSaveNest->click();
  EXPECT_TRUE(responder.Showed(18));
  EXPECT_EQ(testfiles::ReadFile(savePath), "old bytes");
  EXPECT_TRUE(w.resultUnsaved);
  EXPECT_EQ(w.nestFileName, openPath);

  responder.Answer({R::kOk});
  w.SpeedButtonSaveNest->click();
  EXPECT_EQ(w.nestFileName, savePath);
  EXPECT_FALSE(w.resultUnsaved);
  EXPECT_FALSE(w.modified);
  // The new name itself is not fixed here, just that it differs. The caption must equal it, and
  // the saved drawing, read by ezdxf, must list the same names and counts as the window.
  EXPECT_NE(part->name, "flange (copy) 1.5");
  EXPECT_EQ(first->text(0).toStdString(), part->name);
  const std::string counts = EzdxfInsertCounts(savePath);
  ASSERT_FALSE(counts.empty()) << "ezdxf did not read the saved drawing";
  EXPECT_EQ(counts, ListCounts(w.ListViewParts));
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, ASaveThatCannotBeWrittenShowsItsErrorAndLosesNothing) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  testfiles::WriteFile(out.File("plain file"), "x");
  // A path below a plain file cannot be created whatever the user's rights, so the save fails even
  // when the tests run as root.
  savePath = out.File("plain file/layout.dxf");  // its folder is a file
  w.resultUnsaved = true;
  const std::size_t copies = w.engine->layout.Count();
  w.SpeedButtonSaveNest->click();
  ASSERT_TRUE(responder.Showed(40014));
  EXPECT_EQ(responder.shown().back().flags & MessageBoxFlags::kIconMask,
            MessageBoxFlags::kIconError);
  EXPECT_EQ(w.nestFileName, openPath);
  // After a failed save the result still counts as unsaved and the file name is the opened one, so
  // the user can try again elsewhere.
  EXPECT_TRUE(w.resultUnsaved);
  EXPECT_EQ(w.engine->layout.Count(), copies);
  EXPECT_EQ(testfiles::ReadFile(out.File("plain file")), "x");
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, SaveAndProgramWithoutFlagsGeneratesThemSavesAndStartsTheCncProgram) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  testfiles::WriteFile(folder.File("Korbet"), "#!/bin/sh\n");
  ::chmod(folder.File("Korbet").c_str(), 0755);
  // Folder and file name both contain a blank, which shows that the path reaches the CNC program
  // as one argument.
  std::filesystem::create_directory(out.File("my layouts"));
  savePath = out.File("my layouts/nest 1.dxf");
  w.engine->RemoveCutinFlags(FilterAll);
  w.rebuildLayoutShapes();
  w.refreshCommands();

  responder.Answer({R::kOk});  // 40045; 40043 takes its default
  w.SpeedButtonSaveAndProgramming->click();
  EXPECT_TRUE(responder.Showed(40045));
  // The command returns while the flags are still being generated. Saving and the hand-off follow
  // once the worker has finished, so the checks on the file and the launch must come after this
  // wait.
  ASSERT_TRUE(WaitIdle(w));
  EXPECT_TRUE(responder.Showed(40043));
  EXPECT_GT(FlagCount(*w.engine), 0u);
  EXPECT_EQ(saveAsked, 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, folder.File("Korbet"));
  EXPECT_EQ(started[0].second, (std::vector<std::string>{"/kbt_program", savePath}));
  EXPECT_TRUE(std::filesystem::exists(savePath));
  EXPECT_FALSE(w.resultUnsaved);
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, SaveAndProgramWithFlagsStopsAtACancelledReplaceOrAMissingProgram) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  // The sample brings its own flags, so the command can go straight to saving without question
  // 40045.
  ASSERT_GT(FlagCount(*w.engine), 0u);
  savePath = out.File("nest.dxf");

  // No CNC program beside the program: the drawing is saved, then an error box.
  w.SpeedButtonSaveAndProgramming->click();
  Pump();
  EXPECT_FALSE(responder.Showed(40045));
  EXPECT_TRUE(std::filesystem::exists(savePath));
  EXPECT_TRUE(responder.Showed(41600));
  EXPECT_TRUE(started.empty());

  // The drawing exists now: Cancel on 18 ends the chain before the hand-off.
  testfiles::WriteFile(folder.File("Korbet.EXE"), "#!/bin/sh\n");
  ::chmod(folder.File("Korbet.EXE").c_str(), 0755);
  responder.Answer({R::kCancel});
  w.SpeedButtonSaveAndProgramming->click();
  Pump();
  EXPECT_TRUE(responder.Showed(18));
  EXPECT_TRUE(started.empty());

  responder.Answer({R::kOk});
  w.SpeedButtonSaveAndProgramming->click();
  Pump();
  // Exactly one start is on record: the cancelled round before added nothing.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, folder.File("Korbet.EXE"));

  // A program that does not start gives the error box too.
  SetPeerLauncher([](const std::string&, const std::vector<std::string>&) { return false; });
  // Forgets the messages so far. Box 41600 was already shown in the first round and would
  // otherwise satisfy the check below by itself.
  responder.Clear();
  responder.Answer({R::kOk});
  w.SpeedButtonSaveAndProgramming->click();
  Pump();
  EXPECT_TRUE(responder.Showed(41600));
  CloseNow(w);
}

TEST_F(WorkerCommandsTest, NestingRowsLeaveOutUnknownPartsAndAmountsThatAreNoNumber) {
  TFormAutoNest w;
  Show(w);
  Open(w);
  ASSERT_GE(w.ListViewParts->topLevelItemCount(), 3);
  // A part that stands in no library, used as the target of a row whose part has gone.
  NestPart gone;
  QTreeWidgetItem* first = w.ListViewParts->topLevelItem(0);
  QTreeWidgetItem* second = w.ListViewParts->topLevelItem(1);
  // A reference into the window's own rows, so the assignment below changes what the window sees.
  // The real part is kept in held and put back before closing.
  PartsListRow& firstRow = w.partsRows[static_cast<std::size_t>(first->data(0, Qt::UserRole).toInt())];
  NestPart* const held = firstRow.part;
  firstRow.part = &gone;
  second->setText(1, "abc");
  const PartsList rows = w.nestingRowsCopy();
  // Two rows drop out: the first for its unknown part, the second because "abc" is no amount. The
  // others must all be kept.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(w.ListViewParts->topLevelItemCount() - 2));
  for (const PartsListRow& row : rows) EXPECT_NE(row.part, &gone);
  // A save walks the rows too: the caption of the row whose part went is left as it stands.
  first->setText(0, "was here");
  savePath = out.File("rows.dxf");
  w.SpeedButtonSaveNest->click();
  EXPECT_EQ(first->text(0), "was here");
  firstRow.part = held;
  CloseNow(w);
}

}  // namespace
