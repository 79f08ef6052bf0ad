// LayoutView: full redraw of the layout, view commands and the navigation mouse modes.
#include "workstation/layout_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "geometry/line.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/layout_drawing.h"
#include "nesting/nest_geometry.h"
#include "qmxlib/locale_lib_util.h"

namespace {

// Message number of the plate caption.
constexpr int kPlateCaptionMessage = 10238;
// Cut-in manager mark: half size of the cross, in pixels.
constexpr double kCutinMarkPixels = 8;

}  // namespace

// Keeps a finished picture of the layout in image_ and paints the widget from it. View commands
// change `picture` and then call ApplyViewChanges, which redraws when needed; other changes set
// stale_ and wait for the next paint event. Mouse gestures run on clickState_ (0 none, 1 started)
// and draw bands and ghosts into the image by inversion, so each must be drawn again at its old
// place before it moves. A full redraw wipes them and ends the gesture. Selection changes are made
// under the engine's selectionLock.
LayoutView::LayoutView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LayoutView"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background for us, so paintEvent has to cover the widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ApplyWindowSettings();
  SetMode(ModePanPick, Qt::DragMoveCursor);
}

// The view's canvas points at image_, so the pointer is dropped before the members are destroyed.
LayoutView::~LayoutView() { picture.view.canvas = nullptr; }

void LayoutView::ApplyWindowSettings() {
  picture.minScale = 0.01;
  picture.maxScale = 65535.0;
  picture.gridSpacing = 10.0;
  picture.gridDensity = 10.0;
  picture.view.backgroundColour = Qt::black;
  picture.view.penColour = Qt::white;
  picture.SetExtent(0, 0, PlateLength(), PlateWidth());
}

// The extent is set after engine_ changes because PlateLength and PlateWidth read the new engine's
// settings, or the widget's own values when the engine is null.
void LayoutView::SetEngine(AutoNestLib* engine) {
  engine_ = engine;
  picture.SetExtent(0, 0, PlateLength(), PlateWidth());
  stale_ = true;
}

// The size is stored here as well as in the engine, so that it survives when the engine is later
// set to null.
void LayoutView::SetPlateSize(double length, double width) {
  plateLength_ = length;
  plateWidth_ = width;
  if (engine_) {
    engine_->settings.Long = length;
    engine_->settings.Width = width;
  }
  picture.SetExtent(0, 0, length, width);
  stale_ = true;
}

double LayoutView::PlateLength() const { return engine_ ? engine_->settings.Long : plateLength_; }
double LayoutView::PlateWidth() const { return engine_ ? engine_->settings.Width : plateWidth_; }
bool LayoutView::PartsLocked() const { return engine_ && engine_->PartsLocked(); }

void LayoutView::SetTrackBar(int position, int minimum, int maximum) {
  trackPosition_ = position;
  trackMin_ = minimum;
  trackMax_ = maximum;
}

// Stores the marks without setting stale_; they become visible with the next full redraw.
void LayoutView::SetCutinMarks(std::vector<RealPointType> points, bool managerVisible) {
  cutinMarks_ = std::move(points);
  cutinManagerVisible_ = managerVisible;
}

void LayoutView::RebuildLayoutShapes() {
  if (!engine_) {
    layoutShapes.Clear();
    return;
  }
  QMXCriticalLock::Guard guard(engine_->selectionLock);
  engine_->CollectLayoutShapes(layoutShapes, FilterAll, false, false, false, false);
}

// ---- full redraw ------------------------------------------------------------------------

void LayoutView::DrawCutinMarks() {
  QtView& v = picture.view;
  // Converting from pixels keeps the mark the same size on screen at any zoom: at 2 pixels per
  // millimetre, 8 pixels are 4 mm.
  const double r = v.PixelsToUnits(kCutinMarkPixels);
  v.penColour = QColor(0, 255, 255);
  v.penStyle = PenSolid;
  for (const RealPointType& p : cutinMarks_) {
    // The cross reaches r along both axes, so its tips lie r / cos 45° from the centre and the
    // circle passes through them: r = 4 gives about 5.66.
    v.DrawCircle(p, r / std::cos(std::numbers::pi / 4));
    v.DrawLine(p.x - r, p.y - r, p.x + r, p.y + r);
    v.DrawLine(p.x - r, p.y + r, p.x + r, p.y - r);
  }
}

// Redraws everything in a fixed order: layout, highlight, then grid. It also cancels any gesture
// in progress, so callers that are starting one must set clickState_ and dragReady_ after this
// call.
void LayoutView::RepaintLayout() {
  if (paintSuspended_) return;
  // Guards against re-entry, for instance by a paint event arriving during the redraw.
  paintSuspended_ = true;
  SyncSize();
  // A QImage of zero size is null and cannot be painted on, hence the minimum of 1 by 1. The image
  // is replaced before the lock opens a painter on it.
  if (image_.size() != size().expandedTo(QSize(1, 1)))
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QtView& v = picture.view;
  v.canvas = &image_;
  v.Lock();
  v.SetInverting(false);
  v.backgroundColour = Qt::black;
  v.penWidth = 1;
  v.Clear();
  LayoutDrawOptions options;
  options.cutinLabels = showCutinLabels_;
  options.plateCaption = LoadMessage(kPlateCaptionMessage);
  // The highlight below comes from a snapshot, never from the engine while a worker runs.
  options.selection = false;
  if (cutinManagerVisible_) options.beforeShapes = [this](View&) { DrawCutinMarks(); };
  if (engine_) {
    DrawLayout(v, *engine_, DisplayList(), options);
  } else {
    // Without an engine, a temporary empty one carries the plate size so that DrawLayout can still
    // be used.
    AutoNestLib none;
    none.settings.Long = plateLength_;
    none.settings.Width = plateWidth_;
    DrawLayout(v, none, DisplayList(), options);
  }
  // The looks leave the pen style of each entity behind them; the highlight draws solid.
  v.penStyle = PenSolid;
  // The placed parts are read only while no worker runs; the highlight is recorded then.
  selectionShown_ = engine_ && IsIdle();
  if (selectionShown_) {
    // The recorded highlight is kept after this redraw: MoveGhost replays the same record to erase
    // and move it.
    selection_.Take(*engine_, v);
    selection_.Replay(v);
  }
  picture.DrawGrid(QColor(255, 255, 255), QColor(128, 128, 128));
  v.penStyle = PenSolid;
  v.penColour = Qt::white;
  v.Unlock();
  // The new image holds no band and no ghost, so the flags that describe them are cleared
  // together; a leftover flag would cause a needless redraw.
  clickState_ = 0;
  bandDrawn_ = false;
  ghostShown_ = false;
  dragReady_ = false;
  stale_ = false;
  paintSuspended_ = false;
  update();
}

void LayoutView::paintEvent(QPaintEvent*) {
  // During a gesture (clickState_ 1) the redraw is postponed, because it would reset the gesture;
  // the old image is shown until then.
  if ((stale_ || image_.size() != size()) && clickState_ != 1) RepaintLayout();
  QPainter p(this);
  if (image_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(0, 0, image_);
}

// Only marks the image stale; the drawing itself happens in the paint event that follows.
void LayoutView::resizeEvent(QResizeEvent* event) {
  picture.SetSize(event->size().width(), event->size().height());
  picture.changed = 1;
  stale_ = true;
  QWidget::resizeEvent(event);
}

// ---- view commands ----------------------------------------------------------------------

void LayoutView::ApplyViewChanges() {
  // ApplyControls takes in the grid button and the track bar and tells whether a redraw is due.
  // The changed mark is cleared only after that redraw.
  if (picture.ApplyControls(gridPressed_, trackPosition_, trackMin_, trackMax_)) {
    RepaintLayout();
    picture.changed = 0;
  } else if (bandDrawn_) {
    // The view stayed the same, but an inverted band is still in the image and has to be wiped.
    RepaintLayout();
  }
  emit viewChanged();
}

void LayoutView::ZoomIn() {
  picture.ZoomIn();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::ZoomOut() {
  picture.ZoomOut();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::PanLeft() {
  picture.PanLeft();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::PanRight() {
  picture.PanRight();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::PanUp() {
  picture.PanUp();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::PanDown() {
  picture.PanDown();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::ZoomPrior() {
  picture.HistoryBack();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::ZoomNext() {
  picture.HistoryForward();
  ApplyViewChanges();
  emit activated();
}

void LayoutView::Origin() {
  picture.Reset();
  // At 0.1 pixels per millimetre a plate of 10000 by 3000 mm takes 1000 by 300 pixels.
  picture.SetScale(0.1);
  // The stored position has to be reset before ApplyViewChanges, which passes it to ApplyControls.
  trackPosition_ = trackMin_;
  emit trackBarReset(trackMin_);
  ApplyViewChanges();
  emit activated();
}

// Pixel to world mapping counts y from the bottom edge, so a wrong height would shift every point.
// The mouse handlers therefore call this before mapping.
void LayoutView::SyncSize() {
  if (picture.view.width != width() || picture.view.height != height()) {
    picture.SetSize(width(), height());
    stale_ = true;
  }
}

void LayoutView::ZoomAll() {
  SyncSize();
  // The list must not own its items: it holds shapes from DisplayList and, below, Line objects on
  // the stack.
  List<Shape*> all(false);
  for (Shape* s : DisplayList())
    if (s) all.Append(s);
  const double l = PlateLength(), w = PlateWidth();
  Line edges[4];
  edges[0].start = RealPointType(0, 0), edges[0].end = RealPointType(l, 0);
  edges[1].start = RealPointType(l, 0), edges[1].end = RealPointType(l, w);
  edges[2].start = RealPointType(l, w), edges[2].end = RealPointType(0, w);
  edges[3].start = RealPointType(0, w), edges[3].end = RealPointType(0, 0);
  // The plate outline takes part in the bounds, so an empty layout still fits the whole plate and
  // parts lying outside it are included.
  for (Line& e : edges) all.Append(&e);
  RealPointType min, max;
  ShapeListBounds(all, min, max, true);
  picture.extentMaxX = max.x;
  picture.extentMaxY = max.y;
  picture.FitWithMargin(min, max, kZoomAllMargin);
  ApplyViewChanges();
  emit activated();
}

void LayoutView::ClickGrid() {
  gridPressed_ = !gridPressed_;
  ApplyViewChanges();
  emit activated();
}

// ---- mouse modes ------------------------------------------------------------------------

void LayoutView::SetMode(int mode, Qt::CursorShape cursor) {
  mouseMode_ = mode;
  setCursor(cursor);
  emit mouseModeChanged(mode);
}

// Redraws only when a gesture is open or the mode really changes, which removes leftover bands.
// The redraw comes before SetMode because the test needs the old mode.
void LayoutView::SetPanPickMode() {
  pressedButton_ = Qt::NoButton;
  if (clickState_ != 0 || mouseMode_ != ModePanPick) RepaintLayout();
  clickState_ = 0;
  SetMode(ModePanPick, Qt::DragMoveCursor);
}

void LayoutView::SetMoveMode() {
  pressedButton_ = Qt::NoButton;
  if (clickState_ != 0 || mouseMode_ != ModeMoveSelection) RepaintLayout();
  clickState_ = 0;
  SetMode(ModeMoveSelection, Qt::SizeAllCursor);
}

void LayoutView::SetZoomWindowMode() {
  if (clickState_ != 0 || mouseMode_ != ModeZoomWindow) RepaintLayout();
  clickState_ = 0;
  SetMode(ModeZoomWindow, Qt::CrossCursor);
  emit activated();
}

void LayoutView::SetWindowSelectionMode() {
  pressedButton_ = Qt::NoButton;
  if (clickState_ != 0 || mouseMode_ != ModeWindowSelection) RepaintLayout();
  clickState_ = 0;
  SetMode(ModeWindowSelection, Qt::CrossCursor);
  emit activated();
}

// Relies on the four insert modes having consecutive values: kind 3 gives ModeInsertCutin1 + 2.
// Other kinds are ignored.
void LayoutView::SetInsertCutinMode(int kind) {
  if (kind < 1 || kind > 4) return;
  if (clickState_ != 0 || mouseMode_ != ModeInsertCutin1 + kind - 1) RepaintLayout();
  clickState_ = 0;
  SetMode(ModeInsertCutin1 + kind - 1, Qt::CrossCursor);
}

void LayoutView::SetModeFromSelection() {
  if (SelectedCount() <= 0)
    SetPanPickMode();
  else
    SetMoveMode();
}

// Adopts a mode quietly: unlike SetMode it emits no mouseModeChanged, and unlike the setters above
// it does not redraw.
void LayoutView::TakeMouseMode(int mode) {
  mouseMode_ = mode;
  clickState_ = 0;
  setCursor(mode == ModePanPick          ? Qt::DragMoveCursor
            : mode == ModeMoveSelection ? Qt::SizeAllCursor
                                        : Qt::CrossCursor);
}

// Toggles or selects at a world point and returns whether the selection changed. The lock's scope
// ends before RebuildLayoutShapes takes the same lock and before connected slots run.
bool LayoutView::PickAt(const RealPointType& point, bool toggle) {
  if (!engine_) return false;
  bool changed = false;
  {
    QMXCriticalLock::Guard guard(engine_->selectionLock);
    changed = toggle ? engine_->ToggleAt(point, PickTolerance())
                     : engine_->SelectAt(point, true, PickTolerance());
  }
  if (changed) {
    stale_ = true;  // the highlight changed
    if (!displayList_) RebuildLayoutShapes();
    emit selectionChanged();
  }
  return changed;
}

bool LayoutView::WindowSelect(const RealPointType& corner1, const RealPointType& corner2) {
  if (!engine_) return false;
  bool changed = false;
  {
    QMXCriticalLock::Guard guard(engine_->selectionLock);
    changed = engine_->SelectInWindow(corner1, corner2, true);
  }
  if (changed) {
    stale_ = true;
    if (!displayList_) RebuildLayoutShapes();
    emit selectionChanged();
  }
  return changed;
}

// Gives 0 while a worker runs, so SetModeFromSelection then chooses pan and pick mode whatever is
// selected.
int LayoutView::SelectedCount() const {
  if (!engine_ || !IsIdle()) return 0;
  return engine_->CountSelected();
}

void LayoutView::EditPress(Qt::MouseButton, Qt::KeyboardModifiers, const RealPointType&) {}
void LayoutView::EditMove(Qt::MouseButtons, const RealPointType&) {}
// False means the release was not used, which lets a right click go on to open the pop-up menu.
bool LayoutView::EditRelease(Qt::MouseButton, const RealPointType&) { return false; }

// Inverts a dotted line or rectangle from pressPoint_ to `to`; calling it again with the same
// arguments erases it. It draws into image_ only, so the caller has to call update().
void LayoutView::DrawBand(const RealPointType& to, bool rectangle) {
  QtView& v = picture.view;
  v.canvas = &image_;
  const std::uint8_t style = v.penStyle;
  const QColor colour = v.penColour;
  v.Lock();
  v.penStyle = PenDot;
  v.penColour = Qt::white;
  v.penWidth = 1;
  v.SetInverting(true);
  if (rectangle)
    v.DrawRect(pressPoint_.x, pressPoint_.y, to.x, to.y);
  else
    v.DrawLine(pressPoint_, to);
  v.SetInverting(false);
  v.Unlock();
  v.penStyle = style;
  v.penColour = colour;
  bandDrawn_ = true;
}

QPoint LayoutView::Constrained(QPoint pos, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers mods) const {
  if (mouseMode_ != ModeMoveSelection || clickState_ != 1 || buttons != Qt::LeftButton ||
      !(mods & Qt::ControlModifier))
    return pos;
  // The larger movement wins: pressed at (100, 100) and now at (130, 110), the point becomes (130,
  // 100). On a tie the movement stays vertical.
  if (std::abs(pos.x() - pressPixel_.x()) > std::abs(pos.y() - pressPixel_.y()))
    pos.setY(pressPixel_.y());
  else
    pos.setX(pressPixel_.x());
  return pos;
}

void LayoutView::ReplayGhost(const RigidMotion& motion) {
  QtView& v = picture.view;
  if (motion.IsIdentity()) {
    selection_.Replay(v);
    return;
  }
  TransformedView moved(v, motion);
  selection_.Replay(moved);
}

// ghostMotion_ must describe what the image currently shows, since replaying it is what erases the
// old ghost. It is replaced only after both replays.
void LayoutView::MoveGhost(const RigidMotion& motion) {
  QtView& v = picture.view;
  v.canvas = &image_;
  const std::uint8_t style = v.penStyle;
  const QColor colour = v.penColour;
  v.Lock();
  v.penStyle = PenSolid;
  v.penWidth = 1;
  // Inverting twice restores the pixels: the first replay erases the ghost shown (at the
  // press, the highlight of the full redraw), the second draws the new one.
  ReplayGhost(ghostMotion_);
  ReplayGhost(motion);
  v.Unlock();
  v.penStyle = style;
  v.penColour = colour;
  ghostMotion_ = motion;
  ghostShown_ = true;
  update();
}

// The drag starts from what the image shows: a redraw first when it shows no highlight.
void LayoutView::BeginDrag() {
  if (!engine_) return;
  // This may reset dragReady_ and clickState_, so the flag is set at the end of this method and
  // the caller sets clickState_ afterwards.
  if (!selectionShown_ || stale_) RepaintLayout();
  RealPointType lo, hi;
  {
    QMXCriticalLock::Guard guard(engine_->selectionLock);
    engine_->SelectionBounds(rotationCentre_, lo, hi);
  }
  ghostMotion_ = RigidMotion();
  ghostShown_ = false;
  dragReady_ = true;
}

// Ends the drag and asks for the move or turn by signal; nothing is moved here. It returns false
// when no drag was ready, a worker runs or the point did not change.
bool LayoutView::EndDrag(Qt::MouseButton button, const RealPointType& world) {
  const bool ready = dragReady_;
  // Cleared before the signals go out, so one drag cannot be ended twice.
  dragReady_ = false;
  if (!ready || !IsIdle() || world.SameAs(pressPoint_)) return false;
  if (button == Qt::LeftButton)
    emit moveRequested(world.x - pressPoint_.x, world.y - pressPoint_.y);
  else
    emit rotateRequested(RigidMotion::TurnBetween(rotationCentre_, pressPoint_, world).degrees);
  return true;
}

// The blocks run in sequence and read mouseMode_ afresh. A press that picks a part in pan mode can
// therefore switch to move mode and start the drag in the block further down.
void LayoutView::mousePressEvent(QMouseEvent* event) {
  SyncSize();
  const QPoint pos = event->position().toPoint();
  const RealPointType world = picture.view.ToWorld(pos.x(), pos.y());
  const Qt::MouseButton button = event->button();
  pressPixel_ = pos;
  pressedButton_ = button;
  emit activated();
  if (button == Qt::LeftButton &&
      (mouseMode_ == ModePanPick || mouseMode_ == ModeMoveSelection)) {
    pressPoint_ = lastPoint_ = world;
    clickState_ = 1;
    if (IsIdle() && PickAt(world, event->modifiers() & Qt::ShiftModifier)) {
      SetModeFromSelection();
      // The new highlight is shown even when the mode stayed.
      if (stale_) RepaintLayout();
    }
  }
  if (button == Qt::LeftButton &&
      (mouseMode_ == ModeZoomWindow || mouseMode_ == ModeWindowSelection)) {
    if (clickState_ == 0)
      pressPoint_ = lastPoint_ = world;
    else
      lastPoint_ = world;
    // Windows take two clicks: the first finds 0 and leaves 1, the second finds 1 and completes
    // the window.
    if (clickState_++ == 1) {
      if (mouseMode_ == ModeZoomWindow) {
        const QPointF a = picture.view.ToPixel(pressPoint_), b = picture.view.ToPixel(lastPoint_);
        picture.ZoomWindow(a.x(), a.y(), b.x(), b.y());
        SetModeFromSelection();
      } else {
        if (IsIdle()) WindowSelect(pressPoint_, lastPoint_);
        SetModeFromSelection();
      }
      ApplyViewChanges();
      // Shows a changed selection when neither the mode change nor the view change has redrawn
      // already.
      if (stale_) RepaintLayout();
      clickState_ = 0;
    }
  }
  if (mouseMode_ == ModeMoveSelection &&
      (button == Qt::LeftButton || button == Qt::RightButton)) {
    pressPoint_ = lastPoint_ = world;
    dragReady_ = false;
    if (IsIdle()) BeginDrag();
    EditPress(button, event->modifiers(), world);
    // Set after BeginDrag, whose redraw would put it back to 0.
    clickState_ = 1;
  }
  if (button == Qt::LeftButton && mouseMode_ >= ModeInsertCutin1 &&
      mouseMode_ <= ModeInsertCutin4)
    EditPress(button, event->modifiers(), world);
  event->accept();
}

void LayoutView::mouseMoveEvent(QMouseEvent* event) {
  SyncSize();
  emit activated();
  const Qt::MouseButtons buttons = event->buttons();
  const QPoint pos = Constrained(event->position().toPoint(), buttons, event->modifiers());
  const RealPointType world = picture.view.ToWorld(pos.x(), pos.y());
  emit worldPointChanged(std::round(world.x), std::round(world.y));
  // Accepts no button as well as the left one, because a window is stretched between two clicks
  // with nothing held.
  if (clickState_ == 1 && (buttons & ~Qt::MouseButtons(Qt::LeftButton)) == Qt::NoButton) {
    const bool window = mouseMode_ == ModeZoomWindow ||
                        (mouseMode_ == ModeWindowSelection && IsIdle());
    if (window || mouseMode_ == ModePanPick) {
      // The band ending at lastPoint_ is inverted again to remove it, then drawn to the new point.
      DrawBand(lastPoint_, window);
      DrawBand(world, window);
      update();
    }
  }
  if (mouseMode_ == ModeMoveSelection && clickState_ == 1 && dragReady_ && IsIdle()) {
    if (buttons == Qt::LeftButton)
      MoveGhost(RigidMotion::Shift(world.x - pressPoint_.x, world.y - pressPoint_.y));
    else if (buttons == Qt::RightButton)
      MoveGhost(RigidMotion::TurnBetween(rotationCentre_, pressPoint_, world));
  }
  if (clickState_ == 1 && (mouseMode_ == ModeMoveSelection || (buttons & Qt::RightButton)))
    EditMove(buttons, world);
  // Updated last, since erasing the band above needs the previous point.
  lastPoint_ = world;
}

// Qt leaves the released button out of event->buttons(), so it is added back; Constrained tests
// for exactly the left button and would otherwise drop the Ctrl constraint at the last moment.
void LayoutView::mouseReleaseEvent(QMouseEvent* event) {
  SyncSize();
  const Qt::MouseButton button = event->button();
  // The release takes the constraint of the drag it ends.
  const QPoint pos = Constrained(event->position().toPoint(), event->buttons() | button,
                                 event->modifiers());
  const RealPointType world = picture.view.ToWorld(pos.x(), pos.y());
  if (button == Qt::LeftButton && mouseMode_ == ModePanPick && clickState_ == 1) {
    clickState_ = 0;
    if (!world.SameAs(pressPoint_)) {
      picture.PanBy(pressPixel_.x(), pressPixel_.y(), pos.x(), pos.y());
      ApplyViewChanges();
    } else if (bandDrawn_) {
      RepaintLayout();
    }
  } else if (mouseMode_ == ModeMoveSelection && clickState_ == 1 &&
             (button == Qt::LeftButton || button == Qt::RightButton)) {
    clickState_ = 0;
    bool used = EndDrag(button, world);
    // EditRelease stands before `|| used` so that it is called even when EndDrag has used the
    // release.
    used = EditRelease(button, world) || used;
    if (bandDrawn_ || ghostShown_) RepaintLayout();
    // A right click without movement opens the pop-up menu in move mode too.
    if (!used && button == Qt::RightButton)
      emit popupRequested(event->globalPosition().toPoint());
  } else if (button == Qt::RightButton) {
    if (!EditRelease(button, world)) emit popupRequested(event->globalPosition().toPoint());
  }
  pressedButton_ = Qt::NoButton;
  event->accept();
}

// Only the sign of the vertical delta counts, one zoom step per event at the cursor position; a
// purely horizontal scroll has delta 0 and does not zoom.
void LayoutView::wheelEvent(QWheelEvent* event) {
  SyncSize();
  const QPointF pos = event->position();
  const int delta = event->angleDelta().y();
  if (delta > 0)
    picture.ZoomInAt(pos.x(), pos.y());
  else if (delta < 0)
    picture.ZoomOutAt(pos.x(), pos.y());
  ApplyViewChanges();
  emit activated();
  event->accept();
}

bool LayoutView::HandleViewKey(int key, Qt::KeyboardModifiers modifiers) {
  SyncSize();
  // Other modifiers are masked out; the keypad flag, for example, would make a plain arrow key
  // look modified.
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (key) {
    case Qt::Key_Escape:
      // Escape counts as handled even when there is nothing to cancel.
      if (clickState_ != 0 || mouseMode_ != ModePanPick) SetPanPickMode();
      return true;
    case Qt::Key_F7: ClickGrid(); return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (mods != Qt::NoModifier) return false;  // moves and turns of the selection
      if (key == Qt::Key_Left) PanLeft();
      if (key == Qt::Key_Right) PanRight();
      if (key == Qt::Key_Up) PanUp();
      if (key == Qt::Key_Down) PanDown();
      return true;
    case Qt::Key_PageUp: ZoomIn(); return true;
    case Qt::Key_PageDown: ZoomOut(); return true;
    case Qt::Key_Home: Origin(); return true;
    case Qt::Key_End: ZoomAll(); return true;
    case Qt::Key_F5: ZoomPrior(); return true;
    case Qt::Key_F6: ZoomNext(); return true;
    default: break;
  }
  if (mods == Qt::ControlModifier) {
    if (key == Qt::Key_F1) {
      SetModeFromSelection();
      emit activated();
      return true;
    }
    if (key == Qt::Key_F2) {
      SetZoomWindowMode();
      return true;
    }
    // While a worker runs this falls through to false, and keyPressEvent passes the key to the
    // base class.
    if ((key == Qt::Key_F4 || key == Qt::Key_S) && IsIdle()) {
      SetWindowSelectionMode();
      return true;
    }
  }
  return false;
}

void LayoutView::keyPressEvent(QKeyEvent* event) {
  if (handleKeys_ && HandleViewKey(event->key(), event->modifiers()))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}
