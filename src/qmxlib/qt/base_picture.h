// BasePicture: the world-to-pixel mapping of one drawing area with zoom limits, a zoom and
// pan step, a ring of the last 20 views and a grid, around the drawing context it maps for.
#pragma once

#include <QColor>
#include <array>
#include <cstdint>

#include "geometry/real_point_type.h"
#include "qmxlib/qt/qt_view.h"
#include "qmxlib/qt/view_state.h"

class BasePicture {
public:
  static constexpr int kHistorySize = 20;

  double extentMinX = 0;
  double extentMinY = 0;
  double extentMaxX = 1000;
  double extentMaxY = 1000;
  double minScale = 0.1;
  double maxScale = 65535.0;
  double gridSpacing = 1.0;
  double gridDensity = 1.0;
  std::int32_t gridSwitch = -1;  // 1 on, -1 off
  std::int32_t changed = 1;
  std::array<ViewState, kHistorySize> history{};
  std::int32_t historyIndex = 0;
  double step = 0.5;
  QtView view;

  double Scale() const { return view.state.scale; }
  double OffsetX() const { return view.state.offsetX; }
  double OffsetY() const { return view.state.offsetY; }
  bool GridOn() const { return gridSwitch == 1; }

  // The scale limited to [minScale, maxScale]; a NaN keeps the current scale.
  void SetScale(double s);
  void SetOffsetX(double x) { view.state.offsetX = x; }
  void SetOffsetY(double y) { view.state.offsetY = y; }
  void SetExtent(double minX, double minY, double maxX, double maxY);
  void SetSize(double width, double height);

  void ZoomIn();
  void ZoomOut();
  // Zooms to the new scale keeping the world point under the pixel where it is.
  void ZoomAt(double px, double py, double newScale);
  void ZoomInAt(double px, double py);
  void ZoomOutAt(double px, double py);
  void PanUp();
  void PanDown();
  void PanLeft();
  void PanRight();
  // Moves the drawing by the pixel vector from press to current.
  void PanBy(double pressX, double pressY, double currentX, double currentY);
  // Fits the window between two pixel corners to the area, its lower-left corner to the
  // area's. A scale that comes out not finite or not positive leaves the scale as it was.
  void ZoomWindow(double ax, double ay, double bx, double by);
  // Fits the world box into the area less one pixel; the box's lower-left corner goes to the
  // area's. A scale that comes out not finite or not positive leaves the scale as it was.
  void Fit(double x1, double y1, double x2, double y2);
  // Fits the world box between min and max with a margin of `margin` pixels on each side;
  // a side of no length counts as scale 1.
  void FitWithMargin(const RealPointType& min, const RealPointType& max, double margin);
  void Reset();
  void ToggleGrid();

  void PushHistory();
  void HistoryBack();
  void HistoryForward();

  // Window controls into the view: the grid switch follows the grid button, the step follows
  // the track bar position; then the view goes into the history. True when the area must be
  // redrawn (the caller redraws and clears `changed`).
  bool ApplyControls(bool gridPressed, int trackPosition, int trackMin, int trackMax);

  // Grid nodes (points, or crosses with fine dots when the scale is high enough) over the
  // extent, within the area. Nothing while the grid is off or the scale is below
  // 4 / gridDensity.
  void DrawGrid(const QColor& nodeColour, const QColor& dotColour);
  bool GridVisible() const { return GridOn() && Scale() >= 4.0 / gridDensity; }
  bool GridCrosses() const { return Scale() >= 40.0 / gridDensity; }

private:
  void MarkIfMoved(const ViewState& before);
  void HistoryStep(int direction);
};
