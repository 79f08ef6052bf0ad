// Scalar and point functions of the kernel and the extents of segments, circles and arcs.
#include "geometry/geo_math.h"

#include <cmath>

#include "geometry/pline.h"
#include "geometry/real_point_type.h"
#include "geometry/tolerances.h"

double RoundHalfAway(double x) {
  double a = std::fabs(x);
  double n = std::floor(a);
  if (a - n >= 0.5) n += 1.0;
  if (n == 0.0) return 0.0;  // never -0
  return x < 0 ? -n : n;
}

double MinOf(double a, double b) { return a < b ? a : b; }
double MaxOf(double a, double b) { return a > b ? a : b; }

double DegToRad(double a) { return static_cast<double>(static_cast<long double>(a) * geo::Pi / 180.0L); }

double DistanceOf(double x1, double y1, double x2, double y2) {
  double dx = x1 - x2;
  double dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

double DistanceOf(const RealPointType& p, const RealPointType& q) { return DistanceOf(p.x, p.y, q.x, q.y); }

// Quadrant rules on the vector from point 2 back to point 1, so that the axis directions
// come out as the exact values 0, 90, 180 and 270. NaN coordinates give NaN.
double AngleOf(double x1, double y1, double x2, double y2) {
  double dx = x1 - x2;
  double dy = y1 - y2;
  if (dx == 0 && dy == 0) return 0.0;
  double t = std::fabs(static_cast<double>(static_cast<long double>(std::atan(dy / dx)) / geo::Pi * 180.0L));
  if (dx >= 0 && dy >= 0) return dx == 0 ? 270.0 : 180.0 + t;
  if (dx >= 0 && dy < 0) return dx == 0 ? 90.0 : 180.0 - t;
  if (dx < 0 && dy >= 0) {
    double a = 360.0 - t;
    if (a >= 360.0) a -= 360.0;
    return a;
  }
  return t;  // dx < 0 and dy < 0, or a NaN operand (t is then NaN)
}

double AngleOf(const RealPointType& from, const RealPointType& to) { return AngleOf(from.x, from.y, to.x, to.y); }

RealPointType PolarPoint(const RealPointType& centre, double angle, double r) {
  double a = DegToRad(angle);
  return RealPointType(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
}

RealPointType MidpointOf(const RealPointType& p, const RealPointType& q) {
  return RealPointType(p.x + (q.x - p.x) * 0.5, p.y + (q.y - p.y) * 0.5);
}

RealPointType RotateAbout(const RealPointType& centre, const RealPointType& p, double angle) {
  double d = DistanceOf(centre, p);
  return PolarPoint(centre, AngleOf(centre, p) + angle, d);
}

// One step each way only: angles from the kernel lie within a turn of [0, 360].
void NormaliseArcAngles(double& start, double& end) {
  if (start > end) start -= 360.0;
  if (start < 0) {
    start += 360.0;
    end += 360.0;
  } else if (start > 360.0) {
    start -= 360.0;
    end -= 360.0;
  }
}

double ArcSweep(double start, double end) {
  NormaliseArcAngles(start, end);
  return end - start;
}

void ArcFromPoints(const RealPointType& s, const RealPointType& e, const RealPointType& c,
                   double& radius, double& startAngle, double& endAngle) {
  radius = (DistanceOf(s, c) + DistanceOf(e, c)) / 2.0;
  startAngle = AngleOf(c, s);
  endAngle = AngleOf(c, e);
  if (startAngle >= endAngle) startAngle -= 360.0;
  if (std::fabs(endAngle - startAngle - 360.0) < Tol::FullTurn) endAngle = startAngle;
  if (startAngle < 0 || endAngle < 0) {
    startAngle += 360.0;
    endAngle += 360.0;
  }
}

double ArcLengthFromPoints(const RealPointType& s, const RealPointType& e, const RealPointType& c) {
  double r = 0, a = 0, b = 0;
  ArcFromPoints(s, e, c, r, a, b);
  double sweep = b - a;
  if (a == b && r != 0) sweep = 360.0;
  return static_cast<double>(sweep / 360.0L * 2.0L * geo::Pi * r);
}

void SegmentExtents(const RealPointType& p1, const RealPointType& p2, RealPointType& min,
                    RealPointType& max) {
  min.x = MinOf(p1.x, p2.x);
  min.y = MinOf(p1.y, p2.y);
  max.x = MaxOf(p1.x, p2.x);
  max.y = MaxOf(p1.y, p2.y);
}

void CircleExtents(const RealPointType& c, double r, RealPointType& min, RealPointType& max) {
  min.x = c.x - r;
  min.y = c.y - r;
  max.x = c.x + r;
  max.y = c.y + r;
}

// The extreme of a coordinate is the circle's own where the arc passes the matching
// axis direction, else the nearer end point.
void ArcExtents(const ArcOperand& arc, RealPointType& min, RealPointType& max) {
  double start = arc.start;
  double end = arc.end;
  if (end < start) end += 360.0;
  double s = start;
  double e = end;
  if (s > 360.0) {
    s -= 360.0;
    e -= 360.0;
  }
  // Angles stored outside the first turns (a negative start from a drawing, say) are
  // brought into [0, 360) keeping the sweep, so that the axis tests below see them.
  if (s < 0 || s > 360.0) {
    double sweep = e - s;
    s = std::fmod(s, 360.0);
    if (s < 0) s += 360.0;
    e = s + sweep;
  }
  double sr = DegToRad(s);
  double er = DegToRad(e);
  RealPointType sp(arc.cx + arc.r * std::cos(sr), arc.cy + arc.r * std::sin(sr));
  RealPointType ep(arc.cx + arc.r * std::cos(er), arc.cy + arc.r * std::sin(er));
  auto passed = [&](double phi) { return (s < phi && phi < e) || (s - 360.0 < phi && phi < e - 360.0); };
  min.x = passed(180.0) ? arc.cx - arc.r : MinOf(ep.x, sp.x);
  min.y = passed(270.0) ? arc.cy - arc.r : MinOf(ep.y, sp.y);
  max.y = passed(90.0) ? arc.cy + arc.r : MaxOf(ep.y, sp.y);
  max.x = (s < 360.0 && e > 360.0) ? arc.cx + arc.r : MaxOf(ep.x, sp.x);
}

void BoxOfTwo(RealPointType& p, RealPointType& q) {
  double x0 = MinOf(p.x, q.x), x1 = MaxOf(p.x, q.x);
  double y0 = MinOf(p.y, q.y), y1 = MaxOf(p.y, q.y);
  p.x = x0;
  p.y = y0;
  q.x = x1;
  q.y = y1;
}

void VertexExtents(const PLine& pline, RealPointType& min, RealPointType& max) {
  min.x = min.y = max.x = max.y = 0.0;
  for (int i = 0; i < pline.Count(); ++i) {
    const RealPointType* v = pline.Vertex(i);
    if (!v) continue;
    if (i == 0) {
      min.x = max.x = v->x;
      min.y = max.y = v->y;
    } else {
      min.x = MinOf(min.x, v->x);
      min.y = MinOf(min.y, v->y);
      max.x = MaxOf(max.x, v->x);
      max.y = MaxOf(max.y, v->y);
    }
  }
}
