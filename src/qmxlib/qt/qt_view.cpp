// QtView: mapping, clipping and the drawing primitives on a QImage.
#include "qmxlib/qt/qt_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/geo_math.h"
#include "qmxlib/qt/qmx_font.h"

namespace {

Qt::PenStyle QtPenStyle(std::uint8_t style) {
  switch (style) {
    case PenDash: return Qt::DashLine;
    case PenDot: return Qt::DotLine;
    case PenDashDot: return Qt::DashDotLine;
    default: return Qt::SolidLine;
  }
}

QPoint Rounded(const QPointF& p) {
  return QPoint(static_cast<int>(RoundHalfAway(p.x())), static_cast<int>(RoundHalfAway(p.y())));
}

}  // namespace

QtView::~QtView() { painter_.reset(); }

// World y runs upwards and pixel y downwards, so y is subtracted from the height. With height 100,
// scale 2 and no offsets, (10, 20) becomes (20, 60).
QPointF QtView::ToPixel(double x, double y) const {
  return QPointF(x * state.scale + state.offsetX, height - state.offsetY - y * state.scale);
}

// Inverse of ToPixel; the scale must not be 0.
RealPointType QtView::ToWorld(double px, double py) const {
  return RealPointType((px - state.offsetX) / state.scale,
                       (height - py - state.offsetY) / state.scale);
}

double QtView::PixelsToUnits(double pixels) const {
  return state.scale == 0 ? pixels : pixels / state.scale;
}

// A NaN fails every comparison, so the range test is written to let only finite values in.
bool QtView::OutOfRange(const QPointF& p) {
  return !(std::fabs(p.x()) <= kMaxPixel) || !(std::fabs(p.y()) <= kMaxPixel);
}

bool QtView::InArea(const QPointF& p) const {
  return p.x() >= 0 && p.x() <= width && p.y() >= 0 && p.y() <= height;
}

void QtView::Lock() {
  // Only the outermost Lock opens a painter. The count rises even without a canvas, so each Lock
  // still pairs with one Unlock.
  if (lockCount_++ == 0 && !painter_ && canvas && !canvas->isNull()) {
    painter_ = std::make_unique<QPainter>(canvas);
    // A new painter starts with Qt's default pen and may sit at the old one's address, so the
    // pointer in the key alone could not reveal the change.
    appliedPen_ = PenKey{};
  }
}

void QtView::Unlock() {
  // A surplus Unlock is ignored, so the count cannot go below zero.
  if (lockCount_ == 0) return;
  if (--lockCount_ == 0) painter_.reset();
}

// Gives the locked painter, or a temporary one that End destroys. Each call that returns a painter
// needs an End, or the canvas stays occupied.
QPainter* QtView::Begin() {
  if (!painter_) {
    if (!canvas || canvas->isNull()) return nullptr;
    painter_ = std::make_unique<QPainter>(canvas);
    appliedPen_ = PenKey{};
  }
  return painter_.get();
}

void QtView::End() {
  if (lockCount_ == 0) painter_.reset();
}

// The painter's pen is rebuilt only when a setting changed since it was last applied.
void QtView::ApplyPen(QPainter& painter) {
  const PenKey key{penColour.rgba(), penWidth, penStyle, inverting_, &painter};
  if (key == appliedPen_) return;
  // As with GDI pens, a broken style applies to pens of one pixel only; wider pens are solid.
  const Qt::PenStyle style = penWidth > 1 ? Qt::SolidLine : QtPenStyle(penStyle);
  painter.setPen(QPen(penColour, penWidth, style, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // With XOR, drawing the same line a second time restores the pixels beneath it.
  painter.setCompositionMode(inverting_ ? QPainter::RasterOp_SourceXorDestination
                                        : QPainter::CompositionMode_SourceOver);
  appliedPen_ = key;
}

void QtView::Clear() {
  QPainter* p = Begin();
  if (!p) return;
  // Save and restore keep the painter's mode in step with appliedPen_. The source mode makes the
  // fill overwrite pixels even while inverting is on.
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->fillRect(QRectF(0, 0, canvas->width(), canvas->height()), backgroundColour);
  p->restore();
  End();
}

void QtView::FillRect(double x1, double y1, double x2, double y2) {
  const QPointF a = ToPixel(x1, y1), b = ToPixel(x2, y2);
  // Values this large must be refused before Rounded casts them to int.
  if (OutOfRange(a) || OutOfRange(b)) return;
  QPainter* p = Begin();
  if (!p) return;
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_Source);
  // Flipping y can put the first corner below the second, so the rectangle is normalized. The fill
  // uses the background colour and thus erases.
  p->fillRect(QRect(Rounded(a), Rounded(b)).normalized(), backgroundColour);
  p->restore();
  End();
}

void QtView::DrawPoint(double x, double y) {
  const QPointF q = ToPixel(x, y);
  if (OutOfRange(q) || !InArea(q)) return;
  QPainter* p = Begin();
  if (!p) return;
  ApplyPen(*p);
  p->drawPoint(Rounded(q));
  End();
}

// Liang-Barsky clipping against 0 <= x <= width, 0 <= y <= height.
bool QtView::ClipToArea(QPointF& a, QPointF& b) const {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  double t0 = 0.0, t1 = 1.0;
  // Each i stands for one edge: left, right, top, bottom. With width 100, a line from x = -50 to
  // 150 gives 0.25 at the left edge and 0.75 at the right, which cuts it to 0 and 100.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x(), width - a.x(), a.y(), height - a.y()};
  for (int i = 0; i < 4; ++i) {
    // The line runs parallel to this edge: it is either wholly outside or not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the line enters across this edge, a positive one that it leaves. Entering
    // after it has left means it misses the area.
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // Both new ends are computed from the original start, and an end that needs no cut keeps its
  // exact value.
  const QPointF start = a;
  if (t1 < 1.0) b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  if (t0 > 0.0) a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  return true;
}

void QtView::DrawPixelLine(QPainter& painter, QPointF a, QPointF b) {
  // NaN would slip through the comparisons in ClipToArea. Finite ends far off the area are
  // allowed, since clipping brings them in.
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
      !std::isfinite(b.y()))
    return;
  if (!ClipToArea(a, b)) return;
  if (OutOfRange(a) || OutOfRange(b)) return;
  const QPoint ra = Rounded(a), rb = Rounded(b);
  // A piece that rounds to a single pixel is not drawn.
  if (ra == rb) return;
  painter.drawLine(ra, rb);
}

void QtView::DrawLine(double x1, double y1, double x2, double y2) {
  QPainter* p = Begin();
  if (!p) return;
  ApplyPen(*p);
  DrawPixelLine(*p, ToPixel(x1, y1), ToPixel(x2, y2));
  End();
}

int QtView::ArcChords(double radius, double sweep) const {
  const double pixels = radius * state.scale;
  // About one chord per ten pixels of arc: a full circle of radius 100 pixels gives 62.8, so 63
  // chords. Small arcs are raised to 8 chords, or to 3 below a radius of 3 pixels.
  const double n = std::round(2.0 * std::numbers::pi * pixels * sweep / 360.0 * 0.1);
  int chords = std::isfinite(n) && n < kMaxArcChords ? static_cast<int>(n) : kMaxArcChords;
  if (chords < 8) chords = pixels >= 3 ? 8 : 3;
  return chords;
}

void QtView::DrawArc(const RealPointType& centre, double radius, double a0, double a1) {
  if (!std::isfinite(radius) || !std::isfinite(a0) || !std::isfinite(a1)) return;
  // An arc from 350 to 10 degrees runs on to 370, a sweep of 20. A sweep above 365 loses one turn,
  // while a full circle of 360 stays whole.
  if (a1 < a0) a1 += 360.0;
  if (a1 - a0 > 365.0) a1 -= 360.0;
  // Every chord lies inside the circle's box: a box off the area draws nothing.
  const QPointF c = ToPixel(centre);
  const double rp = std::fabs(radius * state.scale);
  if (!(c.x() + rp >= 0 && c.x() - rp <= width && c.y() + rp >= 0 && c.y() - rp <= height))
    return;
  QPainter* p = Begin();
  if (!p) return;
  ApplyPen(*p);
  const int n = ArcChords(radius, a1 - a0);
  const double step = (a1 - a0) / n;
  const double toRad = std::numbers::pi / 180.0;
  auto at = [&](double deg) {
    return ToPixel(centre.x + radius * std::cos(deg * toRad),
                   centre.y + radius * std::sin(deg * toRad));
  };
  QPointF prev = at(a0);
  for (int i = 0; i < n; ++i) {
    // The last chord ends exactly at a1, so rounding in the step leaves no gap.
    const QPointF next = at(i + 1 == n ? a1 : a0 + (i + 1) * step);
    DrawPixelLine(*p, prev, next);
    prev = next;
  }
  End();
}

void QtView::DrawRect(double x1, double y1, double x2, double y2) {
  // The four sides share one painter.
  Lock();
  DrawLine(x1, y1, x2, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2, y2, x1, y2);
  DrawLine(x1, y2, x1, y1);
  Unlock();
}

double QtView::MarkerSize() const {
  // Grows with the zoom between 2 and 10 pixels: a scale of 3 gives 6.
  const double m = std::round(state.scale * 2.0);
  return std::clamp(std::isfinite(m) ? m : 10.0, 2.0, 10.0);
}

void QtView::DrawMarker(const RealPointType& point) {
  const QPointF q = ToPixel(point);
  if (OutOfRange(q) || !InArea(q)) return;
  QPainter* p = Begin();
  if (!p) return;
  const double m = MarkerSize();
  const std::int32_t savedWidth = penWidth;
  // ApplyPen reads the member, so the width is changed for the ring and put back at the end. A
  // radius of 10 gets a ring 7 pixels wide, one of 5 or less gets 2.
  penWidth = static_cast<std::int32_t>(std::max(m - 3.0, 2.0));
  ApplyPen(*p);
  const QPoint c = Rounded(q);
  p->drawEllipse(QPointF(c), m, m);
  penWidth = 1;
  ApplyPen(*p);
  p->drawLine(c + QPoint(-2, 0), c + QPoint(2, 0));
  p->drawLine(c + QPoint(0, -2), c + QPoint(0, 2));
  penWidth = savedWidth;
  End();
}

void QtView::DrawGrip(bool active, double halfSize, double x, double y) {
  const QPointF a = ToPixel(x - halfSize, y + halfSize), b = ToPixel(x + halfSize, y - halfSize);
  if (OutOfRange(a) || OutOfRange(b)) return;
  QPainter* p = Begin();
  if (!p) return;
  // The grip sets its pen directly, bypassing ApplyPen, so the restore is needed to keep
  // appliedPen_ true.
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setPen(QPen(active ? QColor(255, 255, 0) : QColor(128, 128, 128), 1, Qt::SolidLine));
  p->setBrush(active ? QColor(255, 0, 0) : QColor(0, 0, 255));
  p->drawRect(QRect(Rounded(a), Rounded(b)));
  p->restore();
  End();
}

void QtView::DrawText(const std::string& text, std::uint8_t flags, double angle, double w,
                      double h, double x, double y) {
  const QPointF q = ToPixel(x, y);
  if (OutOfRange(q) || text.empty()) return;
  const double pw = std::round(w * state.scale), ph = std::round(h * state.scale);
  // Text less than one pixel high is left out, and NaN fails the test too, before the casts to int
  // below.
  if (!(ph >= 1 && ph <= kMaxPixel) || !(std::fabs(pw) <= kMaxPixel)) return;
  QPainter* p = Begin();
  if (!p) return;
  ApplyPen(*p);
  const QString s = QString::fromStdString(text);
  QMXFont font(p);
  font.TakeFrom(p->font());
  font.SetEscapement(angle);
  font.SetWidth(static_cast<int>(std::fabs(pw)));
  font.SetHeight(static_cast<int>(ph));
  // The box allows w for each character: 4 characters with w = 2 at a scale of 5 may take 40
  // pixels. The font can only shrink here.
  font.FitInto(s, std::fabs(w) * state.scale * s.size(), h * state.scale);
  QPointF topLeft = q;
  // Without flag 4 the point is the text's lower left corner, so the start moves up by one font
  // height at right angles to the text. At angle 0 this is straight up. It uses the height left by
  // FitInto and must follow it.
  if (!(flags & 4)) {
    const double up = (angle + 90.0) * std::numbers::pi / 180.0;
    topLeft += QPointF(font.height * std::cos(up), -font.height * std::sin(up));
  }
  font.WriteText(topLeft.x(), topLeft.y(), s, penColour);
  End();
}

void QtView::SetInverting(bool on) { inverting_ = on; }

void QtView::SetPen(std::uint32_t rgb, int style) {
  penColour = QColor::fromRgb(static_cast<QRgb>(rgb));
  // A style outside the known range falls back to a solid line.
  penStyle = static_cast<std::uint8_t>(style >= PenSolid && style <= PenDashDot ? style : PenSolid);
}

void QtView::BeginXor(std::uint32_t rgb) {
  // Only the outermost call saves the pen colour; nested calls would otherwise save an XOR colour
  // in its place.
  if (xorDepth_++ == 0) xorSavedColour_ = penColour;
  penColour = QColor::fromRgb(static_cast<QRgb>(rgb));
  SetInverting(true);
}

void QtView::EndXor() {
  // An EndXor without a BeginXor does nothing. The saved colour and normal drawing return only
  // when the outermost pair ends.
  if (xorDepth_ == 0) return;
  if (--xorDepth_ == 0) {
    penColour = xorSavedColour_;
    SetInverting(false);
  }
}
