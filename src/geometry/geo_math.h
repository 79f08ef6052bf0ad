// Scalar and point functions of the kernel: rounding, angles, polar points, arc angles.
#pragma once

namespace geo {
// pi in extended precision; DegToRad works in long double and stores a double.
inline constexpr long double Pi = 3.14159265358979323846L;
}

class RealPointType;
class PLine;

// Rounds half away from zero; a zero result is +0.
double RoundHalfAway(double x);
double MinOf(double a, double b);
double MaxOf(double a, double b);
double DegToRad(double a);
double DistanceOf(double x1, double y1, double x2, double y2);
double DistanceOf(const RealPointType& p, const RealPointType& q);
// Direction of the vector from point 1 to point 2 in [0, 360), by quadrant rules
// (not atan2): the axis directions are exactly 0, 90, 180 and 270.
double AngleOf(double x1, double y1, double x2, double y2);
double AngleOf(const RealPointType& from, const RealPointType& to);
RealPointType PolarPoint(const RealPointType& centre, double angle, double r);
RealPointType MidpointOf(const RealPointType& p, const RealPointType& q);
RealPointType RotateAbout(const RealPointType& centre, const RealPointType& p, double angle);
// In place: afterwards end >= start, start in [0, 360] and end - start is the ccw sweep.
void NormaliseArcAngles(double& start, double& end);
double ArcSweep(double start, double end);
// Arc through S and E about C: a full turn is reported as equal angles.
void ArcFromPoints(const RealPointType& s, const RealPointType& e, const RealPointType& c,
                   double& radius, double& startAngle, double& endAngle);
double ArcLengthFromPoints(const RealPointType& s, const RealPointType& e, const RealPointType& c);

// An arc operand of the intersection and extents functions: centre, radius, ccw from
// start to end in degrees. A full circle is the arc from 0 to 360.
struct ArcOperand {
  double cx = 0, cy = 0, r = 0, start = 0, end = 0;
};

// Extents as a minimum and a maximum corner.
void SegmentExtents(const RealPointType& p1, const RealPointType& p2, RealPointType& min,
                    RealPointType& max);
void CircleExtents(const RealPointType& c, double r, RealPointType& min, RealPointType& max);
void ArcExtents(const ArcOperand& arc, RealPointType& min, RealPointType& max);
// Replaces p by (min x, min y) and q by (max x, max y).
void BoxOfTwo(RealPointType& p, RealPointType& q);
// Over all vertices; both (0, 0) for a polyline without vertices.
void VertexExtents(const PLine& pline, RealPointType& min, RealPointType& max);
