// Tests of placed parts: outline, bounds, pose operations, selection, drawing and the
// smallest-rectangle search.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "geometry/insert.h"
#include "nesting/nest_insert.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

double Width(const NestInsert& i) { return i.boundsMax.x - i.boundsMin.x; }
double Height(const NestInsert& i) { return i.boundsMax.y - i.boundsMin.y; }

// Distance of an angle from the nearest multiple of `step`.
double OffGrid(double angle, double step) {
  // fmod keeps the sign of the angle, so a negative remainder is lifted into [0, step) on the next
  // line. With step 90, 89.97 gives min(89.97, 0.03) = 0.03; -0.03 becomes 89.97 and gives the
  // same 0.03.
  double r = std::fmod(angle, step);
  if (r < 0) r += step;
  return std::min(r, step - r);
}

// Counts outline rebuilds.
class CountingInsert : public NestInsert {
public:
  using NestInsert::NestInsert;
  int rebuilds = 0;
  // RotateToMinArea calls UpdateOutline virtually, so this override sees the rebuilds made inside
  // the search. It counts and then hands on to the base, so the bounds the search compares stay
  // real.
  void UpdateOutline(bool ignoreInner, bool ignoreMark) override {
    ++rebuilds;
    NestInsert::UpdateOutline(ignoreInner, ignoreMark);
  }
};

// Every shape of a equals the shape at the same position of b (type, layer, geometry).
void ExpectSameShapes(const List<Shape*>& a, const List<Shape*>& b) {
  ASSERT_EQ(a.Count(), b.Count());
  Node<Shape*>* x = a.FirstNode();
  Node<Shape*>* y = b.FirstNode();
  for (; x && y; x = x->next, y = y->next) {
    EXPECT_TRUE(x->data->IsSame(*y->data));
    EXPECT_EQ(x->data->selected, y->data->selected);
  }
}

std::unique_ptr<NestPart> MakeMixedPart() {
  auto part = MakeRectPart(100, 60, 1, "MIXED");
  part->AddShape(NewCircle(30, 30, 10, 2));
  part->AddShape(NewArc(70, 30, 10, 0, 180, 6));
  part->AddShape(NewText(5, 5, "P1", 4, 1));
  part->AddShape(NewLine(50, 0, 50, 60, 3));
  part->basePoint = RealPointType(5, 5);
  return part;
}

}  // namespace

TEST(NestInsert, OutlineFollowsThePose) {
  auto part = MakeRectPart(100, 50);
  NestInsert ins(part.get());
  ins.basePoint = RealPointType(10, 20);
  ins.offsetX = 5;
  ins.UpdateOutline(false, false);
  EXPECT_EQ(ins.outline.Count(), 4);
  EXPECT_NEAR(ins.boundsMin.x, 15, 1e-9);
  EXPECT_NEAR(ins.boundsMin.y, 20, 1e-9);
  EXPECT_NEAR(ins.boundsMax.x, 115, 1e-9);
  EXPECT_NEAR(ins.boundsArea, 5000, 1e-6);
  ins.angle = 90;
  ins.UpdateOutline(false, false);
  // A turn by 90 degrees takes x in [0, 100] and y in [0, 50] to x in [-50, 0] and y in [0, 100].
  // Adding the insertion point (10 + 5, 20) gives -50 + 15 = -35 and 100 + 20 = 120.
  EXPECT_NEAR(ins.boundsMin.x, -35, 1e-9);
  EXPECT_NEAR(ins.boundsMax.y, 120, 1e-9);
  // The part's own shapes stay where they are.
  EXPECT_EQ(static_cast<Line*>(part->shapes.shapes.First())->end.x, 100);
}

// One insert goes through a chain of poses while a new insert is built for each pose. Whatever
// UpdateOutline keeps between calls must not show in the result, so the bounds are compared with
// EXPECT_EQ and not with a tolerance.
TEST(NestInsert, RebuiltOutlineEqualsAFreshOne) {
  auto part = MakeMixedPart();
  NestInsert reused(part.get());
  struct Pose {
    double angle, sx, sy, ox, oy;
    bool inner, mark, sel;
  } poses[] = {
      {0, 1, 1, 0, 0, false, false, false},  {33, 1, 1, 5, -7, false, false, true},
      {33, -1, 1, 5, -7, true, false, false}, {-120, 2, 2, 1, 1, false, true, false},
      {10, 1, -1, 0, 3, true, true, true},    {0, 1, 1, 0, 0, false, false, false},
  };
  for (const Pose& p : poses) {
    reused.angle = p.angle;
    reused.scaleX = p.sx;
    reused.scaleY = p.sy;
    reused.offsetX = p.ox;
    reused.offsetY = p.oy;
    reused.selected = p.sel;
    reused.UpdateOutline(p.inner, p.mark);
    NestInsert fresh(part.get());
    fresh.angle = p.angle;
    fresh.scaleX = p.sx;
    fresh.scaleY = p.sy;
    fresh.offsetX = p.ox;
    fresh.offsetY = p.oy;
    fresh.selected = p.sel;
    fresh.UpdateOutline(p.inner, p.mark);
    ExpectSameShapes(reused.outline.shapes, fresh.outline.shapes);
    EXPECT_EQ(reused.boundsMin.x, fresh.boundsMin.x);
    EXPECT_EQ(reused.boundsMax.y, fresh.boundsMax.y);
  }
  // A changed drawing is picked up as well.
  part->AddShape(NewCircle(0, 0, 1, 1));
  // The insert is now in the plain last pose with both ignore flags off, so its outline must hold
  // the eight shapes of the mixed part (four edges, circle, arc, text, line) and the new circle.
  reused.UpdateOutline(false, false);
  EXPECT_EQ(reused.outline.Count(), 9);
  // Swapping the first shape for another leaves the count at 9, so a rebuild that noticed changes
  // by the count alone would miss this one. The edge at the front becomes a circle.
  part->shapes.shapes.Delete(part->shapes.shapes.FirstNode());
  part->shapes.shapes.Prepend(NewCircle(1, 1, 1, 1));
  reused.UpdateOutline(false, false);
  NestInsert fresh(part.get());
  fresh.angle = reused.angle;
  fresh.scaleX = reused.scaleX;
  fresh.scaleY = reused.scaleY;
  fresh.offsetX = reused.offsetX;
  fresh.offsetY = reused.offsetY;
  fresh.UpdateOutline(false, false);
  ExpectSameShapes(reused.outline.shapes, fresh.outline.shapes);
}

TEST(NestInsert, CollectShapesLeavesABorrowedListsShapesAlone) {
  auto part = MakeRectPart(10, 10);
  NestInsert ins(part.get());
  ins.selected = true;
  Line foreign(1, 2, 3, 4);
  List<Shape*> borrowed(false);
  borrowed.Append(&foreign);
  ins.CollectShapes(borrowed, FilterAll, false, 0, 1, 1, RealPointType(0, 0), false, false, false);
  EXPECT_EQ(foreign.start.x, 1);
  EXPECT_EQ(foreign.end.y, 4);
  // The foreign line must have left the list and four new edges come in. This has to be an ASSERT:
  // the loop below deletes what it finds, and foreign lives on the stack.
  ASSERT_EQ(borrowed.Count(), 4u);
  for (Shape* s : borrowed) {
    EXPECT_TRUE(s->selected);
    delete s;
  }
  // The nodes still hold pointers to the shapes just deleted, so they are dropped before the list
  // itself goes.
  borrowed.DetachAll();

  // A filter that does not match empties the list unless appending.
  NestContour owned;
  owned.AppendShape(NewLine(0, 0, 1, 1, 0));
  // The insert is selected, so FilterUnselected gives nothing. With append true the line already
  // in the list stays; with append false, in the call after this, the list ends with 0 shapes.
  ins.CollectShapes(owned.shapes, FilterUnselected, true, 0, 1, 1, RealPointType(0, 0), false,
                    false, false);
  EXPECT_EQ(owned.Count(), 1);
  ins.CollectShapes(owned.shapes, FilterUnselected, false, 0, 1, 1, RealPointType(0, 0), false,
                    false, false);
  EXPECT_EQ(owned.Count(), 0);
}

TEST(RotateToMinArea, SquareTurnedBy30EndsOnAMultipleOf90) {
  auto part = MakeRectPart(100, 100);
  NestInsert ins(part.get());
  ins.angle = 30;
  ASSERT_TRUE(ins.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 0));
  EXPECT_LT(OffGrid(ins.angle, 90), 0.05);
  EXPECT_GE(Width(ins), Height(ins) - 1e-9);
  // This is the tighter check. A square turned by t has a box of 10000 (1 + sin 2t): 0.05 degrees
  // off gives about 10017, so staying within 1 means ending less than 0.003 degrees off.
  EXPECT_NEAR(ins.boundsArea, 10000, 1.0);
}

TEST(RotateToMinArea, LongSideEndsAlongX) {
  // The part is 100 wide and 300 high, so its long side lies along X at 90 or 270 degrees. That is
  // why the angle is tested as angle - 90 against a step of 180. The start of 90 is already right
  // and must stay so.
  for (double start : {0.0, 17.0, 90.0, -62.5, 200.0}) {
    auto part = MakeRectPart(100, 300);
    NestInsert ins(part.get());
    ins.angle = start;
    ASSERT_TRUE(ins.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 0));
    EXPECT_NEAR(Width(ins), 300, 0.5) << start;
    EXPECT_NEAR(Height(ins), 100, 0.5) << start;
    EXPECT_LT(OffGrid(ins.angle - 90, 180), 0.1) << start;
  }
}

TEST(RotateToMinArea, PrecisionFifteenRunsOneStage) {
  auto part = MakeRectPart(100, 300);
  CountingInsert ins(part.get());
  ins.angle = 10.3;
  ASSERT_TRUE(ins.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 15));
  // Steps of 1.5 degrees from the start, 31 each way, plus the final turn by 90.
  EXPECT_LT(OffGrid(ins.angle - 10.3, 1.5), 1e-9);
  EXPECT_GE(ins.rebuilds, 1 + 62);
  EXPECT_LE(ins.rebuilds, 1 + 62 + 3);
  // From 10.3 the grid angle nearest to upright is seven steps back, 10.3 - 10.5 = -0.2, and the
  // turn by 90 makes it 89.8. The box is then about 300.3 wide, hence the loose tolerance.
  EXPECT_NEAR(Width(ins), 300, 5);

  CountingInsert fine(part.get());
  fine.angle = 10.3;
  ASSERT_TRUE(fine.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 0));
  EXPECT_GT(fine.rebuilds, 1 + 62 + 42);  // at least a second stage of 21 steps each way
}

// The stages have 2 (k + 1) rebuilds each, k = 30, 20, 13, then 10 (13 * 2 / 3 = 8 is raised to
// 10); each stage's range is the previous step. The precision comes from the tolerance over
// the box's larger side times pi (360 for an empty box), clamped to [0.0001, 1].
TEST(RotateToMinArea, StagesFollowThePrecision) {
  // A stage runs while its range is above the precision. The first covers 45 degrees in 30 steps
  // of 1.5, the second 1.5 in 20 steps of 0.075, and the next ranges are 0.075, 0.00577 and
  // 0.000577. So 0.005 still lets the fourth stage run and 0.01 does not. An explicit 15 is not
  // capped at 1, or the second stage would run as well.
  const int s1 = 62, s2 = 42, s3 = 28, s4 = 22, s5 = 22;
  struct Case {
    const char* name;
    bool emptyBox;
    double tolerance;
    double precision;
    int stageRebuilds;
  } cases[] = {
      {"precision 15", false, 4, 15, s1},
      {"precision 1", false, 4, 1, s1 + s2},
      {"precision 0.01", false, 4, 0.01, s1 + s2 + s3},
      {"precision 0.005: fourth stage of 10", false, 4, 0.005, s1 + s2 + s3 + s4},
      {"precision 0.0005", false, 4, 0.0005, s1 + s2 + s3 + s4 + s5},
      // Unclamped, 0.00005 would run a sixth stage (range 0.0000577).
      {"precision below the floor", false, 4, 0.00005, s1 + s2 + s3 + s4 + s5},
      // 0.1 * 0.2 / (300 pi) * 360 = 0.00764; 0.1 * 0.1 / (300 pi) * 360 = 0.00382.
      {"tolerance 0.2", false, 0.2, 0, s1 + s2 + s3},
      {"tolerance 0.1", false, 0.1, 0, s1 + s2 + s3 + s4},
      {"large tolerance caps at 1", false, 1000, 0, s1 + s2},
      // Empty box: D = 360, p = 0.1 * tolerance.
      {"empty box, tolerance 0.2", true, 0.2, 0, s1 + s2 + s3},
      {"empty box, tolerance 20", true, 20, 0, s1 + s2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NestPart> part;
    if (c.emptyBox) {
      part = std::make_unique<NestPart>();
      part->AddShape(NewText(5, 5, "T", 3, 1));  // texts do not count for the box
    } else {
      part = MakeRectPart(100, 300);
    }
    CountingInsert ins(part.get());
    ASSERT_TRUE(ins.RotateToMinArea(FilterAll, false, nullptr, c.tolerance, true, true,
                                    c.precision));
    // Initial and final rebuild, and the turn by 90 when the box is higher than wide.
    const int fixed = c.emptyBox ? 2 : 3;
    EXPECT_EQ(ins.rebuilds - fixed, c.stageRebuilds) << c.name;
    if (!c.emptyBox) {
      EXPECT_NEAR(ins.angle, 90, 1e-9) << c.name;
    }
  }
}

TEST(RotateToMinArea, KeepCentreFilterAndStop) {
  auto part = MakeRectPart(100, 300);
  NestInsert ins(part.get());
  ins.angle = 25;
  ins.basePoint = RealPointType(500, 500);
  ins.UpdateOutline(false, false);
  const RealPointType centre = ins.BoundsCentre();
  ASSERT_TRUE(ins.RotateToMinArea(FilterAll, true, nullptr, 4, false, false, 0));
  EXPECT_NEAR(ins.BoundsCentre().x, centre.x, 1e-6);
  EXPECT_NEAR(ins.BoundsCentre().y, centre.y, 1e-6);

  NestInsert unselected(part.get());
  unselected.angle = 25;
  // The return value tells whether the search went through without a stop, not whether the insert
  // was turned: a filter that does not match gives true and leaves the angle alone.
  EXPECT_TRUE(unselected.RotateToMinArea(FilterSelected, false, nullptr, 4, false, false, 0));
  EXPECT_EQ(unselected.angle, 25);

  std::atomic<std::uint8_t> stop{1};
  NestInsert stopped(part.get());
  stopped.angle = 25;
  EXPECT_FALSE(stopped.RotateToMinArea(FilterAll, false, &stop, 4, false, false, 0));
  EXPECT_EQ(stopped.angle, 25);
}

TEST(RotateToMinArea, IgnoredLayersDoNotCount) {
  // A long marking line across a small square: with marks ignored, the square decides.
  auto part = MakeRectPart(50, 50);
  // The line runs at 45 degrees with an extent of 450 x 450. If it counted, the smallest box would
  // lie along it, 45 degrees off the square's sides, with an area of about 112500 and not 2500.
  part->AddShape(NewLine(-200, 0, 250, 450, 6));
  NestInsert ins(part.get());
  ASSERT_TRUE(ins.RotateToMinArea(FilterAll, false, nullptr, 4, true, false, 0));
  EXPECT_LT(OffGrid(ins.angle, 90), 0.05);
  EXPECT_NEAR(ins.boundsArea, 2500, 1);
}

TEST(NestInsert, MoveByAndRotateAbout) {
  auto part = MakeRectPart(10, 10);
  NestInsert ins(part.get());
  EXPECT_FALSE(ins.MoveBy(FilterAll, 0, 0));
  EXPECT_EQ(ins.offsetX, 0);
  EXPECT_FALSE(ins.MoveBy(FilterSelected, 5, 5));
  EXPECT_TRUE(ins.MoveBy(FilterAll, 5, -2));
  EXPECT_EQ(ins.offsetX, 5);
  EXPECT_EQ(ins.offsetY, -2);

  EXPECT_FALSE(ins.RotateAbout(FilterAll, RealPointType(0, 0), RotateFree, 0));
  ASSERT_TRUE(ins.RotateAbout(FilterAll, RealPointType(0, 0), RotateStep, 90));
  // The insertion point, base plus offset, is (5, -2). Turned by 90 degrees about the origin it
  // becomes (2, 5), which is stored as the base point while the offset goes back to zero.
  EXPECT_NEAR(ins.basePoint.x, 2, 1e-9);
  EXPECT_NEAR(ins.basePoint.y, 5, 1e-9);
  EXPECT_EQ(ins.offsetX, 0);
  EXPECT_EQ(ins.offsetY, 0);
  EXPECT_EQ(ins.angle, 90);
}

TEST(NestInsert, MirroringNegatesTheAngleAndTwiceRestores) {
  auto part = MakeRectPart(100, 40);
  NestInsert ins(part.get());
  ins.angle = 30;
  ins.basePoint = RealPointType(10, 10);
  EXPECT_FALSE(ins.ScaleAbout(FilterAll, RealPointType(0, 0), false, 1, 1));
  ASSERT_TRUE(ins.ScaleAbout(FilterAll, RealPointType(0, 50), false, 1, -1));
  EXPECT_EQ(ins.angle, -30);
  EXPECT_EQ(ins.scaleY, -1);
  // Mirroring about y = 50 takes y to 100 - y, so the base point goes from 10 to 90. In the same
  // way the upper bound of the plain outline becomes the lower bound of the mirrored one.
  EXPECT_NEAR(ins.basePoint.y, 90, 1e-9);
  // The outline is the mirror image of the unmirrored one.
  NestInsert plain(part.get());
  plain.angle = 30;
  plain.basePoint = RealPointType(10, 10);
  plain.UpdateOutline(false, false);
  ins.UpdateOutline(false, false);
  EXPECT_NEAR(ins.boundsMin.y, 100 - plain.boundsMax.y, 1e-9);
  EXPECT_NEAR(ins.boundsMax.y, 100 - plain.boundsMin.y, 1e-9);
  EXPECT_NEAR(ins.boundsMin.x, plain.boundsMin.x, 1e-9);

  ASSERT_TRUE(ins.ScaleAbout(FilterAll, RealPointType(0, 50), false, 1, -1));
  EXPECT_EQ(ins.angle, 30);
  EXPECT_EQ(ins.scaleX, 1);
  EXPECT_EQ(ins.scaleY, 1);
  EXPECT_NEAR(ins.basePoint.y, 10, 1e-9);
}

TEST(NestInsert, MirroringKeepingTheCentre) {
  auto part = MakeRectPart(100, 40);
  part->AddShape(NewLine(0, 0, 30, 80, 1));
  NestInsert ins(part.get());
  ins.angle = 20;
  ins.basePoint = RealPointType(300, 200);
  ins.UpdateOutline(false, false);
  const RealPointType before = ins.BoundsCentre();
  // With the keep-centre flag set, the given point does not act as the mirror axis: mirrored about
  // x = 0 the centre would land on the other side of the origin.
  ASSERT_TRUE(ins.ScaleAbout(FilterAll, RealPointType(0, 0), true, -1, 1));
  EXPECT_EQ(ins.angle, -20);
  EXPECT_EQ(ins.scaleX, -1);
  ins.UpdateOutline(false, false);
  EXPECT_NEAR(ins.BoundsCentre().x, before.x, 1e-9);
  EXPECT_NEAR(ins.BoundsCentre().y, before.y, 1e-9);
}

TEST(NestInsert, TransformAppliesToTheBasePoint) {
  auto part = MakeRectPart(10, 10);
  NestInsert ins(part.get());
  ins.basePoint = RealPointType(10, 0);
  // The last two arguments are the shift in Y and then in X: 3 and 2 end up as offsetY = 3 and
  // offsetX = 2. The base point (10, 0) is turned to (0, 10) apart from the offset.
  ASSERT_TRUE(ins.Transform(FilterAll, RealPointType(0, 0), 90, 1, 1, 3, 2));
  EXPECT_NEAR(ins.basePoint.x, 0, 1e-9);
  EXPECT_NEAR(ins.basePoint.y, 10, 1e-9);
  EXPECT_EQ(ins.angle, 90);
  EXPECT_EQ(ins.offsetX, 2);
  EXPECT_EQ(ins.offsetY, 3);
  EXPECT_FALSE(ins.Transform(FilterSelected, RealPointType(0, 0), 90, 1, 1, 0, 0));
}

TEST(NestInsert, PickingAndWindowSelection) {
  auto part = MakeRectPart(10, 10);
  NestInsert ins(part.get());
  ins.offsetX = 100;
  EXPECT_FALSE(ins.SelectIfNear(RealPointType(105, 0), false, 0.5));  // already unselected
  EXPECT_FALSE(ins.SelectIfNear(RealPointType(5, 0), true, 0.5));     // not near
  EXPECT_TRUE(ins.SelectIfNear(RealPointType(105, 0.2), true, 0.5));
  EXPECT_TRUE(ins.selected);
  ins.ToggleIfNear(RealPointType(110, 5), 0.5);
  EXPECT_FALSE(ins.selected);

  // Window (left to right): everything inside. Crossing (right to left): anything touching.
  EXPECT_FALSE(ins.SelectInRect(RealPointType(95, -5), RealPointType(105, 15), true));
  // The rectangle covers x from 95 to 105 and the part lies from 100 to 110, so it is cut but not
  // enclosed. The order of the two corners picks the mode.
  EXPECT_TRUE(ins.SelectInRect(RealPointType(105, 15), RealPointType(95, -5), true));
  EXPECT_TRUE(ins.selected);
  EXPECT_FALSE(ins.SelectInRect(RealPointType(105, 15), RealPointType(95, -5), true));
  EXPECT_TRUE(ins.SelectInRect(RealPointType(90, -5), RealPointType(120, 15), false));
  EXPECT_FALSE(ins.selected);
  EXPECT_TRUE(ins.IsInRect(RealPointType(90, -5), RealPointType(120, 15), false));
  EXPECT_FALSE(ins.IsInRect(RealPointType(0, 0), RealPointType(50, 50), true));
}

TEST(NestInsert, ToInsertAndCutinFlag) {
  auto part = MakeRectPart(10, 10, 1, "Bracket");
  NestInsert ins(part.get());
  ins.basePoint = RealPointType(1, 2);
  ins.offsetX = 3;
  ins.offsetY = 4;
  ins.scaleX = -1;
  ins.angle = 45;
  ins.layer = 5;
  ins.selected = true;
  Insert e;
  ins.ToInsert(e);
  ASSERT_TRUE(e.blockName.has_value());
  EXPECT_EQ(*e.blockName, "Bracket");
  EXPECT_EQ(e.insertionPoint.x, 4);
  EXPECT_EQ(e.insertionPoint.y, 6);
  EXPECT_EQ(e.scaleX, -1);
  EXPECT_EQ(e.rotation, 45);
  EXPECT_EQ(e.layer, 5);
  EXPECT_TRUE(e.selected);
  EXPECT_FALSE(ins.IsCutinFlag());

  std::unique_ptr<NestPart> start(MakeStartPart());
  NestInsert flag(start.get());
  EXPECT_TRUE(flag.IsCutinFlag());
  NestInsert none(nullptr);
  // The same Insert is used again, so the name left from the first call must be cleared when the
  // insert has no part.
  none.ToInsert(e);
  EXPECT_FALSE(e.blockName.has_value());
  EXPECT_FALSE(none.IsCutinFlag());
  EXPECT_FALSE(none.IsPartOf(nullptr));
}

TEST(NestInsert, DrawSelectionXorsEachShapeInItsLayerColourAndACross) {
  auto part = MakeRectPart(10, 10, 1);
  part->AddShape(NewCircle(5, 5, 2, 2));
  NestInsert ins(part.get());
  ins.basePoint = RealPointType(50, 60);
  RecordingView view;
  view.unitsPerPixel = 0.5;
  ins.DrawSelection(view);
  EXPECT_TRUE(view.records.empty());
  ins.selected = true;
  ins.DrawSelection(view);
  int xorRed = 0, xorYellow = 0, lines = 0, arcs = 0, grips = 0;
  for (const auto& c : view.records) {
    if (c.what == "xor" && c.values[0] == 0xFF0000) ++xorRed;
    if (c.what == "xor" && c.values[0] == 0xFFFF00) ++xorYellow;
    if (c.what == "line") ++lines;
    if (c.what == "arc") ++arcs;
    if (c.what == "grip") ++grips;
  }
  EXPECT_EQ(xorRed, 4);
  EXPECT_EQ(xorYellow, 2);  // the layer 2 circle and the cross
  EXPECT_EQ(lines, 4 + 2);
  EXPECT_EQ(arcs, 1);
  EXPECT_EQ(grips, 0);
  // The cross: half-length 5 pixels in drawing units about the insertion point.
  const auto& h = view.records[view.records.size() - 3];
  // The last three records are the two lines of the cross and the endxor. At 0.5 units per pixel 5
  // pixels are 2.5 units, so the horizontal line runs from 47.5 to 52.5 at y = 60.
  EXPECT_EQ(h.what, "line");
  EXPECT_NEAR(h.values[0], 47.5, 1e-9);
  EXPECT_NEAR(h.values[2], 52.5, 1e-9);
  EXPECT_NEAR(h.values[1], 60, 1e-9);
  EXPECT_EQ(view.records.back().what, "endxor");
}
