// Cut-in flags in the main window: inserting by click with the snap and the duplicate question,
// the START part made on first need, deleting all, the labels, the manager (entries, sorting,
// keys, refilling after flags vanish behind it).
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

#include "geometry/insert.h"
#include "geometry/line.h"
#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/cutin_flags.h"
#include "nesting/read_dxf_ex.h"
#include "workstation/layout_view.h"
#include "workstation/t_form_auto_nest.h"

namespace {

using guitest::Pump;
namespace R = MessageBoxResult;

// The window with one 2000 x 1000 rectangle part placed with its lower-left corner at
// (1000, 1000); undo records are counted through the window's hook.
class CutinWindowTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  TFormAutoNest w;
  NestPart* rect = nullptr;
  NestInsertSet* placed = nullptr;
  std::vector<bool> undoRecords;  // withParts of each record

  void SetUp() override {
    w.undo.record = [this](bool withParts) { undoRecords.push_back(withParts); };
    w.resize(1200, 800);
    w.show();
    Pump();
    rect = new NestPart;
    rect->name = "RECT";
    const double c[4][2] = {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i) {
      auto* line = new Line(c[i][0], c[i][1], c[(i + 1) % 4][0], c[(i + 1) % 4][1]);
      line->layer = 1;
      rect->AddShape(line);
    }
    w.partsLibrary->parts.Append(rect);
    placed = w.engine->AddPartInstance(rect, false, 1, 1);
    placed->SetBasePoint(RealPointType(1000, 1000));
    placed->UpdateOutline(false, false);
    w.hasParts = true;
    w.rebuildLayoutShapes();
    w.repaintLayout();
    w.refreshCommands();
    undoRecords.clear();
  }
  void TearDown() override {
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }

  LayoutView& View() { return *w.layoutView; }
  QPoint Pixel(double x, double y) {
    const QPointF p = View().picture.view.ToPixel(x, y);
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
  }
  RealPointType World(QPoint p) { return View().picture.view.ToWorld(p.x(), p.y()); }
  void ClickAt(QPoint p) { QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, p); }
  std::vector<NestInsertSet*> Flags() { return CutinFlags::Collect(*w.engine); }
  // Start markers of the display list in list order (the order the labels number them).
  std::vector<RealPointType> MarkerPoints() {
    std::vector<RealPointType> points;
    for (const Shape* s : w.layoutShapes)
      if (s->type == ShapeInsert && static_cast<const Insert*>(s)->IsStartMarker())
        points.push_back(static_cast<const Insert*>(s)->insertionPoint);
    return points;
  }
  // Flags of kind 1 at the given points on the rectangle's outline, appended by the engine.
  void AddFlags(std::initializer_list<RealPointType> points) {
    NestPart* start = CutinFlags::FindStartPart(w.partsLibrary->parts);
    if (start == nullptr) {
      start = MakeStartPart();
      w.partsLibrary->parts.Append(start);
    }
    for (const RealPointType& p : points) CutinFlags::AppendFlag(*w.engine, start, p, 1);
    w.rebuildLayoutShapes();
    w.refreshCommands();
  }
  void Activate() {
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  void ShowManager() {
    w.ActionCutinFlagsManager->trigger();
    Pump();
    ASSERT_FALSE(w.PanelCutinManager->isHidden());
  }
};

TEST_F(CutinWindowTest, ClickInsertsAFlagOfTheButtonsKindSnappedWithin16Pixels) {
  struct Case {
    QToolButton* TFormAutoNest::*button;
    int kind;
    int pixelsAway;
    bool snapped;
  } cases[] = {
      {&TFormAutoNest::SpeedButtonInsertCutin, 1, 10, true},
      {&TFormAutoNest::SpeedButtonInsertInnormalCutin, 2, 20, false},
      {&TFormAutoNest::SpeedButtonInsertNoleaderCutin, 3, 15, true},
      {&TFormAutoNest::SpeedButtonInsertInnormalNoleaderCutin, 4, 17, false},
  };
  double x = 1300;
  for (const Case& c : cases) {
    QToolButton* button = w.*c.button;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(w.mouseMode, 8 + c.kind);
    EXPECT_TRUE(button->isChecked());
    // Below the bottom side; pixel y grows downwards.
    const QPoint click = Pixel(x, 1000) + QPoint(0, c.pixelsAway);
    const RealPointType clicked = World(click);
    ClickAt(click);
    const std::vector<NestInsertSet*> flags = Flags();
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(c.kind));
    const NestInsertSet* flag = flags.back();
    EXPECT_EQ(flag->layer, c.kind);
    EXPECT_NEAR(flag->basePoint.x, clicked.x, 1e-6);
    EXPECT_NEAR(flag->basePoint.y, c.snapped ? 1000.0 : clicked.y, 1e-6) << c.pixelsAway;
    x += 300;
  }
  EXPECT_TRUE(w.modified);
  // The START part was made once, in the library, and stays out of the parts list.
  int starts = 0;
  for (NestPart* part : w.partsLibrary->parts) starts += part->IsStartPart() ? 1 : 0;
  EXPECT_EQ(starts, 1);
  // The first flag records the state before the START part (with parts) and after the flag;
  // later flags one state each.
  EXPECT_EQ(undoRecords, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(MarkerPoints().size(), 4u);
}

TEST_F(CutinWindowTest, ActionsEnterTheInsertModeOfTheirKind) {
  const std::pair<QAction* TFormAutoNest::*, int> actions[] = {
      {&TFormAutoNest::ActionInsertCutin, 9},
      {&TFormAutoNest::ActionInsertInnormalCutin, 10},
      {&TFormAutoNest::ActionInsertNoleaderCutin, 11},
      {&TFormAutoNest::ActionInsertInnormalNoleaderCutin, 12}};
  for (const auto& [action, mode] : actions) {
    (w.*action)->trigger();
    EXPECT_EQ(w.mouseMode, mode);
    EXPECT_EQ(View().MouseMode(), mode);
  }
  EXPECT_TRUE(w.SpeedButtonInsertInnormalNoleaderCutin->isChecked());
  EXPECT_FALSE(w.SpeedButtonInsertCutin->isChecked());
}

TEST_F(CutinWindowTest, TheSamePointTwiceAsks40082) {
  w.ActionInsertCutin->trigger();
  const QPoint click = Pixel(1500, 1000) + QPoint(0, 5);
  ClickAt(click);
  ASSERT_EQ(Flags().size(), 1u);
  EXPECT_TRUE(responder.shown().empty());
  // Cancel: nothing placed, nothing recorded.
  undoRecords.clear();
  responder.Answer({R::kCancel});
  ClickAt(click);
  EXPECT_TRUE(responder.Showed(40082));
  EXPECT_EQ(Flags().size(), 1u);
  EXPECT_TRUE(undoRecords.empty());
  // OK: a second flag on the same point.
  responder.Clear();
  responder.Answer({R::kOk});
  ClickAt(click);
  EXPECT_TRUE(responder.Showed(40082));
  ASSERT_EQ(Flags().size(), 2u);
  EXPECT_TRUE(Flags()[0]->basePoint.SameAs(Flags()[1]->basePoint));
  EXPECT_EQ(undoRecords, (std::vector<bool>{false}));
}

TEST_F(CutinWindowTest, DeleteAllAsksAndReportsTheCount) {
  AddFlags({{1000, 1500}, {3000, 1500}});
  // Cancel keeps the flags and reports nothing.
  responder.Answer({R::kCancel});
  w.ActionDeleteAllCutinFlags->trigger();
  EXPECT_EQ(Flags().size(), 2u);
  EXPECT_EQ(responder.Texts(), (std::vector<std::string>{LoadMessage(40042)}));
  responder.Clear();
  responder.Answer({R::kOk, R::kOk});
  QTest::mouseClick(w.SpeedButtonClearCutins, Qt::LeftButton);
  EXPECT_TRUE(Flags().empty());
  EXPECT_TRUE(MarkerPoints().empty());
  EXPECT_EQ(responder.Texts(),
            (std::vector<std::string>{LoadMessage(40042), FormatMessage(40044, {2})}));
  EXPECT_EQ(undoRecords, (std::vector<bool>{false}));
  // Nothing left: 40044 with 0 and no undo state.
  responder.Clear();
  responder.Answer({R::kOk, R::kOk});
  w.ActionDeleteAllCutinFlags->trigger();
  EXPECT_EQ(responder.Texts().back(), FormatMessage(40044, {0}));
  EXPECT_EQ(undoRecords.size(), 1u);
  EXPECT_EQ(w.engine->layout.Count(), 1u);
}

TEST_F(CutinWindowTest, LabelsSwitchFollowsTheAction) {
  EXPECT_TRUE(w.ActionShowCutinLabels->isChecked());
  EXPECT_TRUE(View().ShowCutinLabels());
  QTest::mouseClick(w.SpeedButtonShowCutinLabels, Qt::LeftButton);
  EXPECT_FALSE(w.ActionShowCutinLabels->isChecked());
  EXPECT_FALSE(w.SpeedButtonShowCutinLabels->isChecked());
  EXPECT_FALSE(View().ShowCutinLabels());
  w.ActionShowCutinLabels->trigger();
  EXPECT_TRUE(w.SpeedButtonShowCutinLabels->isChecked());
  EXPECT_TRUE(View().ShowCutinLabels());
}

TEST_F(CutinWindowTest, ManagerShowsOneEntryPerFlagInTheKindsColours) {
  AddFlags({{1000, 1200}, {1500, 1000}, {3000, 1800}});
  Flags()[1]->layer = 2;
  w.rebuildLayoutShapes();
  ShowManager();
  EXPECT_TRUE(w.ActionCutinFlagsManager->isChecked());
  EXPECT_TRUE(w.SpeedButtonCutinsManager->isChecked());
  ASSERT_EQ(w.ListBoxCutins->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.ListBoxCutins->item(i)->text(), QString::number(i + 1));
  EXPECT_EQ(w.ListBoxCutins->visualItemRect(w.ListBoxCutins->item(1)).height(), 16);
  // Entry 2 is drawn yellow on black, entry 1 red; a selected entry on white.
  w.ListBoxCutins->item(0)->setSelected(true);
  const QImage list = w.ListBoxCutins->viewport()->grab().toImage();
  auto count = [&](int row, QRgb colour) {
    const QRect r = w.ListBoxCutins->visualItemRect(w.ListBoxCutins->item(row));
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += (list.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  EXPECT_GT(count(0, qRgb(255, 255, 255)), 100);
  EXPECT_GT(count(0, qRgb(255, 0, 0)), 0);
  EXPECT_GT(count(1, qRgb(255, 255, 0)), 0);
  EXPECT_GT(count(1, qRgb(0, 0, 0)), 100);
  EXPECT_EQ(count(1, qRgb(255, 0, 0)), 0);
  // Hiding again by the close button.
  QTest::mouseClick(w.SpeedButtonCloseCutinFlagsManager, Qt::LeftButton);
  EXPECT_TRUE(w.PanelCutinManager->isHidden());
  EXPECT_FALSE(w.ActionCutinFlagsManager->isChecked());
}

TEST_F(CutinWindowTest, SortDownMovesEntriesOneAndTwoAndTheLabelsFollow) {
  const RealPointType a(1000, 1200), b(1500, 1000), c(3000, 1800), d(2500, 2000);
  AddFlags({a, b, c, d});
  std::vector<NestInsertSet*> before = Flags();
  ShowManager();
  w.ListBoxCutins->item(0)->setSelected(true);
  w.ListBoxCutins->item(1)->setSelected(true);
  EXPECT_FALSE(w.SpeedButtonCutinSortUp->isEnabled());
  ASSERT_TRUE(w.SpeedButtonCutinSortDown->isEnabled());
  undoRecords.clear();
  QTest::mouseClick(w.SpeedButtonCutinSortDown, Qt::LeftButton);
  EXPECT_EQ(Flags(), (std::vector<NestInsertSet*>{before[2], before[0], before[1], before[3]}));
  const std::vector<RealPointType> markers = MarkerPoints();
  ASSERT_EQ(markers.size(), 4u);
  const RealPointType expected[] = {c, a, b, d};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(markers[i].SameAs(expected[i])) << i;
  // The selection went with the entries; the texts stay the positions.
  EXPECT_FALSE(w.ListBoxCutins->item(0)->isSelected());
  EXPECT_TRUE(w.ListBoxCutins->item(1)->isSelected());
  EXPECT_TRUE(w.ListBoxCutins->item(2)->isSelected());
  EXPECT_EQ(w.ListBoxCutins->item(0)->text(), "1");
  EXPECT_TRUE(w.cutinEntries[0].point.SameAs(c));
  EXPECT_EQ(undoRecords, (std::vector<bool>{false}));
  EXPECT_TRUE(w.modified);
  // The part stays first in the layout.
  EXPECT_EQ(w.engine->layout.First(), placed);
}

TEST_F(CutinWindowTest, F12SortsUpInTheManagerPaneAndLocksElsewhere) {
  AddFlags({{1000, 1200}, {1500, 1000}});
  std::vector<NestInsertSet*> before = Flags();
  ShowManager();
  Activate();
  w.setActivePane(3);
  w.ListBoxCutins->setFocus();
  w.ListBoxCutins->item(1)->setSelected(true);
  ASSERT_TRUE(w.SpeedButtonCutinSortUp->isEnabled());
  QTest::keyClick(w.ListBoxCutins, Qt::Key_F12);
  EXPECT_EQ(Flags(), (std::vector<NestInsertSet*>{before[1], before[0]}));
  EXPECT_FALSE(w.engine->PartsLocked());
  QTest::keyClick(w.ListBoxCutins, Qt::Key_F11);
  EXPECT_EQ(Flags(), before);
  // In the layout pane F12 is the lock's shortcut.
  w.setActivePane(2);
  View().setFocus();
  QTest::keyClick(&View(), Qt::Key_F12);
  EXPECT_TRUE(w.engine->PartsLocked());
  EXPECT_EQ(Flags(), before);
}

TEST_F(CutinWindowTest, SetKindAndSelectCurrent) {
  AddFlags({{1000, 1200}, {1500, 1000}, {3000, 1800}});
  ShowManager();
  w.ListBoxCutins->item(0)->setSelected(true);
  w.ListBoxCutins->item(2)->setSelected(true);
  w.ActionSetCutinToInnormalWiseNoLeader->trigger();
  std::vector<NestInsertSet*> flags = Flags();
  EXPECT_EQ(flags[0]->layer, 4);
  EXPECT_EQ(flags[1]->layer, 1);
  EXPECT_EQ(flags[2]->layer, 4);
  EXPECT_EQ(w.ListBoxCutins->item(2)->data(Qt::UserRole).toInt(), 4);
  EXPECT_TRUE(w.ListBoxCutins->item(2)->isSelected());
  // Select current: only the current entry's flag is selected in the layout.
  placed->Select();
  w.ListBoxCutins->setCurrentRow(1, QItemSelectionModel::NoUpdate);
  w.ActionSelectCurrentCutin->trigger();
  EXPECT_FALSE(placed->IsSelected());
  EXPECT_TRUE(flags[1]->IsSelected());
  EXPECT_EQ(w.selectedCount, 1);
  // The manager marks the selection of the layout.
  EXPECT_FALSE(w.ListBoxCutins->item(0)->isSelected());
  EXPECT_TRUE(w.ListBoxCutins->item(1)->isSelected());
}

TEST_F(CutinWindowTest, ClickOnAnEntryCentresItsFlag) {
  AddFlags({{1000, 1200}, {3000, 1800}});
  ShowManager();
  const QRect r = w.ListBoxCutins->visualItemRect(w.ListBoxCutins->item(1));
  QTest::mouseClick(w.ListBoxCutins->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  const QPoint at = Pixel(3000, 1800);
  EXPECT_NEAR(at.x(), w.PaintBoxNest->width() / 2, 1);
  EXPECT_NEAR(at.y(), w.PaintBoxNest->height() / 2, 1);
}

TEST_F(CutinWindowTest, SingleFlagMovedByKeysSnapsBackOntoTheContour) {
  AddFlags({{1500, 1000}});
  NestInsertSet* flag = Flags().front();
  Activate();
  View().setFocus();
  // The flag alone: 10 mm up is pulled back onto the bottom side when 16 px are more than 10 mm.
  const double tolerance = View().picture.view.PixelsToUnits(16);
  ASSERT_GT(tolerance, 10);
  flag->Select();
  w.updateSelection();
  QTest::keyClick(&View(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(flag->basePoint.y, 1000, 1e-9);
  // Moved together with the part, it does not snap: both go up by 10.
  placed->Select();
  w.updateSelection();
  QTest::keyClick(&View(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(flag->EffectiveInsertionPoint().y, 1010, 1e-9);
}

// The manager keeps copies, so flags deleted behind it (here by a worker that deletes them and
// generates new ones while the list and the layout are repainted) leave nothing dangling: the
// entries are refilled when the worker ends, and a stale entry never acts.
TEST_F(CutinWindowTest, ManagerRefilledAfterFlagsVanishBehindIt) {
  AddFlags({{1000, 1200}, {1500, 1000}, {3000, 1800}});
  ShowManager();
  w.ListBoxCutins->item(1)->setSelected(true);
  ASSERT_EQ(w.cutinEntries.size(), 3u);
  AutoNestLib* engine = w.engine.get();
  List<NestPart*>* parts = &w.partsLibrary->parts;
  ASSERT_TRUE(w.startWorker(WindowEvent::kCutinStarted, WindowEvent::kCutinFinished,
                            [engine, parts](const WorkerContext&) {
                              {
                                QMXCriticalLock::Guard guard(engine->selectionLock);
                                engine->RemoveCutinFlags(FilterAll);
                              }
                              WorkerRecord record;
                              record.result = engine->GenerateLayoutCutinFlags(
                                  nullptr, nullptr, nullptr, *parts, false);
                              return record;
                            }));
  // Repaints of the list and the layout while it runs read only the copies.
  for (int i = 0; i < 20 && !w.isIdle(); ++i) {
    w.ListBoxCutins->viewport()->repaint();
    w.repaintLayout();
    QTest::qWait(5);
  }
  for (int i = 0; i < 200 && !w.isIdle(); ++i) QTest::qWait(10);
  ASSERT_TRUE(w.isIdle());
  // The rectangle's one contour got one new flag.
  const std::vector<NestInsertSet*> flags = Flags();
  ASSERT_EQ(flags.size(), 1u);
  ASSERT_EQ(w.cutinEntries.size(), 1u);
  EXPECT_EQ(w.ListBoxCutins->count(), 1);
  EXPECT_TRUE(CutinFlags::EntryMatches(w.cutinEntries[0], *flags[0]));
  w.ListBoxCutins->viewport()->repaint();
  w.engine->RemoveCutinFlags(FilterAll);

  // Flags deleted with no refill at all: a command on the stale entries does nothing but
  // refill them.
  const std::function<void()> commands[] = {
      [&] { w.ActionSelectCurrentCutinExecute(); },
      [&] { w.setCutinKind(2); },
      [&] { w.sortCutins(1); },
  };
  for (const auto& command : commands) {
    AddFlags({{1000, 1200}, {1500, 1000}});
    ASSERT_EQ(w.ListBoxCutins->count(), 2);
    w.ListBoxCutins->item(0)->setSelected(true);
    w.ListBoxCutins->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    w.engine->RemoveCutinFlags(FilterAll);
    undoRecords.clear();
    command();
    EXPECT_EQ(w.engine->layout.Count(), 1u);
    EXPECT_EQ(w.ListBoxCutins->count(), 0);
    EXPECT_TRUE(undoRecords.empty());
  }
}

}  // namespace
