// The point as a value and as an entity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_point_type.h"
#include "recording_view.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PointValue, ConstructionAndValueOperations) {
  RealPointType p;
  EXPECT_EQ(p.type, ShapePoint);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.layer, 0);
  EXPECT_FALSE(p.selected);

  RealPointType a(1, 1), b(4, 5);
  EXPECT_DOUBLE_EQ(a.DistanceTo(b), 5);
  // The angle is seen from the argument, so swapping the two points turns it by 180 degrees, from
  // 90 to 270.
  EXPECT_EQ(RealPointType(0, 5).AngleFrom(RealPointType(0, 0)), 90);  // direction from P to this
  EXPECT_EQ(RealPointType(0, 0).AngleFrom(RealPointType(0, 5)), 270);
  RealPointType m = a.MidpointWith(b);
  EXPECT_EQ(m.x, 2.5);
  EXPECT_EQ(m.y, 3);
  RealPointType q;
  // SetPolar takes the distance before the angle: 2 units at 180 degrees from (1, 2) gives (-1,
  // 2).
  q.SetPolar(RealPointType(1, 2), 2, 180);
  EXPECT_NEAR(q.x, -1, 1e-12);
  EXPECT_NEAR(q.y, 2, 1e-12);
  // The tolerance applies to each coordinate and lies between the two values tried here, 5e-12 and
  // 2e-11.
  EXPECT_TRUE(a.SameAs(RealPointType(1 + 5e-12, 1 - 5e-12)));
  EXPECT_FALSE(a.SameAs(RealPointType(1 + 2e-11, 1)));
}

TEST(PointEntity, AssignCopiesCoordinatesOnlyFromPoints) {
  RealPointType src(3, 4);
  src.layer = 5;
  src.selected = true;
  RealPointType p;
  p.Assign(src);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(p.layer, 5);
  EXPECT_TRUE(p.selected);

  Line line(7, 8, 9, 10);
  line.layer = 2;
  RealPointType r(1, 1);
  // The layer comes over from any shape, but the coordinates only from another point, so r keeps
  // its (1, 1).
  r.Assign(line);
  EXPECT_EQ(r.layer, 2);
  EXPECT_EQ(r.x, 1);  // a line's geometry is not a point's
  EXPECT_EQ(r.y, 1);

  std::unique_ptr<Shape> c(src.Clone());
  EXPECT_TRUE(c->IsSame(src));
  EXPECT_TRUE(c->selected);
}

TEST(PointEntity, SameGeometryWithinIdentityTolerance) {
  RealPointType p(1, 2);
  struct Case {
    double x, y;
    bool same;
  } cases[] = {{1, 2, true}, {1 + 9e-12, 2 - 9e-12, true}, {1 + 2e-11, 2, false}, {1, 2.1, false}, {kNaN, 2, false}};
  for (const auto& c : cases) EXPECT_EQ(p.IsSameGeometry(RealPointType(c.x, c.y)), c.same) << c.x << "," << c.y;
  // The line has both ends at (1, 2), but a different shape type is never the same geometry.
  EXPECT_FALSE(p.IsSameGeometry(Line(1, 2, 1, 2)));
  RealPointType other(1, 2);
  other.layer = 1;
  // IsSame also compares the layer, which IsSameGeometry leaves out.
  EXPECT_FALSE(p.IsSame(other));
  EXPECT_TRUE(p.IsValid());
}

TEST(PointEntity, Transform) {
  // The point is taken relative to the base, scaled, turned and then added to the new base. For
  // (2, 3) with base (1, 1) the offset is (1, 2): moving to (5, 5) gives (6, 7), and scales 2 and
  // 3 with the new base at the origin give (2, 6).
  struct Case {
    double x, y;
    RealPointType base;
    double newX, newY, sx, sy, angle;
    double ex, ey;
  } cases[] = {
      {10, 0, {0, 0}, 0, 0, 1, 1, 90, 0, 10},        // rotation about the base
      {3, 4, {0, 0}, 0, 0, -1, 1, 0, -3, 4},         // mirror in X
      {2, 3, {1, 1}, 5, 5, 1, 1, 0, 6, 7},           // translation to a new base
      {2, 3, {1, 1}, 0, 0, 2, 3, 0, 2, 6},           // per-axis scales
      {2, 1, {1, 1}, 1, 1, 1, 1, 180, 0, 1},         // rotation about a base off the origin
      {5, 5, {5, 5}, 5, 5, 1, 1, 45, 5, 5},          // the base itself stays
  };
  for (const auto& c : cases) {
    RealPointType p(c.x, c.y);
    EXPECT_EQ(p.Transform(c.base, c.newX, c.newY, c.sx, c.sy, c.angle), 0);
    EXPECT_NEAR(p.x, c.ex, 1e-12) << c.x << "," << c.y << " angle " << c.angle;
    EXPECT_NEAR(p.y, c.ey, 1e-12) << c.x << "," << c.y << " angle " << c.angle;
  }
  RealPointType p(2, -3);
  // Scale works about the origin and takes negative factors, which also flip the point to the
  // opposite side.
  p.Scale(-2);
  EXPECT_EQ(p.x, -4);
  EXPECT_EQ(p.y, 6);
  p.Move(1, -1);
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 5);
}

TEST(PointEntity, SnapNearAndProject) {
  RealPointType p(10, 10);
  // A point answers to the nearest and quadrant modes only, and nearest wins when both are asked
  // for. The end, mid and centre modes find nothing even within the tolerance.
  struct Case {
    RealPointType pick;
    int modes;
    int result;
  } cases[] = {
      {{10.5, 10}, SnapNearest, SnapNearest},
      {{10.5, 10}, SnapQuadrant, SnapQuadrant},
      {{10.5, 10}, SnapNearest | SnapQuadrant, SnapNearest},
      {{10.5, 10}, SnapEnd | SnapMid | SnapCentre, SnapNone},
      {{12, 10}, SnapNearest | SnapQuadrant, SnapNone},
      {{11, 10}, SnapNearest, SnapNearest},  // tolerance edge included
  };
  for (const auto& c : cases) {
    RealPointType out(-1, -1);
    EXPECT_EQ(p.Snap(c.pick, c.modes, 1, out), c.result) << c.pick.x << " modes " << c.modes;
    if (c.result != SnapNone) {
      EXPECT_EQ(out.x, 10);
      EXPECT_EQ(out.y, 10);
    }
  }
  RealPointType out;
  EXPECT_TRUE(p.IsNear({10, 11}, 1));
  EXPECT_FALSE(p.IsNear({10, 11.01}, 1));
  EXPECT_TRUE(p.NearestPoint({10.3, 10.3}, out, 1));
  EXPECT_EQ(out.x, 10);
  EXPECT_FALSE(p.NearestPoint({13, 10}, out, 1));
  // Projecting on a point gives the point itself, however far away the other one is and with no
  // tolerance involved.
  EXPECT_TRUE(p.Project({-100, 7}, out, nullptr));
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.y, 10);
}

TEST(PointEntity, WindowCircleAndStretch) {
  RealPointType p(5, 5);
  // The two corners may come in any order, and a point on the border counts as inside.
  struct Case {
    RealPointType c1, c2;
    bool inside;
  } cases[] = {
      {{0, 0}, {10, 10}, true}, {{10, 10}, {0, 0}, true}, {{10, 0}, {0, 10}, true},
      {{5, 5}, {6, 6}, true},   {{5.1, 0}, {6, 10}, false}, {{0, 0}, {4.9, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.IsInRect(c.c1, c.c2, false), c.inside);
    EXPECT_EQ(p.IsInRect(c.c1, c.c2, true), c.inside);  // crossing makes no difference
  }
  // The point is exactly 5 from the centre (5, 0), so the circle's edge belongs to the inside.
  EXPECT_TRUE(p.IsInCircle(Circle(5, 0, 5)));
  EXPECT_FALSE(p.IsInCircle(Circle(5, 0, 4.99)));

  // The move is the difference of the last two points, (3, 0) - (1, 1) = (2, -1), which takes (5,
  // 5) to (7, 4).
  EXPECT_TRUE(p.Stretch({0, 0}, {10, 10}, {1, 1}, {3, 0}));
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 4);
  // The return value doesn't tell whether the point moved: it is true for a point outside the
  // window too.
  EXPECT_TRUE(p.Stretch({0, 0}, {1, 1}, {1, 1}, {3, 0}));  // outside: unchanged
  EXPECT_EQ(p.x, 7);
}

TEST(PointEntity, TextForm) {
  // The fields are type, layer, selected, x and y, with zero and false written as empty fields.
  // The separators always stay, because the reader goes by position.
  struct Case {
    double x, y;
    int layer;
    bool selected;
    const char* text;
  } cases[] = {
      {0, 0, 0, false, "1,,,,"},
      {2.5, -3, 4, true, "1,4,1,2.5,-3"},
      {0, 0.125, 0, false, "1,,,,0.125"},
      {1e-7, 0, 0, false, "1,,,1E-7,"},
  };
  for (const auto& c : cases) {
    RealPointType p(c.x, c.y);
    p.layer = c.layer;
    p.selected = c.selected;
    std::string text;
    EXPECT_TRUE(p.ToText(text));
    EXPECT_EQ(text, c.text);
    // Starting from (9, 9) shows that an empty field is read as 0 and doesn't keep the old
    // coordinate.
    RealPointType r(9, 9);
    std::string rest;
    // The reader has to stop after its own five fields and hand back what follows, so the text
    // after a point stays available to the caller.
    EXPECT_TRUE(r.FromText(text + ",more", rest));
    EXPECT_TRUE(r.IsSame(p)) << c.text;
    EXPECT_EQ(r.selected, c.selected);
    EXPECT_EQ(rest, "more");
  }
  RealPointType p(-1, 0);
  std::string coords;
  p.CoordsToText(coords);
  EXPECT_EQ(coords, "-1,");
  RealPointType q(5, 5);
  EXPECT_EQ(q.CoordsFromText("0.5,,rest,of"), "rest,of");
  EXPECT_EQ(q.x, 0.5);
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(q.CoordsFromText("7"), "");  // truncated: the missing field is 0
  EXPECT_EQ(q.x, 7);
  EXPECT_EQ(q.y, 0);
}

TEST(PointEntity, PropertiesAndRecord) {
  RealPointType p(1.5, -2);
  p.layer = 8;
  // Ids 2 to 5 are the only ones a point answers to in this range; setting or getting another
  // shape's property has to return false.
  for (int id = 0; id <= 33; ++id) EXPECT_EQ(p.HasProperty(id), id >= 2 && id <= 5) << id;
  std::string v;
  EXPECT_TRUE(p.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "Point");
  EXPECT_TRUE(p.GetProperty(PropPointX, v));
  EXPECT_EQ(v, "1.5");
  EXPECT_TRUE(p.GetProperty(PropLayer, v));
  EXPECT_EQ(v, "8");
  EXPECT_TRUE(p.SetProperty(PropPointY, "4.25"));
  EXPECT_EQ(p.y, 4.25);
  EXPECT_FALSE(p.SetProperty(PropStartX, "1"));
  EXPECT_FALSE(p.GetProperty(PropRadius, v));

  ElementRecord rec;
  // The preset value shows that fields a point doesn't use are cleared to 0 in the record.
  rec.c5 = 99;
  EXPECT_EQ(p.ToElementRecord(rec, 1), 0);
  EXPECT_EQ(rec.type, ShapePoint);
  // Coordinates go into the record in hundredths: 1.5 becomes 150, and the y set to 4.25 above
  // becomes 425.
  EXPECT_EQ(rec.c1, 150);
  EXPECT_EQ(rec.c2, 425);
  EXPECT_EQ(rec.c5, 0);
  EXPECT_EQ(rec.layer, 8);
}

TEST(PointEntity, DrawWithGripWhenSelected) {
  RealPointType p(1, 2);
  RecordingView v;
  p.Draw(v, true);
  EXPECT_EQ(v.calls, std::vector<std::string>({"point 1 2"}));
  p.selected = true;
  v.calls.clear();
  // A grip needs both the selected flag and the second argument; either one alone draws just the
  // point.
  p.Draw(v, false);
  EXPECT_EQ(v.Count("grip"), 0);
  v.calls.clear();
  p.Draw(v, true);
  EXPECT_EQ(v.calls, std::vector<std::string>({"point 1 2", "grip 1 2 0.5"}));
}

}  // namespace

// Without a turn the transform is exact: no trace of the distance-and-direction route.
TEST(PointTransform, WithoutTurnIsExact) {
  // The results are compared exactly, which a route through distance and angle would miss: in
  // double arithmetic the cosine of 90 degrees is about 6e-17, so (0, 200) would come back with x
  // near 1.2e-14. The last case works out as (1 * 2 + 100, 2 * -2) = (102, -4).
  struct Case {
    double x, y, bx, by, nx, ny, sx, sy, ex, ey;
  };
  const Case cases[] = {
      {0, 200, 0, 0, 0, 0, 1, 1, 0, 200},
      {0, -200, 0, 0, 0, 0, 1, 1, 0, -200},
      {-3.3, 0, 0, 0, 0, 0, 1, 1, -3.3, 0},
      {10, 20, 10, 0, 5, 5, -1, 1, 5, 25},
      {1, 2, 0, 0, 100, 0, 2, -2, 102, -4},
  };
  for (const Case& c : cases) {
    RealPointType p(c.x, c.y);
    EXPECT_EQ(p.Transform(RealPointType(c.bx, c.by), c.nx, c.ny, c.sx, c.sy, 0), 0);
    EXPECT_EQ(p.x, c.ex);
    EXPECT_EQ(p.y, c.ey);
  }
}
