// Closed part contours walked end to end: areas and flattened polygons.
#include "nesting/contour_loops.h"

#include <algorithm>
#include <cmath>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "nesting/nest_contour.h"
#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"

namespace {

// Turns each shape of a contour into a Curve holding its end points, flattened points and signed
// area term, then chains the curves end to end into one ContourLoop. Reversing a curve only
// negates its area term, so the running direction can be settled while chaining. Areas are
// computed from the arcs themselves; the flattened polygons serve the containment test with which
// NetArea finds how deep each loop lies. ToPlate stands apart and carries single part points into
// an item's pose.
constexpr double kPi = static_cast<double>(geo::Pi);
constexpr int kMaxArcPieces = 4096;

double Dist(const LoopPoint& a, const LoopPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Cross(const LoopPoint& a, const LoopPoint& b) { return a.x * b.y - b.x * a.y; }

// Counter-clockwise sweep of an arc in degrees, in (0, 360]; equal angles mean a full turn.
double SweepOf(const RealArcType& arc) {
  // fmod keeps the sign of the difference, so an arc from 350 to 10 gives -340 here and becomes 20
  // below.
  double sweep = std::fmod(arc.endAngle - arc.startAngle, 360.0);
  if (sweep <= 0) sweep += 360.0;
  return sweep;
}

LoopPoint ArcPoint(const RealArcType& arc, double degrees) {
  const double a = degrees * kPi / 180.0;
  return LoopPoint{arc.centre.x + arc.radius * std::cos(a), arc.centre.y + arc.radius * std::sin(a)};
}

int ArcPieces(double radius, double sweepDegrees) {
  // For radii this small the acos argument below could fall under -1 and yield NaN, so one chord
  // stands for the arc.
  if (radius <= kLoopFlattenError) return 1;
  // A chord spanning the angle s lies radius * (1 - cos(s / 2)) from its arc at most; this solves
  // for s. Radius 10 gives about 0.0632 radians, so a full turn takes 100 pieces.
  const double step = 2.0 * std::acos(1.0 - kLoopFlattenError / radius);  // radians per piece
  const double n = std::ceil(sweepDegrees * kPi / 180.0 / step);
  // Clamped while still a double, so the cast stays within the range of int.
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxArcPieces)));
}

// One curve of a contour: its end points, its area term when run forward and its points.
struct Curve {
  LoopPoint start, end;
  double forwardArea = 0;         // contribution to the signed area when run from start to end
  std::vector<LoopPoint> points;  // from start to end inclusive
  // LoopOf accepts a contour with a single curve only when this is set.
  bool closedAlone = false;
};

bool CurveOf(const Shape* shape, Curve& c) {
  switch (shape->type) {
    case ShapeLine: {
      const auto* line = static_cast<const Line*>(shape);
      c.start = {line->start.x, line->start.y};
      c.end = {line->end.x, line->end.y};
      c.forwardArea = Cross(c.start, c.end) / 2;
      c.points = {c.start, c.end};
      return true;
    }
    case ShapeArc: {
      const auto* arc = static_cast<const RealArcType*>(shape);
      const double sweep = SweepOf(*arc);
      const double theta = sweep * kPi / 180.0;
      c.start = ArcPoint(*arc, arc->startAngle);
      c.end = ArcPoint(*arc, arc->startAngle + sweep);
      // The triangle from the origin to the chord plus the circular segment between chord and arc.
      // A full turn has a chord term of about 0 and theta - sin(theta) = 2 pi, which leaves pi
      // r^2. The origin's share cancels only once the terms of a whole closed loop are added up.
      c.forwardArea =
          Cross(c.start, c.end) / 2 + arc->radius * arc->radius / 2 * (theta - std::sin(theta));
      const int n = ArcPieces(arc->radius, sweep);
      c.points.clear();
      for (int k = 0; k <= n; ++k) c.points.push_back(ArcPoint(*arc, arc->startAngle + sweep * k / n));
      c.closedAlone = sweep >= 360.0;
      return true;
    }
    case ShapeCircle: {
      const auto* circle = static_cast<const Circle*>(shape);
      // Equal to a full sweep in SweepOf, since fmod(360, 360) is 0 and is raised to 360.
      RealArcType arc(circle->centre.x, circle->centre.y, circle->radius, 0, 360);
      const bool ok = CurveOf(&arc, c);
      c.closedAlone = true;
      return ok;
    }
    case ShapePLine: {
      const auto* pline = static_cast<const PLine*>(shape);
      if (pline->Count() < 2) return false;
      c.points.clear();
      for (int i = 0; i < pline->Count(); ++i)
        c.points.push_back(LoopPoint{pline->Vertex(i)->x, pline->Vertex(i)->y});
      // Repeating the first vertex brings the closing edge into the area sum and gives LoopOf the
      // same duplicate end point as a full arc.
      if (pline->closed) c.points.push_back(c.points.front());
      c.start = c.points.front();
      c.end = c.points.back();
      c.forwardArea = 0;
      for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
        c.forwardArea += Cross(c.points[i], c.points[i + 1]) / 2;
      c.closedAlone = pline->closed;
      return true;
    }
    default:
      return false;
  }
}

bool PointInPolygon(const LoopPoint& p, const std::vector<LoopPoint>& poly) {
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const LoopPoint& a = poly[i];
    const LoopPoint& b = poly[j];
    // Counts the edges crossed by a ray towards +x. Comparing with > on both ends counts a vertex
    // at the ray's height consistently and skips horizontal edges, which would divide by zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

}  // namespace

bool LoopOf(const NestContour& contour, ContourLoop& loop) {
  std::vector<Curve> curves;
  for (const Shape* shape : contour.shapes) {
    Curve c;
    // Shapes of other types are passed over, and their neighbours are then chained as if adjacent.
    if (CurveOf(shape, c)) curves.push_back(std::move(c));
  }
  if (curves.empty()) return false;
  loop.layer = contour.shapes.First()->layer;
  loop.mask = contour.LayerMask();
  // From here on the output is overwritten, so after a false return its contents must not be used.
  loop.area = 0;
  loop.polygon.clear();
  if (curves.size() == 1) {
    if (!curves[0].closedAlone) return false;
    loop.area = curves[0].forwardArea;
    loop.polygon = curves[0].points;
    loop.polygon.pop_back();
    return loop.polygon.size() >= 3;
  }
  // The first curve runs towards the end that meets the second one.
  const Curve& c0 = curves[0];
  const Curve& c1 = curves[1];
  const double toEnd = std::min(Dist(c0.end, c1.start), Dist(c0.end, c1.end));
  const double toStart = std::min(Dist(c0.start, c1.start), Dist(c0.start, c1.end));
  // On a tie the first curve runs forward, as with two half circles that share both ends.
  bool forward = toEnd <= toStart;
  LoopPoint current = forward ? c0.start : c0.end;
  loop.polygon.push_back(current);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Curve& c = curves[i];
    // Only the nearer end is chosen and no gap is measured, so the shapes must already stand in
    // walking order.
    if (i > 0) forward = Dist(c.start, current) <= Dist(c.end, current);
    // Two half circles of radius 10, both drawn counter-clockwise, contribute 157.08 each and sum
    // to the full 314.16.
    loop.area += forward ? c.forwardArea : -c.forwardArea;
    if (forward)
      loop.polygon.insert(loop.polygon.end(), c.points.begin() + 1, c.points.end());
    else
      loop.polygon.insert(loop.polygon.end(), c.points.rbegin() + 1, c.points.rend());
    current = forward ? c.end : c.start;
  }
  loop.polygon.pop_back();  // back at the start
  return loop.polygon.size() >= 3;
}

std::vector<ContourLoop> MaterialLoops(const NestPart& part) {
  std::vector<ContourLoop> loops;
  for (const NestContour* contour : part.contours) {
    // Only a mask equal to MaskMark is left out; one that combines it with other bits still
    // counts.
    if (contour->isOpen || contour->LayerMask() == MaskMark) continue;
    ContourLoop loop;
    if (LoopOf(*contour, loop)) loops.push_back(std::move(loop));
  }
  return loops;
}

double NetArea(const std::vector<ContourLoop>& loops) {
  double total = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    int depth = 0;
    // Only a loop of larger area can contain this one, so equal duplicates do not count each
    // other. One vertex decides the containment, which relies on loops that do not cross.
    for (std::size_t j = 0; j < loops.size(); ++j)
      if (i != j && std::fabs(loops[j].area) > std::fabs(loops[i].area) &&
          PointInPolygon(loops[i].polygon.front(), loops[j].polygon))
        ++depth;
    // An outer contour of 100 with a hole of 20 and an island of 5 in the hole has depths 0, 1 and
    // 2 and gives 85.
    total += (depth % 2 == 0 ? 1 : -1) * std::fabs(loops[i].area);
  }
  return total;
}

LoopPoint ToPlate(const LoopPoint& p, const NestInsertSet& item) {
  const double a = item.angle * kPi / 180.0;
  // Scaling comes before turning, so it acts along the part's own axes: with scaleX 2 and angle
  // 90, a point 1 to the right of the base point lands 2 above the insertion point.
  const double x = (p.x - item.part->basePoint.x) * item.scaleX;
  const double y = (p.y - item.part->basePoint.y) * item.scaleY;
  const RealPointType at = item.EffectiveInsertionPoint();
  return LoopPoint{at.x + x * std::cos(a) - y * std::sin(a), at.y + x * std::sin(a) + y * std::cos(a)};
}
