// Tests of the circle entity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "recording_view.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The layer is set after construction and is 0 unless a test passes another.
Circle MakeCircle(double cx, double cy, double r, int layer = 0) {
  Circle c(cx, cy, r);
  c.layer = layer;
  return c;
}

TEST(CircleTest, SameGeometryUsesIdentityTolerance) {
  const Circle c = MakeCircle(1, 2, 3);
  // 1e-12 passes and 1e-10 fails, so the tolerance lies between them and covers the radius as well
  // as the centre. The layer is ignored here, while IsSame, checked below, takes it into account.
  struct Case {
    const char* name;
    Circle other;
    bool same;
  } cases[] = {
      {"equal", MakeCircle(1, 2, 3), true},
      {"centre off by 1e-12", MakeCircle(1 + 1e-12, 2, 3), true},
      {"centre off by 1e-10", MakeCircle(1, 2 + 1e-10, 3), false},
      {"radius off by 1e-10", MakeCircle(1, 2, 3 + 1e-10), false},
      {"other layer", MakeCircle(1, 2, 3, 7), true},
  };
  for (const auto& tc : cases) EXPECT_EQ(c.IsSameGeometry(tc.other), tc.same) << tc.name;
  EXPECT_FALSE(c.IsSame(MakeCircle(1, 2, 3, 7)));
  // An arc with a full turn traces the same curve but is another type, and that is enough to
  // differ.
  EXPECT_FALSE(c.IsSameGeometry(RealArcType(1, 2, 3, 0, 360)));
}

TEST(CircleTest, ValidOnlyWithPositiveRadius) {
  EXPECT_TRUE(MakeCircle(0, 0, 1).IsValid());
  EXPECT_FALSE(MakeCircle(0, 0, 0).IsValid());
  // Every comparison with NaN is false, so validity must be tested as radius > 0; rejecting only
  // radius <= 0 would let NaN through.
  EXPECT_FALSE(MakeCircle(0, 0, NAN).IsValid());
}

TEST(CircleTest, ElementRecordInHundredths) {
  ElementRecord rec;
  Circle c = MakeCircle(1.5, -2, 3, 4);
  EXPECT_EQ(c.ToElementRecord(rec, 0.1), 0);
  EXPECT_EQ(rec.type, ShapeCircle);
  // Hundredths again: 1.5 becomes 150 and -2 becomes -200. The radius is stored as a length, 3 as
  // 300.
  EXPECT_DOUBLE_EQ(rec.c1, 150);
  EXPECT_DOUBLE_EQ(rec.c2, -200);
  EXPECT_DOUBLE_EQ(rec.c3, 300);
  EXPECT_EQ(rec.layer, 4);
  // The record still holds the valid circle from above, so the zero type shows that a refused
  // circle resets it.
  EXPECT_EQ(MakeCircle(1, 1, 0).ToElementRecord(rec, 0.1), 1);
  EXPECT_EQ(rec.type, 0);
}

TEST(CircleTest, TransformUsesScaleXForTheRadius) {
  Circle c = MakeCircle(10, 0, 2);
  // Uneven scales are accepted here, unlike for an arc. The radius takes only the x factor, 2 * 2
  // = 4, and the circle stays a circle.
  EXPECT_EQ(c.Transform(RealPointType(0, 0), 0, 0, 2, 1, 0), 0);
  EXPECT_NEAR(c.centre.x, 20, 1e-12);
  EXPECT_DOUBLE_EQ(c.radius, 4);

  Circle m = MakeCircle(10, 5, 2);
  // The mirror factor -1 moves the centre to the other side but must not make the radius negative,
  // so its absolute value is used. Scale below does the same: 2 * 3 = 6.
  EXPECT_EQ(m.Transform(RealPointType(0, 0), 0, 0, -1, 1, 0), 0);
  EXPECT_NEAR(m.centre.x, -10, 1e-12);
  EXPECT_NEAR(m.centre.y, 5, 1e-12);
  EXPECT_DOUBLE_EQ(m.radius, 2);

  Circle s = MakeCircle(1, 1, 2);
  s.Scale(-3);
  EXPECT_DOUBLE_EQ(s.radius, 6);
  EXPECT_DOUBLE_EQ(s.centre.x, -3);
}

TEST(CircleTest, SnapOrderQuadrantNearestCentre) {
  const Circle c = MakeCircle(0, 0, 10);
  // The quadrant comes before nearest: (-10.2, 0.1) is within 0.5 of both. (6.1, 8.0) is about
  // 0.06 from the curve but far from every quadrant, so nearest wins. The centre can be found from
  // the curve too, even when it is 10 units from the pick. (3, 3) is more than 4 units from both
  // the centre and the curve.
  struct Case {
    const char* name;
    RealPointType pick;
    int modes;
    int code;
    double x, y;
  } cases[] = {
      {"quadrant left", {-10.2, 0.1}, SnapQuadrant | SnapNearest, SnapQuadrant, -10, 0},
      {"quadrant top", {0.3, 9.9}, SnapQuadrant, SnapQuadrant, 0, 10},
      {"nearest", {6.1, 8.0}, SnapQuadrant | SnapNearest, SnapNearest, 6.1 / std::hypot(6.1, 8.0) * 10,
       8.0 / std::hypot(6.1, 8.0) * 10},
      {"centre by the curve", {6.0, 8.1}, SnapCentre, SnapCentre, 0, 0},
      {"centre by the centre", {0.2, 0.2}, SnapCentre | SnapNearest, SnapCentre, 0, 0},
      {"nothing near", {3, 3}, SnapQuadrant | SnapNearest | SnapCentre, SnapNone, 99, 99},
  };
  for (const auto& tc : cases) {
    RealPointType out(99, 99);
    EXPECT_EQ(c.Snap(tc.pick, tc.modes, 0.5, out), tc.code) << tc.name;
    EXPECT_NEAR(out.x, tc.x, 1e-9) << tc.name;
    EXPECT_NEAR(out.y, tc.y, 1e-9) << tc.name;
  }
}

TEST(CircleTest, NearestPointRefusesTheCentre) {
  // The radius is smaller than the tolerance, so the centre is close enough to the curve. It is
  // refused only because no direction leads from it to a nearest point.
  const Circle c = MakeCircle(0, 0, 0.001);
  RealPointType out;
  EXPECT_FALSE(c.NearestPoint(RealPointType(0, 0), out, 0.01));
  EXPECT_TRUE(c.NearestPoint(RealPointType(0.002, 0), out, 0.01));
  EXPECT_NEAR(out.x, 0.001, 1e-15);
}

TEST(CircleTest, WindowAndCrossingSelection) {
  const Circle c = MakeCircle(0, 0, 5);
  // The second row gives the corners in reverse order and touches the circle at four points, so
  // corner order must not matter and touching counts as inside. The small square in the middle
  // never reaches the curve, so even a crossing selection fails.
  struct Case {
    const char* name;
    RealPointType a, b;
    bool window, crossing;
  } cases[] = {
      {"encloses", {-6, -6}, {6, 6}, true, true},
      {"touches the quadrants exactly", {5, 5}, {-5, -5}, true, true},
      {"cuts the curve", {0, 0}, {10, 10}, false, true},
      {"inside the circle", {-1, -1}, {1, 1}, false, false},
      {"far away", {20, 20}, {30, 30}, false, false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(c.IsInRect(tc.a, tc.b, false), tc.window) << tc.name;
    EXPECT_EQ(c.IsInRect(tc.a, tc.b, true), tc.crossing) << tc.name;
  }
}

TEST(CircleTest, InCircleOnlyWhenContained) {
  const Circle big = MakeCircle(0, 0, 10);
  // Contained means centre distance plus radius stays within the large radius: 2 + 3 = 5 fits into
  // 10, while 8 + 5 = 13 does not.
  EXPECT_TRUE(MakeCircle(2, 0, 3).IsInCircle(big));
  EXPECT_FALSE(MakeCircle(8, 0, 5).IsInCircle(big));  // crosses
  EXPECT_FALSE(MakeCircle(30, 0, 1).IsInCircle(big));
  // A circle that encloses the selection circle is not inside it.
  EXPECT_FALSE(MakeCircle(1, 0, 20).IsInCircle(big));
  EXPECT_FALSE(MakeCircle(0, 0, 20).IsInCircle(big));
}

TEST(CircleTest, ProjectChoosesTheNearerIntersection) {
  const Circle c = MakeCircle(0, 0, 5);
  RealPointType out;
  ASSERT_TRUE(c.Project(RealPointType(2, 0), out, nullptr));
  EXPECT_NEAR(out.x, 5, 1e-9);
  // The line through the centre and (2, 0) meets the circle at x = 5 and x = -5. The reference at
  // -9 selects the far one; without it the side of the point decides.
  RealPointType ref(-9, 0);
  ASSERT_TRUE(c.Project(RealPointType(2, 0), out, &ref));
  EXPECT_NEAR(out.x, -5, 1e-9);
  EXPECT_FALSE(c.Project(RealPointType(0, 0), out, nullptr));
}

TEST(CircleTest, OffsetClampsAtZero) {
  const Circle c = MakeCircle(0, 0, 5, 3);
  Circle out;
  EXPECT_TRUE(c.Offset(out, 1));
  EXPECT_DOUBLE_EQ(out.radius, 6);
  EXPECT_EQ(out.layer, 3);
  // 5 - 6 is below zero, so the call reports failure and leaves radius 0.
  EXPECT_FALSE(c.Offset(out, -6));
  EXPECT_DOUBLE_EQ(out.radius, 0);
  Line wrongType;
  EXPECT_FALSE(c.Offset(wrongType, 1));

  // The side is taken from the point: at distance 9 it is outside and the radius grows, at
  // distance 1 it is inside and the radius shrinks.
  EXPECT_TRUE(c.OffsetToward(out, RealPointType(9, 0), 1));
  EXPECT_DOUBLE_EQ(out.radius, 6);
  EXPECT_TRUE(c.OffsetToward(out, RealPointType(1, 0), 1));
  EXPECT_DOUBLE_EQ(out.radius, 4);
}

TEST(CircleTest, BreakKeepsTheLongerPart) {
  const Circle c = MakeCircle(0, 0, 10, 5);
  auto at = [](double deg) {
    return RealPointType(10 * std::cos(deg * kPi / 180), 10 * std::sin(deg * kPi / 180));
  };
  struct Case {
    double a, b, start, end;
  } cases[] = {{10, 40, 40, 10}, {40, 10, 40, 10}, {0, 270, 0, 270}, {100, 300, 100, 300}};
  for (const auto& tc : cases) {
    Shape *p1 = nullptr, *p2 = nullptr;
    ASSERT_TRUE(c.Break(at(tc.a), at(tc.b), p1, p2)) << tc.a << " " << tc.b;
    std::unique_ptr<Shape> keep(p1);
    // A circle opened at two points leaves a single arc, so the second output stays null.
    EXPECT_EQ(p2, nullptr);
    auto* arc = dynamic_cast<RealArcType*>(p1);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->startAngle, tc.start, 1e-9);
    EXPECT_NEAR(arc->endAngle, tc.end, 1e-9);
    EXPECT_DOUBLE_EQ(arc->radius, 10);
    EXPECT_EQ(arc->layer, 5);
  }
  Shape *p1 = nullptr, *p2 = nullptr;
  EXPECT_FALSE(c.Break(at(10), at(10), p1, p2));
  EXPECT_FALSE(c.Break(at(10), RealPointType(0, 0), p1, p2));
  EXPECT_EQ(p1, nullptr);
}

TEST(CircleTest, DrawsGripsOnlyWhenTheyFit) {
  Circle c = MakeCircle(1, 2, 3);
  RecordingView view;  // grips 0.5 units
  c.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], "arc 1 2 3 0 360");

  c.selected = true;
  view.calls.clear();
  c.Draw(view, true);
  // The curve, the centre grip and four quadrant grips, starting on the left at (-2, 2) and ending
  // at the top at (1, 5).
  ASSERT_EQ(view.calls.size(), 6u);
  EXPECT_EQ(view.calls[1], "grip 1 2 0.5");
  EXPECT_EQ(view.calls[2], "grip -2 2 0.5");
  EXPECT_EQ(view.calls[5], "grip 1 5 0.5");

  view.calls.clear();
  // With the radius below the grip size of 0.5 the quadrant grips would cover the centre one, so
  // just one grip remains.
  c.radius = 0.4;
  c.Draw(view, true);
  EXPECT_EQ(view.Count("grip"), 1);

  view.calls.clear();
  // The flag alone switches the grips off, even though the circle is still selected.
  c.Draw(view, false);
  EXPECT_EQ(view.Count("grip"), 0);
}

TEST(CircleTest, Properties) {
  Circle c = MakeCircle(1, 2, 2, 9);
  std::string v;
  ASSERT_TRUE(c.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "Circle");
  ASSERT_TRUE(c.GetProperty(PropLayer, v));
  EXPECT_EQ(v, "9");
  ASSERT_TRUE(c.GetProperty(PropArea, v));
  // With radius 2 the area pi * 2 * 2 and the circumference 2 * pi * 2 both come to 4 * pi.
  EXPECT_NEAR(std::stod(v), 4 * kPi, 1e-9);
  ASSERT_TRUE(c.GetProperty(PropLength, v));
  EXPECT_NEAR(std::stod(v), 4 * kPi, 1e-9);
  EXPECT_TRUE(c.SetProperty(PropCentreX, "7.5"));
  EXPECT_DOUBLE_EQ(c.centre.x, 7.5);
  // The radius can be read but not set through this interface, whereas an arc accepts it.
  EXPECT_FALSE(c.SetProperty(PropRadius, "4"));
  EXPECT_TRUE(c.HasProperty(PropRadius));
  EXPECT_FALSE(c.HasProperty(PropStartAngle));
  EXPECT_FALSE(c.GetProperty(PropStartAngle, v));
}

TEST(CircleTest, NotConnectedAndNotJoinable) {
  const Circle c = MakeCircle(0, 0, 5);
  // Even identical circles with a tolerance of 1 are not connected, because a closed curve has no
  // ends. For the same reason there is nothing to join.
  EXPECT_FALSE(c.IsConnectedTo(MakeCircle(0, 0, 5), 1));
  EXPECT_EQ(c.Join(MakeCircle(0, 0, 5)), nullptr);
  EXPECT_TRUE(c.IsContourPart());
  EXPECT_NEAR(c.Length(), 10 * kPi, 1e-12);
}

}  // namespace
