// The circle entity: a centre and a radius.
#include "geometry/circle.h"

#include <cmath>
#include <new>
#include <utility>

#include "geometry/geo_math.h"
#include "geometry/math_lib.h"
#include "geometry/real_arc_type.h"
#include "geometry/shape_helpers.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"

namespace {

using shape_helpers::SetXY;
using shape_helpers::Within;

// The four quadrant points in the order left, right, bottom, top.
void QuadrantPoints(const RealPointType& c, double r, RealPointType q[4]) {
  // These are the extremes of the circle in X and Y, so an upright rectangle holding all four
  // holds the whole circle; IsInRect relies on that.
  q[0] = RealPointType(c.x - r, c.y);
  q[1] = RealPointType(c.x + r, c.y);
  q[2] = RealPointType(c.x, c.y - r);
  q[3] = RealPointType(c.x, c.y + r);
}

// The circle as the arc from 0 to 360 for the arc intersection operations.
ArcOperand FullArc(const RealPointType& c, double r) { return {c.x, c.y, r, 0.0, 360.0}; }

}  // namespace

void Circle::Assign(const Shape& src) {
  Shape::Assign(src);
  // A source of another type leaves centre and radius as they were.
  if (src.type != ShapeCircle) return;
  if (const auto* c = dynamic_cast<const Circle*>(&src)) {
    SetXY(centre, c->centre);
    radius = c->radius;
  }
}

bool Circle::IsSameGeometry(const Shape& other) const {
  const auto* c = dynamic_cast<const Circle*>(&other);
  return c && other.type == ShapeCircle && centre.SameAs(c->centre) &&
         std::fabs(radius - c->radius) < Tol::Identity;
}

bool Circle::IsValid() const { return radius > 0; }

void Circle::Draw(View& view, bool showGrips) const {
  view.DrawArc(centre, radius, 0.0, 360.0);
  if (!selected || !showGrips) return;
  // The size is converted from pixels so that grips look equally large at different zoom levels.
  double g = view.PixelsToUnits(kGripPixels);
  view.DrawGrip(centre, g);
  // With a grip as large as the radius the quadrant grips would run into the centre one, so that
  // one stands alone.
  if (!(g < radius)) return;
  RealPointType q[4];
  QuadrantPoints(centre, radius, q);
  for (const auto& p : q) view.DrawGrip(p, g);
}

// A radius that is not positive (NaN included) writes nothing.
int Circle::ToElementRecord(ElementRecord& out, double) const {
  out = ElementRecord{};
  // The record has already been cleared, so a refused circle leaves no old values in it.
  if (!(radius > 0)) return 1;
  out.type = ShapeCircle;
  // The record holds hundredths of the drawing unit: a radius of 12.5 becomes 1250.
  out.c1 = centre.x * 100.0;
  out.c2 = centre.y * 100.0;
  out.c3 = radius * 100.0;
  out.layer = layer;
  return 0;
}

void Circle::Scale(double factor) {
  centre.Scale(factor);
  // The absolute value keeps the radius from turning negative when a factor mirrors: radius 5
  // scaled by -2 gives 10.
  radius = std::fabs(factor) * radius;
}

void Circle::Move(double dx, double dy) { centre.Move(dx, dy); }

// Unequal scales cannot make an ellipse: the radius follows scaleX.
int Circle::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                      double scaleY, double angle) {
  centre.Transform(base, newX, newY, scaleX, scaleY, angle);
  radius = std::fabs(scaleX) * radius;
  return 0;
}

// Order: quadrant, nearest, centre.
int Circle::Snap(const RealPointType& pick, int modes, double tolerance, RealPointType& out) const {
  // Quadrant points lie on the outline too, so they are tried before the nearest point, which
  // would otherwise take their place. The result names the mode that matched, and out is set with
  // it.
  if (modes & SnapQuadrant) {
    RealPointType q[4];
    QuadrantPoints(centre, radius, q);
    for (const auto& p : q) {
      if (Within(pick, p, tolerance)) {
        SetXY(out, p);
        return SnapQuadrant;
      }
    }
  }
  return shape_helpers::SnapNearestOrCentre(*this, centre, pick, modes, tolerance, out);
}

bool Circle::IsNear(const RealPointType& p, double tolerance) const {
  // Measures the distance to the outline, not to the disc. With radius 10 and tolerance 0.5 a
  // point 10.3 from the centre is near; one at 9 or at exactly 10.5 is not.
  return std::fabs(DistanceOf(p, centre) - radius) < tolerance;
}

bool Circle::NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const {
  // The centre itself gives no direction to project along. It can pass IsNear when the radius is
  // below the tolerance, so it is refused separately; out then stays unchanged.
  if (!IsNear(p, tolerance) || (p.x == centre.x && p.y == centre.y)) return false;
  SetXY(out, PolarPoint(centre, AngleOf(centre, p), radius));
  return true;
}

bool Circle::IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                      bool crossing) const {
  RealPointType q[4];
  QuadrantPoints(centre, radius, q);
  bool inside = true;
  for (const auto& p : q) inside = inside && p.IsInRect(corner1, corner2, false);
  if (inside) return true;
  return crossing && shape_helpers::RectSidesMeetArc(corner1, corner2, FullArc(centre, radius));
}

// Inside when the centre lies in c, the outlines do not meet and this circle is not the
// larger one (an enclosing circle would also have no intersection points).
bool Circle::IsInCircle(const Circle& c) const {
  if (DistanceOf(centre, c.centre) > c.radius || radius > c.radius) return false;
  MathLib m;
  // A non-zero result means no intersection points. Radius 2 at distance 3 from the centre of a
  // circle of radius 10 is inside; at distance 9 it reaches from 7 to 11, so the outlines cross
  // and it is not.
  return m.IntersectCircles(centre, radius, c.centre, c.radius) != 0;
}

Shape* Circle::Clone() const {
  // The caller owns the copy and must expect null when memory runs out.
  auto* c = new (std::nothrow) Circle;
  if (c) c->Assign(*this);
  return c;
}

double Circle::Length() const {
  return static_cast<double>(2.0L * geo::Pi * static_cast<long double>(radius));
}

bool Circle::IsContourPart() const { return true; }

// A negative resulting radius is clamped to 0 and reported as failure.
bool Circle::Offset(Shape& out, double distance) const {
  return shape_helpers::OffsetRadius(*this, out, distance);
}

// Without a reference the intersection nearer to p wins (the first on a tie); with one,
// the intersection nearer to the reference (the second on a tie).
bool Circle::Project(const RealPointType& p, RealPointType& out,
                     const RealPointType* reference) const {
  if (p.SameAs(centre)) return false;
  MathLib m;
  // The line from the centre through p meets the circle at two opposite points. For radius 5 at
  // the origin and p at (8, 0) they are (5, 0) and (-5, 0); without a reference the first is
  // taken.
  if (m.IntersectLineCircle(radius, centre, centre, p) != 0) return false;
  SetXY(out, shape_helpers::NearerIntersection(m, p, reference));
  return true;
}

bool Circle::OffsetToward(Shape& out, const RealPointType& side, double distance) const {
  // A side point on the outline counts as outside. Radius 10 and distance 3 give 13 for a side
  // point at 12 from the centre, and 7 for one at 4.
  return Offset(out, DistanceOf(side, centre) >= radius ? distance : -distance);
}

bool Circle::Stretch(const RealPointType&, const RealPointType&, const RealPointType& from,
                     const RealPointType& to) {
  // A circle cannot be stretched in part, so the rectangle is ignored and the whole circle moves;
  // the caller decides whether it is affected.
  centre.Move(to.x - from.x, to.y - from.y);
  return true;
}

// Removes the shorter part between a and b; the remaining arc goes to piece1.
bool Circle::Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
                   Shape*& piece2) const {
  piece1 = nullptr;
  piece2 = nullptr;
  if (a.SameAs(b) || !IsNear(a, Tol::Geometric) || !IsNear(b, Tol::Geometric)) return false;
  double alpha = AngleOf(centre, a);
  double beta = AngleOf(centre, b);
  // Sorting makes the span beta - alpha non-negative, whichever point was picked first.
  if (alpha > beta) std::swap(alpha, beta);
  auto* arc = new (std::nothrow) RealArcType(centre.x, centre.y, radius, alpha, beta);
  if (!arc) return false;
  // Arcs run counterclockwise from start to end. For 30 and 90 the span is 60, so the ends are
  // swapped and the arc from 90 round to 30, 300 degrees, remains. For 10 and 350 the span is 340
  // and the arc stays as built; two equal halves also keep alpha to beta.
  if (beta - alpha < 180.0) {
    arc->startAngle = beta;
    arc->endAngle = alpha;
  }
  arc->layer = layer;
  // The new arc passes to the caller, and this circle is left unchanged. piece2 stays null because
  // a broken circle leaves one piece.
  piece1 = arc;
  return true;
}

bool Circle::ToText(std::string& out) const {
  Shape::ToText(out);
  // The order of fields, centre then radius after the base part, must match the reading order in
  // FromText.
  shape_helpers::AppendPointFields(out, centre);
  out += ',';
  out += TextForm::Real(radius);
  return true;
}

bool Circle::FromText(const std::string& text, std::string& rest) {
  // Parsing works on its own string, so rest is written only on success.
  std::string tail;
  if (!Shape::FromText(text, tail)) return false;
  shape_helpers::ReadPointFields(tail, centre);
  radius = TextForm::ToReal(TextForm::NextField(tail));
  // A negative radius in the text still loads, as 0, and IsValid then rejects the circle.
  if (radius < 0) radius = 0;
  rest = std::move(tail);
  return true;
}

bool Circle::HasProperty(int id) const {
  switch (id) {
    case PropCentreX: case PropCentreY: case PropRadius: case PropLength: case PropArea:
      return true;
    default:
      return Shape::HasProperty(id);
  }
}

bool Circle::SetProperty(int id, const std::string& value) {
  // The base class is asked first, so ids it accepts do not get here. Of the values handled below,
  // only the centre can be set; radius, length and area can be read through GetProperty.
  if (Shape::SetProperty(id, value)) return true;
  switch (id) {
    case PropCentreX: centre.x = TextForm::ToReal(value); return true;
    case PropCentreY: centre.y = TextForm::ToReal(value); return true;
    default: return false;
  }
}

bool Circle::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Circle"; return true;
    case PropCentreX: value = TextForm::Real(centre.x); return true;
    case PropCentreY: value = TextForm::Real(centre.y); return true;
    case PropRadius: value = TextForm::Real(radius); return true;
    case PropLength: value = TextForm::Real(Length()); return true;
    case PropArea:
      // The product is formed in long double and rounded to double once, as in Length.
      value = TextForm::Real(static_cast<double>(geo::Pi * static_cast<long double>(radius) * radius));
      return true;
    default: return false;
  }
}
