// The arc entity: centre, radius and a counter-clockwise run from start to end angle.
#include "geometry/real_arc_type.h"

#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/math_lib.h"
#include "geometry/shape_helpers.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"

namespace {

using shape_helpers::Coincide;
using shape_helpers::SetXY;
using shape_helpers::Within;

}  // namespace

// Stores an arc as a centre, a radius and two angles in degrees, and works out its end points and
// midpoint afresh at each call, so an edit to a stored value shows at once in drawing, snapping
// and tests. The stored angles need not be in rising order, so code that needs an ordered run
// first takes ArcSweep or passes copies through NormaliseArcAngles. Move, Scale, Transform and
// Stretch edit the arc in place, while Clone, Break and Join hand back new objects that the caller
// owns.
RealPointType RealArcType::StartPoint() const { return PolarPoint(centre, startAngle, radius); }
RealPointType RealArcType::EndPoint() const { return PolarPoint(centre, endAngle, radius); }
// Half the sweep is added to the start instead of averaging the two angles. For 350 to 10 degrees,
// a sweep of 20 leads to 360, whereas the average, 180, would lie on the opposite side of the
// circle.
RealPointType RealArcType::MidPoint() const {
  return PolarPoint(centre, startAngle + ArcSweep(startAngle, endAngle) / 2.0, radius);
}

// The base part is assigned whatever the source is; the geometry follows only from a shape that is
// an arc by both its type code and its class.
void RealArcType::Assign(const Shape& src) {
  Shape::Assign(src);
  if (src.type != ShapeArc) return;
  if (const auto* a = dynamic_cast<const RealArcType*>(&src)) {
    SetXY(centre, a->centre);
    radius = a->radius;
    startAngle = a->startAngle;
    endAngle = a->endAngle;
  }
}

// Angles are compared as stored, so 0 to 90 and 360 to 450 count as different although they trace
// the same curve.
bool RealArcType::IsSameGeometry(const Shape& other) const {
  const auto* a = dynamic_cast<const RealArcType*>(&other);
  return a && other.type == ShapeArc && centre.SameAs(a->centre) &&
         std::fabs(radius - a->radius) < Tol::Identity &&
         std::fabs(startAngle - a->startAngle) < Tol::Identity &&
         std::fabs(endAngle - a->endAngle) < Tol::Identity;
}

// Equal angles mean an empty arc, so a full turn has to be stored with angles that differ, such as
// 0 and 360.
bool RealArcType::IsValid() const { return radius > 0 && startAngle != endAngle; }

void RealArcType::Draw(View& view, bool showGrips) const {
  view.DrawArc(centre, radius, startAngle, endAngle);
  if (!selected || !showGrips) return;
  double g = view.PixelsToUnits(kGripPixels);
  view.DrawGrip(centre, g);
  // Once a grip is as large as the radius, the grips on the curve would pile up on the centre one,
  // so only the centre grip is drawn.
  if (!(g < radius)) return;
  view.DrawGrip(StartPoint(), g);
  view.DrawGrip(EndPoint(), g);
  view.DrawGrip(MidPoint(), g);
}

// Degenerate when the radius is not positive or the end points coincide within tolerance
// (a full turn included); the record holds the centre, the start and the end point.
int RealArcType::ToElementRecord(ElementRecord& out, double tolerance) const {
  // Clearing the record first means that a degenerate arc leaves a blank record behind, not values
  // from an earlier call.
  out = ElementRecord{};
  if (!(radius > 0)) return 1;
  const RealPointType c(centre.x * 100.0, centre.y * 100.0);
  RealPointType s = PolarPoint(c, startAngle, radius * 100.0);
  RealPointType e = PolarPoint(c, endAngle, radius * 100.0);
  // Both points are already multiplied by 100, so the tolerance is in record units: a value of 1
  // stands for 0.01 drawing units on each axis.
  if (std::fabs(s.x - e.x) <= tolerance && std::fabs(s.y - e.y) <= tolerance) return 1;
  out.type = ShapeArc;
  out.c1 = c.x;
  out.c2 = c.y;
  out.c3 = s.x;
  out.c4 = s.y;
  out.c5 = e.x;
  out.c6 = e.y;
  out.layer = layer;
  return 0;
}

void RealArcType::Scale(double factor) {
  centre.Scale(factor);
  radius = std::fabs(factor) * radius;
}

void RealArcType::Move(double dx, double dy) { centre.Move(dx, dy); }

// Refuses unequal absolute scales (status 1, nothing changed). The new angles are read off
// the transformed end points; a mirroring transform swaps them to keep the run ccw. A full
// turn, whose end points coincide, stays a full turn.
int RealArcType::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                           double scaleY, double angle) {
  // Scales of different size would turn the circle into an ellipse, which one radius cannot
  // describe.
  if (std::fabs(scaleX) != std::fabs(scaleY)) return 1;
  // Has to be read before the angles are overwritten: the two ends of a full turn coincide, so the
  // transformed points alone can't tell it from an empty arc.
  bool fullTurn = ArcSweep(startAngle, endAngle) >= 360.0 - Tol::FullTurn;
  RealPointType s = StartPoint();
  RealPointType e = EndPoint();
  s.Transform(base, newX, newY, scaleX, scaleY, angle);
  e.Transform(base, newX, newY, scaleX, scaleY, angle);
  // The centre must be moved before the angles are taken, because AngleOf measures the new end
  // points from the new centre.
  centre.Transform(base, newX, newY, scaleX, scaleY, angle);
  radius = std::fabs(scaleX) * radius;
  double aS = AngleOf(centre, s);
  double aE = AngleOf(centre, e);
  // The sizes are equal here, so differing scales mean opposite signs, a mirror. With scaleX -1,
  // scaleY 1 and no rotation, an arc from 0 to 90 has its ends at 180 and 90; swapping them gives
  // 90 to 180.
  if (scaleX != scaleY) std::swap(aS, aE);
  startAngle = aS;
  endAngle = fullTurn ? aS + 360.0 : aE;
  return 0;
}

// Order: midpoint, end points, quadrant points, nearest, centre.
int RealArcType::Snap(const RealPointType& pick, int modes, double tolerance,
                      RealPointType& out) const {
  // Each mode is tried in turn and the first hit returns its own flag, so a midpoint within
  // tolerance wins over an end point that may be closer to the pick.
  if (modes & SnapMid) {
    RealPointType m = MidPoint();
    if (Within(pick, m, tolerance)) {
      SetXY(out, m);
      return SnapMid;
    }
  }
  if (modes & SnapEnd) {
    for (const RealPointType& p : {StartPoint(), EndPoint()}) {
      if (Within(pick, p, tolerance)) {
        SetXY(out, p);
        return SnapEnd;
      }
    }
  }
  if (modes & SnapQuadrant) {
    // A quadrant point is offered only when its angle lies in the stored range as it is.
    const struct {
      double phi, x, y;
    } quadrants[4] = {{180.0, centre.x - radius, centre.y},
                      {0.0, centre.x + radius, centre.y},
                      {270.0, centre.x, centre.y - radius},
                      {90.0, centre.x, centre.y + radius}};
    // When the tolerance covers several quadrant points, the table order decides: left, right,
    // bottom, top.
    for (const auto& q : quadrants) {
      RealPointType p(q.x, q.y);
      if (startAngle <= q.phi && q.phi <= endAngle && Within(pick, p, tolerance)) {
        SetXY(out, p);
        return SnapQuadrant;
      }
    }
  }
  return shape_helpers::SnapNearestOrCentre(*this, centre, pick, modes, tolerance, out);
}

bool RealArcType::IsNear(const RealPointType& p, double tolerance) const {
  // The radial distance is checked first, and the tolerance applies to it alone. The angle must
  // then fall inside the run exactly, so a point on the circle just past an end is not near.
  if (std::fabs(DistanceOf(p, centre) - radius) > tolerance) return false;
  double a = AngleOf(centre, p);
  double s = startAngle, e = endAngle;
  NormaliseArcAngles(s, e);
  // A normalised run may extend beyond 360, so the angle is also tried one turn higher. In a run
  // from 350 to 370, a point at 5 degrees fails the first test and passes as 365.
  return (s <= a && a <= e) || (s <= a + 360.0 && a + 360.0 <= e);
}

bool RealArcType::NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const {
  // The centre itself has no direction to project along, so it is refused even when the radius is
  // small enough for IsNear to accept it.
  if (!IsNear(p, tolerance) || (p.x == centre.x && p.y == centre.y)) return false;
  RealPointType s = StartPoint(), e = EndPoint();
  // Points close to an end are pulled onto that end, the start being tried first; other points go
  // radially onto the curve.
  if (DistanceOf(p, s) < tolerance) SetXY(out, s);
  else if (DistanceOf(p, e) < tolerance) SetXY(out, e);
  else SetXY(out, PolarPoint(centre, AngleOf(centre, p), radius));
  return true;
}

bool RealArcType::IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                           bool crossing) const {
  RealPointType min, max;
  ArcExtents(Operand(), min, max);
  // Both corners of the bounding box inside the rectangle put the whole arc inside. Otherwise,
  // only a crossing selection can still accept it, when a side of the rectangle meets the curve.
  if (min.IsInRect(corner1, corner2, false) && max.IsInRect(corner1, corner2, false)) return true;
  return crossing && shape_helpers::RectSidesMeetArc(corner1, corner2, Operand());
}

bool RealArcType::IsInCircle(const Circle& c) const {
  // With both ends inside, the arc can leave the circle only by crossing it. A nonzero status from
  // IntersectArcs means that no crossing was found, so the arc lies inside.
  if (DistanceOf(StartPoint(), c.centre) > c.radius || DistanceOf(EndPoint(), c.centre) > c.radius)
    return false;
  MathLib m;
  return m.IntersectArcs(Operand(), {c.centre.x, c.centre.y, c.radius, 0.0, 360.0}) != 0;
}

Shape* RealArcType::Clone() const {
  // Returns null when memory runs out; Join relies on this and checks for it.
  auto* a = new (std::nothrow) RealArcType;
  if (a) a->Assign(*this);
  return a;
}

double RealArcType::Length() const { return ArcLengthFromPoints(StartPoint(), EndPoint(), centre); }

bool RealArcType::IsConnectedTo(const Shape& other, double tolerance) const {
  // Only end points connect: a line or arc that touches this one somewhere along its run does not
  // count, and shapes of other types are never connected.
  RealPointType s = StartPoint(), e = EndPoint();
  if (other.type == ShapeLine) {
    const auto* l = dynamic_cast<const Line*>(&other);
    return l && (Coincide(s, l->start, tolerance) || Coincide(s, l->end, tolerance) ||
                 Coincide(e, l->start, tolerance) || Coincide(e, l->end, tolerance));
  }
  if (other.type == ShapeArc) {
    const auto* a = dynamic_cast<const RealArcType*>(&other);
    if (!a) return false;
    RealPointType os = a->StartPoint(), oe = a->EndPoint();
    return Coincide(s, os, tolerance) || Coincide(e, os, tolerance) ||
           Coincide(s, oe, tolerance) || Coincide(e, oe, tolerance);
  }
  return false;
}

bool RealArcType::IsContourPart() const { return true; }

// A negative resulting radius is clamped to 0 and reported as failure.
bool RealArcType::Offset(Shape& out, double distance) const {
  return shape_helpers::OffsetRadius(*this, out, distance);
}

// Only intersections on the arc count; two are chosen as by the circle.
bool RealArcType::Project(const RealPointType& p, RealPointType& out,
                          const RealPointType* reference) const {
  // A point on the centre gives no direction for the line through both, so there is nothing to
  // project along.
  if (p.SameAs(centre)) return false;
  MathLib m;
  if (m.IntersectLineCircle(radius, centre, centre, p) != 0) return false;
  // The line from the centre through p meets the full circle on two opposite sides, and either hit
  // may fall outside the arc's run. A single remaining hit is used directly; two need the choice
  // made by NearerIntersection.
  bool on1 = !MathLib::IsOffArc(Operand(), m.Point1);
  bool on2 = !MathLib::IsOffArc(Operand(), m.Point2);
  if (!on1 && !on2) return false;
  if (on1 != on2) {
    SetXY(out, on1 ? m.Point1 : m.Point2);
  } else {
    SetXY(out, shape_helpers::NearerIntersection(m, p, reference));
  }
  return true;
}

bool RealArcType::OffsetToward(Shape& out, const RealPointType& side, double distance) const {
  // A side point on or outside the circle passes the distance on as it is, one inside negates it.
  // With radius 10, a side point 4 from the centre and distance 3, Offset receives -3.
  return Offset(out, DistanceOf(side, centre) >= radius ? distance : -distance);
}

// Both end points in the rectangle move the arc; one moves that end and the arc is
// rebuilt through both ends with a radius grown or shrunk by the move.
bool RealArcType::Stretch(const RealPointType& corner1, const RealPointType& corner2,
                          const RealPointType& from, const RealPointType& to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  RealPointType s = StartPoint(), e = EndPoint();
  bool sIn = s.IsInRect(corner1, corner2, false);
  bool eIn = e.IsInRect(corner1, corner2, false);
  if (sIn && eIn) {
    centre.Move(dx, dy);
    return true;
  }
  // An arc with no end in the rectangle is left alone, and that counts as success.
  if (!sIn && !eIn) return true;
  (sIn ? s : e).Move(dx, dy);
  double shift = DistanceOf(from, to);
  // The drag grows the radius when it leads away from the old centre and shrinks it otherwise.
  // With the centre at the origin and radius 10, dragging from (10,0) to (13,0) gives 13, and to
  // (8,0) gives 8.
  double r = DistanceOf(to, centre) > DistanceOf(from, centre) ? radius + shift
                                                               : MaxOf(radius - shift, 0.0);
  double halfChord = DistanceOf(s, e) / 2.0;
  // No circle through both ends can have a radius below half their distance, so a smaller one is
  // raised to that limit, which makes the arc a half circle.
  if (r < halfChord) r = halfChord;
  MathLib m;
  // Up to here only local copies have changed, so a failure leaves the arc as it was.
  if (m.CentresThroughPoints(s, e, r) != 0) return false;
  SetXY(centre, m.Point1);
  // Both angles depend on the centre just stored, so this order must be kept.
  startAngle = AngleOf(centre, s);
  endAngle = AngleOf(centre, e);
  NormaliseArcAngles(startAngle, endAngle);
  radius = r;
  return true;
}

// piece1 runs from the start to the break point met first along the arc, piece2 from the
// other break point to the end. The points are ordered by their run from the start angle,
// so arcs that pass 0 degrees break correctly. Pieces without sweep are dropped.
bool RealArcType::Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
                        Shape*& piece2) const {
  // Set before the first return, so that a caller finds null pointers after each refusal.
  piece1 = nullptr;
  piece2 = nullptr;
  const RealPointType s = StartPoint(), e = EndPoint();
  auto nearS = [&](const RealPointType& p) { return DistanceOf(p, s) < Tol::Geometric; };
  auto nearE = [&](const RealPointType& p) { return DistanceOf(p, e) < Tol::Geometric; };
  // Refused are breaks that would remove nothing, with both points on the same end, or everything,
  // with one point on each end. Two equal points inside the run are allowed and split the arc in
  // two.
  if (a.SameAs(b) && (nearS(a) || nearE(a))) return false;
  if (!IsNear(a, Tol::Geometric) || !IsNear(b, Tol::Geometric)) return false;
  if ((nearS(a) && nearE(b)) || (nearE(a) && nearS(b))) return false;

  double ns = startAngle, ne = endAngle;
  NormaliseArcAngles(ns, ne);
  const double sweep = ne - ns;
  struct Cut {
    double run, angle;  // run from the start; the angle in the arc's own frame
  };
  auto cut = [&](const RealPointType& p) {
    // fmod keeps the sign of its first argument, hence the added turn below. With a start of 350
    // and a point at 10 degrees, -340 becomes a run of 20.
    double run = std::fmod(AngleOf(centre, p) - ns, 360.0);
    if (run < 0) run += 360.0;
    // A run beyond the sweep goes to whichever end is closer around the circle. With a sweep of
    // 90, 90.01 becomes 90 and 359.99 becomes 0.
    if (run > sweep) run = run - sweep < 360.0 - run ? sweep : 0.0;  // outside by rounding
    return Cut{run, startAngle + run};
  };
  Cut first = cut(a), second = cut(b);
  // The caller may give the points in either order; sorting by run makes first the one nearer the
  // start.
  if (second.run < first.run) std::swap(first, second);

  auto makePiece = [&](double from, double to) -> Shape* {
    NormaliseArcAngles(from, to);
    if (to - from == 0) return nullptr;
    auto* piece = new (std::nothrow) RealArcType(centre.x, centre.y, radius, from, to);
    if (!piece) return nullptr;
    // The constructor receives only geometry, so the layer is copied separately.
    piece->layer = layer;
    if (piece->Length() == 0) {
      delete piece;
      return nullptr;
    }
    return piece;
  };
  // An arc from 0 to 180 cut at 60 and 100 leaves 0 to 60 and 100 to 180. One null piece is a
  // normal result when a cut lies on an end; the call fails only if both are null.
  piece1 = makePiece(startAngle, first.angle);
  piece2 = makePiece(second.angle, endAngle);
  return piece1 || piece2;
}

// Joins an arc of the same circle that continues this one at either end; two arcs that
// close a full turn give a circle.
Shape* RealArcType::Join(const Shape& other) const {
  const auto* o = dynamic_cast<const RealArcType*>(&other);
  if (!o || other.type != ShapeArc) return nullptr;
  if (!(std::fabs(radius - o->radius) < Tol::Geometric) ||
      !(DistanceOf(centre, o->centre) < Tol::Geometric))
    return nullptr;
  double s, e;
  // Either the other arc carries on from this end or it leads up to this start. An arc from 0 to
  // 90 and another from 90 to 180 give 0 to 180.
  if (std::fabs(endAngle - o->startAngle) < Tol::Alignment) {
    s = startAngle;
    e = o->endAngle;
  } else if (std::fabs(startAngle - o->endAngle) < Tol::Alignment) {
    s = o->startAngle;
    e = endAngle;
  } else {
    return nullptr;
  }
  NormaliseArcAngles(s, e);
  double sweep = e - s;
  // A sweep near 360 or near 0 means that the outer ends meet as well, so the result is a circle:
  // 0 to 180 with 180 to 360 gives 0 to 360.
  if (std::fabs(sweep - 360.0) >= Tol::Alignment && std::fabs(sweep) >= Tol::Alignment) {
    // The clone carries over this arc's base fields, so only the angles need replacing; the circle
    // below takes just the layer.
    auto* joined = static_cast<RealArcType*>(Clone());
    if (!joined) return nullptr;
    joined->startAngle = s;
    joined->endAngle = e;
    return joined;
  }
  auto* c = new (std::nothrow) Circle(centre.x, centre.y, radius);
  if (c) c->layer = layer;
  return c;
}

// FromText reads the fields back by position, so the order of centre, radius, start and end angle
// must stay the same in both.
bool RealArcType::ToText(std::string& out) const {
  Shape::ToText(out);
  shape_helpers::AppendPointFields(out, centre);
  out += ',';
  out += TextForm::Real(radius);
  out += ',';
  out += TextForm::RealOrEmpty(startAngle);
  out += ',';
  out += TextForm::RealOrEmpty(endAngle);
  return true;
}

bool RealArcType::FromText(const std::string& text, std::string& rest) {
  std::string tail;
  // If the base part can't be read, the arc's own values and rest stay untouched.
  if (!Shape::FromText(text, tail)) return false;
  shape_helpers::ReadPointFields(tail, centre);
  radius = TextForm::ToReal(TextForm::NextField(tail));
  if (radius < 0) radius = 0;
  startAngle = TextForm::ToReal(TextForm::NextField(tail));
  endAngle = TextForm::ToReal(TextForm::NextField(tail));
  rest = std::move(tail);
  return true;
}

// The swept angle and the length are listed here although SetProperty refuses them: both are
// derived from the stored values and can only be read.
bool RealArcType::HasProperty(int id) const {
  switch (id) {
    case PropCentreX: case PropCentreY: case PropRadius: case PropStartAngle:
    case PropEndAngle: case PropAngle: case PropLength:
      return true;
    default:
      return Shape::HasProperty(id);
  }
}

bool RealArcType::SetProperty(int id, const std::string& value) {
  // The base class gets the first chance at each id, so the switch sees only those it did not
  // handle.
  if (Shape::SetProperty(id, value)) return true;
  switch (id) {
    case PropCentreX: centre.x = TextForm::ToReal(value); return true;
    case PropCentreY: centre.y = TextForm::ToReal(value); return true;
    case PropRadius: radius = TextForm::ToReal(value); return true;
    case PropStartAngle: startAngle = TextForm::ToReal(value); return true;
    case PropEndAngle: endAngle = TextForm::ToReal(value); return true;
    default: return false;
  }
}

bool RealArcType::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Arc"; return true;
    case PropCentreX: value = TextForm::Real(centre.x); return true;
    case PropCentreY: value = TextForm::Real(centre.y); return true;
    case PropRadius: value = TextForm::Real(radius); return true;
    case PropStartAngle: value = TextForm::Real(startAngle); return true;
    case PropEndAngle: value = TextForm::Real(endAngle); return true;
    case PropAngle: value = TextForm::Real(std::fabs(endAngle - startAngle)); return true;
    case PropLength: value = TextForm::Real(Length()); return true;
    default: return false;
  }
}
