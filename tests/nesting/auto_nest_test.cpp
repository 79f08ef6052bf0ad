// Automatic nesting: orientation, pairing, placement, stopping, and layouts checked by an
// overlap oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "auto_nest_parts.h"
#include "nesting/auto_nest_lib.h"

namespace {

using namespace auto_nest_parts;

// A placed part that records every turn it is given.
class TurnRecorder : public NestInsertSet {
public:
  using NestInsertSet::NestInsertSet;
  // Signed degrees in call order. The pairing tests index into this list, so a turn and its
  // undoing turn count as two entries.
  std::vector<double> turns;
  // The engine holds the item as a NestInsertSet and reaches this through the virtual call. It
  // records first, then forwards all arguments unchanged, so a recorded part nests just as a plain
  // one would.
  bool RotateAbout(int filter, const RealPointType& centre, int mode, double degrees) override {
    turns.push_back(degrees);
    return NestInsertSet::RotateAbout(filter, centre, mode, degrees);
  }
};

struct Recorder {
  std::vector<std::string> texts;
  int progressCalls = 0;
  // The callback captures this Recorder by address, so the Recorder has to outlive the run it is
  // passed to.
  StatusCallback Status() {
    return [this](const std::string& t) { texts.push_back(t); };
  }
};

TEST(AutoNest, EmptyLayoutSucceedsAtOnce) {
  AutoNestLib lib;
  Recorder rec;
  EXPECT_TRUE(lib.AutoNest(rec.Status(), nullptr, nullptr));
  // No text at all means the run returns before it announces its first phase.
  EXPECT_TRUE(rec.texts.empty());
}

// The part stands upright (100 wide, 300 high), so the run has to turn it by a quarter to get 300
// along X. With default settings its corner then lands at the margin of 20 on both axes.
TEST(AutoNest, SinglePartLiesLongSideAlongXAtTheMargins) {
  auto part = test_parts::MakeRectPart(100, 300);
  AutoNestLib lib;
  lib.layout.Append(new NestInsertSet(part.get()));
  Recorder rec;
  ASSERT_TRUE(lib.AutoNest(rec.Status(), nullptr, nullptr));
  // A full run reports two texts. The stop tests build on this: a run stopped during orientation
  // gives one, and the second marks the start of the later phases.
  EXPECT_EQ(rec.texts.size(), 2u);
  ASSERT_EQ(lib.layout.Count(), 1u);
  NestInsertSet* it = lib.layout.First();
  it->UpdateOutline(true, true);
  EXPECT_NEAR(it->boundsMax.x - it->boundsMin.x, 300, 0.5);
  EXPECT_NEAR(it->boundsMax.y - it->boundsMin.y, 100, 0.5);
  EXPECT_NEAR(it->boundsMin.x, 20, 1e-6);
  EXPECT_NEAR(it->boundsMin.y, 20, 1e-6);
  EXPECT_EQ(it->nestPass, 2);
}

// Items prepared as the orientation pass leaves them, ready for PairParts.
void Prepare(AutoNestLib& lib) {
  // Refreshes outlines and boxes but turns nothing, so parts must already be built with their long
  // side along X, and the turn records are still empty when PairParts starts.
  for (NestInsertSet* it : lib.layout) it->UpdateOutline(true, true);
  lib.nestPass = 0;
}

TEST(AutoNest, IdenticalPairsAreFittedOnceAndCopied) {
  auto part = test_parts::MakeRectPart(300, 100);
  AutoNestLib lib;
  // Keeps the derived type at hand, because the layout hands the items back only as NestInsertSet
  // pointers, without the turns.
  std::vector<TurnRecorder*> rec;
  for (int i = 0; i < 4; ++i) {
    rec.push_back(new TurnRecorder(part.get()));
    lib.layout.Append(rec.back());
  }
  Prepare(lib);
  ASSERT_TRUE(lib.PairParts(nullptr, nullptr));

  std::vector<NestInsertSet*> groups;
  for (NestInsertSet* it : lib.layout)
    if (it->part == nullptr) groups.push_back(it);
  // A group is an item without a part of its own; its two members hang in its items list. Four
  // equal copies therefore give two groups.
  ASSERT_EQ(groups.size(), 2u);
  for (NestInsertSet* g : groups) {
    ASSERT_EQ(g->items.Count(), 2u);
    EXPECT_EQ(g->nestPass, 1);
  }
  for (TurnRecorder* r : rec) EXPECT_TRUE(r->grouped);
  // The first pair searched the angles (9 turns there and back); the second copied it.
  EXPECT_GE(rec[0]->turns.size(), 18u);
  // Relies on pairing in layout order: items 0 and 1 do the search, items 2 and 3 take over its
  // result with at most one turn each instead of eighteen.
  EXPECT_LE(rec[2]->turns.size(), 1u);
  EXPECT_LE(rec[3]->turns.size(), 1u);

  // Same relative pose of the two members in both groups.
  auto relative = [](NestInsertSet* g) {
    NestInsertSet* a = g->items.First()->member;
    NestInsertSet* b = g->items.Last()->member;
    a->UpdateOutline(true, true);
    b->UpdateOutline(true, true);
    // Only relations between the members are compared, since the groups themselves lie at
    // different places. Adding 720 keeps the angle positive before fmod: 0 - 270 + 720 = 450 gives
    // 90. A product of scales is the same whether neither or both members are mirrored.
    return std::vector<double>{b->boundsMin.x - a->boundsMin.x, b->boundsMin.y - a->boundsMin.y,
                               std::fmod(b->angle - a->angle + 720, 360.0),
                               a->scaleX * b->scaleX, a->scaleY * b->scaleY};
  };
  std::vector<double> r0 = relative(groups[0]), r1 = relative(groups[1]);
  for (size_t i = 0; i < r0.size(); ++i) EXPECT_NEAR(r0[i], r1[i], 1e-6) << i;
  // The pair is fitted snugly: boxes do not overlap, the gap is the spacing or a little more.
  NestInsertSet* a = groups[0]->items.First()->member;
  NestInsertSet* b = groups[0]->items.Last()->member;
  // For each axis the larger difference is the free space, negative when the boxes overlap there.
  // With a at 0..300 and b at 320..620 in the same row, gapX is 20 and gapY is -100, so the
  // overall gap is 20. The boxes are current because relative() has just refreshed them.
  double gapX = std::max(b->boundsMin.x - a->boundsMax.x, a->boundsMin.x - b->boundsMax.x);
  double gapY = std::max(b->boundsMin.y - a->boundsMax.y, a->boundsMin.y - b->boundsMax.y);
  double gap = std::max(gapX, gapY);
  EXPECT_GT(gap, 0);
  EXPECT_LT(gap, 20 + 20 + 1e-6);
}

// Both ends of the circle are evaluated, 0 and 360, hence one evaluation more than there are
// steps: 8 x 45 = 360 gives 9, and 24 x 15 = 360 gives 25.
TEST(AutoNest, PairingTriesEveryAngleStepUpTo360) {
  struct Case {
    bool quick;
    int evaluations;
    double step;
  };
  for (Case c : {Case{true, 9, 45}, Case{false, 25, 15}}) {
    // Two different parts, so there is no earlier equal pair to copy a pose from and the full
    // search has to run.
    auto big = test_parts::MakeRectPart(200, 120, 1, "BIG");
    auto small = test_parts::MakeRectPart(150, 60, 1, "SMALL");
    AutoNestLib lib;
    lib.settings.QuickNest = c.quick;
    auto* seed = new TurnRecorder(big.get());
    auto* partner = new TurnRecorder(small.get());
    lib.layout.Append(seed);
    lib.layout.Append(partner);
    Prepare(lib);
    ASSERT_TRUE(lib.PairParts(nullptr, nullptr));
    // D and -D for every angle, then the best angle, then the group's own turn.
    ASSERT_GE(seed->turns.size(), 2u * c.evaluations) << c.quick;
    EXPECT_LE(seed->turns.size(), 2u * c.evaluations + 2) << c.quick;
    for (int i = 0; i < c.evaluations; ++i) {
      // Trial i occupies entries 2i and 2i + 1; in quick mode trial 3 is 135 followed by -135.
      // Each trial is undone before the next, so all angles count from the same starting pose. The
      // size assertion above keeps these indexes in range.
      EXPECT_DOUBLE_EQ(seed->turns[2 * i], c.step * i);
      EXPECT_DOUBLE_EQ(seed->turns[2 * i + 1], -c.step * i);
    }
    EXPECT_TRUE(seed->grouped);
    EXPECT_TRUE(partner->grouped);
  }
}

TEST(AutoNest, PartLargerThanThePlateEndsRightOfIt) {
  // 1500 x 900 exceeds the 1000 x 500 plate both ways round, so both copies must go beyond it
  // while the small ones still land on it.
  auto huge = test_parts::MakeRectPart(1500, 900, 1, "HUGE");
  auto small = test_parts::MakeRectPart(100, 50, 1, "SMALL");
  AutoNestLib lib;
  lib.settings.Long = 1000;
  lib.settings.Width = 500;
  lib.layout.Append(new NestInsertSet(huge.get()));
  lib.layout.Append(new NestInsertSet(small.get()));
  lib.layout.Append(new NestInsertSet(small.get()));
  lib.layout.Append(new NestInsertSet(huge.get()));
  ASSERT_TRUE(lib.AutoNest(nullptr, nullptr, nullptr));
  ASSERT_EQ(lib.layout.Count(), 4u);
  for (NestInsertSet* it : lib.layout) {
    it->UpdateOutline(true, true);
    if (it->part == huge.get()) EXPECT_GE(it->boundsMin.x, 1000);
    else EXPECT_LT(it->boundsMax.x, 1000);
  }
  // The overlap check also covers the items right of the plate, whereas the edge check skips any
  // item that starts at or beyond Long.
  EXPECT_EQ(FindOverlap(lib, true), "");
  EXPECT_EQ(FindEdgeCrossing(lib), "");
}

// A margin of m keeps every part on the plate at least m from each of the four edges; a plate
// with no room inside its margins takes no part.
TEST(AutoNest, TheMarginHoldsOnAllFourEdges) {
  struct Case {
    const char* what;
    double plateLong, plateWidth, margin;
    int copies;
    double firstX, firstY;  // where the first part lands; -1: beyond the plate
  } cases[] = {
      {"wide margin, one part", 3000, 1500, 500, 1, 500, 500},
      {"margin wider than half the plate", 3000, 1500, 800, 2, -1, -1},
      {"parts up to the right and top margins", 1000, 700, 100, 12, 100, 100},
  };
  // The second case needs 2 x 800 = 1600 of a width of 1500, so nothing can fit. The third leaves
  // 800 x 500, too little for twelve 300 x 100 parts with their spacing, so the plate fills
  // towards its far margins and some parts go beyond.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto part = test_parts::MakeRectPart(100, 300);
    AutoNestLib lib;
    lib.settings.Long = c.plateLong;
    lib.settings.Width = c.plateWidth;
    lib.settings.PartToPlateSpace = c.margin;
    for (int i = 0; i < c.copies; ++i) lib.layout.Append(new NestInsertSet(part.get()));
    ASSERT_TRUE(lib.AutoNest(nullptr, nullptr, nullptr));
    EXPECT_EQ(FindEdgeCrossing(lib), "");
    EXPECT_EQ(FindOverlap(lib, true), "");
    double minX = 1e300, minY = 1e300;
    int onPlate = 0;
    for (NestInsertSet* it : lib.layout) {
      it->UpdateOutline(true, true);
      minX = std::min(minX, it->boundsMin.x);
      minY = std::min(minY, it->boundsMin.y);
      // Judged by the left edge alone, as in FindEdgeCrossing. A part that sticks out over the
      // right edge counts as on the plate and is reported there.
      onPlate += it->boundsMin.x < c.plateLong;
    }
    if (c.firstX < 0) {
      EXPECT_EQ(onPlate, 0);
      EXPECT_GE(minX, c.plateLong);
    } else {
      EXPECT_GT(onPlate, 0);
      EXPECT_NEAR(minX, c.firstX, 1e-6);
      // minY is taken over all items, so parts laid beyond the plate may not lie below the bottom
      // margin either.
      EXPECT_NEAR(minY, c.firstY, 1e-6);
    }
  }
}

// A part that fits the plate in no orientation is not paired: it stays single, untouched by the
// pairing search, and is laid beyond the plate.
TEST(AutoNest, PartFittingInNoOrientationIsNotPaired) {
  auto huge = test_parts::MakeRectPart(1500, 900, 1, "HUGE");
  auto small = test_parts::MakeRectPart(100, 50, 1, "SMALL");
  AutoNestLib lib;
  lib.settings.Long = 1000;
  lib.settings.Width = 500;
  auto* big = new TurnRecorder(huge.get());
  lib.layout.Append(big);
  // An odd number on purpose: two small parts form the one group expected below and the third
  // finds no partner.
  for (int i = 0; i < 3; ++i) lib.layout.Append(new NestInsertSet(small.get()));
  Prepare(lib);
  ASSERT_TRUE(lib.PairParts(nullptr, nullptr));
  EXPECT_FALSE(big->grouped);
  // An empty record shows that the part was ruled out before the angle search, not tried and then
  // rejected.
  EXPECT_TRUE(big->turns.empty());
  int groups = 0;
  for (NestInsertSet* it : lib.layout) groups += it->part == nullptr;
  EXPECT_EQ(groups, 1);  // the small parts pair among themselves
}

// A pair that fits nowhere on the plate is split, so that a member that fits on its own is
// not laid beyond the plate because of its partner.
TEST(AutoNest, PairThatDoesNotFitIsSplitIntoSingleParts) {
  struct Case {
    const char* what;
    double partnerW, partnerH;  // 0: a second copy of the big part
    int bigOnPlate;
  };
  const Case cases[] = {
      {"two copies, only one fits", 0, 0, 1},
      {"a part that fits paired with one larger than the plate", 3500, 400, 1},
  };
  // On 3000 x 1500 two BIG parts need 4000 side by side or 2000 stacked, so just one fits. The
  // 3500 long partner exceeds even the plate's diagonal of about 3354 and fits at no angle.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto big = test_parts::MakeRectPart(2000, 1000, 1, "BIG");
    auto other = test_parts::MakeRectPart(c.partnerW, c.partnerH, 1, "OTHER");
    AutoNestLib lib;
    lib.settings.Long = 3000;
    lib.settings.Width = 1500;
    lib.layout.Append(new NestInsertSet(big.get()));
    // A partner width of 0 selects a second BIG; the OTHER part built above then stays out of the
    // layout.
    lib.layout.Append(new NestInsertSet(c.partnerW > 0 ? other.get() : big.get()));
    ASSERT_TRUE(lib.AutoNest(nullptr, nullptr, nullptr));
    ASSERT_EQ(lib.layout.Count(), 2u);
    int bigOnPlate = 0;
    for (NestInsertSet* it : lib.layout) {
      it->UpdateOutline(true, true);
      // Tests the right edge here, so an item straddling the plate's end counts as off the plate
      // and then fails the check that it starts at 3000 or later.
      bool onPlate = it->boundsMax.x < 3000;
      if (it->part == big.get() && onPlate) {
        ++bigOnPlate;
        EXPECT_NEAR(it->boundsMin.x, 20, 1e-6);
        EXPECT_NEAR(it->boundsMin.y, 20, 1e-6);
      }
      if (!onPlate) {
        EXPECT_GE(it->boundsMin.x, 3000);
      }
    }
    EXPECT_EQ(bigOnPlate, c.bigOnPlate);
    EXPECT_EQ(FindOverlap(lib, true), "");
    EXPECT_EQ(FindEdgeCrossing(lib), "");
  }
}

TEST(AutoNest, StopDuringPlacementLeavesTheRestWhereItWas) {
  auto parts = SampleParts();
  AutoNestLib lib;
  FillLayout(lib, parts, 2);
  std::atomic<std::uint8_t> stop{0};
  bool placing = false;
  struct Pose {
    double bx, by, ox, oy, a, sx, sy;
  };
  std::vector<std::pair<NestInsertSet*, Pose>> atStop;
  int statusCalls = 0;
  // True only between the second status text and a possible third, which keeps the progress calls
  // of the orientation phase out.
  auto status2 = [&](const std::string&) { placing = ++statusCalls == 2; };
  int placementCalls = 0;
  auto progress = [&](int, int) {
    if (!placing) return;
    // After pairing (groups exist) the placement loop reports once per item; stop at the fourth.
    bool paired = false;
    for (NestInsertSet* it : lib.layout) paired = paired || it->part == nullptr;
    int placed = 0;
    for (NestInsertSet* it : lib.layout) placed += it->nestPass == 2;
    // Pairing reports progress too, so the stop waits until groups exist and three items carry
    // pass 2. The counter lets only the first such call through, so the poses are recorded once.
    if (!paired || placed < 3 || ++placementCalls > 1) return;
    // Groups are left out because the run dissolves them before it returns, and these pointers are
    // used afterwards.
    for (NestInsertSet* it : lib.layout)
      if (it->part)
        atStop.push_back({it, {it->basePoint.x, it->basePoint.y, it->offsetX, it->offsetY, it->angle,
                               it->scaleX, it->scaleY}});
    stop = 1;
  };
  EXPECT_FALSE(lib.AutoNest(status2, progress, &stop));
  ASSERT_FALSE(atStop.empty());
  for (NestInsertSet* it : lib.layout) EXPECT_NE(it->part, nullptr);  // groups dissolved
  EXPECT_EQ(lib.layout.Count(), parts.size() * 2);
  for (auto& [it, p] : atStop) {
    // Compared exactly, not within a tolerance: after the stop a recorded part may not be moved at
    // all, not even there and back with rounding.
    EXPECT_EQ(it->basePoint.x, p.bx);
    EXPECT_EQ(it->basePoint.y, p.by);
    EXPECT_EQ(it->offsetX, p.ox);
    EXPECT_EQ(it->offsetY, p.oy);
    EXPECT_EQ(it->angle, p.a);
    EXPECT_EQ(it->scaleY, p.sy);
  }
}

TEST(AutoNest, StopDuringOrientationReturnsAtOnce) {
  auto part = test_parts::MakeRectPart(100, 300);
  AutoNestLib lib;
  for (int i = 0; i < 3; ++i) lib.layout.Append(new NestInsertSet(part.get()));
  // The flag is already set when the run starts, so it ends after the first status text and no
  // item is marked with a pass.
  std::atomic<std::uint8_t> stop{1};
  Recorder rec;
  EXPECT_FALSE(lib.AutoNest(rec.Status(), nullptr, &stop));
  EXPECT_EQ(rec.texts.size(), 1u);
  for (NestInsertSet* it : lib.layout) EXPECT_EQ(it->nestPass, 0);
}

// A ring (outer radius 100, hole radius 70) at the origin as the only obstacle.
struct RingFixture {
  // Both parts are declared before lib and so are destroyed after it, which keeps the part
  // pointers held by items valid for the engine's whole life.
  std::unique_ptr<NestPart> ring = test_parts::MakeRingPart(100, 70);
  std::unique_ptr<NestPart> square = test_parts::MakeRectPart(20, 20, 1, "SQ");
  AutoNestLib lib;
  void Obstacles(bool ignoreInner) {
    lib.settings.IgnoreInnerContour = ignoreInner;
    // This item lives only until the method returns; what the collision test needs is put into
    // lib.obstacles. Shapes and chain get the same ignoreInner as the setting, so all three agree
    // on whether the hole exists.
    NestInsertSet placed(ring.get());
    placed.UpdateOutline(ignoreInner, true);
    lib.obstacles.Clear();
    CopyShapes(placed.outline.shapes, lib.obstacles.shapes, ignoreInner, true, true);
    ShapesToElements(placed.outline.shapes, lib.obstacles.chain, ignoreInner, true);
  }
};

TEST(AutoNest, CollisionWithInnerContoursIgnoredOrNot) {
  struct Case {
    const char* what;
    bool ignoreInner;
    double x, y;  // lower-left corner of the 20 x 20 square
    bool meets;
  };
  const Case cases[] = {
      {"far away", true, 300, 300, false},
      {"across the outer circle", true, 90, -10, true},
      {"inside the hole, holes ignored: inside the part", true, -10, -10, true},
      {"across the hole circle, holes ignored: inside the part", true, 60, -10, true},
      {"across the hole circle, holes kept", false, 60, -10, true},
      {"inside the hole, holes kept: free", false, -10, -10, false},
      {"in the ring's material between the circles", false, 75, -10, true},
      {"touching the outer circle from outside", false, 100, -10, true},
  };
  // At (75, -10) the square spans radii 75 to about 95.5, inside the material between 70 and 100,
  // so it crosses no contour and only an inside test finds it. At (100, -10) its left edge just
  // touches the circle at (100, 0), which counts as meeting.
  for (const Case& c : cases) {
    RingFixture f;
    f.Obstacles(c.ignoreInner);
    NestInsertSet sq(f.square.get());
    EXPECT_EQ(f.lib.TestCollision(&sq, c.x, c.y, f.lib.obstacles.chain, nullptr), c.meets) << c.what;
  }
}

TEST(AutoNest, ThePlacedPartsHolesAreTestedOnlyWhenKept) {
  // The part being placed is the ring; a small square already lies in the middle.
  for (bool ignoreInner : {true, false}) {
    RingFixture f;
    // Only this setting tells the ring's side whether its hole counts; the square is loaded the
    // same way in both rounds.
    f.lib.settings.IgnoreInnerContour = ignoreInner;
    NestInsertSet sq(f.square.get());
    sq.UpdateOutline(true, true);
    f.lib.obstacles.Clear();
    CopyShapes(sq.outline.shapes, f.lib.obstacles.shapes, true, true, true);
    ShapesToElements(sq.outline.shapes, f.lib.obstacles.chain, true, true);
    NestInsertSet ring(f.ring.get());
    // Ring box from (-90, -90): the square (0..20) sits inside the hole.
    EXPECT_EQ(f.lib.TestCollision(&ring, -90, -90, f.lib.obstacles.chain, nullptr), ignoreInner)
        << ignoreInner;
  }
}

TEST(AutoNest, MixedLayoutsHaveNoOverlapsAndStayOnThePlate) {
  struct Case {
    const char* what;
    double plateLong, plateWidth, space, margin;
    bool ignoreInner, quick;
    int copies;
  };
  const Case cases[] = {
      {"defaults", 3000, 1500, 20, 20, true, true, 3},
      {"holes kept", 3000, 1500, 20, 20, false, true, 3},
      {"small spacing, no margin", 2000, 1000, 2, 0, true, true, 2},
      {"step above tiny parts", 1500, 800, 12, 5, true, true, 4},
      {"plate too small for all", 900, 600, 10, 10, true, true, 2},
      {"fine rotations", 2500, 1200, 15, 10, true, false, 1},
      {"spacing 1, no margin, three copies", 2000, 1000, 1, 0, true, true, 3},
      {"margin wider than the spacing", 2000, 1000, 5, 60, false, true, 2},
      {"smallest spacing", 1500, 800, 0.5, 20, true, true, 1},
  };
  for (const Case& c : cases) {
    auto parts = SampleParts();
    AutoNestLib lib;
    lib.settings.Long = c.plateLong;
    lib.settings.Width = c.plateWidth;
    lib.settings.PartToPartSpace = c.space;
    lib.settings.PartToPlateSpace = c.margin;
    lib.settings.IgnoreInnerContour = c.ignoreInner;
    lib.settings.QuickNest = c.quick;
    FillLayout(lib, parts, c.copies);
    ASSERT_TRUE(lib.AutoNest(nullptr, nullptr, nullptr)) << c.what;
    EXPECT_EQ(lib.layout.Count(), parts.size() * c.copies) << c.what;
    // The oracle must use the same flag as the run. With holes kept a part may lie inside a frame,
    // which would be reported as an overlap if the oracle ignored the hole.
    EXPECT_EQ(FindOverlap(lib, c.ignoreInner), "") << c.what;
    EXPECT_EQ(FindEdgeCrossing(lib), "") << c.what;
    int onPlate = 0;
    for (NestInsertSet* it : lib.layout) {
      EXPECT_EQ(it->nestPass == 2 || it->grouped, true) << c.what;
      // Parts may be left over beyond the plate, as in the case with a plate too small for all;
      // the test only asks that at least one lands on it.
      onPlate += it->boundsMin.x < c.plateLong;
    }
    EXPECT_GT(onPlate, 0) << c.what;
  }
}

TEST(AutoNest, TinyPartsAmongLargeOnesNeverEndInside) {
  // A frame with a big hole and many parts smaller than the scan step: with holes ignored
  // none may end up inside the frame.
  auto frame = MakeFramePart(600, 20, "FRAME");
  auto tiny = test_parts::MakeRectPart(6, 4, 1, "TINY");
  auto dot = test_parts::MakeRingPart(3, 1, "DOT");
  AutoNestLib lib;
  lib.settings.Long = 700;
  lib.settings.Width = 700;
  lib.settings.PartToPartSpace = 20;
  lib.layout.Append(new NestInsertSet(frame.get()));
  for (int i = 0; i < 40; ++i) {
    lib.layout.Append(new NestInsertSet(tiny.get()));
    lib.layout.Append(new NestInsertSet(dot.get()));
  }
  ASSERT_TRUE(lib.AutoNest(nullptr, nullptr, nullptr));
  // A tiny part in the middle of the 560 wide hole is far from every line of the frame, so the
  // distance check passes it. With holes ignored, the oracle's point-inside test is what reports
  // it.
  EXPECT_EQ(FindOverlap(lib, true), "");
  EXPECT_EQ(FindEdgeCrossing(lib), "");
}

}  // namespace
