// The straight segment entity.
#include "geometry/line.h"

#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/math_lib.h"
#include "geometry/real_arc_type.h"
#include "geometry/shape_helpers.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"

namespace {

// Carries out the editing, picking and text operations of a segment held as two end points.
// Picking runs from Snap through NearestPoint to IsNear, so a pick that IsNear rejects gets no
// nearest point. OffsetToward builds both results of Offset and chooses with Project, while Break
// and Join start from a Clone and then overwrite end points. The constructions come from a local
// MathLib whose Point1 is overwritten by its next call, so a result must be copied before another
// is asked for. Operations that take another Shape go through AsLine, which yields null unless the
// type code and the dynamic type both say Line.
const Line* AsLine(const Shape& s) {
  return s.type == ShapeLine ? dynamic_cast<const Line*>(&s) : nullptr;
}

Line* AsLine(Shape& s) { return s.type == ShapeLine ? dynamic_cast<Line*>(&s) : nullptr; }

using shape_helpers::Coincide;
using shape_helpers::SetXY;

}  // namespace

// The base attributes are taken from any source, but the end points stay as they were when src is
// not a Line.
void Line::Assign(const Shape& src) {
  Shape::Assign(src);
  if (const Line* l = AsLine(src)) {
    SetXY(start, l->start);
    SetXY(end, l->end);
  }
}

// Direction is ignored: a segment from A to B equals one from B to A.
bool Line::IsSameGeometry(const Shape& other) const {
  const Line* l = AsLine(other);
  if (!l) return false;
  return (start.SameAs(l->start) && end.SameAs(l->end)) ||
         (start.SameAs(l->end) && end.SameAs(l->start));
}

bool Line::IsValid() const { return !start.SameAs(end); }

// Grips need both the selection and showGrips. With a grip size g of 5 units, a line of length 10
// gets the middle grip alone, since 10 > 10 fails; a longer one gets its end grips too.
void Line::Draw(View& view, bool showGrips) const {
  view.DrawLine(start, end);
  if (!selected || !showGrips) return;
  double g = view.PixelsToUnits(kGripPixels);
  if (Length() > 2.0 * g) {
    view.DrawGrip(start, g);
    view.DrawGrip(end, g);
  }
  view.DrawGrip(MidpointOf(start, end), g);
}

// A segment shorter than tolerance (in hundredths) on both axes, or one whose hundredths
// are not finite, is degenerate.
int Line::ToElementRecord(ElementRecord& out, double tolerance) const {
  // Cleared first, so a caller that gets status 1 finds a default record and not stale
  // coordinates.
  out = ElementRecord{};
  double x1 = start.x * 100.0, y1 = start.y * 100.0;
  double x2 = end.x * 100.0, y2 = end.y * 100.0;
  // This has to come before the length test: a difference involving NaN compares false there, and
  // the bad coordinates would be written as a valid element.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return 1;
  // Both axes must be short. With tolerance 1, a line from (0,0) to (0.005,0.005) spans 0.5 on
  // each axis and is refused, while one from (0,0) to (0.005,3) is kept.
  if (std::fabs(x1 - x2) <= tolerance && std::fabs(y1 - y2) <= tolerance) return 1;
  out.type = ShapeLine;
  out.c1 = x1;
  out.c2 = y1;
  out.c3 = x2;
  out.c4 = y2;
  out.layer = layer;
  return 0;
}

void Line::Scale(double factor) {
  start.Scale(factor);
  end.Scale(factor);
}

void Line::Move(double dx, double dy) {
  start.Move(dx, dy);
  end.Move(dx, dy);
}

// Mapping the two ends is enough because the segment holds no other geometry. The status is 0 for
// every input.
int Line::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                    double scaleY, double angle) {
  start.Transform(base, newX, newY, scaleX, scaleY, angle);
  end.Transform(base, newX, newY, scaleX, scaleY, angle);
  return 0;
}

// End points win over the midpoint, and both win over the nearest point when the pick
// lies within twice the tolerance of them.
int Line::Snap(const RealPointType& pick, int modes, double tolerance, RealPointType& out) const {
  RealPointType mid = MidpointOf(start, end);
  double toStart = pick.DistanceTo(start);
  double toEnd = pick.DistanceTo(end);
  double toMid = pick.DistanceTo(mid);
  // First pass at the plain tolerance. The start is tested before the end, so it wins on a line
  // short enough for both to qualify. The return value is the mode that matched, and out is left
  // alone when that is SnapNone.
  if (modes & SnapEnd) {
    if (toStart <= tolerance) {
      SetXY(out, start);
      return SnapEnd;
    }
    if (toEnd <= tolerance) {
      SetXY(out, end);
      return SnapEnd;
    }
  }
  if ((modes & SnapMid) && toMid <= tolerance) {
    SetXY(out, mid);
    return SnapMid;
  }
  if (!(modes & SnapNearest)) return SnapNone;
  RealPointType nearest;
  if (!NearestPoint(pick, nearest, tolerance)) return SnapNone;
  if (modes & SnapEnd) {
    if (2.0 * tolerance >= toStart) {
      SetXY(out, start);
      return SnapEnd;
    }
    if (2.0 * tolerance >= toEnd) {
      SetXY(out, end);
      return SnapEnd;
    }
  }
  if ((modes & SnapMid) && toMid <= 2.0 * tolerance) {
    SetXY(out, mid);
    return SnapMid;
  }
  SetXY(out, nearest);
  return SnapNearest;
}

// The detour through p must be within tol, and so must p's distance from the point at
// the same distance from the end along the segment.
bool Line::IsNear(const RealPointType& p, double tolerance) const {
  // The detour alone is too lenient on long lines. For (0,0) to (100,0) and p = (50,3), b and c
  // are about 50.09, so the excess is 0.18 and passes a tolerance of 1. The point 50.09 back from
  // the end is about (49.91,0), 3 away from p, so the second test rejects it.
  double a = start.DistanceTo(end);
  double b = start.DistanceTo(p);
  double c = end.DistanceTo(p);
  if (std::fabs(a - b - c) > tolerance) return false;
  MathLib m;
  m.PointBeyond(start, end, -c);
  return m.Point1.DistanceTo(p) <= tolerance;
}

bool Line::NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const {
  // The foot computed below is not clamped to the segment; this test keeps it there. A point whose
  // foot lies past an end, and which is at least tolerance away from that end, has too long a
  // detour to pass. out is untouched on false.
  if (!IsNear(p, tolerance)) return false;
  if (p.DistanceTo(start) < tolerance) {
    SetXY(out, start);
  } else if (p.DistanceTo(end) < tolerance) {
    SetXY(out, end);
  } else {
    MathLib m;
    m.PerpendicularFoot(start, end, p);
    SetXY(out, m.Point1);
  }
  return true;
}

bool Line::IsInRect(const RealPointType& c1, const RealPointType& c2, bool crossing) const {
  if (start.IsInRect(c1, c2, false) && end.IsInRect(c1, c2, false)) return true;
  if (!crossing) return false;
  // The edges are built from the corners as given, so c1 and c2 may be any two opposite corners.
  // This catches segments with one end inside as well as those passing right through.
  const RealPointType edges[4][2] = {
      {RealPointType(c1.x, c1.y), RealPointType(c2.x, c1.y)},
      {RealPointType(c1.x, c1.y), RealPointType(c1.x, c2.y)},
      {RealPointType(c1.x, c2.y), RealPointType(c2.x, c2.y)},
      {RealPointType(c2.x, c1.y), RealPointType(c2.x, c2.y)},
  };
  MathLib m;
  for (const auto& edge : edges)
    if (m.IntersectSegments(start, end, edge[0], edge[1]) == 0) return true;
  return false;
}

// A disc is convex, so two ends inside it put the whole segment inside. Points on the circle count
// as inside.
bool Line::IsInCircle(const Circle& c) const {
  return start.DistanceTo(c.centre) <= c.radius && end.DistanceTo(c.centre) <= c.radius;
}

// The caller owns the result and must delete it. It is null when the allocation fails.
Shape* Line::Clone() const {
  auto* l = new (std::nothrow) Line;
  if (l) l->Assign(*this);
  return l;
}

double Line::Length() const { return start.DistanceTo(end); }

// Compares end points with end points, so a line that merely touches the middle of another is not
// connected. Shapes other than lines and arcs give false.
bool Line::IsConnectedTo(const Shape& other, double tolerance) const {
  if (const Line* l = AsLine(other)) {
    return Coincide(start, l->start, tolerance) || Coincide(start, l->end, tolerance) ||
           Coincide(end, l->start, tolerance) || Coincide(end, l->end, tolerance);
  }
  if (other.type != ShapeArc) return false;
  const auto* arc = dynamic_cast<const RealArcType*>(&other);
  if (!arc) return false;
  RealPointType s = arc->StartPoint();
  RealPointType e = arc->EndPoint();
  return Coincide(start, s, tolerance) || Coincide(end, s, tolerance) ||
         Coincide(start, e, tolerance) || Coincide(end, e, tolerance);
}

bool Line::IsContourPart() const { return true; }

// Positive distance moves the line to the right of its direction start -> end.
bool Line::Offset(Shape& out, double distance) const {
  Line* o = AsLine(out);
  if (!o) return false;
  MathLib m;
  // For (0,0) to (10,0) and distance 2 this gives (0,-2). The second call looks back from end to
  // start, which swaps right and left, so the distance is negated to stay on the same side and
  // gives (10,-2).
  if (m.OffsetPoint(start, end, distance) != 0) return false;
  RealPointType s = m.Point1;
  if (m.OffsetPoint(end, start, -distance) != 0) return false;
  // Written after both points are known, so a failure leaves out untouched. The offset line also
  // takes over this line's base attributes.
  o->Assign(*this);
  SetXY(o->start, s);
  SetXY(o->end, m.Point1);
  return true;
}

// The foot lies on the infinite line and may fall outside the segment; reference is ignored. A
// zero-length line yields its start.
bool Line::Project(const RealPointType& p, RealPointType& out, const RealPointType*) const {
  MathLib m;
  m.PerpendicularFoot(start, end, p);
  SetXY(out, m.Point1);
  return true;
}

bool Line::OffsetToward(Shape& out, const RealPointType& side, double distance) const {
  Line* o = AsLine(out);
  if (!o) return false;
  Line plus, minus;
  bool okPlus = Offset(plus, distance);
  bool okMinus = Offset(minus, -distance);
  if (!okPlus && !okMinus) return false;
  if (okPlus != okMinus) {
    o->Assign(okPlus ? plus : minus);
    return true;
  }
  // For (0,0) to (10,0), distance 2 and side (5,3), plus lies at y = -2 and is 5 away, minus at y
  // = 2 and is 1 away, so minus is chosen. Feet on the infinite lines let side lie past the ends.
  // A tie goes to minus.
  RealPointType footPlus, footMinus;
  plus.Project(side, footPlus, nullptr);
  minus.Project(side, footMinus, nullptr);
  o->Assign(side.DistanceTo(footPlus) < side.DistanceTo(footMinus) ? plus : minus);
  return true;
}

bool Line::Stretch(const RealPointType& c1, const RealPointType& c2, const RealPointType& from,
                   const RealPointType& to) {
  // The shift is computed before either end moves, so from or to may refer to one of this line's
  // own end points.
  double dx = to.x - from.x;
  double dy = to.y - from.y;
  // Each end is tested alone: one inside reshapes the line, both inside move it whole, and none
  // leaves it unchanged, still with a result of true.
  if (start.IsInRect(c1, c2, false)) start.Move(dx, dy);
  if (end.IsInRect(c1, c2, false)) end.Move(dx, dy);
  return true;
}

// Removes the section between a and b; piece1 keeps the start, piece2 the end.
bool Line::Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
                 Shape*& piece2) const {
  // Cleared first, so both pieces are null after any failure. On success the caller owns both.
  piece1 = nullptr;
  piece2 = nullptr;
  if (!IsNear(a, Tol::Geometric) || !IsNear(b, Tol::Geometric)) return false;
  // A cut too close to an end would leave a piece of almost no length.
  for (const RealPointType* p : {&a, &b})
    if (!(p->DistanceTo(start) >= Tol::Geometric && p->DistanceTo(end) >= Tol::Geometric))
      return false;
  Shape* first = Clone();
  Shape* second = Clone();
  if (!first || !second) {
    delete first;
    delete second;
    return false;
  }
  // The cut points may come in either order. For (0,0) to (10,0) with a = (7,0) and b = (3,0), the
  // pieces are 0 to 3 and 7 to 10. Equal points split the line without a gap.
  bool aNearer = a.DistanceTo(start) < b.DistanceTo(start);
  const RealPointType& n = aNearer ? a : b;
  const RealPointType& f = aNearer ? b : a;
  Line* l1 = static_cast<Line*>(first);
  Line* l2 = static_cast<Line*>(second);
  SetXY(l1->end, n);
  SetXY(l2->start, f);
  piece1 = first;
  piece2 = second;
  return true;
}

// Joins collinear lines that share an end point; the result spans the two far ends.
Shape* Line::Join(const Shape& other) const {
  const Line* o = AsLine(other);
  if (!o) return nullptr;
  auto near = [](const RealPointType& p, const RealPointType& q) {
    return p.DistanceTo(q) < Tol::Geometric;
  };
  auto aligned = [](double a1, double a2) { return std::fabs(a1 - a2) < Tol::Alignment; };
  const RealPointType* from = nullptr;
  const RealPointType* to = nullptr;
  bool ok = false;
  // Both angles are measured through the shared point, far end to shared and shared to far end, so
  // a line that doubles back differs by 180 and is refused. The first pair of ends that meets
  // decides; later pairs are not tried.
  if (near(start, o->start)) {
    ok = aligned(AngleOf(end, start), AngleOf(o->start, o->end));
    from = &end;
    to = &o->end;
  } else if (near(start, o->end)) {
    ok = aligned(AngleOf(end, start), AngleOf(o->end, o->start));
    from = &end;
    to = &o->start;
  } else if (near(end, o->start)) {
    ok = aligned(AngleOf(start, end), AngleOf(o->start, o->end));
    from = &start;
    to = &o->end;
  } else if (near(end, o->end)) {
    ok = aligned(AngleOf(start, end), AngleOf(o->end, o->start));
    from = &start;
    to = &o->start;
  }
  if (!ok) return nullptr;
  // The clone gives the result this line's attributes. When the shared point is this line's start,
  // the result begins at its end and so runs against its direction.
  Line* joined = static_cast<Line*>(Clone());
  if (!joined) return nullptr;
  RealPointType s = *from;
  RealPointType e = *to;
  SetXY(joined->start, s);
  SetXY(joined->end, e);
  return joined;
}

// The end is written as its difference from the start, which FromText adds back; both must keep
// the same field order.
bool Line::ToText(std::string& out) const {
  Shape::ToText(out);
  out += ',';
  out += TextForm::RealOrEmpty(start.x);
  out += ',';
  out += TextForm::RealOrEmpty(start.y);
  out += ',';
  out += TextForm::RealOrEmpty(end.x - start.x);
  out += ',';
  out += TextForm::RealOrEmpty(end.y - start.y);
  return true;
}

bool Line::FromText(const std::string& text, std::string& rest) {
  if (!Shape::FromText(text, rest)) return false;
  // Each call takes the next field from rest, so these four statements cannot be reordered, and
  // the start must be known before the end is rebuilt. A failure in the base part leaves the end
  // points unchanged.
  start.x = TextForm::ToReal(TextForm::NextField(rest));
  start.y = TextForm::ToReal(TextForm::NextField(rest));
  end.x = start.x + TextForm::ToReal(TextForm::NextField(rest));
  end.y = start.y + TextForm::ToReal(TextForm::NextField(rest));
  return true;
}

bool Line::HasProperty(int id) const {
  // The range test relies on the ids from PropStartX to PropDeltaY being consecutive; an id
  // inserted between them would be reported as supported.
  return Shape::HasProperty(id) || (id >= PropStartX && id <= PropDeltaY) || id == PropAngle ||
         id == PropLength;
}

// The deltas, angle and length are derived, so they are refused here although HasProperty reports
// them.
bool Line::SetProperty(int id, const std::string& value) {
  if (Shape::SetProperty(id, value)) return true;
  switch (id) {
    case PropStartX: start.x = TextForm::ToReal(value); return true;
    case PropStartY: start.y = TextForm::ToReal(value); return true;
    case PropEndX: end.x = TextForm::ToReal(value); return true;
    case PropEndY: end.y = TextForm::ToReal(value); return true;
    default: return false;
  }
}

// Derived values are computed on each request. A line from (1,2) to (4,6) reports deltas 3 and 4
// and length 5.
bool Line::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Line"; return true;
    case PropStartX: value = TextForm::Real(start.x); return true;
    case PropStartY: value = TextForm::Real(start.y); return true;
    case PropEndX: value = TextForm::Real(end.x); return true;
    case PropEndY: value = TextForm::Real(end.y); return true;
    case PropDeltaX: value = TextForm::Real(end.x - start.x); return true;
    case PropDeltaY: value = TextForm::Real(end.y - start.y); return true;
    case PropAngle: value = TextForm::Real(AngleOf(start, end)); return true;
    case PropLength: value = TextForm::Real(Length()); return true;
    default: return false;
  }
}

bool Line::ProjectOnSegment(const RealPointType& p, RealPointType& out,
                            const RealPointType* reference) const {
  // out receives the foot even when the result is false. A foot t past an end lengthens the detour
  // by 2t, so with the 0.01 tolerance it passes up to about 0.005 beyond.
  Project(p, out, reference);
  return IsNear(out, Tol::Geometric);
}
