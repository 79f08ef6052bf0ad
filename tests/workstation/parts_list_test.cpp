// The parts list of the real window: adding part drawings with and without the part dialog,
// importing a nest drawing, the amount edits and keys, deleting a row, clearing the list, the
// list's ties to the layout, the statistics and report commands and the contour layer change.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <atomic>
#include <thread>
#include <deque>
#include <filesystem>

#include "gui_test_support.h"
#include "integration/parts_report_preview.h"
#include "nesting/auto_nest_lib.h"
#include "geometry/line.h"
#include "nesting/read_dxf_ex.h"
#include "workstation/part_preview_view.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/t_form_change_layer.h"
#include "workstation/t_form_edit_part_info.h"
#include "workstation/workstation_seams.h"

namespace {

using guitest::Pump;
namespace R = MessageBoxResult;

// std::to_string writes six decimals, so 50 becomes "50.000000".
std::string Num(double v) { return std::to_string(v); }

// A DXF entity is pairs of a group code line and a value line: 8 is the layer, 10 and 20 the start
// point, 11 and 21 the end point. The layer is 1, which the layer change test relies on.
std::string DxfLine(double x1, double y1, double x2, double y2) {
  return "0\nLINE\n8\n1\n10\n" + Num(x1) + "\n20\n" + Num(y1) + "\n11\n" + Num(x2) + "\n21\n" +
         Num(y2) + "\n";
}

// A w x h rectangle at the origin, with extra entities.
std::string RectDxf(double w, double h, const std::string& extra = "") {
  // The four lines run head to tail and end where they began, so they form one closed contour. The
  // extra entities must stand before ENDSEC to belong to the section.
  return "0\nSECTION\n2\nENTITIES\n" + DxfLine(0, 0, w, 0) + DxfLine(w, 0, w, h) +
         DxfLine(w, h, 0, h) + DxfLine(0, h, 0, 0) + extra + "0\nENDSEC\n0\nEOF\n";
}

// Group codes 10 and 20 are the centre and 40 the radius; the layer is 1 as for the lines.
std::string CircleDxf(double x, double y, double r) {
  return "0\nCIRCLE\n8\n1\n10\n" + Num(x) + "\n20\n" + Num(y) + "\n40\n" + Num(r) + "\n";
}

// Answers the part dialogs from a queue while it lives: each answer sets name and amount and
// presses OK or Cancel. A dialog beyond the queue is cancelled and counted as unexpected.
class PartDialogScript {
 public:
  struct Answer {
    std::string name, amount;
    bool ok = true;
  };
  // The script has to exist before the command that opens the dialogs. That command blocks while a
  // modal dialog is up, and the timer keeps ticking in the dialog's event loop.
  explicit PartDialogScript(std::deque<Answer> answers) : answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start();
  }
  std::vector<std::string> initialNames;  // the name each new dialog opened with
  int unexpected = 0;

 private:
  // Handles at most one answer per tick. A dialog that refuses its input stays open and gets the
  // next answer on a later tick, so one dialog can use up several answers.
  void Step() {
    auto* d = qobject_cast<TFormEditPartInfo*>(QApplication::activeModalWidget());
    // With no modal window, or one of another kind, the answers stay queued for a later tick.
    if (d == nullptr) return;
    // A dialog that is asked again is the same object, so its name is recorded once, as it was
    // before the script typed into it.
    if (d != last_) initialNames.push_back(d->EditPartName->text().toStdString());
    last_ = d;
    // Without the reject an unplanned dialog would stay open and the test would hang instead of
    // failing.
    if (answers_.empty()) {
      ++unexpected;
      d->reject();
      return;
    }
    // The answer leaves the queue before the click, so that a tick during the click's own handling
    // can't use it a second time.
    const Answer a = answers_.front();
    answers_.pop_front();
    d->EditPartName->setText(QString::fromStdString(a.name));
    d->EditAmount->setText(QString::fromStdString(a.amount));
    if (a.ok)
      d->ButtonOk->click();
    else
      d->ButtonCancel->click();
  }
  std::deque<Answer> answers_;
  QTimer timer_;
  // Used for comparing addresses and not dereferenced, so it may outlast the dialog it points to.
  TFormEditPartInfo* last_ = nullptr;
};

// The fixture holds no window. A test makes its own, passes it to Show() first and to CloseNow()
// last, and uses the members for what the choosers return and what was recorded.
class PartsListTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  testfiles::TempDir dir{"parts_list"};
  std::vector<std::string> chosenFiles;
  std::string chosenFile;
  int undoRecords = 0;

  void SetUp() override {
    // The choosers are shared by the whole program, so TearDown() has to restore them. They read
    // the members when called, and a test can change its choice between two commands.
    WorkstationFileChoosers().openFiles = [this](QWidget*, const std::string&,
                                                 const std::string&) { return chosenFiles; };
    WorkstationFileChoosers().openFile = [this](QWidget*, const std::string&,
                                                const std::string&) { return chosenFile; };
  }
  void TearDown() override {
    ResetFileChoosers();
    ResetReportSeams();
  }

  std::string Drawing(const std::string& name, const std::string& dxf) {
    const std::string path = dir.File(name);
    // Makes subfolders such as "other/" too, which lets a test have two files whose names differ
    // only in case.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testfiles::WriteFile(path, dxf);
    return path;
  }
  void Show(TFormAutoNest& w) {
    // The counter takes the place of the real recording. It is set before the window is shown and
    // may count what happens then, so the tests compare it with an earlier reading.
    w.undo.record = [this](bool) { ++undoRecords; };
    w.show();
    Pump();
  }
  void CloseNow(TFormAutoNest& w) {
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }
  // Adds drawings through the add command; `answers` for the part dialogs it asks.
  int Add(TFormAutoNest& w, std::vector<std::string> files,
          std::deque<PartDialogScript::Answer> answers = {}) {
    chosenFiles = std::move(files);
    // Must stand before the trigger and lives until the end of the method, so it covers all
    // dialogs of this one command.
    PartDialogScript script(std::move(answers));
    const std::size_t before = w.partsRows.size();
    w.ActionAddParts->trigger();
    EXPECT_EQ(script.unexpected, 0);
    lastInitialNames = script.initialNames;
    // The result is the growth of the row table and not the number of files: a cancelled or
    // unreadable drawing counts as 0.
    return static_cast<int>(w.partsRows.size() - before);
  }
  std::vector<std::string> lastInitialNames;

  // The list rows as shown: caption, amount, X scale, Y scale.
  static std::vector<std::vector<std::string>> Rows(const TFormAutoNest& w) {
    // Reads the item texts rather than partsRows, in the order shown. Since the list sorts by
    // name, this order can differ from the order of adding.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = w.ListViewParts->topLevelItem(i);
      rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                      item->text(2).toStdString(), item->text(3).toStdString()});
    }
    return rows;
  }
  static void Current(TFormAutoNest& w, int shown) {
    w.ListViewParts->setCurrentItem(w.ListViewParts->topLevelItem(shown));
  }
  static int LayoutCount(TFormAutoNest& w) { return static_cast<int>(w.engine->layout.Count()); }
  static std::string Status(TFormAutoNest& w, int panel) {
    return w.StatusPanels[panel]->text().toStdString();
  }

  // A nest drawing holding `copies` placed copies of `part` at the scale.
  std::string NestDrawing(const std::string& name, NestPart* part, int copies, double scale = 1) {
    AutoNestLib engine;
    List<NestPart*> parts(false);
    parts.Append(part);
    for (int i = 0; i < copies; ++i) {
      NestInsertSet* item = engine.AddPartInstance(part, false, scale, scale);
      // Copy i is moved 300 * i to the right, so the third stands at 600 and parts narrower than
      // 300 don't overlap.
      item->MoveBy(FilterAll, 300.0 * i, 0);
    }
    const std::string path = dir.File(name);
    EXPECT_TRUE(engine.WriteNestDrawing(parts, path));
    // The part belongs to the caller and lives on after this engine, so its instances are taken
    // out before the engine goes.
    engine.RemoveAllItems();
    return path;
  }
};

TEST_F(PartsListTest, AddOneFileAsksThePartDialogAndSelectsItsCopy) {
  TFormAutoNest w;
  Show(w);
  const std::string flange = Drawing("flange.dxf", RectDxf(100, 50));
  // Cancel adds nothing.
  EXPECT_EQ(Add(w, {flange}, {{"x", "1", false}}), 0);
  EXPECT_EQ(LayoutCount(w), 0);
  EXPECT_FALSE(w.hasParts);

  const int before = undoRecords;
  EXPECT_EQ(Add(w, {flange}, {{"Flange", "5", true}}), 1);
  // The dialog starts with the file name without its extension.
  EXPECT_EQ(lastInitialNames, (std::vector<std::string>{"flange"}));
  EXPECT_EQ(Rows(w), (std::vector<std::vector<std::string>>{{"Flange", "5", "1", "1"}}));
  EXPECT_TRUE(w.hasParts);
  EXPECT_TRUE(w.modified);
  EXPECT_GE(undoRecords - before, 2);
  EXPECT_EQ(LayoutCount(w), 1);
  EXPECT_EQ(w.selectedCount, 1);
  EXPECT_EQ(w.mouseMode, 6);
  EXPECT_EQ(w.EditPartName->text(), "Flange");
  EXPECT_EQ(w.EditPartAmount->text(), "5");
  EXPECT_EQ(w.LabelPartSize->text(), "100.00 * 50.00 (mm)");
  // The first panel counts the copies on the layout and the second sums the amounts: one copy was
  // placed although five are wanted.
  EXPECT_EQ(Status(w, 0), LoadMessage(40006) + "1");
  EXPECT_EQ(Status(w, 1), LoadMessage(40007) + "5");
  EXPECT_EQ(w.ListViewParts->topLevelItem(0)->foreground(0).color(), QColor(0, 128, 0));

  // A name already listed (any case) is refused with 40032 and asked again.
  responder.Clear();
  // Blanks around the name are ignored as well as its case, so " FLANGE " clashes with "Flange".
  // Both answers go to the same dialog, and one row is added.
  EXPECT_EQ(Add(w, {flange}, {{" FLANGE ", "1", true}, {"Flange2", "1", true}}), 1);
  EXPECT_TRUE(responder.Showed(40032));
  EXPECT_EQ(Rows(w)[1][0], "Flange2");
  CloseNow(w);
}

TEST_F(PartsListTest, SeveralFilesAskOnlyForStartAndNamesStayUnique) {
  TFormAutoNest w;
  Show(w);
  // "other/A.dxf" clashes with "a.dxf" when case is ignored, and "start.dxf" is the one name that
  // brings up the dialog.
  const std::vector<std::string> files = {
      Drawing("a.dxf", RectDxf(10, 10)), Drawing("b.dxf", RectDxf(20, 10)),
      Drawing("other/A.dxf", RectDxf(30, 10)), Drawing("start.dxf", RectDxf(40, 10))};
  // "START" is refused with 40039 whatever its case, and "S" is then accepted in the same dialog.
  // The other three files get amount 1 without a question.
  EXPECT_EQ(Add(w, files, {{"START", "1", true}, {"S", "2", true}}), 4);
  EXPECT_EQ(lastInitialNames, (std::vector<std::string>{"start"}));
  EXPECT_TRUE(responder.Showed(40039));
  // The files went in as a, b, A_1 and S; the sorted list puts "A_1" between "a" and "b".
  EXPECT_EQ(Rows(w), (std::vector<std::vector<std::string>>{
                         {"a", "1", "1", "1"}, {"A_1", "1", "1", "1"}, {"b", "1", "1", "1"},
                         {"S", "2", "1", "1"}}));
  EXPECT_EQ(w.partsLibrary->parts.Count(), 4u);
  EXPECT_EQ(LayoutCount(w), 4);
  // The last file's copy is the selection, and its row the current one.
  EXPECT_EQ(w.selectedCount, 1);
  EXPECT_EQ(w.EditPartName->text(), "S");
  CloseNow(w);
}

TEST_F(PartsListTest, WhatTheReaderLeftOutIsToldOnceForAllFiles) {
  TFormAutoNest w;
  Show(w);
  const std::string hatch = "0\nHATCH\n8\n1\n10\n0\n20\n0\n";
  EXPECT_EQ(Add(w, {Drawing("h1.dxf", RectDxf(10, 10, hatch)), Drawing("h2.dxf", RectDxf(10, 10, hatch)),
                    Drawing("plain.dxf", RectDxf(10, 10))}),
            3);
  // Both files with a hatch share one message; a message for each file would give two here.
  ASSERT_EQ(responder.shown().size(), 1u);
  const std::string& text = responder.shown()[0].text;
  EXPECT_NE(text.find(FormatMessage(41700, {dir.File("h1.dxf")})), std::string::npos);
  EXPECT_NE(text.find(FormatMessage(41700, {dir.File("h2.dxf")})), std::string::npos);
  EXPECT_NE(text.find(FormatMessage(41705, {"HATCH 1"})), std::string::npos);
  EXPECT_EQ(text.find("plain.dxf"), std::string::npos);

  // A drawing that is no DXF is told with the reader's message and adds nothing.
  responder.Clear();
  // The unreadable file doesn't stop the run: the drawing after it is still added, hence 1.
  EXPECT_EQ(Add(w, {Drawing("junk.dxf", "no drawing"), Drawing("c.dxf", RectDxf(5, 5))}), 1);
  EXPECT_TRUE(responder.Showed(7));
  CloseNow(w);
}

TEST_F(PartsListTest, ImportingAClashingPartMakesOneRenamedRowWithAllItsCopies) {
  TFormAutoNest w;
  Show(w);
  // No dialog script runs here, so this direct call has to add the part without asking.
  EXPECT_EQ(w.addPartDrawings({Drawing("p.dxf", RectDxf(10, 10))}, {2}, false), 1);
  auto big = std::make_unique<NestPart>();
  // Differs from the listed "p" in case only, but is a 20 x 20 square instead of 10 x 10. It
  // clashes by name without being the same part.
  big->name = "P";
  for (const auto& [x1, y1, x2, y2] : std::vector<std::array<double, 4>>{
           {0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}})
    big->AddShape(new Line(x1, y1, x2, y2));
  chosenFile = NestDrawing("three.dxf", big.get(), 3);
  const int undoBefore = undoRecords;
  w.SpeedButtonImport->click();
  // The three copies are counted into one row with amount 3, and the clash is settled by the
  // suffix: "P" becomes "P_1".
  EXPECT_EQ(Rows(w), (std::vector<std::vector<std::string>>{{"p", "2", "1", "1"},
                                                             {"P_1", "3", "1", "1"}}));
  EXPECT_EQ(w.partsLibrary->parts.Count(), 2u);
  EXPECT_EQ(LayoutCount(w), 1);  // the imported copies are not placed
  EXPECT_EQ(undoRecords - undoBefore, 2);
  // The sum over both rows, 2 + 3.
  EXPECT_EQ(Status(w, 1), LoadMessage(40007) + "5");

  // A drawing of the listed part itself adds its copies to that part's rows.
  NestPart* listed = w.partsRows[0].part;
  chosenFile = NestDrawing("same.dxf", listed, 3);
  w.SpeedButtonImport->click();
  EXPECT_EQ(Rows(w)[0], (std::vector<std::string>{"p", "5", "1", "1"}));
  EXPECT_EQ(w.partsLibrary->parts.Count(), 2u);

  // A drawing with flags only: 40003.
  responder.Clear();
  chosenFile = Drawing("empty_nest.dxf", RectDxf(1, 1));
  w.SpeedButtonImport->click();
  EXPECT_TRUE(responder.Showed(40003));
  CloseNow(w);
}

TEST_F(PartsListTest, AmountEditsWithTheirLimitsAndMessages) {
  TFormAutoNest w;
  Show(w);
  ASSERT_EQ(w.addPartDrawings({Drawing("a.dxf", RectDxf(10, 10))}, {1}, false), 1);
  Current(w, 0);
  // Adding the part has set the flag; it is cleared here so that the check after the loop speaks
  // for the amount edits alone.
  w.modified = false;
  const int undoBefore = undoRecords;
  enum Do { Set, Plus, Minus, PopAdd, PopSub, PopZero };
  // The cases build on each other: a row starts from the amount the one before it left. Set and
  // Plus stop at 1000, while PopAdd goes on to 1001. Plus and Minus first take over a number typed
  // into the edit, so "5" with Minus gives 4; the unreadable "x" is ignored, and Plus makes 0 into
  // 1.
  struct Case {
    Do action;
    const char* edit;  // typed into the amount edit first (nullptr: left as it is)
    long amount;       // the row's amount afterwards
    int message;       // message shown, 0 for none
  } cases[] = {
      {Set, "7", 7, 0},      {Set, "-1", 7, 40012},  {Set, "1001", 7, 40036},
      {Set, "abc", 7, 0},    {Set, " 0 ", 0, 0},     {Plus, nullptr, 1, 0},
      {Set, "1000", 1000, 0}, {Plus, nullptr, 1000, 0}, {PopAdd, nullptr, 1001, 0},
      {PopZero, nullptr, 0, 0}, {Minus, nullptr, 0, 0}, {PopSub, nullptr, 0, 0},
      {Minus, "5", 4, 0},    {Plus, "x", 1, 0},
  };
  for (const Case& c : cases) {
    responder.Clear();
    if (c.edit != nullptr) w.EditPartAmount->setText(c.edit);
    switch (c.action) {
      case Set: w.ButtonSetAmount->click(); break;
      case Plus: QTest::mousePress(w.SpeedButtonAddAmount, Qt::LeftButton);
                 QTest::mouseRelease(w.SpeedButtonAddAmount, Qt::LeftButton); break;
      case Minus: QTest::mousePress(w.SpeedButtonSubAmount, Qt::LeftButton);
                  QTest::mouseRelease(w.SpeedButtonSubAmount, Qt::LeftButton); break;
      case PopAdd: w.PopItemAddAmount->trigger(); break;
      case PopSub: w.PopItemSubstractAmount->trigger(); break;
      case PopZero: w.PopItemZeroAmount->trigger(); break;
    }
    // The reference points into the array, so the subtraction gives the index of the case. A
    // failure in the second case is labelled "1 -1".
    const std::string what = std::to_string(&c - cases) + (c.edit ? std::string(" ") + c.edit : "");
    EXPECT_EQ(w.partsRows[0].amount, c.amount) << what;
    EXPECT_EQ(Rows(w)[0][1], std::to_string(c.amount)) << what;
    EXPECT_EQ(Status(w, 1), LoadMessage(40007) + std::to_string(c.amount)) << what;
    if (c.message == 0) {
      EXPECT_TRUE(responder.shown().empty()) << what;
      // After an edit without a message the text shows the row's amount again: the ignored "abc"
      // is replaced by "7". After a refused edit the text isn't checked.
      EXPECT_EQ(w.EditPartAmount->text().toStdString(), std::to_string(c.amount)) << what;
    } else {
      EXPECT_TRUE(responder.Showed(c.message)) << what;
    }
    const QFont font = w.ListViewParts->topLevelItem(0)->font(1);
    // An amount of 0 keeps the row but shows it struck out and in red; a positive amount is plain
    // and green.
    EXPECT_EQ(font.strikeOut(), c.amount == 0) << what;
    EXPECT_EQ(w.ListViewParts->topLevelItem(0)->foreground(1).color(),
              c.amount == 0 ? QColor(255, 0, 0) : QColor(0, 128, 0)) << what;
  }
  // Amounts record no undo state and do not mark the drawing changed.
  EXPECT_EQ(undoRecords, undoBefore);
  EXPECT_FALSE(w.modified);

  // Rows filled by other code (an undo) take their look from the amount text.
  for (const char* amount : {"0", "3"}) {
    // The item is already in the tree when its texts are set, so the look has to follow the change
    // of the text and not the insertion.
    auto* item = new QTreeWidgetItem(w.ListViewParts);
    item->setText(0, "restored");
    item->setText(1, amount);
    EXPECT_EQ(item->font(0).strikeOut(), amount[0] == '0') << amount;
    EXPECT_EQ(item->foreground(2).color(), amount[0] == '0' ? QColor(255, 0, 0) : QColor(0, 128, 0));
  }
  CloseNow(w);
}

TEST_F(PartsListTest, AmountEditKeysMoveThroughTheRowsAndListKeysChangeAmounts) {
  TFormAutoNest w;
  Show(w);
  // Added as c, a, b and shown as a, b, c, so shown row 0 is "a" and the last one is "c".
  ASSERT_EQ(w.addPartDrawings({Drawing("c.dxf", RectDxf(10, 10)), Drawing("a.dxf", RectDxf(10, 10)),
                            Drawing("b.dxf", RectDxf(10, 10))},
                           {1, 1, 1}, false),
            3);
  Current(w, 0);
  w.setActivePane(0);
  w.EditPartAmount->setFocus();
  w.EditPartAmount->setText("9");
  QTest::keyClick(w.EditPartAmount, Qt::Key_Up);  // applies 9 to "a", then the last row
  EXPECT_EQ(Rows(w)[0][1], "9");
  EXPECT_EQ(w.EditPartName->text(), "c");
  // The amount is selected after the move, so that typing replaces it.
  EXPECT_EQ(w.EditPartAmount->selectedText(), "1");
  QTest::keyClick(w.EditPartAmount, Qt::Key_Down);  // from the last row the first
  EXPECT_EQ(w.EditPartName->text(), "a");
  w.EditPartAmount->setText("4");
  QTest::keyClick(w.EditPartAmount, Qt::Key_Return);
  // Return applies the amount like the arrow keys do but stays on the row.
  EXPECT_EQ(Rows(w)[0][1], "4");
  EXPECT_EQ(w.EditPartAmount->selectedText(), "4");

  // Ctrl+I, Ctrl+D and Ctrl+N in the focused list.
  w.ListViewParts->setFocus();
  // The three keys take the amount of "a" from 4 to 5, back to 4 and then to 0.
  QTest::keyClick(w.ListViewParts, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(Rows(w)[0][1], "5");
  QTest::keyClick(w.ListViewParts, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Rows(w)[0][1], "4");
  QTest::keyClick(w.ListViewParts, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Rows(w)[0][1], "0");
  CloseNow(w);
}

TEST_F(PartsListTest, DeletingTheOnlyRowOfAPartVersusOneOfItsTwoRows) {
  TFormAutoNest w;
  Show(w);
  ASSERT_EQ(w.addPartDrawings({Drawing("a.dxf", RectDxf(30, 10)), Drawing("b.dxf", RectDxf(20, 10))},
                           {1, 1}, false),
            2);
  NestPart* a = w.partsRows[0].part;
  // A second row of "a" at scale 2, and one copy of it in the layout.
  chosenFile = NestDrawing("a2.dxf", a, 1, 2);
  w.SpeedButtonImport->click();
  ASSERT_EQ(Rows(w), (std::vector<std::vector<std::string>>{
                         {"a", "1", "1", "1"}, {"a", "1", "2", "2"}, {"b", "1", "1", "1"}}));
  Current(w, 1);
  w.ActionAddSelectedPartToLayout->trigger();
  // Two copies came with the adding of a and b, and the third is the one at scale 2; the import
  // itself placed none.
  ASSERT_EQ(LayoutCount(w), 3);

  // The answer has to be queued first, since the question is asked and answered inside the
  // trigger.
  responder.Answer({R::kCancel});
  w.PopItemDelete->trigger();
  EXPECT_EQ(Rows(w).size(), 3u);

  responder.Answer({R::kOk});
  w.PopItemDelete->trigger();  // one of two rows: only the scale-2 copy goes
  EXPECT_TRUE(responder.Showed(40033));
  EXPECT_EQ(Rows(w), (std::vector<std::vector<std::string>>{{"a", "1", "1", "1"},
                                                             {"b", "1", "1", "1"}}));
  EXPECT_EQ(LayoutCount(w), 2);
  // The part "a" stays in the library because its row at scale 1 still uses it.
  EXPECT_EQ(w.partsLibrary->parts.Count(), 2u);
  EXPECT_EQ(w.EditPartName->text(), "b");  // the row now at the same place, or the last

  Current(w, 0);
  responder.Answer({R::kOk});
  w.PopItemDelete->trigger();  // the only row of "a": its copies and the part go
  EXPECT_EQ(Rows(w), (std::vector<std::vector<std::string>>{{"b", "1", "1", "1"}}));
  EXPECT_EQ(LayoutCount(w), 1);
  EXPECT_EQ(w.partsLibrary->parts.Count(), 1u);
  EXPECT_EQ(w.partsLibrary->FindPart("a"), nullptr);
  EXPECT_EQ(Status(w, 0), LoadMessage(40006) + "1");
  CloseNow(w);
}

TEST_F(PartsListTest, ClearAllAsksAndEmptiesListLayoutAndLibrary) {
  TFormAutoNest w;
  Show(w);
  ASSERT_EQ(w.addPartDrawings({Drawing("a.dxf", RectDxf(10, 10)), Drawing("b.dxf", RectDxf(10, 10))},
                           {1, 3}, false),
            2);
  responder.Answer({R::kCancel});
  w.ActionClearAllParts->trigger();
  EXPECT_TRUE(responder.Showed(40059));
  EXPECT_EQ(Rows(w).size(), 2u);
  // Adding places one copy of a part whatever its amount, so the amounts 1 and 3 give two copies,
  // and Cancel leaves them.
  EXPECT_EQ(LayoutCount(w), 2);

  responder.Answer({R::kOk});
  w.ActionClearAllParts->trigger();
  EXPECT_TRUE(Rows(w).empty());
  EXPECT_EQ(LayoutCount(w), 0);
  EXPECT_EQ(w.partsLibrary->parts.Count(), 0u);
  EXPECT_FALSE(w.hasParts);
  EXPECT_EQ(w.selectedCount, 0);
  // The mode is 6 after a part has been added and its copy selected; clearing leaves nothing
  // selected and brings the mode to 1.
  EXPECT_EQ(w.mouseMode, 1);
  EXPECT_TRUE(w.LabelPartSize->text().isEmpty());
  EXPECT_EQ(Status(w, 0), LoadMessage(40006) + "0");
  EXPECT_EQ(Status(w, 1), LoadMessage(40007) + "0");
  CloseNow(w);
}

TEST_F(PartsListTest, DoubleClickAddsACopyAndSelectByPartSelectsAllItsCopies) {
  TFormAutoNest w;
  Show(w);
  ASSERT_EQ(w.addPartDrawings({Drawing("a.dxf", RectDxf(10, 10)), Drawing("b.dxf", RectDxf(20, 10))},
                           {1, 1}, false),
            2);
  Current(w, 0);
  QTreeWidgetItem* rowA = w.ListViewParts->topLevelItem(0);
  // visualItemRect() gives viewport coordinates, so the mouse events below go to the viewport and
  // not to the list widget.
  const QPoint at = w.ListViewParts->visualItemRect(rowA).center();
  // An item view takes a double click only on the item the press went to.
  QTest::mousePress(w.ListViewParts->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(w.ListViewParts->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(LayoutCount(w), 3);
  EXPECT_EQ(w.selectedCount, 1);
  // Clears the selection left by the double click, so that the 2 counted next are the copies of
  // "a" found by the command; "b" stays out.
  w.engine->SelectAll(false);
  w.ActionSelectByPart->trigger();
  EXPECT_EQ(w.selectedCount, 2);

  // Ctrl+click on the selected row unselects it: no row is current and the preview is empty.
  QTest::mouseClick(w.ListViewParts->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(w.currentPartsRow(), -1);
  EXPECT_TRUE(w.LabelPartSize->text().isEmpty());
  EXPECT_FALSE(w.ActionAddSelectedPartToLayout->isEnabled());
  CloseNow(w);
}

TEST_F(PartsListTest, StatisticsAndPreviewShowTheReportWithTheWindowHidden) {
  TFormAutoNest w;
  Show(w);
  // The list is still empty, so a message comes instead of a report.
  w.SpeedButtonStatParts->click();
  EXPECT_TRUE(responder.Showed(40081));

  ASSERT_EQ(w.addPartDrawings({Drawing("a.dxf", RectDxf(10, 10)), Drawing("b.dxf", RectDxf(20, 10))},
                           {4, 2}, false),
            2);
  Current(w, 0);
  // The layout now holds two copies of "a" and one of "b" against wanted amounts of 4 and 2. The
  // differing numbers show which of the two a report used.
  w.ActionAddSelectedPartToLayout->trigger();
  std::vector<PartStatItem> shown;
  // The start values are the opposite of what the first report should give, so a preview that
  // isn't called fails the checks.
  bool showDate = false, showScales = true, windowVisible = true;
  ReportSeams().showPreview = [&](TQuickReportParts& report, QWidget*) {
    shown = report.items;
    showDate = report.showDate;
    showScales = report.showScales;
    // Read inside the call, because the window is visible again once the command returns.
    windowVisible = w.isVisible();
  };
  w.SpeedButtonStatParts->click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].name, "a");
  EXPECT_EQ(shown[0].amount, 2);  // copies on the layout, not the amounts wanted
  EXPECT_EQ(shown[1].amount, 1);
  EXPECT_TRUE(showDate);
  EXPECT_FALSE(showScales);
  EXPECT_FALSE(windowVisible);
  EXPECT_TRUE(w.isVisible());

  w.SpeedButtonPreview->click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].amount, 4);  // the amounts wanted
  EXPECT_EQ(shown[1].amount, 2);
  EXPECT_TRUE(showScales);
  EXPECT_FALSE(windowVisible);

  // The real preview: closing it while the window is hidden does not end the program.
  ResetReportSeams();
  // Qt emits this signal when the last visible main window closes. With the parts window hidden,
  // closing the preview could count as that.
  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  bool seen = false;
  // Started before the click, which blocks until the preview closes. Should no preview be up, seen
  // stays false.
  QTimer::singleShot(50, [&seen] {
    if (auto* preview = qobject_cast<TFormPartsReportPreview*>(QApplication::activeModalWidget())) {
      seen = true;
      preview->ButtonClose->click();
    }
  });
  w.SpeedButtonPreview->click();
  EXPECT_TRUE(seen);
  EXPECT_EQ(lastClosed.count(), 0);
  EXPECT_TRUE(w.isVisible());
  CloseNow(w);
}

TEST_F(PartsListTest, DoubleClickOnAContourInThePreviewChangesItsLayer) {
  TFormAutoNest w;
  Show(w);
  ASSERT_EQ(w.addPartDrawings({Drawing("h.dxf", RectDxf(100, 100, CircleDxf(50, 50, 20)))}, {1},
                           false),
            1);
  Current(w, 0);
  // Pending events are handled first, so that the pixel position below is taken from the preview
  // in its final layout.
  Pump();
  // The circle has its centre at (50, 50) and radius 20, so (70, 50) lies on its line and 30 away
  // from the nearest side of the rectangle.
  const QPointF at = w.partPreview->previewView.view.ToPixel(70, 50);
  bool seen = false;
  QTimer::singleShot(20, [&seen] {
    if (auto* d = qobject_cast<TFormChangeLayer*>(QApplication::activeModalWidget())) {
      // True only when the dialog opens on the layer of the clicked contour, the 1 that
      // CircleDxf() writes.
      seen = d->ComboBoxLayers->currentIndex() == TFormChangeLayer::EntryOfLayer(1);
      d->ComboBoxLayers->setCurrentIndex(TFormChangeLayer::EntryOfLayer(3));
      d->CheckBoxUpdateWholeContour->setChecked(true);
      d->ButtonOK->click();
    }
  });
  w.modified = false;
  const int undoBefore = undoRecords;
  QTest::mouseDClick(w.partPreview, Qt::LeftButton, {}, at.toPoint());
  EXPECT_TRUE(seen);
  const NestPart* part = w.partsRows[0].part;
  // The whole contour was to be changed, and for the click on the circle that is the circle alone:
  // it goes to layer 3 while the four lines keep layer 1.
  for (const Shape* s : part->shapes.shapes) EXPECT_EQ(s->layer, s->type == ShapeCircle ? 3 : 1);
  EXPECT_EQ(undoRecords - undoBefore, 2);
  EXPECT_TRUE(w.modified);
  EXPECT_EQ(w.LabelPartSize->text(), "100.00 * 100.00 (mm)");

  // While a worker runs: 40070 and no dialog.
  std::atomic<bool> release{false};
  // The worker spins until release is set, which keeps the window busy for as long as the check
  // below needs.
  ASSERT_TRUE(w.startWorker(WindowEvent::kNestStarted, WindowEvent::kNestFinished,
                            [&](const WorkerContext&) {
                              while (!release) std::this_thread::yield();
                              return WorkerRecord{};
                            }));
  responder.Clear();
  seen = false;
  // Closes a dialog that opens in spite of the running worker, so the test fails through seen
  // instead of hanging.
  QTimer::singleShot(20, [&seen] {
    if (auto* d = qobject_cast<TFormChangeLayer*>(QApplication::activeModalWidget())) {
      seen = true;
      d->reject();
    }
  });
  QTest::mouseDClick(w.partPreview, Qt::LeftButton, {}, at.toPoint());
  // Longer than the timer's 20 ms, so it has fired before seen is read.
  QTest::qWait(40);
  EXPECT_TRUE(responder.Showed(40070));
  EXPECT_FALSE(seen);
  // The worker uses this local by reference, so the test must let it finish and wait for it before
  // returning. The loop handles events meanwhile so that the window can take in the end of the
  // worker.
  release = true;
  while (w.workerThread.Exists()) QCoreApplication::processEvents();
  CloseNow(w);
}

}  // namespace
