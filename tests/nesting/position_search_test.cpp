// The drop-and-slide position search on its own: an item among fixed obstacles in a region.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <memory>

#include "nesting/nest_geometry.h"
#include "nesting/position_search.h"
#include "test_parts.h"

namespace {

using collision::IndexFor;
using collision::ItemShape;

// Obstacles of a search: shapes and their contour elements.
struct Obstacles {
  List<Shape*> shapes;
  ElementChain chain;
  std::vector<std::unique_ptr<NestPart>> parts;
  void AddRect(double x, double y, double w, double h) {
    parts.push_back(test_parts::MakeRectPart(w, h));
    NestInsertSet item(parts.back().get());
    item.MoveBy(FilterAll, x, y);
    item.UpdateOutline(true, true);
    CopyShapes(item.outline.shapes, shapes, true, true, true);
    ShapesToElements(item.outline.shapes, chain, true, true);
  }
  ~Obstacles() { shapes.Clear(); }
};

NestRegion Region(double L, double W, double m, double s) {
  NestRegion r;
  r.L = L;
  r.W = W;
  r.m = m;
  r.s = s;
  r.t = std::max(s, 1.0);
  return r;
}

// Where the search puts a w x h rectangle: the lower-left corner of its box.
struct Found {
  bool ok = false;
  RealPointType corner;
};
Found Search(Obstacles& obstacles, const NestRegion& region, double w, double h,
             StopFlag stop = nullptr) {
  auto part = test_parts::MakeRectPart(w, h);
  NestInsertSet item(part.get());
  ItemShape shape;
  shape.Build(&item, true, true);
  const collision::CollisionIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeSearchContext(obstacles.shapes, index, region);
  RealPointType tr;
  Found f;
  f.ok = SearchPosition(shape, region, ctx, stop, tr);
  f.corner = RealPointType(shape.boundsMin.x + tr.x, shape.boundsMin.y + tr.y);
  return f;
}

TEST(PositionSearch, EmptyRegionGivesTheCornerInsideTheMargin) {
  Obstacles none;
  NestRegion r = Region(1000, 500, 20, 10);
  Found f = Search(none, r, 100, 50);
  ASSERT_TRUE(f.ok);
  EXPECT_DOUBLE_EQ(f.corner.x, 20);
  EXPECT_DOUBLE_EQ(f.corner.y, 20);
  r.x0 = 300;
  r.y0 = -40;
  f = Search(none, r, 100, 50);
  EXPECT_DOUBLE_EQ(f.corner.x, 320);
  EXPECT_DOUBLE_EQ(f.corner.y, -20);
}

TEST(PositionSearch, ItemGoesBesideOrAboveTheObstaclesWithoutMeetingThem) {
  struct Case {
    const char* name;
    double w, h;
  } cases[] = {{"fits above the block", 100, 50}, {"too tall above: beside the block", 100, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Obstacles obstacles;
    obstacles.AddRect(0, 0, 400, 200);
    NestRegion r = Region(1000, 400, 0, 10);
    Found f = Search(obstacles, r, c.w, c.h);
    ASSERT_TRUE(f.ok);
    const bool above = f.corner.y >= 200, beside = f.corner.x >= 400;
    EXPECT_TRUE(above || beside) << f.corner.x << ", " << f.corner.y;
    EXPECT_LE(f.corner.y + c.h, 400);
    EXPECT_LE(f.corner.x + c.w, 1000);
  }
}

// The drop goes in whole scan steps and stops the spacing from the bar below; settling then
// lowers the item twice by a third of a step where that keeps the spacing: from 110 to
// 103.33 over a bar whose top is at 93 (spacing and step 10). The tall post far right keeps
// the drop starting high.
TEST(PositionSearch, SettlingLowersTwiceByAThirdOfAStep) {
  Obstacles obstacles;
  obstacles.AddRect(0, 0, 200, 93);
  obstacles.AddRect(800, 0, 100, 500);
  Found f = Search(obstacles, Region(1000, 1000, 0, 10), 50, 50);
  ASSERT_TRUE(f.ok);
  EXPECT_NEAR(f.corner.x, 0, 1e-9);
  EXPECT_NEAR(f.corner.y, 110 - 2 * 10.0 / 3, 1e-9);
}

// Every position the search takes keeps the spacing from every obstacle and the margin from
// every edge, whatever the spacing and the shapes (an independent distance check of boxes).
TEST(PositionSearch, FoundPositionsKeepTheSpacingAndTheMargin) {
  struct Case {
    double spacing, margin;
  } cases[] = {{0.5, 0}, {1, 0}, {5, 20}, {20, 20}, {7.3, 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    Obstacles obstacles;
    obstacles.AddRect(c.margin, c.margin, 300, 120.37);
    obstacles.AddRect(c.margin + 300.2 + c.spacing, c.margin, 80, 260);
    obstacles.AddRect(c.margin + 37, c.margin + 120.37 + c.spacing + 0.01, 41, 33);
    NestRegion r = Region(900, 600, c.margin, c.spacing);
    for (double w : {3.0, 40.0, 150.0}) {
      Found f = Search(obstacles, r, w, 0.7 * w);
      ASSERT_TRUE(f.ok);
      const double x0 = f.corner.x, y0 = f.corner.y, x1 = x0 + w, y1 = y0 + 0.7 * w;
      EXPECT_GE(x0, c.margin - 1e-9);
      EXPECT_GE(y0, c.margin - 1e-9);
      EXPECT_LE(x1, 900 - c.margin + 1e-9);
      EXPECT_LE(y1, 600 - c.margin + 1e-9);
      // Gaps to the three boxes.
      const double boxes[3][4] = {{c.margin, c.margin, c.margin + 300, c.margin + 120.37},
                                  {c.margin + 300.2 + c.spacing, c.margin,
                                   c.margin + 380.2 + c.spacing, c.margin + 260},
                                  {c.margin + 37, c.margin + 120.38 + c.spacing, c.margin + 78,
                                   c.margin + 153.38 + c.spacing}};
      for (const auto& b : boxes) {
        const double dx = std::max({b[0] - x1, x0 - b[2], 0.0});
        const double dy = std::max({b[1] - y1, y0 - b[3], 0.0});
        EXPECT_GE(std::hypot(dx, dy), c.spacing - 1e-9) << w << " at " << x0 << ", " << y0;
      }
    }
  }
}

// A region too small inside its margins for the item: the fallback at once.
TEST(PositionSearch, ItemLargerThanTheRegionInsideItsMarginsGetsTheFallback) {
  Obstacles none;
  Found f = Search(none, Region(1000, 500, 100, 10), 700, 200);
  ASSERT_TRUE(f.ok);
  EXPECT_DOUBLE_EQ(f.corner.x, 100);  // the fallback of an empty region: its margin corner
  EXPECT_DOUBLE_EQ(f.corner.y, 100);
  Obstacles one;
  one.AddRect(100, 100, 50, 50);
  f = Search(one, Region(1000, 500, 100, 10), 200, 301);
  EXPECT_DOUBLE_EQ(f.corner.x, 160);  // right of everything, the spacing away
  EXPECT_DOUBLE_EQ(f.corner.y, 100);
}

TEST(PositionSearch, NoRoomGivesTheFallbackRightOfEverything) {
  Obstacles obstacles;
  obstacles.AddRect(0, 0, 1000, 400);
  Found f = Search(obstacles, Region(1000, 400, 0, 10), 200, 100);
  ASSERT_TRUE(f.ok);
  EXPECT_DOUBLE_EQ(f.corner.x, 1010);
  EXPECT_DOUBLE_EQ(f.corner.y, 0);
}

TEST(PositionSearch, StopFlagEndsTheSearch) {
  Obstacles obstacles;
  obstacles.AddRect(0, 0, 400, 200);
  std::atomic<std::uint8_t> stop{1};
  EXPECT_FALSE(Search(obstacles, Region(1000, 400, 0, 10), 100, 50, &stop).ok);
}

}  // namespace
