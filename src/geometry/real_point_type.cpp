// The point value and the point entity; its rules (comparison, transform, window test)
// are the ones every other entity applies to its own points.
#include "geometry/real_point_type.h"

#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"

// Holds an x and y pair that serves both as a plain coordinate for other entities and as a
// drawable shape of its own. Distances, angles and polar positions come from the shared geometry
// functions. Snap, NearestPoint and Project answer with the point's own position and write only x
// and y, leaving the other fields of the receiving point alone. Move, Scale, Transform and Stretch
// change the point in place.
double RealPointType::DistanceTo(const RealPointType& p) const { return DistanceOf(*this, p); }

// The direction runs from p towards this point, which is why the arguments are swapped.
double RealPointType::AngleFrom(const RealPointType& p) const { return AngleOf(p, *this); }

void RealPointType::SetPolar(const RealPointType& centre, double r, double angle) {
  // The result is finished before x and y are written, so a point may be passed as its own centre.
  RealPointType p = PolarPoint(centre, angle, r);
  x = p.x;
  y = p.y;
}

RealPointType RealPointType::MidpointWith(const RealPointType& p) const { return MidpointOf(*this, p); }

// Each axis is tested by itself with a fixed limit, unlike IsNear, which takes a true distance and
// the caller's tolerance.
bool RealPointType::SameAs(const RealPointType& p) const {
  return std::fabs(x - p.x) < Tol::Identity && std::fabs(y - p.y) < Tol::Identity;
}

void RealPointType::Assign(const Shape& src) {
  Shape::Assign(src);
  // A source of another type still hands over its base part above, but no coordinates.
  if (src.type != ShapePoint) return;
  if (const auto* p = dynamic_cast<const RealPointType*>(&src)) {
    x = p->x;
    y = p->y;
  }
}

bool RealPointType::IsSameGeometry(const Shape& other) const {
  if (other.type != ShapePoint) return false;
  const auto* p = dynamic_cast<const RealPointType*>(&other);
  return p && SameAs(*p);
}

void RealPointType::Draw(View& view, bool showGrips) const {
  view.DrawPoint(*this);
  // Converting from pixels keeps the grip the same size on screen at any zoom.
  if (selected && showGrips) view.DrawGrip(*this, view.PixelsToUnits(kGripPixels));
}

// A point can't degenerate, so the tolerance is ignored and the status is always 0. Coordinates
// are stored times 100: 1.5 becomes 150.
int RealPointType::ToElementRecord(ElementRecord& out, double) const {
  out = ElementRecord{};
  out.type = ShapePoint;
  out.c1 = x * 100.0;
  out.c2 = y * 100.0;
  out.layer = layer;
  return 0;
}

// Scaling is about the origin, so the distance from it changes too.
void RealPointType::Scale(double factor) {
  x *= factor;
  y *= factor;
}

void RealPointType::Move(double dx, double dy) {
  x += dx;
  y += dy;
}

// Shift by -base, scale per axis, place relative to the new base, then rotate about it.
int RealPointType::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                             double scaleY, double angle) {
  // With base (1,1), new base (10,10), both scales 2 and angle 90, the point (3,1) first lands on
  // (14,10). It lies 4 from the new base in direction 0, so the rotation takes it to (10,14).
  double px = (x - base.x) * scaleX + newX;
  double py = (y - base.y) * scaleY + newY;
  if (angle == 0) {
    // Turning by nothing: going through distance and direction would only add rounding
    // noise (a vertical line would come back 1e-14 off vertical).
    x = px;
    y = py;
    return 0;
  }
  double d = DistanceOf(newX, newY, px, py);
  double a = DegToRad(AngleOf(newX, newY, px, py) + angle);
  x = newX + d * std::cos(a);
  y = newY + d * std::sin(a);
  return 0;
}

int RealPointType::Snap(const RealPointType& pick, int modes, double tolerance,
                        RealPointType& out) const {
  // Both modes yield the same position and differ only in the flag returned, nearest taking
  // precedence; other modes never find a point.
  bool within = DistanceTo(pick) <= tolerance;
  if ((modes & SnapNearest) && within) {
    out.x = x;
    out.y = y;
    return SnapNearest;
  }
  if ((modes & SnapQuadrant) && within) {
    out.x = x;
    out.y = y;
    return SnapQuadrant;
  }
  return SnapNone;
}

bool RealPointType::IsNear(const RealPointType& p, double tolerance) const {
  return DistanceTo(p) <= tolerance;
}

bool RealPointType::NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const {
  if (!IsNear(p, tolerance)) return false;
  out.x = x;
  out.y = y;
  return true;
}

// Edges included; crossing makes no difference for a point.
bool RealPointType::IsInRect(const RealPointType& corner1, const RealPointType& corner2, bool) const {
  // Sorting each axis lets the caller pass any two opposite corners in either order.
  return MinOf(corner1.x, corner2.x) <= x && x <= MaxOf(corner1.x, corner2.x) &&
         MinOf(corner1.y, corner2.y) <= y && y <= MaxOf(corner1.y, corner2.y);
}

// A point exactly on the circle counts as inside.
bool RealPointType::IsInCircle(const Circle& c) const { return DistanceTo(c.centre) <= c.radius; }

Shape* RealPointType::Clone() const {
  // The result is null when memory runs out; otherwise the caller owns the copy.
  auto* p = new (std::nothrow) RealPointType;
  if (p) p->Assign(*this);
  return p;
}

// Every position projects onto the one point there is, so neither the input nor the reference
// matters.
bool RealPointType::Project(const RealPointType&, RealPointType& out, const RealPointType*) const {
  out.x = x;
  out.y = y;
  return true;
}

bool RealPointType::Stretch(const RealPointType& corner1, const RealPointType& corner2,
                            const RealPointType& from, const RealPointType& to) {
  // A point outside the rectangle stays put, and the call still succeeds.
  if (IsInRect(corner1, corner2, false)) Move(to.x - from.x, to.y - from.y);
  return true;
}

bool RealPointType::ToText(std::string& out) const {
  Shape::ToText(out);
  std::string coords;
  // CoordsToText overwrites its argument, so the pair is built in a separate string; passing out
  // directly would lose the base fields.
  CoordsToText(coords);
  out += ',';
  out += coords;
  return true;
}

bool RealPointType::FromText(const std::string& text, std::string& rest) {
  std::string tail;
  if (!Shape::FromText(text, tail)) return false;
  // Whatever follows the two coordinates is handed on as rest. If the base part fails, neither the
  // coordinates nor rest are changed.
  rest = CoordsFromText(tail);
  return true;
}

bool RealPointType::HasProperty(int id) const {
  return Shape::HasProperty(id) || id == PropPointX || id == PropPointY;
}

bool RealPointType::SetProperty(int id, const std::string& value) {
  // Ids known to the base class are settled there; only the two coordinates are handled below.
  if (Shape::SetProperty(id, value)) return true;
  if (id == PropPointX) x = TextForm::ToReal(value);
  else if (id == PropPointY) y = TextForm::ToReal(value);
  else return false;
  return true;
}

bool RealPointType::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Point"; return true;
    case PropPointX: value = TextForm::Real(x); return true;
    case PropPointY: value = TextForm::Real(y); return true;
    default: return false;
  }
}

void RealPointType::CoordsToText(std::string& out) const {
  out = TextForm::RealOrEmpty(x);
  out += ',';
  out += TextForm::RealOrEmpty(y);
}

std::string RealPointType::CoordsFromText(const std::string& text) {
  // NextField takes each field off the string it is given, so it works on a copy, and what is left
  // becomes the return value.
  std::string rest = text;
  x = TextForm::ToReal(TextForm::NextField(rest));
  y = TextForm::ToReal(TextForm::NextField(rest));
  return rest;
}
