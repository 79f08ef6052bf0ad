// Two-point result holder with the geometric constructions and intersections.
// Every operation returns 0 success, 1 no solution, 2 the carriers meet outside the pieces.
#pragma once

#include "geometry/geo_math.h"
#include "geometry/real_point_type.h"

class MathLib {
public:
  RealPointType Point1;
  RealPointType Point2;

  int PointBeyond(const RealPointType& p1, const RealPointType& p2, double d);
  int PerpendicularFoot(const RealPointType& p1, const RealPointType& p2, const RealPointType& q);
  int OffsetPoint(const RealPointType& p1, const RealPointType& p2, double d);
  int CentresThroughPoints(const RealPointType& a, const RealPointType& b, double r);

  // Writes Point1 only.
  int IntersectLines(const RealPointType& a1, const RealPointType& a2, const RealPointType& b1,
                     const RealPointType& b2);
  static bool IsOffSegment(const RealPointType& a, const RealPointType& b, const RealPointType& p);
  int IntersectSegments(RealPointType a1, RealPointType a2, RealPointType b1, RealPointType b2);
  // Infinite line through p1 and p2; roots ordered +sqrt(D) first.
  int IntersectLineCircle(double r, const RealPointType& c, const RealPointType& p1,
                          const RealPointType& p2);
  int IntersectCircles(const RealPointType& c1, double r1, const RealPointType& c2, double r2);
  static bool IsOffArc(const ArcOperand& arc, const RealPointType& p);
  int IntersectSegmentArc(const ArcOperand& arc, RealPointType p1, RealPointType p2);
  int IntersectArcs(const ArcOperand& a, const ArcOperand& b);
};
