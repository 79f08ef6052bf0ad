// The named tolerances of the geometry kernel. Every comparison uses them by name.
#pragma once

namespace Tol {
// Equality of coordinates, radii, angles and scales when comparing entities;
// widening of an arc's angular range when testing intersection points.
inline constexpr double Identity = 1e-11;
// Second stage of IsOffSegment, in degrees.
inline constexpr double OnSegmentAngle = 1e-10;
// A segment counts as exactly vertical/horizontal; a cosine is clamped to +-1.
inline constexpr double AxisSnap = 1e-8;
// Second try of a probe segment in the chain crossing test.
inline constexpr double ProbePerturbation = 1e-6;
// A 360 degree sweep in ArcFromPoints, in degrees.
inline constexpr double FullTurn = 1e-5;
// Collinearity and equal arc angles in Join; segment end snapping in IntersectSegmentArc;
// the polyline offset corner test.
inline constexpr double Alignment = 1e-4;
// A point lies on a segment, circle or arc, or coincides with another point.
inline constexpr double Geometric = 0.01;
// IntersectLineCircle merges two close roots only on circles larger than this.
inline constexpr double TangentMergeRadius = 0.02;
}  // namespace Tol
