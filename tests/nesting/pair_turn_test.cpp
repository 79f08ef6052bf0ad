// A pair that takes the turn measured for another pair standing exactly alike must end exactly
// where its own smallest-rectangle search would have put it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auto_nest_parts.h"
#include "nesting/nest_insert_set.h"
#include "test_parts.h"

namespace {

// Two copies of one part, the second turned and shifted, form a group that can be turned as a
// whole. Equal arguments give equal pairs, so a test can let one pair search for its own turn,
// have a second report the angle and give that to a third. The group is declared after the members
// it points to, so it is destroyed before them.
struct Pair {
  std::unique_ptr<NestInsertSet> a, b;
  NestInsertSet group{nullptr};
  Pair(NestPart* part, double sy, double turn) {
    a = std::make_unique<NestInsertSet>(part);
    b = std::make_unique<NestInsertSet>(part);
    a->SetScaleY(sy);
    b->SetScaleY(sy);
    // A turn of 0 sets b exactly upside down to a; 30 puts it at 210 degrees, so the pair starts
    // askew.
    b->RotateAbout(FilterAll, RealPointType(0, 0), RotateFree, 180 + turn);
    b->MoveBy(FilterAll, 37.25, 11.5);
    a->UpdateOutline(true, true);
    b->UpdateOutline(true, true);
    group.AddMember(a.get());
    group.AddMember(b.get());
  }
};

// Compares without a tolerance: a rounding difference in a single coordinate is enough to fail.
void ExpectSamePose(const NestInsertSet& x, const NestInsertSet& y) {
  EXPECT_EQ(x.basePoint.x, y.basePoint.x);
  EXPECT_EQ(x.basePoint.y, y.basePoint.y);
  EXPECT_EQ(x.offsetX, y.offsetX);
  EXPECT_EQ(x.offsetY, y.offsetY);
  EXPECT_EQ(x.scaleX, y.scaleX);
  EXPECT_EQ(x.scaleY, y.scaleY);
  EXPECT_EQ(x.angle, y.angle);
}

TEST(PairTurn, RememberedTurnGivesTheMeasuredPose) {
  using namespace auto_nest_parts;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<NestPart>()> make;
    double sy, turn;
  };
  const std::vector<Case> cases = {
      {"L", [] { return MakeLPart(300, 200); }, 1, 0},
      {"slot with arcs", [] { return MakeSlotPart(160, 25); }, 1, 30},
      {"mirrored triangle", [] { return MakeTrianglePart(250, 120); }, -1, 45},
      {"frame", [] { return MakeFramePart(150, 30); }, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<NestPart> part = c.make();
    Pair measured(part.get(), c.sy, c.turn), first(part.get(), c.sy, c.turn),
        alike(part.get(), c.sy, c.turn);
    ASSERT_TRUE(measured.group.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 15));
    double turn = 0;
    // Reports the angle through turn; the pair alike is then turned by it without a search of its
    // own.
    ASSERT_TRUE(first.group.MinAreaTurn(nullptr, 4, true, true, 15, turn));
    alike.group.UpdateOutline(true, true);
    alike.group.TurnMembers(turn, true, true);
    ExpectSamePose(*measured.a, *alike.a);
    ExpectSamePose(*measured.b, *alike.b);
    EXPECT_EQ(measured.group.boundsMin.x, alike.group.boundsMin.x);
    EXPECT_EQ(measured.group.boundsMax.y, alike.group.boundsMax.y);
    // The turn is not trivially nothing: the pair was set up askew.
    if (c.turn != 0) {
      EXPECT_NE(turn, 0);
    }
  }
}

}  // namespace
