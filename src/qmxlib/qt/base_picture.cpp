// BasePicture: zoom, pan, window and fit operations, the view history and the grid.
#include "qmxlib/qt/base_picture.h"

#include <algorithm>
#include <cmath>

// Keeps the scale and offsets through which a drawing is shown, a view coordinate being world *
// scale + offset. Zoom, pan and fit operations rewrite this state and set changed, which nothing
// here clears. ApplyControls derives the step used by zooming and panning, records the current
// view in a ring of saved views and reports changed. HistoryBack and HistoryForward restore views
// from that ring. DrawGrid covers the extent given to SetExtent, using the current scale and
// offsets.
void BasePicture::SetScale(double s) {
  // clamp would pass a NaN through, because every comparison with it is false.
  if (std::isnan(s)) return;
  view.state.scale = std::clamp(s, minScale, maxScale);
}

void BasePicture::SetExtent(double minX, double minY, double maxX, double maxY) {
  extentMinX = minX;
  extentMinY = minY;
  extentMaxX = maxX;
  extentMaxY = maxY;
}

void BasePicture::SetSize(double width, double height) {
  view.width = width;
  view.height = height;
}

void BasePicture::MarkIfMoved(const ViewState& before) {
  if (!before.SameView(view.state)) changed = 1;
}

void BasePicture::ZoomIn() {
  const ViewState before = view.state;
  const double s = Scale();
  // With scale 2 and step 0.1 the result is 2 + 0.2 + 0.1 = 2.3. ZoomOut from there gives 1.97, so
  // the two are not exact inverses.
  SetScale(s + 0.1 * s + step);
  MarkIfMoved(before);
}

void BasePicture::ZoomOut() {
  const ViewState before = view.state;
  const double s = Scale();
  SetScale(s - 0.1 * s - step);
  MarkIfMoved(before);
}

void BasePicture::ZoomAt(double px, double py, double newScale) {
  const ViewState before = view.state;
  // The world point under (px, py) is taken before and after scaling, and the offsets move by the
  // difference so that it stays put. From scale 1 to 2 with offset 0 and px 100, the point goes
  // from 100 to 50, the offset becomes -100, and 100 * 2 - 100 is 100 again.
  const RealPointType w0 = view.ToWorld(px, py);
  SetScale(newScale);
  const RealPointType w1 = view.ToWorld(px, py);
  view.state.offsetX += (w1.x - w0.x) * Scale();
  view.state.offsetY += (w1.y - w0.y) * Scale();
  MarkIfMoved(before);
}

void BasePicture::ZoomInAt(double px, double py) {
  const double s = Scale();
  ZoomAt(px, py, s + 0.1 * s + step);
}

void BasePicture::ZoomOutAt(double px, double py) {
  const double s = Scale();
  ZoomAt(px, py, s - 0.1 * s - step);
}

void BasePicture::PanUp() {
  const ViewState before = view.state;
  view.state.offsetY += 100.0 * step;
  MarkIfMoved(before);
}

void BasePicture::PanDown() {
  const ViewState before = view.state;
  view.state.offsetY -= 100.0 * step;
  MarkIfMoved(before);
}

void BasePicture::PanLeft() {
  const ViewState before = view.state;
  view.state.offsetX -= 100.0 * step;
  MarkIfMoved(before);
}

void BasePicture::PanRight() {
  const ViewState before = view.state;
  view.state.offsetX += 100.0 * step;
  MarkIfMoved(before);
}

void BasePicture::PanBy(double pressX, double pressY, double currentX, double currentY) {
  const ViewState before = view.state;
  view.state.offsetX += currentX - pressX;
  // Pointer y grows downwards while the view's offset grows upwards, hence the minus.
  view.state.offsetY -= currentY - pressY;
  MarkIfMoved(before);
}

void BasePicture::ZoomWindow(double ax, double ay, double bx, double by) {
  const double left = std::min(ax, bx), right = std::max(ax, bx);
  const double top = std::min(ay, by), bottom = std::max(ay, by);
  const double s = Scale();
  // A window 200 wide in a view of 800 at scale 1.5 gives 800 / 200 * 1.5 = 6. Zero marks a side
  // without extent, and the other side then decides alone.
  const double fx = right != left ? std::fabs(view.width / (right - left)) * s : 0.0;
  const double fy = bottom != top ? std::fabs(view.height / (bottom - top)) * s : 0.0;
  double factor = 0;
  if (fx != 0 && fy != 0)
    factor = std::min(fx, fy);
  else
    factor = fx != 0 ? fx : fy;
  // Must be converted before SetScale, since ToWorld depends on the current scale. The larger
  // pointer y is the lower edge.
  const RealPointType lowerLeft = view.ToWorld(left, bottom);
  if (std::isfinite(factor) && factor > 0) SetScale(factor);
  view.state.offsetX = -lowerLeft.x * Scale();
  view.state.offsetY = -lowerLeft.y * Scale();
  changed = 1;
}

void BasePicture::Fit(double x1, double y1, double x2, double y2) {
  const double dx = std::fabs(x2 - x1), dy = std::fabs(y2 - y1);
  // One pixel less than the width puts the far edge on the last pixel: 100 units in 801 pixels
  // give scale 8 and an edge at 800. A side without extent contributes the current scale.
  const double sx = dx != 0 ? (view.width - 1) / dx : Scale();
  const double sy = dy != 0 ? (view.height - 1) / dy : Scale();
  const double s = std::min(sx, sy);
  if (std::isfinite(s) && s > 0) SetScale(s);
  view.state.offsetX = -x1 * Scale();
  view.state.offsetY = -y1 * Scale();
  changed = 1;
}

void BasePicture::FitWithMargin(const RealPointType& min, const RealPointType& max,
                                double margin) {
  const double dx = max.x - min.x, dy = max.y - min.y;
  // With width 220, margin 10 and 100 units the scale is 2, so the content runs from 10 to 210 and
  // leaves 10 on both sides.
  const double sx = dx != 0 ? (view.width - 2 * margin) / dx : 1.0;
  const double sy = dy != 0 ? (view.height - 2 * margin) / dy : 1.0;
  SetScale(std::min(sx, sy));
  view.state.offsetX = -min.x * Scale() + margin;
  view.state.offsetY = -min.y * Scale() + margin;
  changed = 1;
}

void BasePicture::Reset() {
  SetScale(1.0);
  view.state.offsetX = 0;
  view.state.offsetY = 0;
  step = 0.1;
  changed = 1;
}

void BasePicture::ToggleGrid() {
  // Flipping the sign switches the state only while the value is not zero.
  gridSwitch = -gridSwitch;
  changed = 1;
}

void BasePicture::PushHistory() {
  // A view already in the ring is not stored twice, and historyIndex stays where it is. This lets
  // ApplyControls push after every history step without overwriting other entries.
  for (const ViewState& slot : history)
    if (slot.free == 0 && slot.SameView(view.state)) return;
  auto freeSlot = std::find_if(history.begin(), history.end(),
                               [](const ViewState& s) { return s.free != 0; });
  if (freeSlot != history.end()) {
    historyIndex = static_cast<std::int32_t>(freeSlot - history.begin());
  } else {
    // With no free slot left, the one after the current position is overwritten.
    historyIndex = (historyIndex + 1) % kHistorySize;
  }
  ViewState& slot = history[historyIndex];
  slot.scale = Scale();
  slot.offsetX = OffsetX();
  slot.offsetY = OffsetY();
  slot.free = 0;
}

void BasePicture::HistoryStep(int direction) {
  int index = historyIndex;
  for (int i = 0; i < kHistorySize; ++i) {
    // Adding kHistorySize keeps the remainder from going negative when stepping back from index 0.
    // Free slots are passed over, and the last round reaches the starting slot again.
    index = (index + direction + kHistorySize) % kHistorySize;
    if (history[index].free == 0) {
      historyIndex = index;
      view.state.scale = history[index].scale;
      view.state.offsetX = history[index].offsetX;
      view.state.offsetY = history[index].offsetY;
      break;
    }
  }
  changed = 1;
}

void BasePicture::HistoryBack() { HistoryStep(-1); }
void BasePicture::HistoryForward() { HistoryStep(1); }

bool BasePicture::ApplyControls(bool gridPressed, int trackPosition, int trackMin,
                                int trackMax) {
  if (gridPressed != GridOn()) ToggleGrid();
  const int range = trackMax - trackMin;
  // Position 50 in a range of 100 gives 0.05, which pans by 5. The lower bound of 0.01 keeps
  // panning from standing still at position 0.
  step = range != 0 ? static_cast<double>(trackPosition) / range * 0.1 : 0.0;
  if (step < 0.01) step = 0.01;
  PushHistory();
  return changed != 0;
}

void BasePicture::DrawGrid(const QColor& nodeColour, const QColor& dotColour) {
  if (!GridVisible()) return;
  const double s = gridSpacing;
  // Without a positive, finite spacing the loops below would not advance; the negated test also
  // catches NaN.
  if (!(s > 0) || !std::isfinite(s)) return;
  const double scale = Scale();
  const double fine = s * 0.1, half = fine * 0.5;
  const bool crosses = GridCrosses();
  const QColor savedColour = view.penColour;
  const std::uint8_t savedStyle = view.penStyle;
  view.penStyle = PenSolid;
  view.Lock();
  // Nodes are counted rather than summed so that long rows do not drift.
  for (long i = 0;; ++i) {
    const double x = extentMinX + i * s;
    if (!(x <= extentMaxX)) break;
    const double px = x * scale + view.state.offsetX;
    // Nodes up to one cell outside are kept because their dots and crosses can reach into the
    // view. Positions grow with i, so the far side can end the loop.
    if (px < -s * scale) continue;
    if (px > view.width) break;
    for (long j = 0;; ++j) {
      const double y = extentMinY + j * s;
      if (!(y <= extentMaxY)) break;
      const double py = y * scale + view.state.offsetY;
      if (py < -s * scale) continue;
      if (py > view.height) break;
      if (!crosses) {
        view.penColour = nodeColour;
        view.DrawPoint(x, y);
        continue;
      }
      if (x < extentMaxX && y < extentMaxY) {
        view.penColour = dotColour;
        // Later cells start at 1 because the cell before covers the shared edge. With spacing 10
        // the dots are 1 apart, and the limit of 10.1 admits the tenth despite rounding but not
        // the eleventh.
        for (int a = i == 0 ? 0 : 1; x + a * fine <= x + 1.01 * s; ++a)
          for (int b = j == 0 ? 0 : 1; y + b * fine <= y + 1.01 * s; ++b)
            view.DrawPoint(x + a * fine, y + b * fine);
      }
      view.penColour = nodeColour;
      view.DrawLine(x, y - half, x, y + half);
      view.DrawLine(x - half, y, x + half, y);
    }
  }
  view.Unlock();
  view.penColour = savedColour;
  view.penStyle = savedStyle;
}
