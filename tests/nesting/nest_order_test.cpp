// The orders of the engine: placement candidates, pairing candidates and the cutting order.
#include <gtest/gtest.h>

#include "nesting/nest_order.h"

namespace {

// Makes a candidate on a 1000 x 1000 plate with only its box set. A box whose upper corner passes
// 1000, such as x1 = 1200, counts as not inside and so reaches the later rules.
NestPartPosition Candidate(double x0, double y0, double x1, double y1) {
  NestPartPosition p;
  p.plateLong = 1000;
  p.plateWidth = 1000;
  p.boundsMin = RealPointType(x0, y0);
  p.boundsMax = RealPointType(x1, y1);
  return p;
}

// Each case is decided by one rule; the cases where two rules disagree pin their order.
TEST(NestOrder, PlacementRulesApplyInTheirOrder) {
  // The 1% is taken of the box's diagonal, not the plate's: a box of 1100 x 200 has a diagonal of
  // about 1118, so the limit is about 11.2. Left edges 12 apart are therefore decided by position,
  // those 10 apart by the centres.
  struct Case {
    const char* name;
    NestPartPosition a, b;
    Order expected;
  } cases[] = {
      {"inside: lower and further left first, though the other lies far right",
       Candidate(100, 100, 200, 200), Candidate(500, 150, 600, 250), Order::First},
      {"inside: higher and further right second", Candidate(500, 150, 600, 250),
       Candidate(100, 100, 200, 200), Order::Second},
      {"inside: corners mixed, upper corners decide", Candidate(100, 300, 200, 350),
       Candidate(150, 100, 300, 400), Order::First},
      {"not inside: the corner rules are skipped, the one further right comes first",
       Candidate(100, 100, 1200, 200), Candidate(500, 150, 1600, 250), Order::Second},
      {"not inside, left edges within 1% of the diagonal: the centre nearer the origin",
       Candidate(100, 100, 1200, 300), Candidate(105, 50, 1205, 250), Order::Second},
      {"left edges just beyond 1% of the diagonal: further right first, centre aside",
       Candidate(100, 100, 1200, 300), Candidate(112, 100, 1212, 300), Order::Second},
      {"left edges just within 1% of the diagonal, centres alike", Candidate(100, 100, 1200, 300),
       Candidate(110, 100, 1210, 300), Order::First},
      {"the same box", Candidate(100, 100, 200, 200), Candidate(100, 100, 200, 200), Order::Same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComparePlacement(c.a, c.b), c.expected);
  }
}

TEST(NestOrder, PairingPrefersTheSmallerAreaThenTheMoreElongatedBox) {
  // Sets the area to compare and the upper corner only; w and h are the box's sides as long as the
  // lower corner defaults to the origin.
  auto pose = [](double value, double w, double h) {
    NestPartPosition p;
    p.value = value;
    p.boundsMax = RealPointType(w, h);
    return p;
  };
  // An area of 1002 against 1000 is 0.2% more and decides at once, although the second box is ten
  // times as long as wide. At 1000.9 the gap is 0.09%, so elongation decides. 10 x 20 and 20 x 10
  // are equally elongated, and a side of 0 allows no ratio.
  struct Case {
    const char* name;
    NestPartPosition a, b;
    Order expected;
  } cases[] = {
      {"smaller area", pose(1000, 10, 10), pose(1002, 10, 100), Order::First},
      {"areas within 0.1%: the more elongated", pose(1000, 10, 10), pose(1000.9, 10, 100),
       Order::Second},
      {"same shape", pose(1000, 10, 20), pose(1000.5, 20, 10), Order::Same},
      {"a flat box takes no part", pose(1000, 10, 0), pose(1000, 10, 20), Order::Same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComparePairing(c.a, c.b), c.expected);
  }
}

// Boxes that overlap so much that neither lies clearly left or lower: their areas decide when
// they differ by more than 20% of the smaller, else their places.
TEST(NestOrder, CuttingOrderTiesAreasWithinTwentyPercent) {
  // The reference box has area 10000. The difference is measured against the smaller area: 84 x
  // 100 = 8400 is exceeded by 19%, a tie, but 79 x 98 = 7742 by 29%, so the smaller box goes
  // first.
  const LayoutBox a{RealPointType(0, 0), RealPointType(100, 100)};
  struct Case {
    const char* name;
    LayoutBox b;
    int expected;  // -1 a first, 1 b first, 0 no preference
  } cases[] = {
      {"19% larger: a tie, places alike", {RealPointType(5, 0), RealPointType(105, 119)}, 0},
      {"21% larger: the smaller first", {RealPointType(5, 0), RealPointType(105, 121)}, -1},
      {"the first 19% larger: a tie", {RealPointType(5, 0), RealPointType(89, 100)}, 0},
      {"the first 29% larger: the smaller first", {RealPointType(5, 0), RealPointType(84, 98)}, 1},
      {"clearly right: the left one first whatever the size",
       {RealPointType(20, 0), RealPointType(115, 20)}, -1},
      {"clearly higher: the lower one first", {RealPointType(0, 20), RealPointType(100, 400)}, -1},
      {"a tie, centre clearly left", {RealPointType(-17, 0), RealPointType(93, 100)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CuttingOrder(a, c.b), c.expected);
    // Swapping the boxes must flip the sign and keep 0 at 0; otherwise the order would depend on
    // which box is passed first.
    EXPECT_EQ(CuttingOrder(c.b, a), -c.expected);
  }
}

}  // namespace
