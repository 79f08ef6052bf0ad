// Intersections of lines, segments, circles and arcs, the membership tests, and extents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/geo_math.h"
#include "geometry/math_lib.h"
#include "geometry/pline.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

void ExpectPoint(const RealPointType& p, double x, double y, double tol, const std::string& what = "") {
  EXPECT_NEAR(p.x, x, tol) << what;
  EXPECT_NEAR(p.y, y, tol) << what;
}

ArcOperand Arc(double cx, double cy, double r, double s, double e) { return {cx, cy, r, s, e}; }

TEST(IntersectLines, StatusAndPoint) {
  struct Case {
    RealPointType a1, a2, b1, b2;
    int status;
    double x, y;
  } cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, 5, 5},
      {{0, 0}, {10, 1}, {0, 1}, {10, 2}, 1, 0, 0},        // parallel
      {{0, 0}, {0, 10}, {5, 0}, {5, 10}, 1, 0, 0},        // both vertical
      {{0, 0}, {5e-9, 10}, {-5, 5}, {5, 5}, 0, 0, 5},     // |dx| = 5e-9 counts as vertical
      {{-5, 5}, {5, 5}, {2, 0}, {2, 10}, 0, 2, 5},        // only B vertical
      {{0, 0}, {5e-9, 10}, {1, 0}, {1 + 5e-9, 10}, 1, 0, 0},  // both nearly vertical
  };
  MathLib m;
  for (const auto& c : cases) {
    EXPECT_EQ(m.IntersectLines(c.a1, c.a2, c.b1, c.b2), c.status);
    if (c.status == 0) ExpectPoint(m.Point1, c.x, c.y, 1e-9);
  }
}

TEST(IntersectSegments, OnAndOffThePieces) {
  struct Case {
    RealPointType a1, a2, b1, b2;
    int status;
    double x, y;
  } cases[] = {
      {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 0, 5, 0},
      {{0, 0}, {10, 0}, {20, -5}, {20, 5}, 2, 0, 0},
      {{0, 0}, {10, 0}, {10, 0}, {10, 5}, 0, 10, 0},   // touching at an end point
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 1, 0, 0},     // parallel
      {{0, 0}, {10, 0}, {10.005, -5}, {10.005, 5}, 0, 10.005, 0},  // within 0.01 of the end
      {{0, 0}, {10, 0}, {10.02, -5}, {10.02, 5}, 2, 0, 0},
      {{0, 0}, {4e-9, 10}, {-5, 5}, {5, 5}, 0, 4e-9, 5},  // snapped vertical
  };
  MathLib m;
  for (const auto& c : cases) {
    EXPECT_EQ(m.IntersectSegments(c.a1, c.a2, c.b1, c.b2), c.status) << c.b1.x;
    if (c.status == 0) ExpectPoint(m.Point1, c.x, c.y, 1e-9);
  }
}

TEST(IsOffSegment, EndPointsAreGenerousTheMiddleIsStrict) {
  const RealPointType a(0, 0), b(10, 0);
  struct Case {
    RealPointType p;
    bool off;
  } cases[] = {
      {{5, 0}, false},      {{0.006, 0.005}, false}, {{10.005, 0}, false},
      {{5, 0.02}, true},    {{12, 0}, true},         {{5, 1e-13}, false},
      {{kNaN, 0}, true},    {{kInf, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(MathLib::IsOffSegment(a, b, c.p), c.off) << c.p.x << "," << c.p.y;
}

TEST(IntersectLineCircle, RootsTangentsAndMisses) {
  MathLib m;
  // Horizontal line through the centre: +sqrt(D) root first.
  EXPECT_EQ(m.IntersectLineCircle(5, {0, 0}, {-10, 0}, {10, 0}), 0);
  ExpectPoint(m.Point1, 5, 0, 1e-12);
  ExpectPoint(m.Point2, -5, 0, 1e-12);
  // Vertical line.
  EXPECT_EQ(m.IntersectLineCircle(5, {1, 1}, {1, -10}, {1, 10}), 0);
  ExpectPoint(m.Point1, 1, 6, 1e-12);
  ExpectPoint(m.Point2, 1, -4, 1e-12);
  // Passing 0.005 outside: the touching point; 0.02 outside: no solution.
  EXPECT_EQ(m.IntersectLineCircle(10, {0, 0}, {-20, 10.005}, {20, 10.005}), 0);
  ExpectPoint(m.Point1, 0, 10.005, 1e-9);
  ExpectPoint(m.Point2, 0, 10.005, 1e-9);
  EXPECT_EQ(m.IntersectLineCircle(10, {0, 0}, {-20, 10.02}, {20, 10.02}), 1);
  EXPECT_EQ(m.IntersectLineCircle(10, {0, 0}, {10.005, -20}, {10.005, 20}), 0);
  EXPECT_EQ(m.IntersectLineCircle(10, {0, 0}, {10.02, -20}, {10.02, 20}), 1);
  // Roots closer than 0.01 merge on large circles only.
  EXPECT_EQ(m.IntersectLineCircle(10, {0, 0}, {-20, 9.999999}, {20, 9.999999}), 0);
  EXPECT_EQ(m.Point1.x, m.Point2.x);
  EXPECT_NEAR(m.Point1.x, 0, 1e-9);
  EXPECT_EQ(m.IntersectLineCircle(0.015, {0, 0}, {-1, 0.0149}, {1, 0.0149}), 0);
  EXPECT_NE(m.Point1.x, m.Point2.x);
  // A degenerate line is a point: on the circle or not.
  EXPECT_EQ(m.IntersectLineCircle(5, {0, 0}, {3, 4.005}, {3, 4.005}), 0);
  ExpectPoint(m.Point2, 3, 4.005, 0);
  EXPECT_EQ(m.IntersectLineCircle(5, {0, 0}, {3, 4.1}, {3, 4.1}), 1);
  EXPECT_EQ(m.IntersectLineCircle(5, {0, 0}, {kNaN, 0}, {1, kNaN}), 1);
}

TEST(IntersectCircles, LawOfCosines) {
  MathLib m;
  EXPECT_EQ(m.IntersectCircles({0, 0}, 5, {10, 0}, 5), 0);  // external touch
  ExpectPoint(m.Point1, 5, 0, 1e-7);
  ExpectPoint(m.Point2, 5, 0, 1e-7);
  EXPECT_EQ(m.IntersectCircles({0, 0}, 3, {10, 0}, 3), 1);
  EXPECT_EQ(m.IntersectCircles({0, 0}, 10, {5, 0}, 5), 0);  // internal touch
  ExpectPoint(m.Point1, 10, 0, 1e-7);
  ExpectPoint(m.Point2, 10, 0, 1e-7);
  EXPECT_EQ(m.IntersectCircles({0, 0}, 5, {8, 0}, 5), 0);
  ExpectPoint(m.Point1, 4, -3, 1e-12);
  ExpectPoint(m.Point2, 4, 3, 1e-12);
  EXPECT_EQ(m.IntersectCircles({1, 1}, 5, {1, 1}, 5), 1);  // same centre
  EXPECT_EQ(m.IntersectCircles({0, 0}, 0, {3, 0}, 3), 1);  // zero radius
  EXPECT_EQ(m.IntersectCircles({0, 0}, 5, {kInf, 0}, 5), 1);
}

// When the chord passes exactly through the second centre, the foot of the chord falls
// on that centre; the circles still meet in two points.
TEST(IntersectCircles, ChordThroughSecondCentre) {
  for (double shift : {0.0, 1000.0, -12345.0}) {
    MathLib m;
    ASSERT_EQ(m.IntersectCircles({shift, 0}, 5, {shift + 3, 0}, 4), 0) << shift;
    ExpectPoint(m.Point1, shift + 3, -4, 1e-9, "shift " + std::to_string(shift));
    ExpectPoint(m.Point2, shift + 3, 4, 1e-9, "shift " + std::to_string(shift));
  }
}

TEST(IsOffArc, RadiusAngleAndEndPoints) {
  const ArcOperand quarter = Arc(0, 0, 10, 0, 90);
  struct Case {
    ArcOperand arc;
    RealPointType p;
    bool off;
  } cases[] = {
      {quarter, PolarPoint({0, 0}, 45, 10), false},
      {quarter, PolarPoint({0, 0}, 180, 10), true},
      {quarter, PolarPoint({0, 0}, 45, 10.02), true},
      {quarter, PolarPoint({0, 0}, 45, 10.005), false},
      // 0.005 beyond the end angle but within 0.01 of the end point.
      {quarter, PolarPoint({0, 0}, 90 + 0.005 / 10 * 180 / 3.14159265358979, 10), false},
      {quarter, PolarPoint({0, 0}, 91, 10), true},
      {Arc(0, 0, 10, 350, 10), {10, 0}, false},
      {Arc(0, 0, 10, 350, 10), {-10, 0}, true},
      {Arc(0, 0, 10, 0, 360), {-10, 0}, false},
      {quarter, {kNaN, 1}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MathLib::IsOffArc(c.arc, c.p), c.off) << c.p.x << "," << c.p.y << " arc " << c.arc.start << "->" << c.arc.end;
}

TEST(IntersectSegmentArc, OnTheArcOnTheSegment) {
  struct Case {
    ArcOperand arc;
    RealPointType p1, p2;
    int status;
    double x1, y1, x2, y2;
  } cases[] = {
      // Only the upper root lies on the quarter arc: stored twice.
      {Arc(0, 0, 10, 0, 90), {5, -20}, {5, 20}, 0, 5, std::sqrt(75.0), 5, std::sqrt(75.0)},
      // Roots on the circle but not on the segment.
      {Arc(0, 0, 10, 0, 90), {5, -20}, {5, -15}, 1, 0, 0, 0, 0},
      // Roots on the segment but not on the arc.
      {Arc(0, 0, 10, 0, 90), {-5, -20}, {-5, 20}, 2, 0, 0, 0, 0},
      // A full circle keeps both, +sqrt(D) first.
      {Arc(0, 0, 10, 0, 360), {-20, 0}, {20, 0}, 0, 10, 0, -10, 0},
      // An arc across 0 degrees, stored as 350 -> 10.
      {Arc(0, 0, 10, 350, 10), {0, 0}, {20, 0}, 0, 10, 0, 10, 0},
      // The segment ends on the arc's end point.
      {Arc(0, 0, 10, 0, 90), {0, 20}, {0, 10}, 0, 0, 10, 0, 10},
      // A nearly horizontal segment is snapped horizontal.
      {Arc(0, 0, 10, 0, 180), {-20, 6}, {20, 6.00005}, 0, 8, 6, -8, 6},
      // Missing the circle altogether.
      {Arc(0, 0, 10, 0, 360), {-20, 30}, {20, 30}, 1, 0, 0, 0, 0},
  };
  MathLib m;
  for (const auto& c : cases) {
    std::string what = std::to_string(c.p1.x) + "," + std::to_string(c.p1.y);
    EXPECT_EQ(m.IntersectSegmentArc(c.arc, c.p1, c.p2), c.status) << what;
    if (c.status == 0) {
      ExpectPoint(m.Point1, c.x1, c.y1, 1e-9, what);
      ExpectPoint(m.Point2, c.x2, c.y2, 1e-9, what);
    }
  }
}

TEST(IntersectArcs, ValidRootsOnBothArcs) {
  MathLib m;
  // Circles meet at (4, -3) and (4, 3); only (4, 3) is on both arcs.
  EXPECT_EQ(m.IntersectArcs(Arc(0, 0, 5, 0, 90), Arc(8, 0, 5, 90, 180)), 0);
  ExpectPoint(m.Point1, 4, 3, 1e-12);
  ExpectPoint(m.Point2, 4, 3, 1e-12);
  // Only (4, -3) is on both.
  EXPECT_EQ(m.IntersectArcs(Arc(0, 0, 5, 270, 360), Arc(8, 0, 5, 180, 270)), 0);
  ExpectPoint(m.Point1, 4, -3, 1e-12);
  ExpectPoint(m.Point2, 4, -3, 1e-12);
  // Full circles: both.
  EXPECT_EQ(m.IntersectArcs(Arc(0, 0, 5, 0, 360), Arc(8, 0, 5, 0, 360)), 0);
  ExpectPoint(m.Point1, 4, -3, 1e-12);
  ExpectPoint(m.Point2, 4, 3, 1e-12);
  // The carriers meet but not the arcs.
  EXPECT_EQ(m.IntersectArcs(Arc(0, 0, 5, 90, 180), Arc(8, 0, 5, 0, 90)), 2);
  // The carriers do not meet.
  EXPECT_EQ(m.IntersectArcs(Arc(0, 0, 5, 0, 360), Arc(20, 0, 5, 0, 360)), 1);
}

TEST(Extents, ArcsPassingAxisDirections) {
  struct Case {
    ArcOperand arc;
    double x0, y0, x1, y1;
  } cases[] = {
      {Arc(0, 0, 10, 350, 10), 10 * std::cos(10 * kPi / 180), -10 * std::sin(10 * kPi / 180), 10,
       10 * std::sin(10 * kPi / 180)},
      {Arc(0, 0, 10, 0, 90), 0, 0, 10, 10},
      {Arc(0, 0, 10, 0, 360), -10, -10, 10, 10},
      {Arc(1, 2, 10, 90, 270), -9, -8, 1, 12},
      {Arc(0, 0, 10, 370, 380), 10 * std::cos(20 * kPi / 180), 10 * std::sin(10 * kPi / 180),
       10 * std::cos(10 * kPi / 180), 10 * std::sin(20 * kPi / 180)},
      // A negative start angle from a drawing still passes 0 degrees.
      {Arc(0, 0, 10, -90, 90), 0, -10, 10, 10},
      {Arc(0, 0, 10, -45, 45), 10 * std::cos(kPi / 4), -10 * std::sin(kPi / 4), 10, 10 * std::sin(kPi / 4)},
  };
  for (const auto& c : cases) {
    RealPointType lo, hi;
    ArcExtents(c.arc, lo, hi);
    std::string what = std::to_string(c.arc.start) + "->" + std::to_string(c.arc.end);
    ExpectPoint(lo, c.x0, c.y0, 1e-9, what);
    ExpectPoint(hi, c.x1, c.y1, 1e-9, what);
  }
}

TEST(Extents, SegmentsCirclesBoxesPolylines) {
  RealPointType lo, hi;
  SegmentExtents({5, -1}, {-2, 3}, lo, hi);
  ExpectPoint(lo, -2, -1, 0);
  ExpectPoint(hi, 5, 3, 0);
  CircleExtents({1, 1}, 2, lo, hi);
  ExpectPoint(lo, -1, -1, 0);
  ExpectPoint(hi, 3, 3, 0);
  RealPointType p(4, -1), q(-3, 2);
  BoxOfTwo(p, q);
  ExpectPoint(p, -3, -1, 0);
  ExpectPoint(q, 4, 2, 0);

  PLine empty;
  lo = RealPointType(7, 7);
  hi = RealPointType(7, 7);
  VertexExtents(empty, lo, hi);
  ExpectPoint(lo, 0, 0, 0);
  ExpectPoint(hi, 0, 0, 0);
  PLine pl;
  for (auto v : {RealPointType(3, 4), RealPointType(-1, 8), RealPointType(6, -2)}) pl.AddVertex(v);
  VertexExtents(pl, lo, hi);
  ExpectPoint(lo, -1, -2, 0);
  ExpectPoint(hi, 6, 8, 0);
}

// Non-finite and huge operands must neither crash nor hang.
TEST(Intersections, BadOperandsAreHarmless) {
  const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, 1e-320};
  MathLib m;
  RealPointType lo, hi;
  for (double v : values) {
    RealPointType p(v, 0), q(0, v), r(1, 1), s(v, v);
    ArcOperand arc = Arc(v, 0, v, v, 10);
    m.IntersectLines(p, q, r, s);
    m.IntersectSegments(p, q, r, s);
    m.IntersectSegments(r, r, r, r);
    m.IntersectLineCircle(v, r, p, q);
    m.IntersectCircles(p, v, q, 1);
    m.IntersectSegmentArc(arc, r, q);
    m.IntersectArcs(arc, Arc(0, 0, 1, 0, 360));
    (void)MathLib::IsOffArc(arc, p);
    ArcExtents(arc, lo, hi);
    ArcExtents(Arc(0, 0, 1, v, v), lo, hi);
  }
  SUCCEED();
}

}  // namespace
