// Tests of the arc entity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "recording_view.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The layer is assigned after construction and defaults to 0, so a test that checks how the layer
// is carried over passes a non-zero one.
RealArcType MakeArc(double cx, double cy, double r, double s, double e, int layer = 0) {
  RealArcType a(cx, cy, r, s, e);
  a.layer = layer;
  return a;
}

// Takes degrees, counted counterclockwise from the positive x axis, and converts them for cos and
// sin. OnCircle(0, 0, 10, 90) gives (0, 10) only up to rounding, so results built on it need a
// tolerance.
RealPointType OnCircle(double cx, double cy, double r, double deg) {
  return RealPointType(cx + r * std::cos(deg * kPi / 180), cy + r * std::sin(deg * kPi / 180));
}

// A null pointer makes the cast give null, so a missing shape is reported as a failure instead of
// being dereferenced here. The ASSERT leaves only this helper; the calling test carries on. Angles
// are compared as stored, so 450 and 90 do not match.
void ExpectArc(const Shape* s, double start, double end, const char* what) {
  auto* a = dynamic_cast<const RealArcType*>(s);
  ASSERT_NE(a, nullptr) << what;
  EXPECT_NEAR(a->startAngle, start, 1e-9) << what;
  EXPECT_NEAR(a->endAngle, end, 1e-9) << what;
}

TEST(ArcTest, PointsAndValidity) {
  const RealArcType a = MakeArc(1, 1, 2, 0, 90);
  // The start at 0 degrees is x = 1 + 2 = 3 and the end at 90 degrees is y = 1 + 2 = 3. The
  // midpoint at 45 degrees is x = 1 + 2 * cos 45 = 1 + sqrt(2).
  EXPECT_NEAR(a.StartPoint().x, 3, 1e-12);
  EXPECT_NEAR(a.EndPoint().y, 3, 1e-12);
  EXPECT_NEAR(a.MidPoint().x, 1 + std::sqrt(2.0), 1e-12);
  // The midpoint of an arc passing 0 degrees lies at 0 degrees.
  EXPECT_NEAR(MakeArc(0, 0, 1, 350, 10).MidPoint().x, 1, 1e-12);
  EXPECT_TRUE(a.IsValid());
  // Equal angles mean an empty sweep, not a full turn; a full turn has to be stored with angles
  // 360 apart.
  EXPECT_FALSE(MakeArc(0, 0, 1, 30, 30).IsValid());
  EXPECT_FALSE(MakeArc(0, 0, 0, 0, 90).IsValid());
}

TEST(ArcTest, FullTurnLengthAndDegenerateRecord) {
  const RealArcType full = MakeArc(0, 0, 3, 0, 360);
  EXPECT_NEAR(full.Length(), 6 * kPi, 1e-9);
  ElementRecord rec;
  // The start and end of a full turn coincide, so no record is made: the status is 1 and the type
  // is 0. The quarter arc below gets status 0.
  EXPECT_EQ(full.ToElementRecord(rec, 0.1), 1);
  EXPECT_EQ(rec.type, 0);

  const RealArcType quarter = MakeArc(1, 0, 2, 0, 90, 6);
  EXPECT_NEAR(quarter.Length(), kPi, 1e-9);
  ASSERT_EQ(quarter.ToElementRecord(rec, 0.1), 0);
  EXPECT_EQ(rec.type, ShapeArc);
  // Coordinates are stored in hundredths, so centre x = 1 becomes 100. The record describes the
  // arc by points instead of radius and angles: the start (3, 0) becomes 300, 0 and the end (1, 2)
  // becomes 100, 200.
  EXPECT_DOUBLE_EQ(rec.c1, 100);
  EXPECT_NEAR(rec.c3, 300, 1e-9);  // start point
  EXPECT_NEAR(rec.c4, 0, 1e-9);
  EXPECT_NEAR(rec.c5, 100, 1e-9);  // end point
  EXPECT_NEAR(rec.c6, 200, 1e-9);
  EXPECT_EQ(rec.layer, 6);
}

TEST(ArcTest, TransformCases) {
  // Mirroring one axis reverses the direction, so start and end change places: 0 to 90 becomes 90
  // to 180. Mirroring both axes equals a half turn and keeps the order, giving 180 to 270. Scaling
  // comes before the shift: 1 * 2 + 5 = 7. A full turn rotated by 30 must stay 30 to 390, because
  // 30 to 30 would be an empty arc.
  struct Case {
    const char* name;
    RealArcType arc;
    double newX, newY, sx, sy, angle;
    int status;
    double cx, cy, r, start, end;
  } cases[] = {
      {"mirror in X", MakeArc(0, 0, 1, 0, 90), 0, 0, -1, 1, 0, 0, 0, 0, 1, 90, 180},
      {"rotate 90", MakeArc(10, 0, 2, 0, 90), 0, 0, 1, 1, 90, 0, 0, 10, 2, 90, 180},
      {"uniform scale and shift", MakeArc(1, 1, 1, 0, 90), 5, 5, 2, 2, 0, 0, 7, 7, 2, 0, 90},
      {"mirror both axes", MakeArc(0, 0, 1, 0, 90), 0, 0, -1, -1, 0, 0, 0, 0, 1, 180, 270},
      {"uneven scale refused", MakeArc(3, 4, 1, 10, 20), 0, 0, 2, 1, 0, 1, 3, 4, 1, 10, 20},
      {"full turn stays a full turn", MakeArc(0, 0, 1, 0, 360), 0, 0, 1, 1, 30, 0, 0, 0, 1, 30,
       390},
  };
  // The loop variable is not const because Transform changes the arc in place. For the refused
  // uneven scale the same checks prove that centre, radius and angles were left as they were.
  for (auto& tc : cases) {
    EXPECT_EQ(tc.arc.Transform(RealPointType(0, 0), tc.newX, tc.newY, tc.sx, tc.sy, tc.angle),
              tc.status)
        << tc.name;
    EXPECT_NEAR(tc.arc.centre.x, tc.cx, 1e-9) << tc.name;
    EXPECT_NEAR(tc.arc.centre.y, tc.cy, 1e-9) << tc.name;
    EXPECT_NEAR(tc.arc.radius, tc.r, 1e-9) << tc.name;
    EXPECT_NEAR(tc.arc.startAngle, tc.start, 1e-9) << tc.name;
    EXPECT_NEAR(tc.arc.endAngle, tc.end, 1e-9) << tc.name;
  }
}

TEST(ArcTest, Join) {
  const RealArcType a = MakeArc(0, 0, 5, 0, 90, 4);
  // Join returns a new shape that the caller owns, hence the unique_ptr. The layer comes from the
  // arc the method is called on (4), not from the argument (0).
  std::unique_ptr<Shape> j(a.Join(MakeArc(0, 0, 5, 90, 180)));
  ExpectArc(j.get(), 0, 180, "continues at the end");
  EXPECT_EQ(j->layer, 4);

  // The argument ends at 0 degrees, where a begins, so the result starts at 270. Its end is 90 +
  // 360 = 450, which keeps the end above the start. Differences of 0.001 in centre and radius are
  // still accepted.
  j.reset(a.Join(MakeArc(0.001, 0, 5.001, 270, 0)));
  ExpectArc(j.get(), 270, 450, "continues at the start");

  // These halves meet at both ends, so the result changes type: a Circle, not an arc from 0 to
  // 360.
  j.reset(MakeArc(0, 0, 5, 0, 180, 2).Join(MakeArc(0, 0, 5, 180, 360)));
  auto* c = dynamic_cast<Circle*>(j.get());
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->radius, 5);
  EXPECT_EQ(c->layer, 2);

  // A difference of 0.02 in radius or centre is refused, while 0.001 passed above, so the joining
  // tolerance must stay between the two.
  EXPECT_EQ(a.Join(MakeArc(0, 0, 5.02, 90, 180)), nullptr);  // other radius
  EXPECT_EQ(a.Join(MakeArc(0, 0.02, 5, 90, 180)), nullptr);  // other centre
  EXPECT_EQ(a.Join(MakeArc(0, 0, 5, 100, 180)), nullptr);    // gap
  // The line does touch the start of the arc at (5, 0); it is refused because it is not an arc.
  EXPECT_EQ(a.Join(Line(5, 0, 9, 0)), nullptr);
}

TEST(ArcTest, Break) {
  const RealArcType a = MakeArc(0, 0, 10, 0, 180, 3);
  auto at = [](double deg) { return OnCircle(0, 0, 10, deg); };
  Shape *p1 = nullptr, *p2 = nullptr;
  // The break points are given against the arc direction, 60 before 30. The part between them is
  // removed and the pieces still come out in arc order, 0 to 30 and 60 to 180.
  ASSERT_TRUE(a.Break(at(60), at(30), p1, p2));
  // k1 and k2 own the pieces, while p1 and p2 remain plain pointers for the checks and for the
  // next call.
  std::unique_ptr<Shape> k1(p1), k2(p2);
  ExpectArc(p1, 0, 30, "piece1");
  ExpectArc(p2, 60, 180, "piece2");
  EXPECT_EQ(p1->layer, 3);

  // An arc passing 0 degrees: the points are ordered along the arc, not by angle value.
  const RealArcType wrap = MakeArc(0, 0, 10, 350, 370);
  ASSERT_TRUE(wrap.Break(at(5), at(355), p1, p2));
  // Until this point k1 and k2 still held the earlier pieces, so overwriting p1 and p2 in the call
  // lost nothing. The resets free the old pieces and take the new ones.
  k1.reset(p1);
  k2.reset(p2);
  ExpectArc(p1, 350, 355, "wrap piece1");
  // The end stored as 370 comes back as 10, so the second piece runs from 5 to 10.
  ExpectArc(p2, 5, 10, "wrap piece2");
  // The arc sweeps 20 degrees and the break removes the 10 between 355 and 5. The 10 that remain
  // have length radius 10 * 10 * pi / 180.
  EXPECT_NEAR(p1->Length() + p2->Length(), 10 * 10 * kPi / 180, 1e-9);

  // Breaking at the start point leaves only the second piece.
  ASSERT_TRUE(a.Break(at(0), at(90), p1, p2));
  // Only k2 is reset, because there is no first piece to own; k1 keeps the earlier one until the
  // test ends.
  k2.reset(p2);
  EXPECT_EQ(p1, nullptr);
  ExpectArc(p2, 90, 180, "from the start");
}

TEST(ArcTest, BreakRefusals) {
  const RealArcType a = MakeArc(0, 0, 10, 0, 180);
  auto at = [](double deg) { return OnCircle(0, 0, 10, deg); };
  // Breaking at both ends, in either order, would leave nothing of the arc. The point at 270
  // degrees is on the circle but outside 0 to 180, and (5, 5) lies about 7.07 from the centre,
  // well off the radius of 10.
  struct Case {
    const char* name;
    RealPointType a, b;
  } cases[] = {
      {"same point at the start", at(0), at(0)},
      {"start and end", at(0), at(180)},
      {"end and start", at(180), at(0)},
      {"point off the arc", at(270), at(90)},
      {"point off the circle", RealPointType(5, 5), at(90)},
  };
  for (const auto& tc : cases) {
    Shape *p1 = nullptr, *p2 = nullptr;
    EXPECT_FALSE(a.Break(tc.a, tc.b, p1, p2)) << tc.name;
    EXPECT_EQ(p1, nullptr) << tc.name;
    EXPECT_EQ(p2, nullptr) << tc.name;
  }
}

TEST(ArcTest, SnapOrderAndQuadrantRange) {
  // When several modes match, the more specific point wins. The pick at 45 degrees is on the
  // curve, so nearest would match too, but the midpoint is returned. The pick (0.2, 10.1) is about
  // 0.22 from (0, 10), which is both the end and the 90 degree quadrant, and the end wins.
  struct Case {
    const char* name;
    RealArcType arc;
    RealPointType pick;
    int modes, code;
    double x, y;
  } cases[] = {
      {"midpoint first", MakeArc(0, 0, 10, 0, 90), OnCircle(0, 0, 10, 45), SnapMid | SnapNearest,
       SnapMid, 10 * std::cos(kPi / 4), 10 * std::sin(kPi / 4)},
      {"end point", MakeArc(0, 0, 10, 0, 90), {0.2, 10.1}, SnapEnd | SnapQuadrant, SnapEnd, 0, 10},
      {"quadrant in range", MakeArc(0, 0, 10, 45, 200), {-10.1, 0.2}, SnapQuadrant, SnapQuadrant,
       -10, 0},
      {"no 0 degree quadrant for 350-370", MakeArc(0, 0, 10, 350, 370), {10.1, 0}, SnapQuadrant,
       SnapNone, 99, 99},
      {"nearest", MakeArc(0, 0, 10, 350, 370), {10.1, 0}, SnapQuadrant | SnapNearest, SnapNearest,
       10, 0},
      {"centre", MakeArc(0, 0, 10, 0, 90), {0.1, 0.1}, SnapCentre | SnapNearest, SnapCentre, 0, 0},
      {"off the arc", MakeArc(0, 0, 10, 0, 90), {-10, 0}, SnapNearest | SnapEnd, SnapNone, 99, 99},
  };
  for (auto& tc : cases) {
    // The start value (99, 99) is a sentinel: rows that expect SnapNone also check that the output
    // point was not written.
    RealPointType out(99, 99);
    EXPECT_EQ(tc.arc.Snap(tc.pick, tc.modes, 0.5, out), tc.code) << tc.name;
    EXPECT_NEAR(out.x, tc.x, 1e-9) << tc.name;
    EXPECT_NEAR(out.y, tc.y, 1e-9) << tc.name;
  }
}

TEST(ArcTest, IsNearFollowsTheAngularRange) {
  // The end is stored below the start, so the range runs through 0: 355 and 5 are inside and 20 is
  // outside. Comparing the angles directly, without the wrap, would reject all of them.
  const RealArcType wrap = MakeArc(0, 0, 10, 350, 10);
  EXPECT_TRUE(wrap.IsNear(OnCircle(0, 0, 10, 5), 0.01));
  EXPECT_TRUE(wrap.IsNear(OnCircle(0, 0, 10, 355), 0.01));
  EXPECT_FALSE(wrap.IsNear(OnCircle(0, 0, 10, 20), 0.01));
  EXPECT_FALSE(wrap.IsNear(OnCircle(0, 0, 10.1, 0), 0.01));
  RealPointType out;
  EXPECT_TRUE(wrap.NearestPoint(OnCircle(0, 0, 10.005, 0), out, 0.01));
  EXPECT_NEAR(out.x, 10, 1e-12);
}

TEST(ArcTest, WindowAndCircleSelection) {
  const RealArcType a = MakeArc(0, 0, 10, 0, 90);
  EXPECT_TRUE(a.IsInRect({-1, -1}, {11, 11}, false));
  // The arc crosses the side x = 5 at y of about 8.66. It therefore fails as a window selection,
  // which needs the whole arc inside, but passes as a crossing selection on the next line.
  EXPECT_FALSE(a.IsInRect({-1, -1}, {5, 11}, false));
  EXPECT_TRUE(a.IsInRect({-1, -1}, {5, 11}, true));
  // The farthest corner of this rectangle is about 7.07 from the centre, less than the radius 10,
  // so the curve is never reached.
  EXPECT_FALSE(a.IsInRect({-5, -5}, {5, 5}, true));  // inside the bulge, no crossing

  EXPECT_TRUE(a.IsInCircle(Circle(0, 0, 11)));
  // Start inside, end outside.
  EXPECT_FALSE(MakeArc(0, 0, 10, 0, 90).IsInCircle(Circle(10, 0, 3)));
}

TEST(ArcTest, ProjectKeepsPointsOnTheArc) {
  const RealArcType a = MakeArc(0, 0, 5, 0, 90);
  RealPointType out;
  ASSERT_TRUE(a.Project(RealPointType(1, 1), out, nullptr));
  EXPECT_NEAR(out.x, 5 / std::sqrt(2.0), 1e-9);
  // The far intersection is off the arc, so the near one is taken even with a reference.
  RealPointType ref(-9, -9);
  ASSERT_TRUE(a.Project(RealPointType(1, 1), out, &ref));
  EXPECT_NEAR(out.y, 5 / std::sqrt(2.0), 1e-9);
  // The line through the centre and (1, -1) meets the circle at 315 and 135 degrees, both outside
  // 0 to 90. On the next line the point is the centre itself, which gives no direction.
  EXPECT_FALSE(a.Project(RealPointType(1, -1), out, nullptr));
  EXPECT_FALSE(a.Project(RealPointType(0, 0), out, nullptr));
}

TEST(ArcTest, ConnectedEnds) {
  const RealArcType a = MakeArc(0, 0, 10, 0, 90);
  EXPECT_TRUE(a.IsConnectedTo(Line(10.005, 0, 20, 0), 0.01));
  // Here it is the second point of the line that meets the end of the arc at (0, 10), so the order
  // of the ends does not matter.
  EXPECT_TRUE(a.IsConnectedTo(Line(-5, 10, 0, 10), 0.01));
  EXPECT_FALSE(a.IsConnectedTo(Line(11, 0, 20, 0), 0.01));
  EXPECT_TRUE(a.IsConnectedTo(MakeArc(0, 20, 10, 180, 270), 0.01));
  // A circle has no ends to connect to, even when it runs along the same curve.
  EXPECT_FALSE(a.IsConnectedTo(Circle(0, 0, 10), 0.01));
}

TEST(ArcTest, StretchMovesOrReshapes) {
  RealArcType a = MakeArc(0, 0, 10, 0, 180);
  // The last two points give the displacement, here (3, 4). Both ends are in the window, so the
  // arc moves as a whole, although its top at (0, 10) lies outside.
  EXPECT_TRUE(a.Stretch({-11, -1}, {11, 1}, {0, 0}, {3, 4}));  // both ends inside
  EXPECT_NEAR(a.centre.x, 3, 1e-12);
  EXPECT_NEAR(a.centre.y, 4, 1e-12);
  EXPECT_DOUBLE_EQ(a.radius, 10);

  RealArcType b = MakeArc(0, 0, 10, 0, 180);
  // Only the start is in the window: it goes to (12, 0) while the end stays at (-10, 0). With
  // radius 12 the centre cannot stay at the origin, since the end is 10 from it; being equally far
  // from both ends, it moves to x = 1.
  EXPECT_TRUE(b.Stretch({9, -1}, {11, 1}, {10, 0}, {12, 0}));  // the start moves outward
  EXPECT_NEAR(b.radius, 12, 1e-12);
  EXPECT_NEAR(DistanceOf(b.StartPoint(), RealPointType(12, 0)), 0, 1e-9);
  EXPECT_NEAR(DistanceOf(b.EndPoint(), RealPointType(-10, 0)), 0, 1e-9);

  RealArcType c = MakeArc(0, 0, 10, 0, 180);
  EXPECT_TRUE(c.Stretch({50, 50}, {60, 60}, {0, 0}, {3, 4}));  // nothing inside
  EXPECT_TRUE(c.IsSameGeometry(MakeArc(0, 0, 10, 0, 180)));
}

TEST(ArcTest, OffsetAndOffsetToward) {
  const RealArcType a = MakeArc(0, 0, 5, 10, 80);
  RealArcType out;
  // The point (1, 1) is about 1.41 from the centre, inside the radius, so the arc shrinks: 5 - 2 =
  // 3. The angles do not change.
  EXPECT_TRUE(a.OffsetToward(out, RealPointType(1, 1), 2));
  EXPECT_DOUBLE_EQ(out.radius, 3);
  EXPECT_DOUBLE_EQ(out.startAngle, 10);
  // 5 - 7 would be negative, so the call fails and leaves radius 0 in the output.
  EXPECT_FALSE(a.Offset(out, -7));
  EXPECT_DOUBLE_EQ(out.radius, 0);
  Circle wrong;
  EXPECT_FALSE(a.Offset(wrong, 1));
}

TEST(ArcTest, DrawWithGrips) {
  RealArcType a = MakeArc(0, 0, 10, 0, 90);
  a.selected = true;
  RecordingView view;
  a.Draw(view, true);
  // One call for the curve and four for the grips, beginning with the centre and the start point.
  // The ASSERT guards the indexing below.
  ASSERT_EQ(view.calls.size(), 5u);
  EXPECT_EQ(view.calls[0], "arc 0 0 10 0 90");
  EXPECT_EQ(view.calls[1], "grip 0 0 0.5");
  EXPECT_EQ(view.calls[2], "grip 10 0 0.5");
}

TEST(ArcTest, Properties) {
  RealArcType a = MakeArc(0, 0, 2, 350, 10);
  std::string v;
  ASSERT_TRUE(a.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "Arc");
  ASSERT_TRUE(a.GetProperty(PropAngle, v));
  EXPECT_EQ(v, "340");
  ASSERT_TRUE(a.GetProperty(PropLength, v));
  // The length follows the real sweep through 0, 20 degrees from 350 to 10, on radius 2.
  EXPECT_NEAR(std::stod(v), 2 * 2 * kPi * 20 / 360, 1e-9);
  EXPECT_TRUE(a.SetProperty(PropEndAngle, "20"));
  EXPECT_DOUBLE_EQ(a.endAngle, 20);
  EXPECT_TRUE(a.SetProperty(PropRadius, "3"));
  EXPECT_DOUBLE_EQ(a.radius, 3);
  EXPECT_FALSE(a.SetProperty(PropAngle, "3"));
  EXPECT_FALSE(a.HasProperty(PropArea));
}

}  // namespace
