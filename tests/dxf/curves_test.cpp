// Ellipses and splines: sampling, the curve through fit points, the arc fit, and the reader's
// ELLIPSE and SPLINE entities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dxf/dxf_curves.h"
#include "dxf/read_dxf.h"
#include "dxf_test_support.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"

using namespace dxftest;
using dxfcurves::Pt;

namespace {

// Largest distance of the fitted pieces from the exact curve, probed along each piece, and
// whether consecutive pieces share their end points.
struct FitCheck {
  double deviation = 0;
  bool chained = true;
  std::size_t pieces = 0;
};

// The fit is judged against the exact curve that distanceToCurve stands for, not against the
// samples, so sampling error counts as well. The callback works on locals by reference and
// compares each piece with the one before it, so it relies on FitArcs delivering the pieces in
// curve order before it returns.
template <class Distance>
FitCheck CheckFit(const std::vector<Pt>& samples, double tolerance, Distance distanceToCurve) {
  FitCheck check;
  Pt previousEnd{};
  bool first = true;
  dxfcurves::FitArcs(samples, tolerance, [&](const dxfcurves::Piece& piece) {
    ++check.pieces;
    Pt a = piece.a, b = piece.b;
    // 21 probes, with both end points included (t = 0 and t = 1).
    for (int k = 0; k <= 20; ++k) {
      const double t = k / 20.0;
      Pt p;
      if (piece.isArc) {
        // Angles are in degrees and may run either way. The plain interpolation needs endAngle to
        // continue from startAngle without wrapping: 350 to 370 probes a 20 degree arc, 350 to 10
        // would probe the other 340 degrees.
        const double angle = (piece.startAngle + t * (piece.endAngle - piece.startAngle)) * M_PI / 180;
        p = Pt{piece.centre.x + piece.radius * std::cos(angle), piece.centre.y + piece.radius * std::sin(angle)};
      } else {
        p = Pt{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      }
      check.deviation = std::max(check.deviation, distanceToCurve(p));
    }
    // The first piece has no predecessor to meet. The test uses the stored ends a and b, not
    // points worked out from the centre and angles.
    if (!first && std::hypot(piece.a.x - previousEnd.x, piece.a.y - previousEnd.y) > 1e-9) check.chained = false;
    previousEnd = piece.b;
    first = false;
  });
  return check;
}

// Distance of p from the ellipse x²/a² + y²/b² = 1, by a fine search over the parameter.
double EllipseDistance(const Pt& p, double a, double b) {
  // Searching a finite set of points can overstate the distance but not understate it. With a = 50
  // neighbouring points are at most 50 * 2π / 20000 = 0.016 apart, so a point exactly on the curve
  // may read up to about 0.008.
  double best = 1e300;
  for (int i = 0; i < 20000; ++i) {
    const double t = 2 * M_PI * i / 20000;
    best = std::min(best, std::hypot(p.x - a * std::cos(t), p.y - b * std::sin(t)));
  }
  return best;
}

}  // namespace

TEST(Curves, EllipseArcFitStaysWithinTheToleranceWithFewPieces) {
  std::vector<Pt> samples;
  // Sampling gets a quarter of the tolerance and the fit below gets half, so together they use
  // three quarters of the bound checked at the end. The rest leaves room for the overstatement of
  // EllipseDistance.
  ASSERT_TRUE(dxfcurves::SampleEllipse({0, 0}, {50, 0}, {0, 20}, 0, 2 * M_PI, dxfcurves::kCurveTolerance / 4, samples));
  EXPECT_NEAR(samples.front().x, samples.back().x, 1e-9);
  EXPECT_NEAR(samples.front().y, samples.back().y, 1e-9);
  const FitCheck check = CheckFit(samples, dxfcurves::kCurveTolerance / 2,
                                  [](const Pt& p) { return EllipseDistance(p, 50, 20); });
  EXPECT_LT(check.deviation, dxfcurves::kCurveTolerance);
  EXPECT_TRUE(check.chained);
  EXPECT_LT(check.pieces, samples.size() / 4);  // arcs, not one chord per sample
}

TEST(Curves, RationalQuadraticIsAnExactCircleArc) {
  dxfcurves::Spline s;
  s.degree = 2;
  // The middle control point is where the end tangents meet, and its weight is cos 45°. At the
  // middle of the curve x = y = (0.25 * 50 + 0.5 * 0.7071 * 50) / (0.5 + 0.5 * 0.7071) = 35.355,
  // which is 50 from the origin.
  s.controlPoints = {{50, 0}, {50, 50}, {0, 50}};
  s.weights = {1, std::sqrt(2.0) / 2, 1};
  s.knots = {0, 0, 0, 1, 1, 1};
  std::vector<Pt> samples;
  ASSERT_TRUE(dxfcurves::SampleSpline(s, 0.001, samples));
  for (const Pt& p : samples) EXPECT_NEAR(std::hypot(p.x, p.y), 50, 1e-9);
  std::size_t arcs = 0;
  // All samples lie on one circle, so the whole quarter turn must come out as a single arc; a
  // split into several pieces fails the count even if each is accurate.
  dxfcurves::FitArcs(samples, 0.005, [&](const dxfcurves::Piece& piece) {
    EXPECT_TRUE(piece.isArc);
    EXPECT_NEAR(piece.radius, 50, 1e-6);
    ++arcs;
  });
  EXPECT_EQ(arcs, 1u);
}

TEST(Curves, SplineThroughFitPointsPassesThroughThem) {
  const std::vector<Pt> fit = {{150, 30}, {120, 55}, {75, 40}, {30, 60}, {0, 30}};
  dxfcurves::Spline s;
  ASSERT_TRUE(dxfcurves::SplineThroughPoints(fit, nullptr, nullptr, s));
  // A cubic with a knot at each fit point has two more unknowns than points, which the end
  // conditions settle: 5 points give 7 control points.
  EXPECT_EQ(s.controlPoints.size(), fit.size() + 2);
  std::vector<Pt> samples;
  ASSERT_TRUE(dxfcurves::SampleSpline(s, 0.001, samples));
  for (const Pt& f : fit) {
    double nearest = 1e300;
    // This looks for a sample on the fit point itself, not just a curve passing nearby, so the
    // sampling has to include the parameter of each fit point.
    for (const Pt& p : samples) nearest = std::min(nearest, std::hypot(p.x - f.x, p.y - f.y));
    EXPECT_LT(nearest, 1e-6) << f.x << "," << f.y;
  }
  // Given tangents are followed at the ends.
  const Pt down{0, -1};
  // s is reused, so the call must replace the earlier result. A clamped curve leaves its first
  // control point towards the second, which therefore has to lie straight below it.
  ASSERT_TRUE(dxfcurves::SplineThroughPoints(fit, &down, &down, s));
  EXPECT_NEAR(s.controlPoints[1].x, s.controlPoints[0].x, 1e-9);
  EXPECT_LT(s.controlPoints[1].y, s.controlPoints[0].y);

  EXPECT_FALSE(dxfcurves::SplineThroughPoints({{1, 1}, {1, 1}}, nullptr, nullptr, s));
}

TEST(Curves, UnusableSplinesAreRefused) {
  std::vector<Pt> samples;
  dxfcurves::Spline one;
  one.controlPoints = {{0, 0}};
  EXPECT_FALSE(dxfcurves::SampleSpline(one, 0.01, samples));
  dxfcurves::Spline bad;
  bad.controlPoints = {{0, 0}, {NAN, 1}, {2, 0}};
  EXPECT_FALSE(dxfcurves::SampleSpline(bad, 0.01, samples));
  // A knot vector of the wrong length is replaced by a clamped uniform one.
  dxfcurves::Spline knots;
  knots.degree = 3;
  knots.controlPoints = {{0, 0}, {10, 10}, {20, -10}, {30, 0}};
  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Clamping makes the curve start and
  // end on the outer control points, hence x = 0 and x = 30 below.
  knots.knots = {0, 1, 2};
  ASSERT_TRUE(dxfcurves::SampleSpline(knots, 0.01, samples));
  EXPECT_NEAR(samples.front().x, 0, 1e-12);
  EXPECT_NEAR(samples.back().x, 30, 1e-12);
  EXPECT_FALSE(dxfcurves::SampleEllipse({0, 0}, {0, 0}, {0, 0}, 0, 1, 0.01, samples));
}

TEST(Curves, ReaderTurnsEllipsesAndSplinesIntoArcsAndLines) {
  TempDir dir;
  // A half ellipse with extrusion (0, 0, -1): its points are world points and it runs
  // clockwise, so from (10, 0) through (0, -5) to (-10, 0).
  const std::string ellipse = Groups({{0, "ELLIPSE"}, {8, "3"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
                                      {40, "0.5"}, {41, "0"}, {42, "3.141592653589793"}, {230, "-1"}});
  // Four knots at 0 and four at 1 make this cubic a single Bézier segment. It sits on layer 0 so
  // that the layer 3 filter below sees the ellipse alone.
  const std::string spline = Groups({{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"},
                                     {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"},
                                     {10, "0"}, {20, "20"}, {10, "10"}, {20, "40"}, {10, "20"}, {20, "0"}, {10, "30"}, {20, "20"}});
  WriteFile(dir.File("c.dxf"), Drawing(ellipse + spline));
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(dir.File("c.dxf"), true), 0);
  double minY = 1e300, maxY = -1e300;
  std::size_t onLayer3 = 0;
  for (const Shape* s : Shapes(reader)) {
    ASSERT_TRUE(s->type == ShapeArc || s->type == ShapeLine);
    if (s->layer != 3) continue;
    ++onLayer3;
    for (int k = 0; k <= 16; ++k) {
      double y;
      if (s->type == ShapeLine) {
        const auto& l = static_cast<const Line&>(*s);
        y = l.start.y + k / 16.0 * (l.end.y - l.start.y);
      } else {
        const auto& a = static_cast<const RealArcType&>(*s);
        // Probing along the arc matters because its lowest point need not be an end point. The y
        // range tells the direction: ignoring the extrusion would give 0 to 5 instead of -5 to 0.
        y = a.centre.y + a.radius * std::sin((a.startAngle + k / 16.0 * (a.endAngle - a.startAngle)) * M_PI / 180);
      }
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  EXPECT_GT(onLayer3, 0u);
  EXPECT_NEAR(minY, -5, 0.01);
  EXPECT_NEAR(maxY, 0, 0.01);
  EXPECT_EQ(reader.report.ellipses, 1);
  EXPECT_EQ(reader.report.splines, 1);
  // The drawing holds nothing but the two curves, so each shape read must have been counted as a
  // curve piece.
  EXPECT_EQ(static_cast<std::size_t>(reader.report.curvePieces), Shapes(reader).size());
}
