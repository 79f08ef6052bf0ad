// Long outlines searched on a simplified copy: the copy stays within its tolerance of the exact
// outline, and every pose the search gives keeps the spacing by the exact test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "nesting/collision_index.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_geometry.h"
#include "nesting/position_search.h"
#include "test_parts.h"

namespace {

using collision::IndexFor;
using collision::ItemShape;
using collision::Meets;

// A loop of n elements about (cx, cy) whose radius wanders slowly (a smooth outline of many
// short segments, as sampled curves are), with every `arcEvery`-th element an arc bulging
// outwards (0: none). With `open`, the last element is left out.
std::unique_ptr<NestPart> MakeLongLoop(int n, double cx, double cy, double r, int arcEvery,
                                       bool open, std::mt19937& rng) {
  std::uniform_real_distribution<double> phase(0, 2 * M_PI), amp(0.01, 0.05);
  const double p1 = phase(rng), p2 = phase(rng), a1 = amp(rng), a2 = amp(rng);
  std::normal_distribution<double> noise(0, 0.002);
  auto part = std::make_unique<NestPart>();
  part->name = "LONG";
  std::vector<RealPointType> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rr = r * (1 + a1 * std::sin(3 * a + p1) + a2 * std::sin(7 * a + p2)) + noise(rng);
    pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  for (int i = 0; i < (open ? n - 1 : n); ++i) {
    const RealPointType& p = pts[i];
    const RealPointType& q = pts[(i + 1) % n];
    if (arcEvery > 0 && i % arcEvery == 0) {
      part->AddShape(test_parts::NewArcOverChord(p, q, cx, cy, 1));
    } else {
      part->AddShape(test_parts::NewLine(p.x, p.y, q.x, q.y, 1));
    }
  }
  return part;
}

struct LoopCase {
  const char* name;
  int n;
  int arcEvery;
  bool open;
};
const LoopCase kLoops[] = {
    {"segments only", 3000, 0, false},
    {"segments with arcs", 3000, 7, false},
    {"open chain with arcs", 2500, 11, true},
};

// Every vertex and every segment's middle of the exact outline lies within the tolerance of
// the copy (the distance to a segment being convex, that holds for whole segments); arcs are
// kept as they are, the bounds are the exact ones and far fewer elements remain.
TEST(SimplifiedSearch, CopyLiesWithinToleranceOfTheExactOutline) {
  std::mt19937 rng(7);
  for (const LoopCase& c : kLoops) {
    SCOPED_TRACE(c.name);
    auto part = MakeLongLoop(c.n, 0, 0, 100, c.arcEvery, c.open, rng);
    NestInsertSet item(part.get());
    ItemShape exact;
    exact.Build(&item, true, true);
    ASSERT_GT(exact.elems.size(), NestConst::SimplifyMinElements);
    const double tol = 0.05;
    ItemShape copy;
    ASSERT_TRUE(collision::SimplifyItemShape(exact, tol, copy));
    EXPECT_LT(copy.elems.size() * 2, exact.elems.size());
    EXPECT_EQ(copy.clearanceGrowth, tol);
    EXPECT_EQ(copy.boundsMin.x, exact.boundsMin.x);
    EXPECT_EQ(copy.boundsMin.y, exact.boundsMin.y);
    EXPECT_EQ(copy.width, exact.width);
    EXPECT_EQ(copy.height, exact.height);
    auto arcs = [](const ItemShape& s) {
      return std::count_if(s.elems.begin(), s.elems.end(),
                           [](const collision::IndexedElement& e) { return e.rec.kind == DwgArc; });
    };
    EXPECT_EQ(arcs(copy), arcs(exact));
    auto closed = [](const ItemShape& s) {
      return std::count_if(s.contours.begin(), s.contours.end(),
                           [](const collision::Contour& k) { return k.closed; });
    };
    EXPECT_EQ(copy.contours.size(), exact.contours.size());
    EXPECT_EQ(closed(copy), closed(exact));
    double worst = 0;
    for (const collision::IndexedElement& e : exact.elems) {
      if (e.rec.kind != DwgSegment) continue;
      const DWGDATA& r = e.rec;
      for (double u : {0.0, 0.5, 1.0})
        worst = std::max(worst, test_parts::DistanceToShape(copy, r.c1 + u * (r.c3 - r.c1), r.c2 + u * (r.c4 - r.c2)));
    }
    EXPECT_LE(worst, tol + 1e-9);
  }
}

// The hierarchy of a long outline (split in the order of its elements) finds exactly the
// elements whose boxes overlap a query box, as a walk over every element does.
TEST(SimplifiedSearch, LongOutlineHierarchyFindsExactlyTheOverlappingBoxes) {
  std::mt19937 rng(5);
  auto part = MakeLongLoop(4000, 0, 0, 100, 9, false, rng);
  NestInsertSet item(part.get());
  ItemShape exact;
  exact.Build(&item, true, true);
  ASSERT_FALSE(exact.tree.empty());
  std::uniform_real_distribution<double> at(-120, 120), size(0.01, 40);
  for (int q = 0; q < 200; ++q) {
    const double x = at(rng), y = at(rng);
    const collision::Box box{x, y, x + size(rng), y + size(rng)};
    EXPECT_EQ(test_parts::NearByHierarchy(exact, box), test_parts::NearByWalk(exact, box))
        << "query " << q;
  }
}

// An outline whose segments share no ends (or that has too few to drop) gives no copy.
TEST(SimplifiedSearch, NothingToDropGivesNoCopy) {
  auto part = std::make_unique<NestPart>();
  for (int i = 0; i < 50; ++i) part->AddShape(test_parts::NewLine(i * 3.0, 0, i * 3.0 + 1, 0.5, 1));
  NestInsertSet item(part.get());
  ItemShape exact;
  exact.Build(&item, true, true);
  ItemShape copy;
  EXPECT_FALSE(collision::SimplifyItemShape(exact, 0.05, copy));
  EXPECT_FALSE(collision::SimplifyItemShape(exact, 0.0, copy));
}

// Random long loops (some with arcs) searched beside a random long obstacle loop: every pose
// the simplified search takes keeps the spacing and the margin by the exact test, and it
// finds a position wherever the exact search finds one.
TEST(SimplifiedSearch, PosesKeepTheSpacingByTheExactTest) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> where(150, 350), radius(60, 110);
  const double spacings[] = {0.5, 5, 20};
  for (int trial = 0; trial < 9; ++trial) {
    SCOPED_TRACE(trial);
    const LoopCase& shapeCase = kLoops[trial % 3];
    auto obstaclePart = MakeLongLoop(2400, where(rng), where(rng), radius(rng), trial % 2 ? 5 : 0,
                                     false, rng);
    auto itemPart = MakeLongLoop(shapeCase.n, 0, 0, radius(rng), shapeCase.arcEvery,
                                 shapeCase.open, rng);
    NestInsertSet obstacle(obstaclePart.get());
    obstacle.UpdateOutline(true, true);
    List<Shape*> shapes;
    ElementChain chain;
    CopyShapes(obstacle.outline.shapes, shapes, true, true, true);
    ShapesToElements(obstacle.outline.shapes, chain, true, true);
    NestRegion region;
    region.L = 900;
    region.W = 500;
    region.m = 10;
    region.s = spacings[trial / 3];
    region.t = 2;
    NestInsertSet item(itemPart.get());
    ItemShape exact;
    exact.Build(&item, true, true);
    const collision::CollisionIndex& index = IndexFor(chain);
    SearchContext ctx = MakeSearchContext(shapes, index, region);
    ctx.obstacleOuter = index.elems.size() >= exact.elems.size();
    RealPointType fast, slow;
    bool fastFound = false, slowFound = false;
    ASSERT_TRUE(SearchPositionSimplified(exact, region, ctx, nullptr, fast, &fastFound));
    ASSERT_TRUE(SearchPosition(exact, region, ctx, nullptr, slow, &slowFound));
    EXPECT_EQ(fastFound, slowFound);
    ASSERT_TRUE(fastFound);
    const double x = exact.boundsMin.x + fast.x, y = exact.boundsMin.y + fast.y;
    EXPECT_FALSE(Meets(exact, index, x, y, ctx.obstacleOuter, region.s));

    // The search on the copy alone, from the elements without contours or hierarchy, takes
    // the position the full search took when that one passed its exact test there.
    ItemShape elementsOnly;
    elementsOnly.BuildElementsOnly(&item, true, true);
    ASSERT_EQ(elementsOnly.elems.size(), exact.elems.size());
    RealPointType onCopy;
    bool simplified = false, copyFound = false;
    ASSERT_TRUE(SearchSimplifiedCopy(elementsOnly, region, ctx, nullptr, onCopy, simplified,
                                     copyFound));
    EXPECT_TRUE(simplified);
    ASSERT_TRUE(copyFound);
    if (!Meets(exact, index, exact.boundsMin.x + onCopy.x, exact.boundsMin.y + onCopy.y,
               ctx.obstacleOuter, region.s)) {
      EXPECT_EQ(onCopy.x, fast.x);
      EXPECT_EQ(onCopy.y, fast.y);
    }
    EXPECT_GE(x, region.m - 1e-9);
    EXPECT_GE(y, region.m - 1e-9);
    EXPECT_LE(x + exact.width, region.L - region.m + 1e-6);
    EXPECT_LE(y + exact.height, region.W - region.m + 1e-6);
    shapes.Clear();
  }
}

}  // namespace
