// Editing the layout by hand in the real main window: picking with the pick tolerance and
// Shift, dragging the selection (ghost, one undo step, Ctrl for one axis), turning it with the
// right button, window selection in both directions, the key moves and turns, the editing
// commands, the parts lock, and what happens while a worker runs. Mouse and keys go through
// QTest at the pixels of fixture parts.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "geometry/line.h"
#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_part.h"
#include "nesting/read_dxf_ex.h"
#include "workstation/layout_view.h"
#include "workstation/t_form_auto_nest.h"

namespace {

using guitest::Pump;
namespace R = MessageBoxResult;

NestPart* RectPart(const std::string& name, double w, double h) {
  auto* part = new NestPart;
  part->name = name;
  const double xs[5] = {0, w, w, 0, 0}, ys[5] = {0, 0, h, h, 0};
  for (int i = 0; i < 4; ++i) {
    auto* line = new Line(xs[i], ys[i], xs[i + 1], ys[i + 1]);
    line->layer = 1;
    part->AddShape(line);
  }
  return part;
}

// The window on a 1000 x 600 plate holding rectangle A (200 x 100 at (40, 40)), rectangle B
// (200 x 100 at (300, 200)) and a cut-in flag at (560, 80), shown at 0.5 pixel per mm with
// the plate origin 10 pixels from the lower-left corner, so that even millimetres fall on
// whole pixels. Undo records are counted.
class LayoutEditingTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  std::unique_ptr<TFormAutoNest> w;
  LayoutView* view = nullptr;
  NestInsertSet* a = nullptr;
  NestInsertSet* b = nullptr;
  NestInsertSet* flag = nullptr;
  int undoRecords = 0;

  void SetUp() override {
    w = std::make_unique<TFormAutoNest>();
    w->undo.record = [this](bool) { ++undoRecords; };
    w->show();
    Pump();
    w->resize(1400, 900);
    Pump();
    view = w->layoutView;
    w->engine->settings.Long = 1000;
    w->engine->settings.Width = 600;
    view->SetPlateSize(1000, 600);
    NestPart* rect = RectPart("A", 200, 100);
    NestPart* start = MakeStartPart();
    w->partsLibrary->parts.Append(rect);
    w->partsLibrary->parts.Append(start);
    a = Place(rect, 40, 40);
    b = Place(rect, 300, 200);
    flag = Place(start, 560, 80);
    w->hasParts = true;
    view->picture.SetScale(0.5);
    view->picture.SetOffsetX(10);
    view->picture.SetOffsetY(10);
    w->rebuildLayoutShapes();
    w->updateSelection();
    w->repaintLayout();
    ASSERT_GE(view->width(), 400);
    ASSERT_GE(view->height(), 300);
    undoRecords = 0;
    responder.Clear();
  }
  void TearDown() override {
    responder.Answer({R::kOk, R::kOk});
    w->close();
  }

  NestInsertSet* Place(NestPart* part, double x, double y) {
    NestInsertSet* item = w->engine->AddPartInstance(part, false, 1, 1);
    item->SetBasePoint(RealPointType(x, y));
    item->UpdateOutline(false, false);
    return item;
  }
  QPoint Pixel(double x, double y) const {
    const QPointF p = view->picture.view.ToPixel(x, y);
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
  }
  void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
             Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(view, button, mods, at);
  }
  // A drag through a few points on the way, as a hand would do it.
  void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(view, button, mods, from);
    for (int i = 1; i <= 4; ++i) MoveTo(from + (to - from) * i / 4, button, mods);
    QTest::mouseRelease(view, button, mods, to);
  }
  // A move with the button held and the modifiers (QTest's own moves carry no modifiers).
  void MoveTo(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton,
                  button, mods);
    QApplication::sendEvent(view, &e);
  }
  void Activate() {
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    view->setFocus();
    w->setActivePane(2);
  }
  QImage FreshImage() {
    view->RepaintLayout();
    return view->Image().copy();
  }
  // True when the picture shown is the one a full redraw gives (no band or ghost left, the
  // highlight of the selection as it stands).
  bool ShowsTheLayout() {
    const QImage shown = view->Image().copy();
    return shown == FreshImage();
  }
  std::string Panel2() const { return w->StatusPanels[2]->text().toStdString(); }
};

// A point on the bottom edge of A, and that point moved down by some pixels.
TEST_F(LayoutEditingTest, PickWithinFourPixelsAndShiftToggles) {
  const QPoint edge = Pixel(140, 40);
  struct Case {
    int pixelsOff;
    bool picked;
  } cases[] = {{0, true}, {3, true}, {6, false}, {20, false}};
  for (const Case& c : cases) {
    Click(edge + QPoint(0, c.pixelsOff));
    EXPECT_EQ(a->IsSelected(), c.picked) << c.pixelsOff << " pixels off";
    EXPECT_EQ(w->mouseMode, c.picked ? 6 : 1) << c.pixelsOff;
    w->ActionUnselectAll->trigger();
  }

  Click(edge);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(w->mouseMode, 6);
  EXPECT_EQ(w->selectedCount, 1);
  EXPECT_EQ(view->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_TRUE(w->SpeedButtonPan->isChecked());
  EXPECT_EQ(Panel2(), FormatMessage(40048, {1}));
  // Shift adds B; Shift on A again takes A away and the mode stays while B is selected.
  Click(Pixel(400, 200), Qt::ShiftModifier);
  EXPECT_EQ(w->selectedCount, 2);
  Click(edge, Qt::ShiftModifier);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(w->mouseMode, 6);
  Click(Pixel(400, 200), Qt::ShiftModifier);
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_EQ(w->mouseMode, 1);
  EXPECT_EQ(view->cursor().shape(), Qt::DragMoveCursor);
  EXPECT_EQ(Panel2(), LoadMessage(40049));
  // The picture shows the selection as it is: no highlight is left behind.
  EXPECT_TRUE(ShowsTheLayout());
  EXPECT_EQ(undoRecords, 0);  // picking changes no layout
}

TEST_F(LayoutEditingTest, DragMovesTheSelectionByThePixelsOverTheScaleInOneUndoStep) {
  Click(Pixel(140, 40));
  ASSERT_TRUE(a->IsSelected());
  const QImage before = FreshImage();
  const RealPointType pose = a->EffectiveInsertionPoint();
  const QPoint from = Pixel(100, 40);

  // A drag that comes back to its press point moves nothing and leaves no ghost.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  MoveTo(from + QPoint(30, -10), Qt::LeftButton);
  EXPECT_NE(view->Image(), before);
  EXPECT_TRUE(view->GhostShown());
  MoveTo(from + QPoint(50, 20), Qt::LeftButton);
  MoveTo(from, Qt::LeftButton);
  EXPECT_EQ(view->Image(), before);  // every ghost erased, the highlight back in place
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(a->EffectiveInsertionPoint().x, pose.x);
  EXPECT_EQ(undoRecords, 0);
  EXPECT_FALSE(w->modified);

  Drag(from, from + QPoint(50, 20));
  const double scale = view->picture.Scale();
  EXPECT_DOUBLE_EQ(a->EffectiveInsertionPoint().x, pose.x + 50 / scale);
  EXPECT_DOUBLE_EQ(a->EffectiveInsertionPoint().y, pose.y - 20 / scale);
  EXPECT_EQ(b->EffectiveInsertionPoint().x, 300);  // not selected, not moved
  EXPECT_EQ(undoRecords, 1);
  EXPECT_TRUE(w->modified);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(w->mouseMode, 6);
  EXPECT_TRUE(ShowsTheLayout());  // the true layout, no ghost
}

// With Ctrl held the drag keeps only its larger pixel component; equal ones keep the column.
TEST_F(LayoutEditingTest, CtrlDragMovesAlongOneAxis) {
  Click(Pixel(140, 40));
  struct Case {
    QPoint drag;
    double dx, dy;  // mm at 0.5 pixel per mm
  } cases[] = {
      {{60, 20}, 120, 0},
      {{-15, -40}, 0, 80},
      {{30, 30}, 0, -60},
  };
  for (const Case& c : cases) {
    const RealPointType before = a->EffectiveInsertionPoint();
    a->UpdateOutline(false, false);
    const QPoint from = Pixel(a->boundsMin.x + 60, a->boundsMin.y);
    Drag(from, from + c.drag, Qt::LeftButton, Qt::ControlModifier);
    const RealPointType after = a->EffectiveInsertionPoint();
    EXPECT_DOUBLE_EQ(after.x - before.x, c.dx) << c.drag.x() << "," << c.drag.y();
    EXPECT_DOUBLE_EQ(after.y - before.y, c.dy) << c.drag.x() << "," << c.drag.y();
  }
  EXPECT_EQ(undoRecords, 3);
}

TEST_F(LayoutEditingTest, RightDragTurnsAboutTheSelectionCentreAndARightClickOpensTheMenu) {
  Click(Pixel(140, 40));
  const RealPointType centre = a->BoundsCentre();  // (140, 90)
  // A quarter turn counter-clockwise: from right of the centre to above it.
  Drag(Pixel(centre.x + 80, centre.y), Pixel(centre.x, centre.y + 80), Qt::RightButton);
  EXPECT_DOUBLE_EQ(std::fmod(a->angle + 360, 360), 90);
  a->UpdateOutline(false, false);
  EXPECT_NEAR(a->BoundsCentre().x, centre.x, 1e-9);
  EXPECT_NEAR(a->BoundsCentre().y, centre.y, 1e-9);
  EXPECT_NEAR(a->boundsMax.x - a->boundsMin.x, 100, 1e-9);
  EXPECT_EQ(undoRecords, 1);
  EXPECT_FALSE(w->PopupMenuPaintBox->isVisible());
  EXPECT_TRUE(ShowsTheLayout());

  // A right click without movement turns nothing and opens the pop-up menu, in move mode and
  // in pan-and-pick mode.
  for (bool selected : {true, false}) {
    if (!selected) w->ActionUnselectAll->trigger();
    ASSERT_EQ(w->mouseMode, selected ? 6 : 1);
    Click(Pixel(600, 500), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(w->PopupMenuPaintBox->isVisible()) << selected;
    w->PopupMenuPaintBox->hide();
  }
  EXPECT_EQ(undoRecords, 1);
}

// The window from (20, 20) to (400, 250) holds A wholly and crosses B.
TEST_F(LayoutEditingTest, WindowSelectionLeftToRightTakesWhatIsInsideRightToLeftAlsoWhatCrosses) {
  struct Case {
    RealPointType first, second;
    bool bSelected;
  } cases[] = {
      {{20, 250}, {400, 20}, false},
      {{20, 20}, {400, 250}, false},
      {{400, 20}, {20, 250}, true},
      {{400, 250}, {20, 20}, true},
  };
  for (const Case& c : cases) {
    w->ActionUnselectAll->trigger();
    w->SpeedButtonMultiSelection->click();
    ASSERT_EQ(w->mouseMode, 8);
    Click(Pixel(c.first.x, c.first.y));
    QTest::mouseMove(view, Pixel(c.second.x, c.second.y));
    Click(Pixel(c.second.x, c.second.y));
    EXPECT_TRUE(a->IsSelected()) << c.first.x;
    EXPECT_EQ(b->IsSelected(), c.bSelected) << c.first.x;
    EXPECT_FALSE(flag->IsSelected());
    EXPECT_EQ(w->mouseMode, 6);
    EXPECT_EQ(w->selectedCount, c.bSelected ? 2 : 1);
    EXPECT_TRUE(ShowsTheLayout());  // no band left, the highlight shown
  }
  // A window around nothing selects nothing and falls back to pan and pick.
  w->ActionUnselectAll->trigger();
  w->SpeedButtonMultiSelection->click();
  Click(Pixel(700, 500));
  Click(Pixel(900, 550));
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_EQ(w->mouseMode, 1);
  EXPECT_EQ(undoRecords, 0);
}

TEST_F(LayoutEditingTest, KeyMovesAndTurnsOfTheSelection) {
  Activate();
  Click(Pixel(140, 40));
  ASSERT_TRUE(a->IsSelected());
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    double dx, dy, degrees;
  } cases[] = {
      {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 1, 0, 0},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, -1, 0, 0},
      {Qt::Key_Right, Qt::ControlModifier, 100, 0, 0},
      {Qt::Key_Left, Qt::ControlModifier, -100, 0, 0},
      {Qt::Key_Right, Qt::ShiftModifier, 10, 0, 0},
      {Qt::Key_Left, Qt::ShiftModifier, -10, 0, 0},
      {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, 0},
      {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 0, -1, 0},
      {Qt::Key_Up, Qt::ControlModifier, 0, 100, 0},
      {Qt::Key_Down, Qt::ControlModifier, 0, -100, 0},
      {Qt::Key_Up, Qt::ShiftModifier, 0, 10, 0},
      {Qt::Key_Down, Qt::ShiftModifier, 0, -10, 0},
      {Qt::Key_Left, Qt::AltModifier, 0, 0, 10},
      {Qt::Key_Right, Qt::AltModifier, 0, 0, -10},
      {Qt::Key_Up, Qt::AltModifier, 0, 0, 1},
      {Qt::Key_Down, Qt::AltModifier, 0, 0, -1},
  };
  int records = 0;
  for (const Case& c : cases) {
    a->UpdateOutline(false, false);
    const RealPointType centre = a->BoundsCentre();
    const double angle = a->angle;
    QTest::keyClick(view, c.key, c.mods);
    a->UpdateOutline(false, false);
    const RealPointType after = a->BoundsCentre();
    EXPECT_NEAR(after.x - centre.x, c.dx, 1e-9) << c.key << " " << c.mods;
    EXPECT_NEAR(after.y - centre.y, c.dy, 1e-9) << c.key << " " << c.mods;
    EXPECT_NEAR(a->angle - angle, c.degrees, 1e-9) << c.key << " " << c.mods;
    EXPECT_EQ(undoRecords, ++records) << c.key << " " << c.mods;
  }
  EXPECT_EQ(b->EffectiveInsertionPoint().x, 300);

  // In the amount edit Shift+Left selects text and moves nothing.
  w->ListViewParts->setCurrentItem(new QTreeWidgetItem(w->ListViewParts, {"A"}));
  ASSERT_TRUE(w->EditPartAmount->isEnabled());
  w->EditPartAmount->setText("12");
  w->EditPartAmount->setFocus();
  w->EditPartAmount->end(false);
  const RealPointType at = a->EffectiveInsertionPoint();
  QTest::keyClick(w->EditPartAmount, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(w->EditPartAmount->selectedText(), "2");
  EXPECT_EQ(a->EffectiveInsertionPoint().x, at.x);
  EXPECT_EQ(undoRecords, records);
}

TEST_F(LayoutEditingTest, CommandsChangeTheSelectionWithOneUndoStepEach) {
  // Nothing selected: the commands change nothing and record nothing.
  for (QAction* action : {w->ActionRotate90, w->ActionRotate180, w->ActionXMirror,
                          w->ActionYMirror, w->ActionPasteSelected})
    action->trigger();
  EXPECT_EQ(undoRecords, 0);
  EXPECT_EQ(w->engine->layout.Count(), 3);

  Click(Pixel(140, 40));
  struct Case {
    QAction* action;
    double angle, scaleX, scaleY;
  } cases[] = {
      {w->ActionRotate90, 90, 1, 1},
      {w->ActionRotate180, 270, 1, 1},
      {w->ActionXMirror, -270, -1, 1},
      {w->ActionYMirror, 270, -1, -1},
  };
  int records = 0;
  for (const Case& c : cases) {
    a->UpdateOutline(false, false);
    const RealPointType centre = a->BoundsCentre();
    c.action->trigger();
    a->UpdateOutline(false, false);
    EXPECT_DOUBLE_EQ(a->angle, c.angle) << c.action->objectName().toStdString();
    EXPECT_EQ(a->scaleX, c.scaleX) << c.action->objectName().toStdString();
    EXPECT_EQ(a->scaleY, c.scaleY) << c.action->objectName().toStdString();
    EXPECT_NEAR(a->BoundsCentre().x, centre.x, 1e-9);  // about the selection's centre
    EXPECT_NEAR(a->BoundsCentre().y, centre.y, 1e-9);
    EXPECT_EQ(undoRecords, ++records);
  }
}

TEST_F(LayoutEditingTest, SelectAllUnselectAndInvert) {
  w->ActionSelectAll->trigger();
  EXPECT_EQ(w->selectedCount, 3);
  EXPECT_EQ(w->mouseMode, 6);
  EXPECT_TRUE(w->ActionUnselectAll->isEnabled());
  w->ActionToogleSelection->trigger();
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_EQ(w->mouseMode, 1);
  Click(Pixel(140, 40));
  w->ActionToogleSelection->trigger();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(flag->IsSelected());
  w->SpeedButtonEsc->click();
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_EQ(w->mouseMode, 1);
  EXPECT_FALSE(w->SpeedButtonEsc->isEnabled());
  EXPECT_TRUE(ShowsTheLayout());
  EXPECT_EQ(undoRecords, 0);
}

TEST_F(LayoutEditingTest, DeleteAsksFirstAndPasteCopiesBesideTheSelection) {
  Click(Pixel(140, 40));
  responder.Answer({R::kCancel});
  w->ActionDeleteSelectedObjects->trigger();
  EXPECT_TRUE(responder.Showed(40037));
  EXPECT_EQ(w->engine->layout.Count(), 3);
  EXPECT_EQ(undoRecords, 0);

  // A is wider than high and the copy fits above it: it goes there, selected alone.
  w->ActionPasteSelected->trigger();
  ASSERT_EQ(w->engine->layout.Count(), 4);
  NestInsertSet* copy = w->engine->layout.LastNode()->data;
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(copy->EffectiveInsertionPoint().x, 40);
  EXPECT_EQ(copy->EffectiveInsertionPoint().y, 40 + 100 + w->engine->settings.PartToPartSpace);
  EXPECT_EQ(w->selectedCount, 1);
  EXPECT_EQ(undoRecords, 1);

  responder.Answer({R::kOk});
  w->ActionDeleteSelectedObjects->trigger();
  EXPECT_EQ(w->engine->layout.Count(), 3);
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_EQ(w->mouseMode, 1);
  EXPECT_EQ(undoRecords, 2);
  EXPECT_TRUE(ShowsTheLayout());
}

// The shorter and the longer side of an item's bounding box.
std::pair<double, double> Sides(NestInsertSet* item) {
  item->UpdateOutline(false, false);
  const double w = item->boundsMax.x - item->boundsMin.x, h = item->boundsMax.y - item->boundsMin.y;
  return {std::min(w, h), std::max(w, h)};
}

// Turns the item by 30 degrees about its centre; gives a point on its (turned) bottom edge.
RealPointType TurnBy30(NestInsertSet* item) {
  item->UpdateOutline(false, false);
  const RealPointType c = item->BoundsCentre();
  item->RotateAbout(FilterAll, c, RotateFree, 30);
  item->UpdateOutline(false, false);
  return RealPointType(c.x + 50 * std::sin(M_PI / 6), c.y - 50 * std::cos(M_PI / 6));
}

TEST_F(LayoutEditingTest, StraightenTurnsSelectedPartsToTheirSmallestRectangle) {
  TurnBy30(a);
  const RealPointType onB = TurnBy30(b);
  Click(Pixel(onB.x, onB.y));
  ASSERT_EQ(w->selectedCount, 1);
  ASSERT_TRUE(b->IsSelected());
  w->ActionSelectedRightly->trigger();
  // Turned by 30 degrees the shorter side is 187 mm; the engine's search ends within 2 degrees.
  EXPECT_LT(Sides(b).first, 110);
  EXPECT_GT(Sides(a).first, 180);  // not selected: still turned
  EXPECT_EQ(undoRecords, 1);

  // As a whole: A and B, turned alike, become straight together and stay parallel.
  w->ActionUnselectAll->trigger();
  b->RotateAbout(FilterAll, b->BoundsCentre(), RotateFree, a->angle - b->angle);
  w->ActionSelectAll->trigger();
  Click(Pixel(560, 80), Qt::ShiftModifier);  // the flag out
  ASSERT_EQ(w->selectedCount, 2);
  w->ActionSelectedHolisticRightly->trigger();
  EXPECT_LT(Sides(a).first, 110);
  EXPECT_LT(Sides(b).first, 110);
  EXPECT_NEAR(a->angle, b->angle, 1e-9);
  EXPECT_EQ(undoRecords, 2);
}

TEST_F(LayoutEditingTest, LockedPartsCannotBePickedButFlagsCan) {
  Click(Pixel(140, 40));
  ASSERT_EQ(w->selectedCount, 1);
  // Switching the lock on drops the selection, and the mode and the status bar follow.
  w->SpeedButtonLock->click();
  EXPECT_TRUE(w->engine->PartsLocked());
  EXPECT_TRUE(w->ActionLockParts->isChecked());
  EXPECT_TRUE(w->SpeedButtonLock->isChecked());
  EXPECT_EQ(w->selectedCount, 0);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(w->mouseMode, 1);
  EXPECT_EQ(Panel2(), LoadMessage(40049));
  EXPECT_FALSE(w->SpeedButtonEsc->isEnabled());

  Click(Pixel(140, 40));
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(w->mouseMode, 1);
  Click(Pixel(560, 80));
  EXPECT_TRUE(flag->IsSelected());
  EXPECT_EQ(w->mouseMode, 6);
  EXPECT_EQ(w->selectedCount, 1);
  w->ActionSelectAll->trigger();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());

  // Switching it off keeps the selection.
  w->ActionLockParts->trigger();
  EXPECT_FALSE(w->engine->PartsLocked());
  EXPECT_FALSE(w->SpeedButtonLock->isChecked());
  EXPECT_TRUE(flag->IsSelected());
  EXPECT_EQ(undoRecords, 0);
}

TEST_F(LayoutEditingTest, WhileAWorkerRunsNothingIsPickedMovedOrTurned) {
  Click(Pixel(140, 40));
  Activate();
  std::atomic<bool> release{false};
  ASSERT_TRUE(w->startWorker(WindowEvent::kCloseWithStarted, WindowEvent::kCloseWithFinished,
                             [&](const WorkerContext&) {
                               while (!release) std::this_thread::yield();
                               return WorkerRecord{};
                             }));
  const RealPointType at = a->EffectiveInsertionPoint();
  Click(Pixel(400, 200), Qt::ShiftModifier);
  EXPECT_FALSE(b->IsSelected());
  Drag(Pixel(100, 40), Pixel(160, 40));
  Drag(Pixel(240, 90), Pixel(140, 190), Qt::RightButton);
  EXPECT_TRUE(w->PopupMenuPaintBox->isVisible());  // the release still opens the menu
  w->PopupMenuPaintBox->hide();
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
  for (QAction* action : {w->ActionRotate90, w->ActionXMirror, w->ActionPasteSelected,
                          w->ActionSelectedRightly, w->ActionLockParts, w->ActionSelectAll})
    action->trigger();
  EXPECT_EQ(a->EffectiveInsertionPoint().x, at.x);
  EXPECT_EQ(a->EffectiveInsertionPoint().y, at.y);
  EXPECT_EQ(a->angle, 0);
  EXPECT_EQ(a->scaleX, 1);
  EXPECT_FALSE(w->engine->PartsLocked());
  EXPECT_EQ(w->engine->layout.Count(), 3);
  EXPECT_EQ(undoRecords, 0);
  release = true;
  while (w->workerThread.Exists()) QCoreApplication::processEvents();
  EXPECT_EQ(w->engine->CountSelected(), 1);
}

}  // namespace
