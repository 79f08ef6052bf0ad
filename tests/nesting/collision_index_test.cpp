// The collision index: the meeting test of an item against indexed obstacles, element
// distances, and the index kept in step with a chain that grows and shrinks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "nesting/collision_index.h"
#include "nesting/nest_geometry.h"
#include "test_parts.h"

namespace {

using collision::CollisionIndex;
using collision::IndexFor;
using collision::ItemShape;
using collision::Meets;

// Appends the outline of the part, moved by (dx, dy), to the chain.
void AddOutline(ElementChain& chain, NestPart* part, double dx, double dy) {
  NestInsertSet item(part);
  item.MoveBy(FilterAll, dx, dy);
  item.UpdateOutline(true, true);
  ShapesToElements(item.outline.shapes, chain, true, true);
}

struct Probe {
  std::unique_ptr<NestPart> part;
  NestInsertSet item;
  ItemShape shape;
  explicit Probe(std::unique_ptr<NestPart> p) : part(std::move(p)), item(part.get()) {
    shape.Build(&item, true, true);
  }
};

// The meeting test with no clearance (touching counts) and with a clearance of 10 (coming
// closer than 10 counts), against a block and a disc.
TEST(CollisionIndex, MeetsWhenCloserThanTheClearanceOrInside) {
  auto block = test_parts::MakeRectPart(100, 100);
  auto ring = test_parts::MakeRingPart(40, 30);  // hole on an inner layer: not an obstacle
  ElementChain chain;
  AddOutline(chain, block.get(), 0, 0);
  AddOutline(chain, ring.get(), 300, 50);  // disc of radius 40 about (300, 50)
  const CollisionIndex& index = IndexFor(chain);
  const double c45 = std::sqrt(0.5);

  struct Case {
    const char* name;
    double w, h;  // the item, a rectangle
    double x, y;  // its lower-left corner
    bool touching, within10;
  } cases[] = {
      {"far apart", 50, 50, 140, 0, false, false},
      {"apart by 0.5 to the right", 50, 50, 100.5, 0, false, true},
      {"apart by just under 10", 50, 50, 109.99, 0, false, true},
      {"apart by exactly 10", 50, 50, 110, 0, false, false},
      {"apart by 10 above", 50, 50, 20, 110, false, false},
      {"edge on edge at the right", 50, 50, 100, 0, true, true},
      {"edge on edge after rounding", 50, 50, 100 + 1e-12, 0, true, true},
      {"edge on edge on top", 50, 50, 20, 100, true, true},
      {"corner on corner", 50, 50, 100, 100, true, true},
      {"crossing", 50, 50, 80, 80, true, true},
      {"wholly inside the block", 20, 20, 40, 40, true, true},
      {"block wholly inside the item", 300, 300, -100, -100, true, true},
      {"right of the disc by 9.9", 10, 10, 349.9, 45, false, true},
      {"right of the disc by 10.1", 10, 10, 350.1, 45, false, false},
      {"corner off the disc by 9.95", 10, 10, 300 + 49.95 * c45, 50 + 49.95 * c45, false, true},
      {"corner off the disc by 10.05", 10, 10, 300 + 50.05 * c45, 50 + 50.05 * c45, false, false},
      {"inside the disc's material", 4, 4, 330, 48, true, true},
      {"in the ring's hole: with inner contours ignored the disc is solid", 10, 10, 295, 45, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe item(test_parts::MakeRectPart(c.w, c.h));
    // Either chain may be the outer one of the crossing test; the answer must not depend on it.
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, true, 0), c.touching);
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, false, 0), c.touching);
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, true, 10), c.within10);
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, false, 10), c.within10);
  }
}

// Element distances against a plain reference: both elements flattened into many points.
TEST(CollisionIndex, ElementDistanceMatchesDenseSampling) {
  auto seg = [](double x1, double y1, double x2, double y2) {
    DWGDATA d{};
    d.kind = DwgSegment;
    d.c1 = x1, d.c2 = y1, d.c3 = x2, d.c4 = y2;
    return d;
  };
  auto arc = [](double cx, double cy, double r, double a0, double a1) {
    DWGDATA d{};
    d.kind = DwgArc;
    d.c1 = cx, d.c2 = cy, d.c3 = r, d.c4 = a0, d.c5 = a1;
    return d;
  };
  auto circle = [](double cx, double cy, double r) {
    DWGDATA d{};
    d.kind = DwgCircle;
    d.c1 = cx, d.c2 = cy, d.c3 = r;
    return d;
  };
  auto sample = [](const DWGDATA& d, int n) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= n; ++i) {
      double f = double(i) / n;
      if (d.kind == DwgSegment) {
        pts.push_back({d.c1 + f * (d.c3 - d.c1), d.c2 + f * (d.c4 - d.c2)});
      } else {
        double a0 = d.kind == DwgCircle ? 0 : d.c4, a1 = d.kind == DwgCircle ? 360 : d.c5;
        while (a1 <= a0) a1 += 360;
        double a = (a0 + f * (a1 - a0)) * M_PI / 180;
        pts.push_back({d.c1 + d.c3 * std::cos(a), d.c2 + d.c3 * std::sin(a)});
      }
    }
    return pts;
  };
  struct Case {
    const char* name;
    DWGDATA a, b;
  } cases[] = {
      {"parallel segments", seg(0, 0, 10, 0), seg(2, 3, 8, 3)},
      {"crossing segments", seg(0, 0, 10, 10), seg(0, 10, 10, 0)},
      {"segment end near another's middle", seg(0, 0, 10, 0), seg(5, 2, 5, 9)},
      {"segment past a circle", seg(-20, 15, 20, 15), circle(0, 0, 10)},
      {"segment through a circle", seg(-20, 5, 20, 5), circle(0, 0, 10)},
      {"segment inside a circle", seg(-2, 1, 3, 2), circle(0, 0, 10)},
      {"segment tangent to a circle", seg(10, -20, 10, 20), circle(0, 0, 10)},
      {"segment tangent to an arc", seg(-20, 3, 20, 3), arc(0, 0, 3, 45, 135)},
      {"segment beside an arc's gap", seg(-20, -15, 20, -15), arc(0, 0, 10, 0, 180)},
      {"segment across an arc's gap", seg(-20, -5, 20, -5), arc(0, 0, 10, 0, 180)},
      {"arcs facing each other", arc(0, 0, 10, -60, 60), arc(30, 0, 10, 120, 240)},
      {"arcs turned away", arc(0, 0, 10, 120, 240), arc(30, 0, 10, -60, 60)},
      {"crossing circles", circle(0, 0, 10), circle(15, 0, 10)},
      {"circle inside a circle", circle(0, 0, 10), circle(2, 1, 3)},
      {"concentric arcs", arc(0, 0, 10, 0, 90), arc(0, 0, 14, 45, 200)},
      {"arc over 0 degrees", arc(0, 0, 10, 300, 60), seg(13, -30, 13, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pa = sample(c.a, 1500), pb = sample(c.b, 1500);
    double ref = 1e300;
    for (auto [x, y] : pa)
      for (auto [u, v] : pb) ref = std::min(ref, std::hypot(x - u, y - v));
    const double got = collision::ElementDistance(c.a, c.b);
    EXPECT_NEAR(got, ref, 0.03);
    EXPECT_NEAR(collision::ElementDistance(c.b, c.a), got, 1e-9);
  }
  // Tangents at many angles: rounding must not turn touching into a distance.
  for (int k = 0; k < 360; ++k) {
    const double a = k * 1.37 * M_PI / 180, r = 97.3;
    const double px = 500 + r * std::cos(a), py = -200 + r * std::sin(a);
    const double tx = -std::sin(a) * 40, ty = std::cos(a) * 40;
    const DWGDATA touching = seg(px - tx, py - ty, px + 1.5 * tx, py + 1.5 * ty);
    const double deg = k * 1.37;
    EXPECT_LT(collision::ElementDistance(touching, circle(500, -200, r)), 1e-9) << k;
    EXPECT_LT(collision::ElementDistance(touching, arc(500, -200, r, deg - 20, deg + 30)), 1e-9) << k;
  }
}

TEST(CollisionIndex, FollowsTheChainAsItGrowsAndIsRefilled) {
  auto block = test_parts::MakeRectPart(100, 100);
  Probe item(test_parts::MakeRectPart(10, 10));
  ElementChain chain;
  AddOutline(chain, block.get(), 0, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 5000, 5000, true, 0));
  // A block far away, beyond the grid laid for the first one, is indexed on the next sync.
  AddOutline(chain, block.get(), 4990, 4990);
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 5000, 5000, true, 0));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 50, 50, true, 0));
  // Refilled with the first block only: the far one is gone.
  chain.Clear();
  AddOutline(chain, block.get(), 0, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 5000, 5000, true, 0));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 50, 50, true, 0));
  // Refilled with something else at the same length: records are compared, not counted.
  chain.Clear();
  AddOutline(chain, block.get(), 2000, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 50, 50, true, 0));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 2050, 50, true, 0));
}

TEST(CollisionIndex, QueryReportsEveryElementOnceAcrossItsCells) {
  auto big = test_parts::MakeRectPart(5000, 40);  // long sides span many cells
  auto small = test_parts::MakeRectPart(10, 10);
  ElementChain chain;
  for (int i = 0; i < 20; ++i) AddOutline(chain, small.get(), 30.0 * i, 100);
  AddOutline(chain, big.get(), 0, 0);
  const CollisionIndex& index = IndexFor(chain);
  std::multiset<int> seen;
  index.Query(collision::Box{-10, -10, 6000, 200}, [&](int i) {
    seen.insert(i);
    return false;
  });
  EXPECT_EQ(seen.size(), index.elems.size());
  for (int i : seen) EXPECT_EQ(seen.count(i), 1u) << i;
}

}  // namespace
