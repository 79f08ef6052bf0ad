// Small pieces shared by the entity implementations; internal to the geometry library.
#pragma once

#include <cmath>
#include <string>

#include "geometry/geo_math.h"
#include "geometry/math_lib.h"
#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "geometry/tolerances.h"

namespace shape_helpers {

// Copies the coordinates only; the layer and flags of `out` stay.
inline void SetXY(RealPointType& out, const RealPointType& p) {
  out.x = p.x;
  out.y = p.y;
}

inline bool Within(const RealPointType& a, const RealPointType& b, double tol) {
  return DistanceOf(a, b) <= tol;
}

// Coincidence of end points as IsConnectedTo counts it: both coordinate differences within tol.
inline bool Coincide(const RealPointType& a, const RealPointType& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// Angles equal, or a whole turn apart.
inline bool SameAngle(double a, double b) {
  double d = std::fabs(a - b);
  return d < Tol::Identity || std::fabs(d - 360.0) < Tol::Identity;
}

// The last snap steps of a round shape: the nearest point of the outline, then the centre
// (caught near the centre or anywhere near the outline). SnapNone when neither applies.
inline int SnapNearestOrCentre(const Shape& self, const RealPointType& centre,
                               const RealPointType& pick, int modes, double tolerance,
                               RealPointType& out) {
  if (modes & SnapNearest) {
    RealPointType n;
    if (self.NearestPoint(pick, n, tolerance)) {
      SetXY(out, n);
      return SnapNearest;
    }
  }
  if ((modes & SnapCentre) && (self.IsNear(pick, tolerance) || Within(pick, centre, tolerance))) {
    SetXY(out, centre);
    return SnapCentre;
  }
  return SnapNone;
}

// The text form's ",x,y" fields of a point, each empty when exactly 0.
inline void AppendPointFields(std::string& out, const RealPointType& p) {
  out += ',';
  out += TextForm::RealOrEmpty(p.x);
  out += ',';
  out += TextForm::RealOrEmpty(p.y);
}

// Takes the x and y fields of a point off the front of `tail`.
inline void ReadPointFields(std::string& tail, RealPointType& p) {
  p.x = TextForm::ToReal(TextForm::NextField(tail));
  p.y = TextForm::ToReal(TextForm::NextField(tail));
}

// Whether any side of the rectangle spanned by the corners meets the arc.
inline bool RectSidesMeetArc(const RealPointType& corner1, const RealPointType& corner2,
                             const ArcOperand& arc) {
  const RealPointType a(corner1.x, corner1.y), b(corner2.x, corner1.y), c(corner1.x, corner2.y),
      d(corner2.x, corner2.y);
  const RealPointType* edges[4][2] = {{&a, &b}, {&a, &c}, {&c, &d}, {&b, &d}};
  for (const auto& edge : edges) {
    MathLib m;
    if (m.IntersectSegmentArc(arc, *edge[0], *edge[1]) == 0) return true;
  }
  return false;
}

// Of the two intersection points in m: with a reference, the one nearer to it (the second on
// a tie); without one, the one nearer to p (the first on a tie).
inline const RealPointType& NearerIntersection(const MathLib& m, const RealPointType& p,
                                               const RealPointType* reference) {
  if (reference)
    return DistanceOf(m.Point1, *reference) < DistanceOf(m.Point2, *reference) ? m.Point1
                                                                               : m.Point2;
  return DistanceOf(m.Point2, p) < DistanceOf(m.Point1, p) ? m.Point2 : m.Point1;
}

// Offset of a round shape (T has `radius`): `out`, of the same type, becomes a copy with the
// radius grown by distance; a negative result is clamped to 0 and reported as failure.
template <class T>
bool OffsetRadius(const T& self, Shape& out, double distance) {
  auto* o = dynamic_cast<T*>(&out);
  if (!o || out.type != self.type) return false;
  o->Assign(self);
  o->radius = self.radius + distance;
  if (o->radius < 0) {
    o->radius = 0;
    return false;
  }
  return true;
}

}  // namespace shape_helpers
