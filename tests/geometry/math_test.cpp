// Scalar and point functions and the two-point constructions of MathLib.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/geo_math.h"
#include "geometry/math_lib.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// The tolerance bound is inclusive, so a tolerance of 0 demands exact coordinates, and a NaN
// coordinate fails at any tolerance. Both checks are non-fatal, so a failure in x doesn't hide one
// in y.
void ExpectPoint(const RealPointType& p, double x, double y, double tol, const char* what = "") {
  EXPECT_NEAR(p.x, x, tol) << what;
  EXPECT_NEAR(p.y, y, tol) << what;
}

TEST(AngleOf, QuadrantRulesGiveExactAxisAngles) {
  // A tolerance of 0 marks the results that must be exact: the four axis directions, and
  // coincident points, which give 0. Elsewhere 1e-12 leaves room for the arc tangent. The case
  // from (1, 1) has dx = sqrt(3) and dy = 1, hence 30 degrees.
  struct Case {
    double x1, y1, x2, y2, angle, tol;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},          {0, 0, 5, 0, 0, 0},          {0, 0, 0, 5, 90, 0},
      {0, 0, -5, 0, 180, 0},       {0, 0, 0, -5, 270, 0},       {0, 0, 1, -1, 315, 1e-12},
      {0, 0, 1, 1, 45, 1e-12},     {0, 0, -1, 1, 135, 1e-12},   {0, 0, -1, -1, 225, 1e-12},
      {10, 10, 10, 3, 270, 0},     {-3, 7, 12, 7, 0, 0},        {1, 1, 1 + std::sqrt(3.0), 2, 30, 1e-12},
      {0, 0, 1e-300, -1, 270, 1e-12},
  };
  for (const auto& c : cases) {
    double a = AngleOf(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(a, c.angle, c.tol) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 360.0);
  }
  // Just below +X the angle stays below 360 and never wraps to 360 itself.
  double a = AngleOf(0, 0, 1, -1e-300);
  // The true angle is 360 less about 6e-299, which a double can't tell from 360. Simply adding 360
  // to a tiny negative angle would therefore return 360 and break the half-open range [0, 360).
  EXPECT_LT(a, 360.0);
}

TEST(RoundHalfAway, RoundsHalvesAwayFromZero) {
  struct Case {
    double in, out;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.4, 0}, {2.49, 2}, {0.5, 1}, {-0.5, -1}, {7, 7}, {-7.6, -8}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
  // The table can't catch a negative zero, because -0.0 == 0.0 compares equal, so the sign bit is
  // checked separately.
  EXPECT_FALSE(std::signbit(RoundHalfAway(-0.4)));
  EXPECT_TRUE(std::isnan(RoundHalfAway(kNaN)));
  EXPECT_EQ(RoundHalfAway(-kInf), -kInf);
}

TEST(ArcAngles, NormaliseGivesCcwSweep) {
  // The start is brought into [0, 360) and the end is lifted until it is not below the start. For
  // example, -90 to 90 becomes 270 to 450, and 400 to 450 becomes 40 to 90. An end of 360 after a
  // start of 0 stays 360, which keeps the full circle distinct from the empty sweep of 30 to 30.
  struct Case {
    double start, end, outStart, outEnd;
  } cases[] = {
      {350, 10, 350, 370}, {30, 30, 30, 30}, {10, 350, 10, 350},
      {-90, 90, 270, 450}, {400, 450, 40, 90}, {0, 360, 0, 360},
  };
  for (const auto& c : cases) {
    double s = c.start, e = c.end;
    NormaliseArcAngles(s, e);
    EXPECT_DOUBLE_EQ(s, c.outStart) << c.start << "->" << c.end;
    EXPECT_DOUBLE_EQ(e, c.outEnd) << c.start << "->" << c.end;
    // ArcSweep gets the raw angles, so it has to allow for the wrap itself: 350 to 10 gives 20,
    // not -340.
    EXPECT_DOUBLE_EQ(ArcSweep(c.start, c.end), c.outEnd - c.outStart);
  }
}

TEST(ArcAngles, ArcFromPointsAndLength) {
  const RealPointType c(0, 0);
  // Arcs run counter-clockwise from s to e. From (0, 10) to (10, 0) that is 90 to 360, three
  // quarters of the circle. Both points of a case are equally far from the centre, so the table
  // doesn't settle which of them determines the radius.
  struct Case {
    RealPointType s, e;
    double radius, start, end, length;
  } cases[] = {
      {{10, 0}, {0, 10}, 10, 0, 90, 0.25 * 2 * kPi * 10},
      {{0, 10}, {10, 0}, 10, 90, 360, 0.75 * 2 * kPi * 10},
      // Start equal to end: a full turn, reported as equal angles.
      {{0, 10}, {0, 10}, 10, 90, 90, 2 * kPi * 10},
      {{-5, 0}, {5, 0}, 5, 180, 360, kPi * 5},
  };
  for (const auto& k : cases) {
    double r = 0, a = 0, b = 0;
    ArcFromPoints(k.s, k.e, c, r, a, b);
    EXPECT_DOUBLE_EQ(r, k.radius);
    EXPECT_NEAR(a, k.start, 1e-12);
    EXPECT_NEAR(b, k.end, 1e-12);
    EXPECT_NEAR(ArcLengthFromPoints(k.s, k.e, c), k.length, 1e-9);
  }
  // A zero radius is no circle at all.
  EXPECT_EQ(ArcLengthFromPoints(c, c, c), 0.0);
}

TEST(PointFunctions, PolarRotateMidpoint) {
  ExpectPoint(PolarPoint(RealPointType(1, 2), 90, 3), 1, 5, 1e-12);
  ExpectPoint(PolarPoint(RealPointType(0, 0), 225, std::sqrt(2.0)), -1, -1, 1e-12);
  // The first argument is the centre: (3, 1) lies 2 to the right of (1, 1), and a quarter turn
  // counter-clockwise puts it 2 above, at (1, 3).
  ExpectPoint(RotateAbout(RealPointType(1, 1), RealPointType(3, 1), 90), 1, 3, 1e-12);
  ExpectPoint(RotateAbout(RealPointType(0, 0), RealPointType(0, 5), -180), 0, -5, 1e-12);
  ExpectPoint(MidpointOf(RealPointType(-2, 4), RealPointType(6, 8)), 2, 6, 0);
  EXPECT_DOUBLE_EQ(DistanceOf(0, 0, 3, 4), 5);
  EXPECT_DOUBLE_EQ(DegToRad(180), kPi);
  EXPECT_EQ(MinOf(2, 3), 2);
  EXPECT_EQ(MaxOf(2, 3), 3);
}

TEST(MathLibConstruction, PointBeyondAndPerpendicularFoot) {
  MathLib m;
  // The distance counts from P2 in the direction P1 to P2, so 5 past (10, 0) gives x = 15 and -5
  // steps back to x = 5.
  struct Case {
    RealPointType p1, p2;
    double d;
    double x, y;
  } beyond[] = {
      {{0, 0}, {10, 0}, 5, 15, 0},
      {{0, 0}, {10, 0}, -5, 5, 0},
      {{0, 0}, {0, 10}, 2, 0, 12},
      {{3, 3}, {3, 3}, 7, 3, 3},  // coincident: P1 itself
  };
  for (const auto& c : beyond) {
    // The result is left in Point1 of the one shared MathLib, so each call has to overwrite what
    // the previous case stored there.
    EXPECT_EQ(m.PointBeyond(c.p1, c.p2, c.d), 0);
    ExpectPoint(m.Point1, c.x, c.y, 1e-12);
  }
  // The foot is found by projecting q on the direction P1 to P2: for (0, 10) on the diagonal the
  // parameter is 100 / 200 = 0.5, giving (5, 5). Coincident points have no direction, and P1 is
  // returned.
  struct Foot {
    RealPointType p1, p2, q;
    double x, y;
  } feet[] = {
      {{0, 0}, {10, 0}, {3, 4}, 3, 0},
      {{0, 0}, {10, 10}, {0, 10}, 5, 5},
      {{0, 0}, {10, 0}, {-4, -2}, -4, 0},  // beyond the start: on the infinite line
      {{2, 2}, {2, 2}, {9, 9}, 2, 2},
  };
  for (const auto& c : feet) {
    EXPECT_EQ(m.PerpendicularFoot(c.p1, c.p2, c.q), 0);
    ExpectPoint(m.Point1, c.x, c.y, 1e-12);
  }
}

TEST(MathLibConstruction, OffsetPointIsOnTheRightForPositiveDistance) {
  MathLib m;
  EXPECT_EQ(m.OffsetPoint({0, 0}, {10, 0}, 1), 0);
  ExpectPoint(m.Point1, 0, -1, 1e-15);
  EXPECT_EQ(m.OffsetPoint({0, 0}, {0, 10}, 2), 0);
  ExpectPoint(m.Point1, 2, 0, 1e-15);
  // Coincident points have no right-hand side. A zero distance needs none and succeeds, while any
  // other distance has to report 1.
  EXPECT_EQ(m.OffsetPoint({4, 4}, {4, 4}, 0), 0);
  ExpectPoint(m.Point1, 4, 4, 0);
  // Presetting Point1 shows that a failed call resets it to the origin instead of leaving the old
  // value.
  m.Point1 = RealPointType(9, 9);
  EXPECT_EQ(m.OffsetPoint({4, 4}, {4, 4}, 1), 1);
  ExpectPoint(m.Point1, 0, 0, 0);
}

TEST(MathLibConstruction, CentresThroughPoints) {
  MathLib m;
  EXPECT_EQ(m.CentresThroughPoints({0, 0}, {10, 0}, 5), 0);  // |AB| = 2r
  ExpectPoint(m.Point1, 5, 0, 0);
  ExpectPoint(m.Point2, 5, 0, 0);
  EXPECT_EQ(m.CentresThroughPoints({0, 0}, {10, 0}, 4.9), 1);
  // The half chord is 5, so the centres lie sqrt(13 * 13 - 5 * 5) = 12 from the midpoint (5, 0).
  // Point1 is the one to the left of the direction A to B, Point2 the one to the right.
  EXPECT_EQ(m.CentresThroughPoints({0, 0}, {10, 0}, 13), 0);
  ExpectPoint(m.Point1, 5, 12, 1e-12);
  ExpectPoint(m.Point2, 5, -12, 1e-12);
  // Coincident points give no definite centre.
  EXPECT_EQ(m.CentresThroughPoints({3, 3}, {3, 3}, 5), 1);
  // With radius 0 the centre is definite again: the point itself.
  EXPECT_EQ(m.CentresThroughPoints({3, 3}, {3, 3}, 0), 0);
  ExpectPoint(m.Point1, 3, 3, 0);
}

// Non-finite and huge operands must neither crash nor hang; results are unspecified.
TEST(MathLibConstruction, BadOperandsAreHarmless) {
  // The values near 1e308 are finite, but their squares overflow to infinity inside the
  // calculations.
  const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0};
  MathLib m;
  for (double v : values) {
    RealPointType p(v, 1), q(1, v), o(0, 0);
    (void)AngleOf(v, v, 0, 1);
    (void)RoundHalfAway(v);
    double s = v, e = 10;
    // At 1e308 subtracting 360 no longer changes a double, so a loop that steps by whole turns
    // would never end here.
    NormaliseArcAngles(s, e);
    double r = 0, a = 0, b = 0;
    ArcFromPoints(p, q, o, r, a, b);
    (void)ArcLengthFromPoints(p, q, o);
    (void)RotateAbout(p, q, v);
    m.PointBeyond(p, q, v);
    m.PerpendicularFoot(p, q, o);
    m.OffsetPoint(p, q, v);
    m.CentresThroughPoints(p, q, v);
  }
  SUCCEED();
}

}  // namespace
