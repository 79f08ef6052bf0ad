// The collision index: the meeting test of an item against indexed obstacles, and the index
// kept in step with a chain that grows and shrinks.
#include <gtest/gtest.h>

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

TEST(CollisionIndex, MeetsWhenTouchingCrossingOrInsideAndNotWhenApart) {
  auto block = test_parts::MakeRectPart(100, 100);
  auto ring = test_parts::MakeRingPart(40, 30);  // hole on an inner layer: not an obstacle
  ElementChain chain;
  AddOutline(chain, block.get(), 0, 0);
  AddOutline(chain, ring.get(), 300, 50);  // ring from (260, 10) to (340, 90)
  const CollisionIndex& index = IndexFor(chain);

  struct Case {
    const char* name;
    double w, h;  // the item, a rectangle
    double x, y;  // its lower-left corner
    bool meets;
  } cases[] = {
      {"apart to the right", 50, 50, 100.5, 0, false},
      {"edge on edge at the right", 50, 50, 100, 0, true},
      {"edge on edge on top", 50, 50, 20, 100, true},
      {"corner on corner", 50, 50, 100, 100, true},
      {"crossing", 50, 50, 80, 80, true},
      {"wholly inside the block", 20, 20, 40, 40, true},
      {"block wholly inside the item", 300, 300, -100, -100, true},
      {"inside the ring's material", 4, 4, 330, 48, true},
      {"in the ring's hole: the hole is no obstacle with inner contours ignored", 10, 10, 295, 45,
       true},
      {"between block and ring", 100, 50, 140, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe item(test_parts::MakeRectPart(c.w, c.h));
    // Either chain may be the outer one of the crossing test; the answer must not depend on it.
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, true), c.meets);
    EXPECT_EQ(Meets(item.shape, index, c.x, c.y, false), c.meets);
  }
}

TEST(CollisionIndex, FollowsTheChainAsItGrowsAndIsRefilled) {
  auto block = test_parts::MakeRectPart(100, 100);
  Probe item(test_parts::MakeRectPart(10, 10));
  ElementChain chain;
  AddOutline(chain, block.get(), 0, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 5000, 5000, true));
  // A block far away, beyond the grid laid for the first one, is indexed on the next sync.
  AddOutline(chain, block.get(), 4990, 4990);
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 5000, 5000, true));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 50, 50, true));
  // Refilled with the first block only: the far one is gone.
  chain.Clear();
  AddOutline(chain, block.get(), 0, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 5000, 5000, true));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 50, 50, true));
  // Refilled with something else at the same length: records are compared, not counted.
  chain.Clear();
  AddOutline(chain, block.get(), 2000, 0);
  EXPECT_FALSE(Meets(item.shape, IndexFor(chain), 50, 50, true));
  EXPECT_TRUE(Meets(item.shape, IndexFor(chain), 2050, 50, true));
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
