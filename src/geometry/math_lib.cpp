// Two-point constructions and the tolerance-aware intersections of lines, segments,
// circles and arcs.
#include "geometry/math_lib.h"

#include <cmath>

#include "geometry/tolerances.h"

namespace {

// Computes constructed points and intersections and leaves them in Point1 and Point2, with the
// status as return value. Segment and arc operations first intersect the infinite carriers, then
// discard points with IsOffSegment or IsOffArc. That split separates status 1, no solution, from
// status 2, a meeting outside the pieces, with an exception in IntersectSegmentArc. Composite
// operations use a second MathLib for intermediate results, since each call overwrites the points
// of its own object. When a segment-arc or arc-arc search finds one valid point, both members hold
// it.
void SetXY(RealPointType& p, double x, double y) {
  p.x = x;
  p.y = y;
}

// Exact on purpose of its use: it guards divisions by the distance between the points, which fail
// at zero and not at merely small lengths.
bool Equal(const RealPointType& a, const RealPointType& b) { return a.x == b.x && a.y == b.y; }

RealPointType ArcStartPoint(const ArcOperand& arc) {
  return PolarPoint(RealPointType(arc.cx, arc.cy), arc.start, arc.r);
}

RealPointType ArcEndPoint(const ArcOperand& arc) {
  return PolarPoint(RealPointType(arc.cx, arc.cy), arc.end, arc.r);
}

// The points at distance d on either side of `base`, across the direction to `towards`, into
// out.Point1 (offset d) and out.Point2 (offset -d). 1, with out untouched, when the direction
// is undefined.
int OffsetBothWays(MathLib& out, const RealPointType& base, const RealPointType& towards,
                   double d) {
  MathLib t;
  if (t.OffsetPoint(base, towards, d) != 0) return 1;
  RealPointType first = t.Point1;
  if (t.OffsetPoint(base, towards, -d) != 0) return 1;
  SetXY(out.Point1, first.x, first.y);
  SetXY(out.Point2, t.Point1.x, t.Point1.y);
  return 0;
}

}  // namespace

// Starts at p2 and goes d further along p1 to p2; a negative d goes back. For (0,0), (10,0) and d
// = -3 the result is (7,0). Coincident points have no direction, so p1 is returned with success.
int MathLib::PointBeyond(const RealPointType& p1, const RealPointType& p2, double d) {
  if (Equal(p1, p2)) {
    SetXY(Point1, p1.x, p1.y);
    return 0;
  }
  double len = DistanceOf(p1, p2);
  SetXY(Point1, p2.x + d * (p2.x - p1.x) / len, p2.y + d * (p2.y - p1.y) / len);
  return 0;
}

int MathLib::PerpendicularFoot(const RealPointType& p1, const RealPointType& p2,
                               const RealPointType& q) {
  if (Equal(p1, p2)) {
    SetXY(Point1, p1.x, p1.y);
    return 0;
  }
  double len = DistanceOf(p1, p2);
  // The distance to q times the cosine of the angle between the two directions is the length along
  // the line. For (0,0), (10,0) and q = (3,4), 5 * 0.6 = 3 gives (3,0). The result is not limited
  // to the stretch between p1 and p2.
  double l = DistanceOf(p1, q);
  double theta = DegToRad(AngleOf(p1, p2) - AngleOf(p1, q));
  double along = l * std::cos(theta);
  SetXY(Point1, p1.x + (p2.x - p1.x) / len * along, p1.y + (p2.y - p1.y) / len * along);
  return 0;
}

int MathLib::OffsetPoint(const RealPointType& p1, const RealPointType& p2, double d) {
  // Tested before coincidence, so a zero offset succeeds even when the points give no direction.
  if (d == 0) {
    SetXY(Point1, p1.x, p1.y);
    return 0;
  }
  if (Equal(p1, p2)) {
    SetXY(Point1, 0, 0);
    return 1;
  }
  double dx = p2.x - p1.x;
  double dy = p2.y - p1.y;
  double len = DistanceOf(p1, p2);
  // Steps along (dy, -dx), the direction turned clockwise, so a positive d lies to the right. From
  // (0,0) towards (0,10) with d = 2 this gives (2,0).
  SetXY(Point1, p1.x + d * dy / len, p1.y - d * dx / len);
  return 0;
}

// Coincident points with a positive radius have no definite centres: status 1.
int MathLib::CentresThroughPoints(const RealPointType& a, const RealPointType& b, double r) {
  // Half the chord; a circle of smaller radius cannot reach both points. When the two are equal,
  // the midpoint is the one centre.
  double h = DistanceOf(a, b) / 2.0;
  if (h > r) return 1;
  RealPointType m = MidpointOf(a, b);
  SetXY(Point1, m.x, m.y);
  if (h == r) {
    SetXY(Point2, m.x, m.y);
    return 0;
  }
  // Pythagoras gives the distance from chord to centre. For (0,0), (6,0) and r = 5, h is 3 and s
  // is 4, so the centres are (3,4) and (3,-4).
  double s = std::sqrt(std::fabs(r * r - h * h));
  return OffsetBothWays(*this, m, a, s);
}

int MathLib::IntersectLines(const RealPointType& a1, const RealPointType& a2,
                            const RealPointType& b1, const RealPointType& b2) {
  SetXY(Point1, 0, 0);
  if (a1.x == a2.x && b1.x == b2.x) return 1;
  // Slopes explode on nearly vertical lines, so within the snap distance a line is treated as x =
  // constant and its slope is never computed.
  bool aVertical = std::fabs(a2.x - a1.x) <= Tol::AxisSnap;
  bool bVertical = std::fabs(b2.x - b1.x) <= Tol::AxisSnap;
  if (aVertical && bVertical) return 1;
  double mA = 0, qA = 0, mB = 0, qB = 0;
  if (!aVertical) {
    mA = (a1.y - a2.y) / (a1.x - a2.x);
    qA = (a1.x * a2.y - a2.x * a1.y) / (a1.x - a2.x);
  }
  if (!bVertical) {
    mB = (b1.y - b2.y) / (b1.x - b2.x);
    qB = (b1.x * b2.y - b2.x * b1.y) / (b1.x - b2.x);
  }
  double x = 0, y = 0;
  if (!aVertical && !bVertical) {
    // Just exactly equal slopes count as parallel, coincident lines included. Nearly parallel
    // lines yield a point that may be very far away.
    if (mA == mB) return 1;
    // For (0,0)-(4,4) and (0,4)-(4,0) the slopes are 1 and -1 and the intercepts 0 and 4, so x = 4
    // / 2 = 2 and y = 2.
    x = (qB - qA) / (mA - mB);
    y = mA * x + qA;
  } else if (aVertical) {
    x = a1.x;
    y = mB * x + qB;
  } else {
    x = b1.x;
    y = mA * x + qA;
  }
  SetXY(Point1, x, y);
  return 0;
}

// On when within the geometric tolerance of an end point, or when the detour through P is
// collinear to within the on-segment angle. A NaN distance (non-finite input) counts as off.
bool MathLib::IsOffSegment(const RealPointType& a, const RealPointType& b, const RealPointType& p) {
  double d1 = DistanceOf(b, p);
  if (d1 < Tol::Geometric) return false;
  double d2 = DistanceOf(a, p);
  if (d2 < Tol::Geometric) return false;
  double e = std::fabs(DistanceOf(a, b) - (d1 + d2));
  if (!(e <= Tol::Geometric)) return true;
  if (d1 != 0) {
    // For a segment (0,0) to (10,0) and p = (5,0.1), the detour is only 0.002 longer and passes
    // the 0.01 test, so this angle, about 0.023 degrees, decides.
    double deg = static_cast<double>(static_cast<long double>(std::atan(e / MaxOf(d2, d1))) / geo::Pi * 180.0L);
    if (!(deg <= Tol::OnSegmentAngle)) return true;
  }
  return false;
}

int MathLib::IntersectSegments(RealPointType a1, RealPointType a2, RealPointType b1,
                               RealPointType b2) {
  SetXY(Point1, 0, 0);
  SetXY(Point2, 0, 0);
  // Straightens nearly horizontal or vertical segments. The parameters are copies, so the caller's
  // points do not change.
  if (std::fabs(a2.x - a1.x) < Tol::AxisSnap) a1.x = a2.x;
  if (std::fabs(a2.y - a1.y) < Tol::AxisSnap) a1.y = a2.y;
  if (std::fabs(b2.x - b1.x) < Tol::AxisSnap) b1.x = b2.x;
  if (std::fabs(b2.y - b1.y) < Tol::AxisSnap) b1.y = b2.y;
  if (IntersectLines(a1, a2, b1, b2) != 0) return 1;
  // With status 2, Point1 still holds the point where the carriers meet. Overlapping collinear
  // segments have already returned 1.
  if (IsOffSegment(a1, a2, Point1) || IsOffSegment(b1, b2, Point1)) return 2;
  return 0;
}

int MathLib::IntersectLineCircle(double r, const RealPointType& c, const RealPointType& p1,
                                 const RealPointType& p2) {
  SetXY(Point1, 0, 0);
  SetXY(Point2, 0, 0);
  // Coincident points define no line, so the point itself is the answer if it lies on the circle.
  if (Equal(p1, p2)) {
    if (!(std::fabs(DistanceOf(c, p1) - r) < Tol::Geometric)) return 1;
    SetXY(Point1, p1.x, p1.y);
    SetXY(Point2, p1.x, p1.y);
    return 0;
  }
  bool missing = false;
  RealPointType r1, r2;
  if (p1.x == p2.x) {
    double x = p1.x;
    double b = -2.0 * c.y;
    double k = c.y * c.y + (x - c.x) * (x - c.x) - r * r;
    double disc = b * b - 4.0 * k;
    // The negated test also catches NaN. Zeroing the discriminant yields the point of a near miss,
    // which is judged after both branches.
    if (!(disc >= 0)) {
      disc = 0;
      missing = true;
    }
    double sq = std::sqrt(disc);
    SetXY(r1, x, (2.0 * c.y + sq) / 2.0);
    SetXY(r2, x, (2.0 * c.y - sq) / 2.0);
  } else {
    // Puts y = m * x + q into the circle equation and solves the quadratic in x.
    double m = (p1.y - p2.y) / (p1.x - p2.x);
    double q = ((p1.y + p2.y) - m * (p1.x + p2.x)) / 2.0;
    double a = 1.0 + m * m;
    double b = 2.0 * q * m - 2.0 * c.x - 2.0 * m * c.y;
    double k = q * q + c.x * c.x + c.y * c.y - r * r - 2.0 * q * c.y;
    double disc = b * b - 4.0 * a * k;
    if (!(disc >= 0)) {
      disc = 0;
      missing = true;
    }
    double sq = std::sqrt(disc);
    double x1 = (-b + sq) / (2.0 * a);
    double x2 = (-b - sq) / (2.0 * a);
    SetXY(r1, x1, q + m * x1);
    SetXY(r2, x2, q + m * x2);
  }
  // Accepts a line that misses by less than the tolerance as a tangent. With r = 5 around the
  // origin, the line x = 5.005 gives (5.005,0), which is off by 0.005 and passes.
  if (missing && !(std::fabs(DistanceOf(c, r1) - r) < Tol::Geometric)) return 1;
  // Two roots this close are one touching point, except on small circles, where they can be truly
  // distinct.
  if (DistanceOf(r1, r2) < Tol::Geometric && r > Tol::TangentMergeRadius) {
    RealPointType mid = MidpointOf(r1, r2);
    r1 = mid;
    r2 = mid;
  }
  SetXY(Point1, r1.x, r1.y);
  SetXY(Point2, r2.x, r2.y);
  return 0;
}

// Law of cosines at C2. When the foot F of the chord falls exactly on C2 (the chord passes
// through C2) the perpendicular is taken to the line C1 -> C2 instead of F -> C2.
int MathLib::IntersectCircles(const RealPointType& c1, double r1, const RealPointType& c2, double r2) {
  SetXY(Point1, 0, 0);
  SetXY(Point2, 0, 0);
  double g = DistanceOf(c1, c2);
  if (g == 0 || r1 == 0 || r2 == 0) return 1;
  // Cosine of the angle at c2. For centres (0,0) and (6,0) with both radii 5, k = 36 / 60 = 0.6,
  // the chord's foot is (3,0), h is 4, and the points are (3,-4) and (3,4).
  double k = (g * g + r2 * r2 - r1 * r1) / (2.0 * g * r2);
  if (k < -1.0 || k > 1.0) {
    // Rounding can push touching circles slightly past 1, where acos would give NaN, so a small
    // excess is clamped.
    if (std::fabs(std::fabs(k) - 1.0) > Tol::AxisSnap) return 1;
    k = k > 1.0 ? 1.0 : -1.0;
  }
  if (std::isnan(k)) return 1;
  double alpha = std::acos(k);
  MathLib t;
  t.PointBeyond(c1, c2, -r2 * std::cos(alpha));
  RealPointType f = t.Point1;
  double h = std::fabs(r2 * std::sin(alpha));
  RealPointType towards = c2;
  if (Equal(f, c2)) SetXY(towards, c2.x + (c2.x - c1.x), c2.y + (c2.y - c1.y));
  return OffsetBothWays(*this, f, towards, h);
}

bool MathLib::IsOffArc(const ArcOperand& arc, const RealPointType& p) {
  RealPointType c(arc.cx, arc.cy);
  if (!(std::fabs(DistanceOf(p, c) - arc.r) <= Tol::Geometric)) return true;
  double start = arc.start;
  double end = arc.end;
  // An arc may run through zero degrees. From 350 to 10 the end becomes 370, and a point at 5
  // degrees is found by the second test as 365.
  if (start > end) end += 360.0;
  double a = AngleOf(c, p);
  if (start <= a && a <= end) return false;
  if (start <= a + 360.0 && a + 360.0 <= end) return false;
  // Points just outside the angular range still count when they are within the tolerance of an arc
  // end.
  if (DistanceOf(p, ArcStartPoint(arc)) < Tol::Geometric) return false;
  if (DistanceOf(p, ArcEndPoint(arc)) < Tol::Geometric) return false;
  return true;
}

int MathLib::IntersectSegmentArc(const ArcOperand& arc, RealPointType p1, RealPointType p2) {
  SetXY(Point1, 0, 0);
  SetXY(Point2, 0, 0);
  if (std::fabs(p2.y - p1.y) < Tol::Alignment) p2.y = p1.y;
  if (std::fabs(p2.x - p1.x) < Tol::Alignment) p2.x = p1.x;
  RealPointType c(arc.cx, arc.cy);
  MathLib roots;
  if (roots.IntersectLineCircle(arc.r, c, p1, p2) != 0) return 1;
  const RealPointType r[2] = {roots.Point1, roots.Point2};
  bool onSeg[2] = {!IsOffSegment(p1, p2, r[0]), !IsOffSegment(p1, p2, r[1])};
  // No root on the segment gives 1 here, even if the line meets the circle; 2 is left for points
  // on the segment that miss the arc.
  if (!onSeg[0] && !onSeg[1]) return 1;
  double start = arc.start;
  double end = arc.end;
  double a[2] = {0, 0};
  for (int i = 0; i < 2; ++i)
    if (onSeg[i]) a[i] = AngleOf(c, r[i]);
  if (end < start) {
    end += 360.0;
    for (double& ai : a)
      if (ai + 360.0 <= end) ai += 360.0;
  }
  // Widens the range a little so that rounding does not lose a hit exactly at an arc end.
  start -= Tol::Identity;
  end += Tol::Identity;
  auto inRange = [&](double v) {
    return (start <= v && v <= end) || (start + 360.0 <= v && v <= end + 360.0) ||
           (start - 360.0 <= v && v <= end - 360.0);
  };
  bool onArc[2] = {onSeg[0] && inRange(a[0]), onSeg[1] && inRange(a[1])};
  if (onArc[0] || onArc[1]) {
    // Each falls back to the other root, so a single hit fills both points.
    const RealPointType& first = onArc[0] ? r[0] : r[1];
    const RealPointType& second = onArc[1] ? r[1] : r[0];
    SetXY(Point1, first.x, first.y);
    SetXY(Point2, second.x, second.y);
    return 0;
  }
  // Last chance for a segment that ends at an arc end: the angle may lie just outside the range
  // while the distance is within tolerance.
  for (const RealPointType& ri : r) {
    if (!IsOffArc(arc, ri) &&
        (DistanceOf(ri, p2) < Tol::Geometric || DistanceOf(ri, p1) < Tol::Geometric)) {
      SetXY(Point1, ri.x, ri.y);
      SetXY(Point2, ri.x, ri.y);
      return 0;
    }
  }
  return 2;
}

int MathLib::IntersectArcs(const ArcOperand& a, const ArcOperand& b) {
  SetXY(Point1, 0, 0);
  SetXY(Point2, 0, 0);
  MathLib m;
  if (m.IntersectCircles(RealPointType(a.cx, a.cy), a.r, RealPointType(b.cx, b.cy), b.r) != 0)
    return 1;
  // A point counts when it lies on both arcs. Circles that meet only outside the arcs give 2.
  bool v1 = !IsOffArc(a, m.Point1) && !IsOffArc(b, m.Point1);
  bool v2 = !IsOffArc(a, m.Point2) && !IsOffArc(b, m.Point2);
  if (!v1 && !v2) return 2;
  const RealPointType& first = v1 ? m.Point1 : m.Point2;
  const RealPointType& second = v2 ? m.Point2 : m.Point1;
  SetXY(Point1, first.x, first.y);
  SetXY(Point2, second.x, second.y);
  return 0;
}
