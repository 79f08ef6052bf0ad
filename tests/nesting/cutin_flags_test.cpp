// Cut-in flags edited by hand: snapping, the duplicate test, moving selected list positions,
// reordering the layout's flags and the snapshot entries.
#include <gtest/gtest.h>

#include "geometry/insert.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/cutin_flags.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

// A layout with one 100 x 50 rectangle at (100, 100) and the START part in its library.
struct FlagLayout {
  AutoNestLib engine;
  std::unique_ptr<NestPart> rect = MakeRectPart(100, 50);
  std::unique_ptr<NestPart> start{MakeStartPart()};
  NestInsertSet* part = nullptr;

  FlagLayout() {
    part = engine.AddPartInstance(rect.get(), false, 1, 1);
    part->SetBasePoint(RealPointType(100, 100));
    part->UpdateOutline(false, false);
  }
  NestInsertSet* Flag(double x, double y, int kind = 1) {
    return CutinFlags::AppendFlag(engine, start.get(), RealPointType(x, y), kind);
  }
  std::vector<NestInsertSet*> Layout() const {
    std::vector<NestInsertSet*> items;
    for (NestInsertSet* item : engine.layout) items.push_back(item);
    return items;
  }
  void Shapes(List<Shape*>& shapes) {
    engine.CollectLayoutShapes(shapes, FilterAll, false, false, false, false);
  }
};

TEST(CutinFlagsSnap, NearestPointWithinTheTolerance) {
  List<Shape*> shapes;
  shapes.Append(NewLine(0, 0, 100, 0, 1));
  shapes.Append(NewLine(0, 12, 100, 12, 1));
  struct Case {
    RealPointType p;
    double tolerance;
    bool found;
    RealPointType out;
  } cases[] = {
      {{50, -10}, 16, true, {50, 0}},     // 10 below the first line
      {{50, -20}, 16, false, {50, -20}},  // 20 below: stays where it is
      {{50, 4}, 16, true, {50, 0}},       // both lines near, the closer wins
      {{50, 6}, 16, true, {50, 0}},       // equally near: the first shape wins the tie
      {{50, 8}, 16, true, {50, 12}},
      {{150, 0}, 16, false, {150, 0}},    // beyond the ends
  };
  for (const Case& c : cases) {
    RealPointType out;
    EXPECT_EQ(CutinFlags::SnapToNearest(shapes, c.p, c.tolerance, out), c.found) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(out.x, c.out.x, 1e-9);
    EXPECT_NEAR(out.y, c.out.y, 1e-9);
  }
  RealPointType out;
  EXPECT_FALSE(CutinFlags::SnapToNearest(List<Shape*>(), RealPointType(1, 2), 16, out));
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2);
}

TEST(CutinFlagsSnap, FlagsAreNotSnapTargetsButCountAsDuplicates) {
  FlagLayout f;
  f.Flag(100, 120, 2);
  List<Shape*> shapes;
  f.Shapes(shapes);
  // Next to the flag (which lies on the left side) the snap still lands on the contour.
  RealPointType out;
  ASSERT_TRUE(CutinFlags::SnapToNearest(shapes, RealPointType(103, 121), 16, out));
  EXPECT_NEAR(out.x, 100, 1e-9);
  EXPECT_NEAR(out.y, 121, 1e-9);
  EXPECT_TRUE(CutinFlags::HasStartMarkerAt(shapes, RealPointType(100, 120)));
  EXPECT_FALSE(CutinFlags::HasStartMarkerAt(shapes, RealPointType(100, 120 + 1e-9)));
  EXPECT_FALSE(CutinFlags::HasStartMarkerAt(shapes, RealPointType(100, 100)));
}

TEST(CutinFlags, AppendedFlagsAndTheirEntries) {
  FlagLayout f;
  NestInsertSet* a = f.Flag(100, 120, 3);
  NestInsertSet* b = f.Flag(200, 110, 4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->IsCutinFlag());
  EXPECT_EQ(f.Layout(), (std::vector<NestInsertSet*>{f.part, a, b}));
  EXPECT_EQ(CutinFlags::Collect(f.engine), (std::vector<NestInsertSet*>{a, b}));
  b->SetOffsetX(5);
  const std::vector<CutinEntry> entries = CutinFlags::Snapshot(f.engine);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, 3);
  EXPECT_EQ(entries[1].kind, 4);
  // The point is the base point plus the offsets.
  EXPECT_EQ(entries[1].point.x, 205);
  EXPECT_TRUE(CutinFlags::EntryMatches(entries[1], *b));
  EXPECT_FALSE(CutinFlags::EntryMatches(entries[0], *b));
  b->layer = 1;
  EXPECT_FALSE(CutinFlags::EntryMatches(entries[1], *b));
  EXPECT_EQ(CutinFlags::FindStartPart(List<NestPart*>()), nullptr);
}

TEST(CutinFlags, SnapsOnlyASingleSelectedFlag) {
  FlagLayout f;
  NestInsertSet* flag = f.Flag(90, 120);
  flag->SetOffsetX(-2);
  List<Shape*> shapes;
  f.Shapes(shapes);
  // The part and the flag selected together: nothing snaps.
  f.engine.SelectAll(true);
  EXPECT_FALSE(CutinFlags::SnapSelectedFlag(f.engine, shapes, 16));
  EXPECT_EQ(flag->basePoint.x, 90);
  // Only the part: nothing either.
  f.engine.SelectAll(false);
  f.part->Select();
  EXPECT_FALSE(CutinFlags::SnapSelectedFlag(f.engine, shapes, 16));
  // The flag alone, 12 mm left of the rectangle's left side.
  f.engine.SelectAll(false);
  flag->Select();
  EXPECT_FALSE(CutinFlags::SnapSelectedFlag(f.engine, shapes, 10));
  ASSERT_TRUE(CutinFlags::SnapSelectedFlag(f.engine, shapes, 16));
  EXPECT_EQ(flag->basePoint.x, 100);
  EXPECT_EQ(flag->basePoint.y, 120);
  EXPECT_EQ(flag->offsetX, 0);
  EXPECT_EQ(flag->offsetY, 0);
}

TEST(CutinFlagsOrder, MovingSelectedPositions) {
  struct Case {
    std::vector<bool> selected;
    int d;
    bool moved;
    std::vector<int> order;
    std::vector<bool> after;
  } cases[] = {
      // Entries 1 and 2 down: both move one place, keeping their order.
      {{true, true, false, false}, 1, true, {2, 0, 1, 3}, {false, true, true, false}},
      {{false, true, false, true}, -1, true, {1, 0, 3, 2}, {true, false, true, false}},
      {{false, false, true, true}, -1, true, {0, 2, 3, 1}, {false, true, true, false}},
      {{true, false, false, false}, -1, false, {0, 1, 2, 3}, {true, false, false, false}},
      {{false, false, false, true}, 1, false, {0, 1, 2, 3}, {false, false, false, true}},
      {{false, false, false, false}, 1, false, {0, 1, 2, 3}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<int> order = {0, 1, 2, 3};
    std::vector<bool> selected = c.selected;
    EXPECT_EQ(CutinFlags::MoveSelected(order, selected, c.d), c.moved);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(selected, c.after);
  }
}

TEST(CutinFlagsOrder, ReorderKeepsFlagsTheListMisses) {
  FlagLayout f;
  NestInsertSet* a = f.Flag(100, 110);
  std::unique_ptr<NestPart> rect2 = MakeRectPart(10, 10, 1, "SMALL");
  NestInsertSet* small = f.engine.AddPartInstance(rect2.get(), false, 1, 1);
  NestInsertSet* b = f.Flag(100, 120);
  NestInsertSet* c = f.Flag(100, 130);
  // A stale list that knows only c and a: b is kept after them, nothing is lost.
  CutinFlags::Reorder(f.engine, {c, a});
  EXPECT_EQ(f.Layout(), (std::vector<NestInsertSet*>{f.part, small, c, a, b}));
  // Parts and duplicates in the list are ignored.
  CutinFlags::Reorder(f.engine, {b, small, b, a, c});
  EXPECT_EQ(f.Layout(), (std::vector<NestInsertSet*>{f.part, small, b, a, c}));
  EXPECT_EQ(f.engine.layout.Count(), 5u);
}

}  // namespace
