// Free-form curves of a drawing (ellipses and B-splines) sampled into points and turned into
// the system's own arcs and lines within a tolerance.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace dxfcurves {

struct Pt {
  double x = 0, y = 0;
};

// Largest distance of the arcs and lines made by FitArcs from the sampled curve, and the
// sampling tolerance (chord height) used before the fit; in drawing units (millimetres).
constexpr double kCurveTolerance = 0.01;
// Samples of one curve beyond this are refused (a malformed entity asking for millions).
constexpr std::size_t kMaxSamples = 2'000'000;

// Points of the elliptical arc centre + cos(t)·major + sin(t)·minor for t from t0 to t1
// (radians; t1 below t0 wraps by a full turn), with chord heights at most `tolerance`. The
// first and last points are the arc's exact ends. False when the input is not finite or
// degenerate.
bool SampleEllipse(const Pt& centre, const Pt& major, const Pt& minor, double t0, double t1,
                   double tolerance, std::vector<Pt>& out);

// A B-spline curve of the given degree: control points with weights (all 1 when `weights` is
// empty) and a knot vector of controlPoints + degree + 1 values; a missing or inconsistent
// knot vector is replaced by a clamped uniform one.
struct Spline {
  int degree = 3;
  std::vector<Pt> controlPoints;
  std::vector<double> weights;
  std::vector<double> knots;
};

// Builds the control points of a cubic curve through `fitPoints` (chord-length parameters,
// end derivatives from the given tangents, or estimated when a tangent is absent/zero).
// False when fewer than two distinct points are given or the system cannot be solved.
bool SplineThroughPoints(const std::vector<Pt>& fitPoints, const Pt* startTangent,
                         const Pt* endTangent, Spline& out);

// Samples the curve over its whole domain with chord heights at most `tolerance` (each knot
// span is split at least a few times). False when the spline is unusable (too few points,
// degree below 1, non-finite data) or would need more than kMaxSamples points.
bool SampleSpline(const Spline& spline, double tolerance, std::vector<Pt>& out);

// Receives one piece of a fit: a line from a to b, or (isArc) the counter-clockwise arc of
// the given centre and radius from startAngle to endAngle (degrees, start below end).
struct Piece {
  bool isArc = false;
  Pt a, b;
  Pt centre;
  double radius = 0, startAngle = 0, endAngle = 0;
};

// Replaces a polyline of samples by as few arcs and lines as keep every sample within
// `tolerance`; consecutive pieces share their end points, so the pieces chain as the
// samples do. Repeated points are passed over.
void FitArcs(const std::vector<Pt>& samples, double tolerance,
             const std::function<void(const Piece&)>& emit);

}  // namespace dxfcurves
