// Tests of cut-in flag generation for one placed part.
#include <gtest/gtest.h>

#include "nesting/nest_insert_set.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

struct Flags {
  std::vector<NestInsertSet*> items;
  ~Flags() {
    for (auto* f : items) delete f;
  }
};

}  // namespace

TEST(GenerateCutinFlags, HolesFirstLeftToRightThenTheOutline) {
  auto part = MakePlateWithHoles();
  ASSERT_TRUE(part->BuildContours(nullptr));
  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsertSet placed(part.get());
  Flags flags;
  ASSERT_TRUE(placed.GenerateCutinFlags(flags.items, start.get(), nullptr, 20));
  ASSERT_EQ(flags.items.size(), 3u);
  // Without obstacles each closed contour starts at its highest, rightmost corner.
  const double expected[3][2] = {{50, 60}, {170, 60}, {200, 100}};
  for (int i = 0; i < 3; ++i) {
    const NestInsertSet* f = flags.items[i];
    EXPECT_EQ(f->part, start.get());
    EXPECT_EQ(f->layer, 1);
    EXPECT_TRUE(f->IsCutinFlag());
    EXPECT_NEAR(f->basePoint.x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(f->basePoint.y, expected[i][1], 1e-9) << i;
  }
}

TEST(GenerateCutinFlags, FlagsFollowThePose) {
  auto part = MakePlateWithHoles();
  ASSERT_TRUE(part->BuildContours(nullptr));
  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsertSet placed(part.get());
  placed.basePoint = RealPointType(1000, 500);
  placed.angle = 180;
  Flags flags;
  ASSERT_TRUE(placed.GenerateCutinFlags(flags.items, start.get(), nullptr, 20));
  ASSERT_EQ(flags.items.size(), 3u);
  // Turned half round about (1000, 500): the right hole now lies left, so it comes first.
  EXPECT_NEAR(flags.items[0]->basePoint.x, 1000 - 150, 1e-9);
  EXPECT_NEAR(flags.items[0]->basePoint.y, 500 - 40, 1e-9);
  EXPECT_NEAR(flags.items[1]->basePoint.x, 1000 - 30, 1e-9);
  EXPECT_NEAR(flags.items[2]->basePoint.x, 1000, 1e-9);
  EXPECT_NEAR(flags.items[2]->basePoint.y, 500, 1e-9);
}

TEST(GenerateCutinFlags, SameKindSortedLeftToRightThenBottomToTop) {
  auto part = std::make_unique<NestPart>();
  part->name = "HOLES";
  // Four holes of one kind, drawn out of order; two share a column.
  part->AddShape(NewCircle(100, 50, 5, 2));
  part->AddShape(NewCircle(20, 80, 5, 2));
  part->AddShape(NewCircle(100.005, 10, 5, 2));
  part->AddShape(NewCircle(60, 0, 5, 2));
  ASSERT_TRUE(part->BuildContours(nullptr));
  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsertSet placed(part.get());
  Flags flags;
  ASSERT_TRUE(placed.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));
  ASSERT_EQ(flags.items.size(), 4u);
  // A circle starts at its top point; the two circles within 0.01 in X go bottom to top.
  const double expected[4][2] = {{20, 85}, {60, 5}, {100.005, 15}, {100, 55}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(flags.items[i]->basePoint.x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(flags.items[i]->basePoint.y, expected[i][1], 1e-9) << i;
  }
}

TEST(GenerateCutinFlags, OpenContoursStartAtTheirFreeEnd) {
  auto part = std::make_unique<NestPart>();
  part->name = "OPEN";
  part->AddShape(NewLine(0, 0, 40, 0, 1));
  part->AddShape(NewLine(40, 0, 40, 30, 1));
  AddRect(*part, 100, 0, 20, 20, 1);
  ASSERT_TRUE(part->BuildContours(nullptr));
  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsertSet placed(part.get());
  Flags flags;
  ASSERT_TRUE(placed.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));
  ASSERT_EQ(flags.items.size(), 2u);
  // Open before closed within the same mask; kinds differ, so each is flushed on its own.
  EXPECT_NEAR(flags.items[0]->basePoint.x, 40, 1e-9);
  EXPECT_NEAR(flags.items[0]->basePoint.y, 30, 1e-9);
  EXPECT_NEAR(flags.items[1]->basePoint.x, 120, 1e-9);
  EXPECT_NEAR(flags.items[1]->basePoint.y, 20, 1e-9);
}

TEST(GenerateCutinFlags, ObstaclesMoveTheFlag) {
  auto part = MakeRectPart(100, 50);
  ASSERT_TRUE(part->BuildContours(nullptr));
  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsertSet placed(part.get());
  NestInsertSet neighbour(part.get());
  neighbour.basePoint = RealPointType(0, 60);  // 10 above the top edge
  NestContour layout;
  placed.CollectShapesAtPose(layout.shapes, FilterAll, true, false, false, false);
  neighbour.CollectShapesAtPose(layout.shapes, FilterAll, true, false, false, false);
  ElementChain obstacles;
  ASSERT_TRUE(ShapesToElements(layout.shapes, obstacles, false, false));
  Flags flags;
  ASSERT_TRUE(placed.GenerateCutinFlags(flags.items, start.get(), &obstacles.head, 10));
  ASSERT_EQ(flags.items.size(), 1u);
  // The top edge is within 2 x spacing of the neighbour; the flag goes to the bottom right.
  EXPECT_NEAR(flags.items[0]->basePoint.x, 100, 1e-9);
  EXPECT_NEAR(flags.items[0]->basePoint.y, 0, 1e-9);
}

TEST(GenerateCutinFlags, NothingForFlagsPartsWithoutContoursOrGroups) {
  std::unique_ptr<NestPart> start(MakeStartPart());
  auto plain = MakeRectPart(10, 10);  // contours never built
  Flags flags;
  flags.items.push_back(nullptr);  // the array is emptied first
  NestInsertSet noContours(plain.get());
  EXPECT_FALSE(noContours.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));
  EXPECT_TRUE(flags.items.empty());

  ASSERT_TRUE(start->BuildContours(nullptr));
  NestInsertSet flag(start.get());
  EXPECT_FALSE(flag.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));
  EXPECT_TRUE(flags.items.empty());

  NestInsertSet group;
  EXPECT_FALSE(group.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));

  ASSERT_TRUE(plain->BuildContours(nullptr));
  EXPECT_FALSE(noContours.GenerateCutinFlags(flags.items, nullptr, nullptr, 1));
  EXPECT_TRUE(noContours.GenerateCutinFlags(flags.items, start.get(), nullptr, 1));
  EXPECT_EQ(flags.items.size(), 1u);
}
