// Placing new instances beside the layout, and the progress a nesting run reports.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "nesting/auto_nest_lib.h"
#include "test_parts.h"

namespace {

using test_parts::MakeRectPart;
using test_parts::NewText;

TEST(AddPartInstance, PlacedInstanceBoxExcludesItsTextsButTheLayoutEdgeIncludesThem) {
  struct Case {
    const char* what;
    double textX;            // x of a label of height 10 beside the 100 x 50 rectangle
    double firstX;           // expected left edge of the first instance's outline box
    bool secondFromTextEnd;  // the second starts s right of the first's text, else outline
  };
  const Case cases[] = {
      {"label left of the outline", -60, 20, false},
      {"label right of the outline", 130, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto part = MakeRectPart(100, 50);
    part->AddShape(NewText(c.textX, 10, "AB", 10, 1));
    AutoNestLib engine;
    NestInsertSet* first = engine.AddPartInstance(part.get(), true, 1, 1);
    ASSERT_NE(first, nullptr);
    first->UpdateOutline(false, false);
    EXPECT_NEAR(first->boundsMin.x, c.firstX, 1e-6);
    EXPECT_NEAR(first->boundsMin.y, 20, 1e-6);
    EXPECT_NEAR(first->boundsMax.x - first->boundsMin.x, 100, 1e-6);

    RealPointType lo, hi;
    ShapeListBounds(first->outline.shapes, lo, hi, true);
    const double edge = c.secondFromTextEnd ? hi.x : first->boundsMax.x;
    if (c.secondFromTextEnd) {
      EXPECT_GT(hi.x, first->boundsMax.x);
    }
    NestInsertSet* second = engine.AddPartInstance(part.get(), true, 1, 1);
    second->UpdateOutline(false, false);
    EXPECT_NEAR(second->boundsMin.x, edge + 20, 1e-6);
    EXPECT_NEAR(second->boundsMin.y, 20, 1e-6);
    engine.RemoveAllItems();
  }
}

TEST(AddPartInstance, ALayoutWithoutShapesIsNotEmpty) {
  // The layout holds an instance of a part with no shapes: everything in it ends at x = 0,
  // so the new instance starts one part spacing right of that, not at the plate margin.
  auto empty = std::make_unique<NestPart>();
  empty->name = "BLANK";
  auto part = MakeRectPart(100, 50);
  AutoNestLib engine;
  engine.settings.PartToPlateSpace = 35;
  engine.settings.PartToPartSpace = 10;
  engine.AddPartInstance(empty.get(), false, 1, 1);
  NestInsertSet* item = engine.AddPartInstance(part.get(), true, 1, 1);
  item->UpdateOutline(false, false);
  EXPECT_NEAR(item->boundsMin.x, 10, 1e-6);
  EXPECT_NEAR(item->boundsMin.y, 35, 1e-6);
  engine.RemoveAllItems();
}

TEST(AutoNestProgress, ProgressCountsThroughOrientationThenPairingThenPlacement) {
  auto part = MakeRectPart(300, 100);
  AutoNestLib lib;
  for (int i = 0; i < 3; ++i) lib.layout.Append(new NestInsertSet(part.get()));
  std::vector<std::pair<int, int>> calls;
  ASSERT_TRUE(lib.AutoNest(nullptr, [&](int p, int m) { calls.emplace_back(p, m); }, nullptr));
  // Orientation: 1..n of n; then (1, n + 1); one pair lowers the maximum by one.
  const std::vector<std::pair<int, int>> head = {{1, 3}, {2, 3}, {3, 3}, {1, 4}, {1, 3}};
  ASSERT_GE(calls.size(), head.size() + 2);
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(calls[i], head[i]) << i;
  // Placement advances the position over the pair and the single copy.
  EXPECT_EQ(calls[head.size()], std::make_pair(2, 3));
  EXPECT_EQ(calls[head.size() + 1], std::make_pair(3, 3));
  for (NestInsertSet* it : lib.layout) EXPECT_EQ(it->nestPass, 2);
}

}  // namespace
