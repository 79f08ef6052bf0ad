// The drop-and-slide position search on its own: an item among fixed obstacles in a region.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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
