// Contour operations: chain growth, layer mask, open state and cut-in candidates.
#include "nesting/nest_contour.h"

#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/tolerances.h"

namespace {

// Shapes touch when their end points coincide within this distance.
constexpr double kTouch = Tol::Geometric;
// Lines and arcs longer than this offer their midpoint, longer than kQuarterLength also
// their quarter points.
constexpr double kMidLength = 50.0;
constexpr double kQuarterLength = 100.0;
// Circles offer points every kCircleStep degrees, 0 and 360 both included.
constexpr double kCircleStep = 22.5;
// Must stay 360 / kCircleStep: 16 x 22.5 = 360.
constexpr int kCircleSteps = 16;

void AddCandidate(std::vector<RealPointType>& out, RealPointType p, int candidateClass,
                  const RealPointType& basePoint, const PartPose& pose) {
  p.Transform(basePoint, pose.insertionPoint.x, pose.insertionPoint.y, pose.scaleX, pose.scaleY,
              pose.angle);
  p.layer = candidateClass;
  out.push_back(p);
}

bool Coincide(const RealPointType& a, const RealPointType& b) {
  return std::fabs(a.x - b.x) < kTouch && std::fabs(a.y - b.y) < kTouch;
}

// Cut-in search order: higher points first; at about the same height the one further right.
bool CutinBefore(const RealPointType& p, const RealPointType& q) {
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  if (dx > 0 && dy > 0) return true;
  if (dx < 0 && dy < 0) return false;
  // Here dx and dy have opposite signs or one is zero. Within kTouch on one axis the other
  // decides; otherwise height wins, so (0, 20) comes before (50, 10).
  if (std::fabs(dx) <= kTouch) return dy > 0;
  if (std::fabs(dy) <= kTouch) return dx > 0;
  if (dy != 0) return dy > 0;
  return dx > 0;
}

}  // namespace

NestContour::NestContour() : cursor(shapes) {}

// Turns running out of memory into false, so the result must be checked before the shape counts as
// owned by the chain; AppendShape lets the exception through.
bool NestContour::AddShape(Shape* shape) {
  try {
    shapes.Prepend(shape);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void NestContour::AppendShape(Shape* shape) { shapes.Append(shape); }

void NestContour::Clear() { cursor.Clear(); }

// AddShape puts new shapes in front, so the first shape is the growing end and the only one
// tested. An empty chain touches nothing: its first shape has to be added without this test.
bool NestContour::TouchesFirst(const Shape& shape) const {
  const Shape* first = shapes.First();
  return first != nullptr && first->IsConnectedTo(shape, kTouch);
}

// Each shape sets the bit of its layer: layers 4, 2 and 7 give 1 + 16 + 32 = 49. Layers 2 and 3
// share a bit and cannot be told apart; an empty chain gives 0.
int NestContour::LayerMask() const {
  int mask = 0;
  for (const Shape* s : shapes) {
    if (!s) continue;
    switch (s->layer) {
      case 4: mask |= MaskLayer4; break;
      case 8: mask |= MaskLayer8; break;
      case 6: mask |= MaskMark; break;
      case 5: mask |= MaskLayer5; break;
      case 2:
      case 3: mask |= MaskInner; break;
      default: mask |= MaskOther; break;
    }
  }
  return mask;
}

// AddShape and AppendShape leave isOpen alone, so this has to run after the last change to the
// chain. Without candidate points the contour counts as open; a lone circle has points but no ends
// and counts as closed.
void NestContour::UpdateOpenState() {
  const std::vector<RealPointType> points = CandidatePoints(RealPointType(0, 0), PartPose{});
  if (points.empty()) {
    isOpen = true;
    return;
  }
  RealPointType freeEnd;
  isOpen = FindFreeEnd(points, freeEnd);
}

// Lengths are compared before the pose is applied, so scaling does not change how many points a
// shape offers. A line from x = 0 to 120 gives 0, 120, 60, 30 and 90; one of exactly 100 gives no
// quarter points.
std::vector<RealPointType> NestContour::CandidatePoints(const RealPointType& basePoint,
                                                        const PartPose& pose) const {
  std::vector<RealPointType> out;
  for (const Shape* s : shapes) {
    if (!s) continue;
    if (s->type == ShapeLine) {
      const auto& l = static_cast<const Line&>(*s);
      const double length = l.Length();
      AddCandidate(out, l.start, CandidateEnd, basePoint, pose);
      AddCandidate(out, l.end, CandidateEnd, basePoint, pose);
      if (length > kMidLength)
        AddCandidate(out, MidpointOf(l.start, l.end), CandidateMid, basePoint, pose);
      if (length > kQuarterLength) {
        const double dx = l.end.x - l.start.x;
        const double dy = l.end.y - l.start.y;
        AddCandidate(out, RealPointType(l.start.x + dx / 4, l.start.y + dy / 4),
                     CandidateQuarter, basePoint, pose);
        AddCandidate(out, RealPointType(l.end.x - dx / 4, l.end.y - dy / 4), CandidateQuarter,
                     basePoint, pose);
      }
    } else if (s->type == ShapeArc) {
      const auto& a = static_cast<const RealArcType&>(*s);
      const double length = a.Length();
      AddCandidate(out, a.StartPoint(), CandidateEnd, basePoint, pose);
      AddCandidate(out, a.EndPoint(), CandidateEnd, basePoint, pose);
      // Points are measured from the start angle: the plain average of 350 and 10 degrees would be
      // 180, on the far side of the circle.
      const double sweep = ArcSweep(a.startAngle, a.endAngle);
      if (length > kMidLength)
        AddCandidate(out, PolarPoint(a.centre, a.startAngle + sweep / 2, a.radius), CandidateMid,
                     basePoint, pose);
      if (length > kQuarterLength) {
        AddCandidate(out, PolarPoint(a.centre, a.startAngle + sweep / 4, a.radius),
                     CandidateQuarter, basePoint, pose);
        AddCandidate(out, PolarPoint(a.centre, a.startAngle + sweep * 3 / 4, a.radius),
                     CandidateQuarter, basePoint, pose);
      }
    } else if (s->type == ShapeCircle) {
      const auto& c = static_cast<const Circle&>(*s);
      for (int i = 0; i <= kCircleSteps; ++i)
        AddCandidate(out, PolarPoint(c.centre, i * kCircleStep, c.radius), CandidateCircle,
                     basePoint, pose);
    }
  }
  return out;
}

// An end is used up by one partner at most, so three ends meeting in a point leave one free. Lines
// (0, 0)-(10, 0) and (10, 0)-(10, 5) pair at (10, 0) and leave (0, 0) and (10, 5), of which (10,
// 5) is chosen. out is untouched when none is left.
bool FindFreeEnd(const std::vector<RealPointType>& points, RealPointType& out) {
  std::vector<RealPointType> ends;
  for (const RealPointType& p : points)
    if (p.layer == CandidateEnd) ends.push_back(p);

  // Removing the first coinciding pair and rescanning from the start is equivalent to
  // resuming at the same index: points before it have no partner among those that remain.
  std::vector<bool> removed(ends.size(), false);
  std::size_t remaining = ends.size();
  for (std::size_t i = 0; i < ends.size() && remaining >= 2;) {
    if (removed[i]) {
      ++i;
      continue;
    }
    bool paired = false;
    for (std::size_t j = i + 1; j < ends.size(); ++j) {
      if (removed[j] || !Coincide(ends[i], ends[j])) continue;
      removed[i] = removed[j] = true;
      remaining -= 2;
      paired = true;
      break;
    }
    if (!paired) ++i;
  }

  const RealPointType* q = nullptr;
  const RealPointType* r = nullptr;
  for (std::size_t i = 0; i < ends.size() && !r; ++i) {
    if (removed[i]) continue;
    if (!q)
      q = &ends[i];
    else
      r = &ends[i];
  }
  if (!q) return false;
  if (!r) {
    out = *q;
    return true;
  }
  const double dx = q->x - r->x;
  const double dy = q->y - r->y;
  // Unlike in CutinBefore, height does not settle mixed directions: q at (0, 10) against r at (5,
  // 0) fails all three tests, so r is taken.
  const bool qFirst = (dx > kTouch && dy > kTouch) ||
                      (std::fabs(dy) <= kTouch && dx > kTouch) ||
                      (std::fabs(dx) <= kTouch && dy > kTouch);
  out = qFirst ? *q : *r;
  return true;
}

bool NestContour::FindCutinPoint(const RealPointType& basePoint, const DwgNode* obstacles,
                                 RealPointType& out, double spacing,
                                 const PartPose& pose) const {
  std::vector<RealPointType> candidates = CandidatePoints(basePoint, pose);
  if (candidates.empty()) {
    out = RealPointType(0, 0);
    return false;
  }
  // Taken without looking at the obstacles. Must come before the sort, since FindFreeEnd picks
  // among the ends in shape order.
  if (FindFreeEnd(candidates, out)) return true;

  SafeStableSort(candidates, CutinBefore);
  for (const RealPointType& p : candidates) {
    if (obstacles == nullptr) {
      out = p;
      return true;
    }
    DWGDATA probe{DwgCircle, p.x, p.y, 2 * spacing, 0, 0, 0};
    DwgNode crossings;
    InitNode(crossings);
    DwgNode* cursor = &crossings;
    const int status = CountCrossings(probe, obstacles, &cursor);
    const int count = CountElements(&crossings);
    FreeChain(crossings);
    // Two crossings are the contour itself passing through the probe circle.
    if (status == 1 || (status == 0 && count <= 2)) {
      out = p;
      return true;
    }
  }
  // When no candidate passes, the first in search order is used, so true does not promise a free
  // circle around the point.
  out = candidates.front();
  return true;
}

// Tests the shapes where they are stored; no pose is applied, so the point must be in the same
// frame.
bool NestContour::IsNearPoint(const RealPointType& point, double tolerance) const {
  for (const Shape* s : shapes)
    if (s && s->IsNear(point, tolerance)) return true;
  return false;
}
