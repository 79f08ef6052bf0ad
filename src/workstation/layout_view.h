// LayoutView: the layout paint box. Draws the plate, the layout display list, cut-in labels,
// the selection highlight and the grid into a backing image; rubber bands are drawn into that
// image by inverting pixels and vanish with the next full redraw. Navigation (pan-and-pick
// drag, zoom window, wheel, view keys) is handled here; picking and editing go through the
// virtual hooks, which the window's editing code overrides or connects to.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "geometry/transformed_view.h"
#include "qmxlib/list.h"
#include "qmxlib/qt/base_picture.h"
#include "workstation/selection_snapshot.h"

class AutoNestLib;

// Mouse modes of the layout view.
enum LayoutMouseMode : int {
  ModePanPick = 1,
  ModeZoomWindow = 2,
  ModeMoveSelection = 6,
  ModeWindowSelection = 8,
  ModeInsertCutin1 = 9,
  ModeInsertCutin4 = 12,
};

class LayoutView : public QWidget {
  Q_OBJECT

public:
  // Pixels around the whole layout; pixels of the pick tolerance.
  static constexpr double kZoomAllMargin = 5.0;
  static constexpr double kPickPixels = 4.0;

  explicit LayoutView(QWidget* parent = nullptr);
  ~LayoutView() override;

  BasePicture picture;
  // The layout display list: the engine's shapes in plate coordinates, owned.
  List<Shape*> layoutShapes;

  // The engine whose plate, lock and selection are shown (not owned; may be null, then the
  // plate size below is used).
  void SetEngine(AutoNestLib* engine);
  AutoNestLib* Engine() const { return engine_; }
  void SetPlateSize(double length, double width);
  double PlateLength() const;
  double PlateWidth() const;
  bool PartsLocked() const;
  // Tells whether no worker runs; the engine's placed parts are read only then.
  void SetIdleTest(std::function<bool()> idle) { idle_ = std::move(idle); }
  bool IsIdle() const { return !idle_ || idle_(); }

  // Rebuilds the display list from the engine (main thread, idle only).
  void RebuildLayoutShapes();
  // Draws another owner's display list instead of layoutShapes (null: layoutShapes again).
  void SetDisplayList(const List<Shape*>* list) { displayList_ = list; }
  const List<Shape*>& DisplayList() const { return displayList_ ? *displayList_ : layoutShapes; }
  // The full redraw of the layout into the backing image, then a repaint of the widget.
  void RepaintLayout();
  const QImage& Image() const { return image_; }

  // Cut-in manager marks: drawn around these points while the manager is visible. The
  // window passes plain points taken while idle, never engine objects.
  void SetCutinMarks(std::vector<RealPointType> points, bool managerVisible);
  void SetShowCutinLabels(bool show) { showCutinLabels_ = show; }
  bool ShowCutinLabels() const { return showCutinLabels_; }

  // Window controls that feed the view: the grid button's pressed state and the scale track
  // bar's position and range.
  void SetGridPressed(bool pressed) { gridPressed_ = pressed; }
  bool GridPressed() const { return gridPressed_; }
  void SetTrackBar(int position, int minimum = 0, int maximum = 50);
  int TrackPosition() const { return trackPosition_; }
  // The window's settings of its views.
  void ApplyWindowSettings();

  // Grid button, track bar and history into the view; redraws when the view changed.
  void ApplyViewChanges();

  // View commands.
  void ZoomIn();
  void ZoomOut();
  void PanLeft();
  void PanRight();
  void PanUp();
  void PanDown();
  void ZoomPrior();
  void ZoomNext();
  void Origin();
  void ZoomAll();
  void ClickGrid();  // toggles the grid button's state, then applies it

  // Mouse modes.
  int MouseMode() const { return mouseMode_; }
  int ClickState() const { return clickState_; }
  void SetPanPickMode();
  void SetMoveMode();
  void SetZoomWindowMode();
  void SetWindowSelectionMode();
  void SetInsertCutinMode(int kind);
  // Pan-and-pick or move mode from the selected count (SelectedCount hook).
  void SetModeFromSelection();
  // Takes a mode chosen by the window: mode, its cursor and clickState 0, without a redraw
  // or a signal.
  void TakeMouseMode(int mode);
  // Whether the widget's own key events run the view keys (off when a window routes them).
  void SetHandleKeys(bool on) { handleKeys_ = on; }

  // The view keys: arrows pan, PageUp/PageDown zoom, Home origin, End whole layout, F5/F6
  // previous/next view, F7 grid, Ctrl+F1 pan-and-pick, Ctrl+F2 zoom window, Esc back to
  // pan-and-pick. True when the key was one of them.
  bool HandleViewKey(int key, Qt::KeyboardModifiers modifiers);

  // Pixel tolerance of a pick in world units at the current scale.
  double PickTolerance() const { return picture.view.PixelsToUnits(kPickPixels); }

  // Dragging the selection in move mode. A press (left or right, idle) records the selection
  // highlight and the centre of the selection; every move draws the highlight as a ghost at
  // the drag's motion by inverting pixels (erasing the previous ghost), and the release asks
  // for the move or turn through moveRequested / rotateRequested. The placed parts never move
  // during the drag; a full redraw removes the ghost.
  bool GhostShown() const { return ghostShown_; }
  const RigidMotion& GhostMotion() const { return ghostMotion_; }
  const RealPointType& RotationCentre() const { return rotationCentre_; }
  // Draws the ghost at `motion` in place of the one shown (public for the benchmark).
  void MoveGhost(const RigidMotion& motion);

signals:
  // After every applied view change (scale label, track bar and history buttons follow).
  void viewChanged();
  // Origin put the scale track bar to its minimum.
  void trackBarReset(int position);
  // The layout became the active pane.
  void activated();
  // World point under the mouse, for the status bar.
  void worldPointChanged(double x, double y);
  // A right-button release that did nothing else: the layout pop-up menu.
  void popupRequested(const QPoint& globalPos);
  void mouseModeChanged(int mode);
  // The default pick or window selection changed the engine's selection.
  void selectionChanged();
  // A left drag in move mode ended away from its press point: move the selection by
  // (dx, dy) mm and record it.
  void moveRequested(double dx, double dy);
  // A right drag in move mode ended away from its press point: turn the selection about its
  // centre by `degrees` and record it.
  void rotateRequested(double degrees);

protected:
  // Editing hooks, called only while idle. PickAt: a left press in pan-and-pick or move mode
  // (toggle with Shift); WindowSelect: the second corner in window selection mode. Both give
  // true when the selection changed (the mode then follows the selection); by default they
  // ask the engine with the pick tolerance, rebuild the own display list and emit
  // selectionChanged. SelectedCount: the number of selected objects. The Edit* hooks receive
  // the presses, moves and releases of move mode and the presses of the insert cut-in modes.
  virtual bool PickAt(const RealPointType& point, bool toggle);
  virtual bool WindowSelect(const RealPointType& corner1, const RealPointType& corner2);
  virtual int SelectedCount() const;
  virtual void EditPress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         const RealPointType& point);
  virtual void EditMove(Qt::MouseButtons buttons, const RealPointType& point);
  // True when the release was used (no pop-up menu then).
  virtual bool EditRelease(Qt::MouseButton button, const RealPointType& point);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Rubber bands: the rectangle (or, for a pan, the line) from the press point to a point,
  // drawn by inverting pixels with a dotted pen.
  void DrawBand(const RealPointType& to, bool rectangle);

  int mouseMode_ = ModePanPick;
  int clickState_ = 0;
  Qt::MouseButton pressedButton_ = Qt::NoButton;
  QPoint pressPixel_;
  RealPointType pressPoint_;
  RealPointType lastPoint_;

private:
  // The mapping follows the widget's size (also before the first resize event of a hidden
  // widget).
  void SyncSize();
  void SetMode(int mode, Qt::CursorShape cursor);
  void DrawCutinMarks();
  // Right-angle constraint of a left drag in move mode with Ctrl held: the pixel keeps the
  // press row or column, whichever is nearer (equal distances keep the column).
  QPoint Constrained(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const;
  void BeginDrag();
  // The release of a drag in move mode; true when it asked for a move or a turn.
  bool EndDrag(Qt::MouseButton button, const RealPointType& world);
  void ReplayGhost(const RigidMotion& motion);

  AutoNestLib* engine_ = nullptr;
  const List<Shape*>* displayList_ = nullptr;
  std::function<bool()> idle_;
  double plateLength_ = 10000;
  double plateWidth_ = 3000;
  QImage image_;
  bool paintSuspended_ = false;
  bool stale_ = true;
  bool bandDrawn_ = false;
  bool handleKeys_ = true;
  bool gridPressed_ = false;
  int trackPosition_ = 0;
  int trackMin_ = 0;
  int trackMax_ = 50;
  bool showCutinLabels_ = false;
  bool cutinManagerVisible_ = false;
  std::vector<RealPointType> cutinMarks_;
  SelectionSnapshot selection_;
  // The last full redraw drew selection_ (it does not while a worker runs).
  bool selectionShown_ = false;
  bool dragReady_ = false;
  bool ghostShown_ = false;
  RigidMotion ghostMotion_;
  RealPointType rotationCentre_;
};
