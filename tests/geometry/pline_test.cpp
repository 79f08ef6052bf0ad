// Tests of the polyline entity.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "recording_view.h"

namespace {

// Vertices go in one at a time, so the capacity follows the growth rule checked below. Closing
// only sets the flag: the first vertex is not repeated at the end, and Count() stays the number of
// pairs given.
PLine MakePLine(std::initializer_list<std::pair<double, double>> pts, bool closed = false) {
  PLine p;
  for (auto [x, y] : pts) p.AddVertex(RealPointType(x, y));
  p.closed = closed;
  return p;
}

void ExpectVertices(const PLine& p, std::initializer_list<std::pair<double, double>> pts,
                    double tol = 1e-9) {
  // A count mismatch has to stop the comparison, since Vertex(i) is null past the end and would be
  // dereferenced below. The ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(p.Count(), static_cast<int>(pts.size()));
  int i = 0;
  for (auto [x, y] : pts) {
    EXPECT_NEAR(p.Vertex(i)->x, x, tol) << "vertex " << i;
    EXPECT_NEAR(p.Vertex(i)->y, y, tol) << "vertex " << i;
    ++i;
  }
}

TEST(PLineTest, CapacityFollowsTheGrowthRule) {
  PLine p;
  // Entry i is the capacity after i + 1 vertices. It grows by one up to 10 and then in steps of 6:
  // the 11th vertex takes it to 16 and the 17th to 22.
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 16, 16, 16, 16, 16, 22};
  for (int i = 0; i < 17; ++i) {
    ASSERT_TRUE(p.AddVertex(RealPointType(i, 0)));
    EXPECT_EQ(p.Capacity(), expected[i]) << "after " << i + 1 << " vertices";
  }
  EXPECT_EQ(p.Count(), 17);
  EXPECT_DOUBLE_EQ(p.Vertex(16)->x, 16);
  EXPECT_EQ(p.Vertex(17), nullptr);
  EXPECT_EQ(p.Vertex(-1), nullptr);
  // Clearing drops the capacity to 0 too, so growth starts again from one vertex.
  p.ClearVertices();
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(p.Capacity(), 0);
}

TEST(PLineTest, CopiesHaveExactCapacityAndOwnVertices) {
  PLine p = MakePLine({{0, 0}, {1, 1}, {2, 0}}, true);
  p.layer = 4;
  ASSERT_EQ(p.Capacity(), 3);
  p.AddVertex(RealPointType(3, 3));  // capacity 4
  PLine q;
  q.Assign(p);
  EXPECT_EQ(q.Capacity(), 4);
  EXPECT_TRUE(q.closed);
  EXPECT_TRUE(q.IsSame(p));
  // Changing the source after the copy shows that q owns its vertices: with a shared array q would
  // see 9 as well.
  p.Vertex(0)->x = 9;
  EXPECT_DOUBLE_EQ(q.Vertex(0)->x, 0);

  PLine copy(p);
  EXPECT_TRUE(copy.IsSame(p));
  copy = q;
  EXPECT_TRUE(copy.IsSame(q));
  const PLine& alias = copy;
  // In self-assignment source and target are one object, so an assignment that released its
  // vertices before copying them would lose all four.
  copy = alias;
  EXPECT_EQ(copy.Count(), 4);
  // Clone returns a raw pointer that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<Shape> clone(p.Clone());
  EXPECT_TRUE(clone->IsSame(p));
}

TEST(PLineTest, SameGeometryNeedsFlagCountAndVertices) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 5}});
  // Coordinates are compared with a tolerance, so a deviation of 1e-12 still counts as the same
  // geometry. The closed flag, the vertex count and the shape type have to match outright.
  EXPECT_TRUE(p.IsSameGeometry(MakePLine({{0, 0}, {10, 1e-12}, {10, 5}})));
  EXPECT_FALSE(p.IsSameGeometry(MakePLine({{0, 0}, {10, 0}, {10, 5}}, true)));
  EXPECT_FALSE(p.IsSameGeometry(MakePLine({{0, 0}, {10, 0}})));
  EXPECT_FALSE(p.IsSameGeometry(MakePLine({{0, 0}, {10, 0}, {10, 6}})));
  EXPECT_FALSE(p.IsSameGeometry(Line(0, 0, 10, 0)));
}

TEST(PLineTest, LengthAndEndPoints) {
  struct Case {
    const char* name;
    PLine p;
    double length;
    bool hasEnds;
    // The closing segment counts towards the length, 3 + 4 + 5 = 12, and a closed polyline ends
    // where it starts, at its first vertex.
    double sx, sy, ex, ey;
  } cases[] = {
      {"empty", PLine(), 0, false, 0, 0, 0, 0},
      {"one vertex", MakePLine({{3, 4}}), 0, true, 3, 4, 3, 4},
      {"open triangle", MakePLine({{0, 0}, {3, 0}, {3, 4}}), 7, true, 0, 0, 3, 4},
      {"closed triangle", MakePLine({{0, 0}, {3, 0}, {3, 4}}, true), 12, true, 0, 0, 0, 0},
  };
  for (auto& tc : cases) {
    EXPECT_DOUBLE_EQ(tc.p.Length(), tc.length) << tc.name;
    // The points start at (7, 7) so that the empty case proves something: both calls return false
    // and still set the point to (0, 0).
    RealPointType s(7, 7), e(7, 7);
    EXPECT_EQ(tc.p.StartPoint(s), tc.hasEnds) << tc.name;
    EXPECT_EQ(tc.p.EndPoint(e), tc.hasEnds) << tc.name;
    EXPECT_DOUBLE_EQ(s.x, tc.sx) << tc.name;
    EXPECT_DOUBLE_EQ(s.y, tc.sy) << tc.name;
    EXPECT_DOUBLE_EQ(e.x, tc.ex) << tc.name;
    EXPECT_DOUBLE_EQ(e.y, tc.ey) << tc.name;
  }
}

TEST(PLineTest, Draw) {
  RecordingView view;
  PLine().Draw(view, true);
  EXPECT_TRUE(view.calls.empty());

  // A single vertex has no segment to draw, so it appears as a point, with a grip when selected.
  PLine one = MakePLine({{1, 2}});
  one.selected = true;
  one.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[0], "point 1 2");
  EXPECT_EQ(view.calls[1], "grip 1 2 0.5");

  view.calls.clear();
  PLine tri = MakePLine({{0, 0}, {3, 0}, {3, 4}}, true);
  tri.Draw(view, true);
  EXPECT_EQ(view.Count("line"), 3);
  // The closing segment is drawn last, from the last vertex back to the first.
  EXPECT_EQ(view.calls.back(), "line 3 4 0 0");
  EXPECT_EQ(view.Count("grip"), 0);

  view.calls.clear();
  tri.selected = true;
  tri.Draw(view, true);
  EXPECT_EQ(view.Count("point"), 3);
  EXPECT_EQ(view.Count("grip"), 3);
  view.calls.clear();
  // The second argument controls the grips only: a selected polyline still marks its vertices with
  // points when it is false.
  tri.Draw(view, false);
  EXPECT_EQ(view.Count("point"), 3);
  EXPECT_EQ(view.Count("grip"), 0);
}

TEST(PLineTest, OffsetJoinsCornersAtTheLineIntersection) {
  // A positive distance moves each segment to the right of its direction, and neighbours meet
  // where the moved lines cross. In the open corner y = 0 moves to y = -1 and x = 10 to x = 11, so
  // the corner becomes (11, -1), while the free ends just shift sideways. On a counter-clockwise
  // outline the right is the outside, so 1 grows the square and -2 shrinks it to 2..8. Collinear
  // neighbours have no single crossing, and their vertex simply shifts.
  struct Case {
    const char* name;
    PLine p;
    double d;
    std::initializer_list<std::pair<double, double>> expected;
  } cases[] = {
      {"open corner", MakePLine({{0, 0}, {10, 0}, {10, 10}}), 1, {{0, -1}, {11, -1}, {11, 10}}},
      {"ccw square grows", MakePLine({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 1,
       {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}},
      {"ccw square shrinks", MakePLine({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), -2,
       {{2, 2}, {8, 2}, {8, 8}, {2, 8}}},
      {"collinear vertex", MakePLine({{0, 0}, {5, 0}, {10, 0}}), 1, {{0, -1}, {5, -1}, {10, -1}}},
  };
  for (auto& tc : cases) {
    PLine out;
    ASSERT_TRUE(tc.p.Offset(out, tc.d)) << tc.name;
    ExpectVertices(out, tc.expected);
    EXPECT_EQ(out.closed, tc.p.closed) << tc.name;
  }
}

TEST(PLineTest, OffsetFailures) {
  PLine out;
  EXPECT_FALSE(MakePLine({{0, 0}}).Offset(out, 1));
  // The repeated vertex makes a segment of zero length, which has no direction to offset from.
  EXPECT_FALSE(MakePLine({{0, 0}, {0, 0}, {5, 0}}).Offset(out, 1));
  Line wrong;
  // The result has to go into a polyline; another shape type is refused.
  EXPECT_FALSE(MakePLine({{0, 0}, {5, 0}}).Offset(wrong, 1));
  // The output may be the polyline itself.
  PLine self = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  // Each corner depends on the original position of both neighbours, so vertices overwritten while
  // still being read would give wrong corners here.
  ASSERT_TRUE(self.Offset(self, 1));
  ExpectVertices(self, {{0, -1}, {11, -1}, {11, 10}});
}

TEST(PLineTest, OffsetTowardTakesTheSideOfThePoint) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  PLine out;
  // The point picks the side and the distance is given as positive. (5, -3) lies to the right of
  // the first segment, as for an offset of +1; (5, 3) lies to its left and gives the inner corner
  // (9, 1).
  ASSERT_TRUE(p.OffsetToward(out, RealPointType(5, -3), 1));
  ExpectVertices(out, {{0, -1}, {11, -1}, {11, 10}});
  ASSERT_TRUE(p.OffsetToward(out, RealPointType(5, 3), 1));
  ExpectVertices(out, {{0, 1}, {9, 1}, {9, 10}});
  Circle wrong;
  EXPECT_FALSE(p.OffsetToward(wrong, RealPointType(5, 3), 1));
}

TEST(PLineTest, SegmentTestsIncludeTheClosingSegment) {
  const PLine open = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  const PLine closed = MakePLine({{0, 0}, {10, 0}, {10, 10}}, true);
  // This point is on the closing segment from (10, 10) to (0, 0) and 5 away from both other
  // segments, so only the closed polyline can find it.
  const RealPointType onDiagonal(5, 5);
  EXPECT_FALSE(open.IsNear(onDiagonal, 0.01));
  EXPECT_TRUE(closed.IsNear(onDiagonal, 0.01));
  RealPointType out;
  EXPECT_FALSE(open.NearestPoint(RealPointType(5, 5.005), out, 0.01));
  // The foot of (5, 5.005) on the diagonal y = x is (5.0025, 5.0025), about 0.0035 away and so
  // within the tolerance of 0.01.
  ASSERT_TRUE(closed.NearestPoint(RealPointType(5, 5.005), out, 0.01));
  EXPECT_NEAR(out.x, 5.0025, 1e-9);
  EXPECT_TRUE(open.IsNear(RealPointType(10.005, 5), 0.01));
  // The test looks at segments, not vertices, so a lone vertex is not near even its own position.
  EXPECT_FALSE(MakePLine({{1, 1}}).IsNear(RealPointType(1, 1), 0.01));
}

TEST(PLineTest, SnapRunsSegmentsBackwards) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  RealPointType out;
  // The pick is about 0.14 from the corner (10, 0), which is an end of both segments.
  EXPECT_EQ(p.Snap(RealPointType(10.1, 0.1), SnapEnd, 0.5, out), SnapEnd);
  EXPECT_DOUBLE_EQ(out.x, 10);
  EXPECT_DOUBLE_EQ(out.y, 0);
  EXPECT_EQ(p.Snap(RealPointType(4, 0.1), SnapNearest, 0.5, out), SnapNearest);
  EXPECT_NEAR(out.x, 4, 1e-9);
  // Both segments are 5 away, well outside the tolerance of 0.5, so neither mode finds anything.
  EXPECT_EQ(p.Snap(RealPointType(5, 5), SnapNearest | SnapEnd, 0.5, out), SnapNone);
  EXPECT_EQ(p.Snap(RealPointType(10, 0), SnapNone, 0.5, out), SnapNone);
  const PLine closed = MakePLine({{0, 0}, {10, 0}, {10, 10}}, true);
  // The closing segment offers its snap points too: its midpoint (5, 5) is 0.1 from the pick.
  EXPECT_EQ(closed.Snap(RealPointType(5, 5.1), SnapMid, 0.5, out), SnapMid);
  EXPECT_EQ(MakePLine({{0, 0}}).Snap(RealPointType(0, 0), SnapEnd, 1, out), SnapNone);
}

TEST(PLineTest, WindowAndCrossingSelection) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_TRUE(p.IsInRect({-1, -1}, {11, 11}, false));
  // Without crossing every vertex has to be inside, and x = 10 is not. With crossing it is enough
  // that the first segment runs into the rectangle.
  EXPECT_FALSE(p.IsInRect({-1, -1}, {5, 11}, false));
  EXPECT_TRUE(p.IsInRect({-1, -1}, {5, 11}, true));
  EXPECT_FALSE(p.IsInRect({4, 3}, {6, 7}, true));
  // No vertex lies in this rectangle. Only the closing diagonal passes through it, at (5, 5), so
  // crossing has to test segments as well as vertices.
  EXPECT_TRUE(MakePLine({{0, 0}, {10, 0}, {10, 10}}, true).IsInRect({4, 3}, {6, 7}, true));
  // With no vertices nothing lies outside, so the window test holds, but there is also nothing
  // that could cross.
  EXPECT_TRUE(PLine().IsInRect({0, 0}, {1, 1}, false));
  EXPECT_FALSE(PLine().IsInRect({0, 0}, {1, 1}, true));
  EXPECT_TRUE(MakePLine({{0.5, 0.5}}).IsInRect({0, 0}, {1, 1}, true));

  // All three vertices are sqrt(50), about 7.07, from the centre (5, 5): inside radius 8 and
  // outside radius 7.
  EXPECT_TRUE(p.IsInCircle(Circle(5, 5, 8)));
  EXPECT_FALSE(p.IsInCircle(Circle(5, 5, 7)));
  EXPECT_TRUE(PLine().IsInCircle(Circle(5, 5, 1)));
}

TEST(PLineTest, ProjectWithAndWithoutReference) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  RealPointType out;
  // Both segments have a foot for (8, 3): (8, 0) at distance 3 and (10, 3) at distance 2. Without
  // a reference the first segment's foot is taken, although it is the farther one.
  ASSERT_TRUE(p.Project(RealPointType(8, 3), out, nullptr));
  EXPECT_NEAR(out.x, 8, 1e-9);
  EXPECT_NEAR(out.y, 0, 1e-9);
  RealPointType ref(12, 4);
  // With a reference the foot closest to it wins: (10, 3) is about 2.2 from (12, 4), while (8, 0)
  // is about 5.7 away.
  ASSERT_TRUE(p.Project(RealPointType(8, 3), out, &ref));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 3, 1e-9);
  // The perpendiculars meet the lines at (-5, 0) and (10, -5), both beyond the segments, so there
  // is no projection.
  EXPECT_FALSE(p.Project(RealPointType(-5, -5), out, nullptr));
  EXPECT_FALSE(MakePLine({{0, 0}}).Project(RealPointType(0, 0), out, nullptr));
}

TEST(PLineTest, DistanceAlong) {
  const PLine open = MakePLine({{0, 0}, {10, 0}, {10, 10}});
  const PLine closed = MakePLine({{0, 0}, {10, 0}, {10, 10}}, true);
  // The distance adds up the whole segments before the hit and the part of the segment hit, such
  // as 10 + 3 = 13. A point on no segment gives the full length, 20, so the result alone doesn't
  // tell a miss from the end point.
  struct Case {
    const char* name;
    const PLine* p;
    RealPointType at;
    double distance;
  } cases[] = {
      {"first segment", &open, {4, 0}, 4},
      {"second segment", &open, {10, 3}, 13},
      {"not on it", &open, {3, 7}, 20},
      {"closing segment", &closed, {5, 5}, 20 + std::sqrt(50.0)},
  };
  for (const auto& tc : cases)
    EXPECT_NEAR(tc.p->DistanceAlong(tc.at, 0.01), tc.distance, 1e-9) << tc.name;
  EXPECT_DOUBLE_EQ(MakePLine({{1, 1}}).DistanceAlong(RealPointType(1, 1), 0.01), 0);
}

TEST(PLineTest, TransformsEveryVertexAndStretchesInside) {
  PLine p = MakePLine({{1, 0}, {2, 0}});
  // Scaling comes before the rotation: (1, 0) becomes (2, 0) with the X factor 2 and then turns to
  // (0, 2). Turning first would apply the Y factor 3 and give (0, 3).
  EXPECT_EQ(p.Transform(RealPointType(0, 0), 0, 0, 2, 3, 90), 0);
  ExpectVertices(p, {{0, 2}, {0, 4}});
  p.Move(1, 1);
  p.Scale(2);
  ExpectVertices(p, {{2, 6}, {2, 10}});
  // The window holds (2, 6) but not (2, 10), so only the first vertex moves, by the difference of
  // the last two points, (1, 0).
  EXPECT_TRUE(p.Stretch({0, 0}, {5, 7}, {0, 0}, {1, 0}));
  ExpectVertices(p, {{3, 6}, {2, 10}});
}

TEST(PLineTest, PropertiesAndRecord) {
  PLine p = MakePLine({{0, 0}, {3, 0}, {3, 4}}, true);
  std::string v;
  ASSERT_TRUE(p.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "PLine");
  ASSERT_TRUE(p.GetProperty(PropPointsCount, v));
  EXPECT_EQ(v, "3");
  ASSERT_TRUE(p.GetProperty(PropIsClosed, v));
  EXPECT_EQ(v, "Yes");
  ASSERT_TRUE(p.GetProperty(PropLength, v));
  EXPECT_EQ(v, "12");
  EXPECT_FALSE(p.SetProperty(PropPointsCount, "5"));
  EXPECT_TRUE(p.SetProperty(PropLayer, "5"));
  EXPECT_EQ(p.layer, 5);
  ElementRecord rec;
  // The preset type shows that the record stays untouched when the polyline reports 1, having no
  // record form.
  rec.type = 77;
  EXPECT_EQ(p.ToElementRecord(rec, 1), 1);
  EXPECT_EQ(rec.type, 77);
  EXPECT_FALSE(p.IsContourPart());
  Shape *a = nullptr, *b = nullptr;
  EXPECT_FALSE(p.Break(RealPointType(1, 0), RealPointType(2, 0), a, b));
  EXPECT_EQ(p.Join(p), nullptr);
}

TEST(PLineTest, TextFormOfTheOpenExample) {
  const PLine p = MakePLine({{0, 0}, {10, 0}, {10, 5}});
  std::string text;
  ASSERT_TRUE(p.ToText(text));
  // Zeros are written as empty fields. After the count 3 comes the first vertex (0, 0), and each
  // later vertex is the difference to the one before: +10, 0 and then 0, +5.
  EXPECT_EQ(text, "8,,,,,3,,,10,,,5");
  PLine back;
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_TRUE(back.IsSame(p));

  PLine closed = MakePLine({{1.5, -2}, {0, 0}}, true);
  closed.layer = 12;
  closed.selected = true;
  ASSERT_TRUE(closed.ToText(text));
  EXPECT_EQ(text, "8,12,1,1,,2,1.5,-2,-1.5,2");
}

TEST(PLineTest, ReadingVertexFields) {
  // Vertices are read as differences, so 1,2,3,4 gives (1, 2) and (4, 6). A failed read keeps the
  // complete vertices found so far. With the count of 2000000000 reading has to end with the text;
  // storage reserved for that many coordinate pairs would be 32 GB or more.
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    std::initializer_list<std::pair<double, double>> vertices;
    const char* rest;
  } cases[] = {
      {"last y without comma", "8,,,,,2,1,2,3,4", true, {{1, 2}, {4, 6}}, ""},
      {"trailing fields are the rest", "8,,,,,1,1,2,x,y", true, {{1, 2}}, "x,y"},
      {"one vertex at the origin", "8,,,,,1,,", true, {{0, 0}}, ""},
      {"count zero", "8,,,,,0,1,2", true, {}, "1,2"},
      {"no vertex fields", "8,,,,,0", true, {}, ""},
      {"x without y", "8,,,,,2,1,2,3", false, {{1, 2}}, ""},
      {"claims far more than it holds", "8,,,,,2000000000,1,1,1,1", false, {{1, 1}, {2, 2}}, ""},
      {"negative count", "8,,,,,-3,1,1", false, {}, "1,1"},
      {"over-long field counts as empty", nullptr, true, {{0, 2}}, ""},
  };
  for (const auto& tc : cases) {
    // A null text stands for the case built at run time: an x field of 300 digits, which reads as
    // 0 without upsetting the y after it.
    std::string text = tc.text ? tc.text : "8,,,,,1," + std::string(300, '7') + ",2";
    PLine p;
    // A preset rest shows that it is assigned in every case, even when the expected rest is empty.
    std::string rest = "unset";
    EXPECT_EQ(p.FromText(text, rest), tc.ok) << tc.name;
    ExpectVertices(p, tc.vertices);
    EXPECT_EQ(rest, tc.rest) << tc.name;
  }
}

TEST(PLineTest, ReadingClearsOldVerticesAndFlags) {
  PLine p = MakePLine({{5, 5}, {6, 6}}, true);
  // The blank flag fields have to reset closed to false rather than leave the old value, and the
  // new vertex replaces the two old ones.
  ASSERT_TRUE(p.FromWholeText("8,3,,,,1,7,8"));
  EXPECT_FALSE(p.closed);
  EXPECT_EQ(p.layer, 3);
  ExpectVertices(p, {{7, 8}});
}

TEST(PLineTest, LongVertexListsReadBackWithoutDrift) {
  // Values that are not short decimals: each written difference is rounded to 15 digits,
  // and the reader sums them up.
  PLine p;
  double x = 0.1, y = -1234.5678;
  for (int i = 0; i < 20000; ++i) {
    // The steps in y reach about 363, where 15 digits leave an error of up to 5e-13 each. If those
    // errors simply added up over 20000 vertices, they could exceed the bound of 1e-11 checked
    // below.
    x += 0.3 + 1.0 / (i + 7.0);
    y = std::sin(i * 0.37) * 987.654321;
    p.AddVertex(RealPointType(x, y));
  }
  std::string text;
  ASSERT_TRUE(p.ToText(text));
  PLine back;
  ASSERT_TRUE(back.FromWholeText(text));
  ASSERT_EQ(back.Count(), p.Count());
  double worst = 0;
  for (int i = 0; i < p.Count(); ++i)
    worst = std::max(worst, std::max(std::fabs(back.Vertex(i)->x - p.Vertex(i)->x),
                                     std::fabs(back.Vertex(i)->y - p.Vertex(i)->y)));
  EXPECT_LT(worst, 1e-11);
  EXPECT_TRUE(back.IsSame(p));
}

}  // namespace
