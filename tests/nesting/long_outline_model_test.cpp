// Long outlines kept in their part's frame: a copy posed from the model has the box of the
// outline rebuilt at that pose, a simplified copy within the tolerance of it and the hull of its
// points; the smallest-rectangle turn found on the hull is the one the outline search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "nesting/collision_index.h"
#include "nesting/long_outline.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_insert_set.h"
#include "test_parts.h"

namespace {

using collision::ItemShape;

constexpr double kTolerance = 0.05;

// A closed loop of n lines about (cx, cy), stretched to an ellipse of ratio `stretch` and
// tilted by `tilt` degrees, its radius wandering a little; every `arcEvery`-th element an arc
// (0: lines only).
std::unique_ptr<NestPart> MakeLoop(int n, double cx, double cy, double r, double stretch,
                                   double tilt, int arcEvery, std::mt19937& rng) {
  std::normal_distribution<double> noise(0, 0.01);
  auto part = std::make_unique<NestPart>();
  part->name = "LOOP";
  const double t = tilt * M_PI / 180;
  std::vector<RealPointType> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rr = r * (1 + 0.03 * std::sin(9 * a)) + noise(rng);
    const double x = stretch * rr * std::cos(a), y = rr * std::sin(a);
    pts.emplace_back(cx + x * std::cos(t) - y * std::sin(t), cy + x * std::sin(t) + y * std::cos(t));
  }
  for (int i = 0; i < n; ++i) {
    const RealPointType& p = pts[i];
    const RealPointType& q = pts[(i + 1) % n];
    if (arcEvery > 0 && i % arcEvery == 0)
      part->AddShape(test_parts::NewArcOverChord(p, q, cx, cy, 1));
    else
      part->AddShape(test_parts::NewLine(p.x, p.y, q.x, q.y, 1));
  }
  return part;
}

// Is (x, y) inside the counter-clockwise convex polygon, give or take `slack`?
bool InsideHull(const std::vector<hull::Point>& h, double x, double y, double slack) {
  for (size_t i = 0; i < h.size(); ++i) {
    const hull::Point& a = h[i];
    const hull::Point& b = h[(i + 1) % h.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) continue;
    if (((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len < -slack) return false;
  }
  return true;
}

struct PoseCase {
  const char* name;
  double angle, scaleX, scaleY, x, y;
};
const PoseCase kPoses[] = {
    {"as drawn", 0, 1, 1, 0, 0},
    {"turned and moved", 37.5, 1, 1, 1250.25, -80},
    {"mirrored, a quarter turn", 90, 1, -1, 400, 300},
    {"mirrored, turned back", -131, 1, -1, -20, 7000},
    {"scaled twice, turned", 213, 2, 2, 50, 50},
};

// At every pose: the box is the rebuilt outline's, every vertex of the rebuilt outline lies
// within the tolerance of the posed copy and inside the posed hull, and the copy is short.
TEST(LongOutlineModel, PosedCopyFollowsTheRebuiltOutline) {
  std::mt19937 rng(11);
  auto part = MakeLoop(3000, 30, -40, 100, 1.6, 20, 0, rng);
  LongOutlines outlines(true, true);
  for (const PoseCase& c : kPoses) {
    SCOPED_TRACE(c.name);
    NestInsertSet item(part.get());
    item.scaleX = c.scaleX;
    item.scaleY = c.scaleY;
    item.angle = c.angle;
    item.basePoint = RealPointType(c.x, c.y);
    LongOutlines::Posed posed;
    ASSERT_TRUE(outlines.Pose(&item, kTolerance, posed));
    ItemShape exact;
    exact.Build(&item, true, true);
    EXPECT_EQ(posed.elements, exact.elems.size());
    EXPECT_EQ(posed.lines, 3000u);
    EXPECT_NEAR(posed.lo.x, item.boundsMin.x, 1e-9);
    EXPECT_NEAR(posed.lo.y, item.boundsMin.y, 1e-9);
    EXPECT_NEAR(posed.hi.x, item.boundsMax.x, 1e-9);
    EXPECT_NEAR(posed.hi.y, item.boundsMax.y, 1e-9);
    EXPECT_NEAR(posed.simple.boundsMin.x, item.boundsMin.x, 1e-9);
    EXPECT_NEAR(posed.simple.width, item.boundsMax.x - item.boundsMin.x, 1e-9);
    EXPECT_DOUBLE_EQ(posed.simple.clearanceGrowth, kTolerance);
    EXPECT_LT(posed.simple.elems.size(), exact.elems.size() / 4);
    ASSERT_EQ(posed.simple.contours.size(), 1u);
    EXPECT_TRUE(posed.simple.contours[0].closed);
    double worst = 0;
    for (const collision::IndexedElement& e : exact.elems) {
      worst = std::max(worst, test_parts::DistanceToShape(posed.simple, e.rec.c1, e.rec.c2));
      EXPECT_TRUE(InsideHull(posed.hull, e.rec.c1, e.rec.c2, 1e-9));
    }
    EXPECT_LE(worst, kTolerance + 1e-9);
  }
}

// Groups are posed member by member; outlines with arcs, short outlines and groups with such a
// member get no model, and the answer is kept for the next copy.
TEST(LongOutlineModel, GroupsAndOutlinesWithoutAModel) {
  std::mt19937 rng(5);
  auto lines = MakeLoop(2600, 0, 0, 80, 1.2, 0, 0, rng);
  auto arcs = MakeLoop(2600, 0, 0, 80, 1.2, 0, 13, rng);
  auto shortLoop = MakeLoop(1500, 0, 0, 80, 1.2, 0, 0, rng);
  LongOutlines outlines(true, true);

  NestInsertSet a(lines.get()), b(lines.get());
  b.basePoint = RealPointType(300, 10);
  b.angle = 60;
  NestInsertSet group(nullptr);
  group.AddMember(&a);
  group.AddMember(&b);
  LongOutlines::Posed posedA, posedB, posedGroup;
  ASSERT_TRUE(outlines.Pose(&a, kTolerance, posedA));
  ASSERT_TRUE(outlines.Pose(&b, kTolerance, posedB));
  ASSERT_TRUE(outlines.Pose(&group, kTolerance, posedGroup));
  EXPECT_EQ(posedGroup.elements, posedA.elements + posedB.elements);
  EXPECT_EQ(posedGroup.simple.elems.size(), posedA.simple.elems.size() + posedB.simple.elems.size());
  EXPECT_EQ(posedGroup.simple.contours.size(), 2u);
  EXPECT_DOUBLE_EQ(posedGroup.lo.x, std::min(posedA.lo.x, posedB.lo.x));
  EXPECT_DOUBLE_EQ(posedGroup.hi.y, std::max(posedA.hi.y, posedB.hi.y));

  NestInsertSet withArcs(arcs.get()), tooShort(shortLoop.get());
  LongOutlines::Posed posed;
  EXPECT_FALSE(outlines.Pose(&withArcs, kTolerance, posed));
  EXPECT_FALSE(outlines.Pose(&tooShort, kTolerance, posed));
  EXPECT_EQ(outlines.For(&withArcs, kTolerance), nullptr);
  NestInsertSet mixed(nullptr);
  NestInsertSet c(lines.get());
  mixed.AddMember(&c);
  mixed.AddMember(&withArcs);
  EXPECT_FALSE(outlines.Pose(&mixed, kTolerance, posed));
  // One model per part and scale.
  EXPECT_EQ(outlines.For(&a, kTolerance), outlines.For(&b, kTolerance));
  NestInsertSet mirrored(lines.get());
  mirrored.scaleY = -1;
  EXPECT_NE(outlines.For(&mirrored, kTolerance), outlines.For(&a, kTolerance));
}

// The turn and shift found on the hull are those of the outline's own smallest-rectangle
// search with its centre kept, for plain and mirrored copies of a tilted oblong outline.
TEST(LongOutlineModel, MinAreaTurnAgreesWithTheOutlineSearch) {
  std::mt19937 rng(3);
  auto part = MakeLoop(2400, 15, 25, 90, 2.5, 28, 0, rng);
  LongOutlines outlines(true, true);
  for (double scaleY : {1.0, -1.0}) {
    SCOPED_TRACE(scaleY);
    NestInsertSet item(part.get());
    item.scaleY = scaleY;
    item.angle = 10;
    item.basePoint = RealPointType(500, 200);
    LongOutlines::Posed posed;
    ASSERT_TRUE(outlines.Pose(&item, kTolerance, posed));
    double turn = 0;
    RealPointType shift;
    ASSERT_TRUE(LongOutlines::MinAreaTurn(posed.hull, nullptr, 0.01, 0.0, turn, shift));

    NestInsertSet reference(part.get());
    reference.scaleY = scaleY;
    reference.angle = 10;
    reference.basePoint = RealPointType(500, 200);
    const double angleBefore = reference.angle;
    const RealPointType at = reference.EffectiveInsertionPoint();
    ASSERT_TRUE(reference.RotateToMinArea(FilterAll, true, nullptr, 0.01, true, true, 0.0));
    EXPECT_NEAR(turn, reference.angle - angleBefore, 1e-9);
    // The reference turns about its insertion point; the hull turns about the origin, so the
    // shift also carries the insertion point's turn.
    const double a = turn * M_PI / 180;
    const RealPointType turnedAt(at.x * std::cos(a) - at.y * std::sin(a),
                                 at.x * std::sin(a) + at.y * std::cos(a));
    const RealPointType reached = reference.EffectiveInsertionPoint();
    EXPECT_NEAR(turnedAt.x + shift.x, reached.x, 1e-6);
    EXPECT_NEAR(turnedAt.y + shift.y, reached.y, 1e-6);
    // Lying, not standing: the box at the turn found is wider than high.
    reference.UpdateOutline(true, true);
    EXPECT_GE(reference.boundsMax.x - reference.boundsMin.x,
              reference.boundsMax.y - reference.boundsMin.y);
  }
}

}  // namespace
