// Long outlines: the meeting test through the item's bounding-box hierarchy against plain
// pairwise distances, and the turned bounds of large point sets against every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "nesting/auto_nest_lib.h"
#include "nesting/collision_index.h"
#include "nesting/hull_bounds.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_geometry.h"
#include "test_parts.h"

namespace {

using collision::IndexFor;
using collision::ItemShape;
using collision::Meets;

// A closed wavy loop of n elements about (cx, cy): segments, with every fifth element an arc
// bulging outwards when arcs are asked for.
std::unique_ptr<NestPart> MakeWavyLoop(int n, double cx, double cy, double r, bool arcs,
                                       std::mt19937& rng) {
  std::uniform_real_distribution<double> wobble(0.85, 1.15);
  auto part = std::make_unique<NestPart>();
  part->name = "WAVY";
  std::vector<RealPointType> pts;
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n, rr = r * wobble(rng);
    pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  for (int i = 0; i < n; ++i) {
    const RealPointType& p = pts[i];
    const RealPointType& q = pts[(i + 1) % n];
    if (arcs && i % 5 == 0) {
      part->AddShape(test_parts::NewArcOverChord(p, q, cx, cy, 1));
    } else {
      part->AddShape(test_parts::NewLine(p.x, p.y, q.x, q.y, 1));
    }
  }
  return part;
}

std::vector<DWGDATA> Elements(NestPart* part, double dx, double dy) {
  NestInsertSet item(part);
  item.MoveBy(FilterAll, dx, dy);
  item.UpdateOutline(true, true);
  ElementChain chain;
  ShapesToElements(item.outline.shapes, chain, true, true);
  std::vector<DWGDATA> out;
  for (const DwgNode* n = chain.head.next; n; n = n->next) out.push_back(n->data);
  return out;
}

// The plain answer for outlines that cross no contour of the other's inside: some pair of
// elements closer than the clearance (touching counts at clearance 0).
bool PairwiseCloser(const std::vector<DWGDATA>& a, const std::vector<DWGDATA>& b, double clearance) {
  for (const DWGDATA& x : a)
    for (const DWGDATA& y : b) {
      double d = collision::ElementDistance(x, y);
      if (clearance > 0 ? d < clearance - NestConst::ClearanceRounding : d <= Tol::Geometric)
        return true;
    }
  return false;
}

// Random long loops placed near each other at random offsets, some touching and some crossing:
// the meeting test with the hierarchy answers as the test of every element pair.
TEST(LongOutline, MeetingTestAgreesWithEveryPair) {
  std::mt19937 rng(7);
  for (bool arcs : {false, true}) {
    SCOPED_TRACE(arcs ? "with arcs" : "segments only");
    auto obstaclePart = MakeWavyLoop(160, 0, 0, 50, arcs, rng);
    auto itemPart = MakeWavyLoop(120, 0, 0, 40, arcs, rng);
    ElementChain chain;
    {
      NestInsertSet o(obstaclePart.get());
      o.UpdateOutline(true, true);
      ShapesToElements(o.outline.shapes, chain, true, true);
    }
    const std::vector<DWGDATA> obstacle = Elements(obstaclePart.get(), 0, 0);
    NestInsertSet item(itemPart.get());
    ItemShape shape;
    shape.Build(&item, true, true);
    ASSERT_FALSE(shape.tree.empty());
    const auto& index = IndexFor(chain);
    std::uniform_real_distribution<double> gap(-12, 12);
    int met = 0, apart = 0;
    for (int k = 0; k < 80; ++k) {
      // Along a random direction, the item's centre about one sum of the radii away.
      double a = 2 * M_PI * k / 80, reach = 95 + gap(rng);
      double cx = reach * std::cos(a), cy = reach * std::sin(a);
      double x = shape.boundsMin.x + cx, y = shape.boundsMin.y + cy;
      const std::vector<DWGDATA> moved = Elements(itemPart.get(), cx, cy);
      for (double clearance : {0.0, 5.0}) {
        bool want = PairwiseCloser(moved, obstacle, clearance);
        EXPECT_EQ(Meets(shape, index, x, y, true, clearance), want) << k << " " << clearance;
        EXPECT_EQ(Meets(shape, index, x, y, false, clearance), want) << k << " " << clearance;
        (want ? met : apart)++;
      }
    }
    // Both answers occur, so the table really covers near misses and crossings.
    EXPECT_GT(met, 15);
    EXPECT_GT(apart, 15);
  }
}

// Touching exactly: two long square outlines side by side, edge on edge, then apart by just
// over and just under the clearance.
TEST(LongOutline, TouchingAndClearanceAtTheEdge) {
  auto square = std::make_unique<NestPart>();
  square->name = "SQ";
  const int per = 50;  // elements per side: 200 in all
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < per; ++i) {
      double t0 = 100.0 * i / per, t1 = 100.0 * (i + 1) / per;
      switch (side) {
        case 0: square->AddShape(test_parts::NewLine(t0, 0, t1, 0, 1)); break;
        case 1: square->AddShape(test_parts::NewLine(100, t0, 100, t1, 1)); break;
        case 2: square->AddShape(test_parts::NewLine(100 - t0, 100, 100 - t1, 100, 1)); break;
        default: square->AddShape(test_parts::NewLine(0, 100 - t0, 0, 100 - t1, 1)); break;
      }
    }
  ElementChain chain;
  {
    NestInsertSet o(square.get());
    o.UpdateOutline(true, true);
    ShapesToElements(o.outline.shapes, chain, true, true);
  }
  NestInsertSet item(square.get());
  ItemShape shape;
  shape.Build(&item, true, true);
  ASSERT_FALSE(shape.tree.empty());
  struct Case {
    double x, y, clearance;
    bool meets;
  } cases[] = {
      {100, 0, 0, true},       {100, 100, 0, true},     {100.1, 30, 0, false},
      {109.99, 0, 10, true},   {110, 0, 10, false},     {110.01, -50, 10, false},
      {50, 50, 0, true},       {-100, 0, 0, true},      {0, 110, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " clearance " << c.clearance);
    EXPECT_EQ(Meets(shape, IndexFor(chain), c.x, c.y, true, c.clearance), c.meets);
    EXPECT_EQ(Meets(shape, IndexFor(chain), c.x, c.y, false, c.clearance), c.meets);
  }
}

// The hierarchy finds every element whose box overlaps a query box, each once.
TEST(LongOutline, HierarchyFindsExactlyTheOverlappingBoxes) {
  std::mt19937 rng(11);
  auto part = MakeWavyLoop(1000, 0, 0, 100, true, rng);
  NestInsertSet item(part.get());
  ItemShape shape;
  shape.Build(&item, true, true);
  ASSERT_FALSE(shape.tree.empty());
  std::uniform_real_distribution<double> at(-130, 130), size(0, 60);
  for (int k = 0; k < 200; ++k) {
    double x = at(rng), y = at(rng);
    collision::Box q{x, y, x + size(rng), y + size(rng)};
    EXPECT_EQ(test_parts::NearByHierarchy(shape, q), test_parts::NearByWalk(shape, q)) << k;
  }
}

// The turned box of a large point set measured on its hull, against every point, over angles
// visited in the order a search visits them (forwards, backwards, jumps).
TEST(LongOutline, TurnedBoundsMatchEveryPoint) {
  std::mt19937 rng(3);
  std::normal_distribution<double> spread(0, 40);
  struct Case {
    const char* name;
    std::vector<hull::Point> pts;
  } cases[3];
  cases[0].name = "random cloud";
  for (int i = 0; i < 5000; ++i) cases[0].pts.push_back({spread(rng) * 2, spread(rng)});
  cases[1].name = "circle of 20,000 vertices";
  for (int i = 0; i < 20000; ++i)
    cases[1].pts.push_back({100 * std::cos(2 * M_PI * i / 20000), 100 * std::sin(2 * M_PI * i / 20000)});
  cases[2].name = "rectangle with collinear and repeated points";
  for (int i = 0; i <= 100; ++i) {
    cases[2].pts.push_back({3.0 * i, 0});
    cases[2].pts.push_back({3.0 * i, 50});
    cases[2].pts.push_back({3.0 * i, 0});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    hull::TurnedBounds bounds(c.pts);
    const double angles[] = {0, 1.5, 3, 4.5, 45, 44, 43, 90, -30, 179.9, 180, 270, 359, 12.345};
    for (double deg : angles) {
      double a = deg * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
      double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
      for (const hull::Point& p : c.pts) {
        double x = p.x * cs - p.y * sn, y = p.x * sn + p.y * cs;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      const double want = (x1 - x0) * (y1 - y0);
      EXPECT_NEAR(bounds.AreaAt(deg), want, 1e-9 * want) << deg;
    }
  }
  EXPECT_EQ(hull::ConvexHull(cases[2].pts).size(), 4u);
}

// The smallest turned box of a point set: a rectangle drawn turned by some angle comes back
// at its own area, whatever the turn and however many repeated points it carries; a stop
// request ends the search with false.
TEST(LongOutline, MinTurnedAreaFindsTheRectangleAtAnyTurn) {
  struct Case {
    double turn, w, h;
    int perSide;
  } cases[] = {{0, 300, 100, 10}, {17.3, 300, 100, 300}, {45, 120, 80, 50},
               {-62.5, 500, 20, 400}, {90, 40, 40, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "turn " << c.turn << " " << c.w << "x" << c.h);
    const double a = c.turn * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
    std::vector<hull::Point> pts;
    auto add = [&](double x, double y) { pts.push_back({x * cs - y * sn + 7, x * sn + y * cs - 3}); };
    for (int i = 0; i <= c.perSide; ++i) {
      const double t = static_cast<double>(i) / c.perSide;
      add(t * c.w, 0);
      add(t * c.w, 0);
      add(t * c.w, c.h);
      add(0, t * c.h);
      add(c.w, t * c.h);
    }
    double area = 0;
    ASSERT_TRUE(NestInsert::MinTurnedArea(pts, nullptr, 0.01, 0, area));
    EXPECT_NEAR(area, c.w * c.h, 1e-4 * c.w * c.h);
  }
  std::vector<hull::Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::atomic<std::uint8_t> stop{1};
  double area = -1;
  EXPECT_FALSE(NestInsert::MinTurnedArea(square, &stop, 0.01, 0, area));
}

// A rectangle of w x h drawn with `perSide` segments on each long side and a third of that on
// each short side.
std::unique_ptr<NestPart> MakeSegmentedRect(double w, double h, int perSide) {
  auto part = std::make_unique<NestPart>();
  part->name = "SEGRECT";
  const int shortSide = std::max(1, perSide / 3);
  for (int i = 0; i < perSide; ++i)
    part->AddShape(test_parts::NewLine(w * i / perSide, 0, w * (i + 1) / perSide, 0, 1));
  for (int i = 0; i < shortSide; ++i)
    part->AddShape(test_parts::NewLine(w, h * i / shortSide, w, h * (i + 1) / shortSide, 1));
  for (int i = 0; i < perSide; ++i)
    part->AddShape(test_parts::NewLine(w * (perSide - i) / perSide, h,
                                       w * (perSide - i - 1) / perSide, h, 1));
  for (int i = 0; i < shortSide; ++i)
    part->AddShape(test_parts::NewLine(0, h * (shortSide - i) / shortSide, 0,
                                       h * (shortSide - i - 1) / shortSide, 1));
  return part;
}

// Two copies of one rectangle pair up end to end, whether the pair is small (measured
// exactly), large only together, or large on its own (measured on hulls).
TEST(LongOutline, LargePairsFitAsSnuglyAsSmallOnes) {
  struct Case {
    const char* name;
    int perSide;  // lines per part: 2 * perSide + 2 * (perSide / 3)
  } cases[] = {{"80 lines each", 30}, {"800 lines each", 300}, {"1,600 lines each", 600}};
  const double w = 300, h = 100, spacing = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = MakeSegmentedRect(w, h, c.perSide);
    AutoNestLib lib;
    lib.settings.PartToPartSpace = spacing;
    for (int i = 0; i < 2; ++i) lib.layout.Append(new NestInsertSet(part.get()));
    for (NestInsertSet* it : lib.layout) it->UpdateOutline(true, true);
    lib.nestPass = 0;
    ASSERT_TRUE(lib.PairParts(nullptr, nullptr));
    NestInsertSet* group = nullptr;
    for (NestInsertSet* it : lib.layout)
      if (it->part == nullptr) group = it;
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->items.Count(), 2u);
    NestInsertSet* a = group->items.First()->member;
    NestInsertSet* b = group->items.Last()->member;
    a->UpdateOutline(true, true);
    b->UpdateOutline(true, true);
    const double gap = std::max({b->boundsMin.x - a->boundsMax.x, a->boundsMin.x - b->boundsMax.x,
                                 b->boundsMin.y - a->boundsMax.y, a->boundsMin.y - b->boundsMax.y});
    EXPECT_GE(gap, spacing - 1e-6);
    EXPECT_LT(gap, 2 * spacing);
    // The pair's smallest rectangle: end to end, one spacing between them (side by side
    // would be w * (2 h + spacing), larger).
    EXPECT_NEAR(group->BoundingArea(), (2 * w + spacing) * h, 0.01 * w * h);
  }
}

}  // namespace
