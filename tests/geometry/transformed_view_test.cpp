// Drawing through a rigid motion (the ghost of a dragged or turned selection) and the turn of
// a right-button drag.
#include <gtest/gtest.h>


#include "geometry/transformed_view.h"
#include "recording_view.h"

namespace {

// The turn between two directions seen from the centre takes the shorter way round, also
// across the zero direction.
TEST(RigidMotion, TurnBetweenTakesTheShorterWayRound) {
  const RealPointType c(100, 50);
  struct Case {
    RealPointType from, to;
    double degrees;
  } cases[] = {
      {{200, 50}, {100, 150}, 90},
      {{100, 150}, {200, 50}, -90},
      // From 354.3 degrees to 84.3 degrees: +90, not -270.
      {{200, 40}, {110, 150}, 90},
      {{200, 50}, {0, 50}, 180},
      {{0, 50}, {200, 50}, 180},
      {{200, 50}, {300, 50}, 0},
  };
  for (const Case& k : cases) {
    const RigidMotion m = RigidMotion::TurnBetween(c, k.from, k.to);
    EXPECT_NEAR(m.degrees, k.degrees, 1e-9) << k.from.x << "," << k.from.y;
    EXPECT_EQ(m.centre.x, c.x);
  }
}

TEST(TransformedView, ShiftsAndTurnsWhatIsDrawnThroughIt) {
  RecordingView target;
  {
    TransformedView shifted(target, RigidMotion::Shift(10, -5));
    shifted.DrawLine(RealPointType(0, 0), RealPointType(1, 2));
    shifted.DrawArc(RealPointType(3, 3), 2, 10, 80);
  }
  {
    // A quarter turn about (10, 0): (20, 0) goes to (10, 10), angles grow by 90.
    TransformedView turned(target, RigidMotion::Turn(RealPointType(10, 0), 90));
    turned.DrawArc(RealPointType(20, 0), 5, 0, 90);
    turned.DrawText(RealPointType(20, 0), "A", 3, 2, 15, 4);
    turned.BeginXor(0xFF0000);
    turned.DrawGrip(RealPointType(10, 0), 1.5);
    turned.EndXor();
  }
  ASSERT_EQ(target.records.size(), 7u);
  const std::vector<double> want[] = {
      {10, -5, 11, -3}, {13, -2, 2, 10, 80}, {10, 10, 5, 90, 180}, {10, 10, 3, 2, 105, 4},
      {double(0xFF0000)}, {10, 0, 1.5}, {}};
  for (std::size_t i = 0; i < 7; ++i) {
    ASSERT_EQ(target.records[i].values.size(), want[i].size()) << target.records[i].what;
    for (std::size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(target.records[i].values[j], want[i][j], 1e-12) << target.records[i].what;
  }
  // Pixel sizes come from the target.
  TransformedView turned(target, RigidMotion::Turn(RealPointType(), 30));
  EXPECT_EQ(turned.PixelsToUnits(10), target.PixelsToUnits(10));
}

}  // namespace
