// Layout operations of AutoNestLib: adding, removing, selection with locked parts, pasting,
// pushing, straightening, finding a place and cut-in flags for the whole layout.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "nesting/auto_nest_lib.h"
#include "qmxlib/locale_lib_util.h"
#include "test_parts.h"

namespace {

using test_parts::MakePlateWithHoles;
using test_parts::MakeRectPart;

// An engine with a parts list; parts outlive the layout items that refer to them.
struct LayoutFixture {
  // Members are destroyed in reverse order of declaration, so parts has to stay above engine: the
  // layout items in the engine point at these parts and must go first.
  List<NestPart*> parts;
  AutoNestLib engine;

  NestPart* Add(std::unique_ptr<NestPart> part) {
    NestPart* p = part.release();
    parts.Append(p);
    return p;
  }
  // Reuses a START part that is already in the list, so flags placed by hand and flags generated
  // later share one.
  NestPart* StartPart() {
    for (NestPart* p : parts)
      if (p->IsStartPart()) return p;
    NestPart* p = MakeStartPart();
    parts.Append(p);
    return p;
  }
  // An unplaced instance moved so that its base point is at (x, y).
  NestInsertSet* Place(NestPart* part, double x, double y, double angle = 0) {
    // The instance goes to the end of the layout and is posed afterwards. The outline is rebuilt
    // last because it depends on both the base point and the angle; tests may then read the bounds
    // straight away. A turn goes about the base point, so with an angle that point need not be the
    // lower-left corner of the bounds.
    NestInsertSet* item = engine.AddPartInstance(part, false, 1, 1);
    item->SetBasePoint(RealPointType(x, y));
    item->SetAngle(angle);
    item->UpdateOutline(false, false);
    return item;
  }
  NestInsertSet* Flag(double x, double y) {
    NestInsertSet* flag = engine.AddPartInstance(StartPart(), false, 1, 1);
    flag->SetBasePoint(RealPointType(x, y));
    flag->layer = 1;
    flag->UpdateOutline(false, false);
    return flag;
  }
  // A group has no part of its own, so the null test comes before the question about the flag.
  int CountFlags() const {
    int n = 0;
    for (const NestInsertSet* item : engine.layout)
      if (item->part != nullptr && item->IsCutinFlag()) ++n;
    return n;
  }
  std::vector<NestInsertSet*> Items() const {
    std::vector<NestInsertSet*> v;
    for (NestInsertSet* item : engine.layout) v.push_back(item);
    return v;
  }
};

// Rebuilds the outline before comparing, so it can be called right after an operation that changed
// just the pose.
void ExpectBounds(NestInsertSet* item, double x0, double y0, double x1, double y1,
                  double tol = 1e-6) {
  item->UpdateOutline(false, false);
  EXPECT_NEAR(item->boundsMin.x, x0, tol);
  EXPECT_NEAR(item->boundsMin.y, y0, tol);
  EXPECT_NEAR(item->boundsMax.x, x1, tol);
  EXPECT_NEAR(item->boundsMax.y, y1, tol);
}

// ---- adding and removing ----

TEST(LayoutAdd, PlacedInstancesStartAtTheMarginThenFollowRightOfTheLayout) {
  struct Case {
    double margin, spacing, w, h;
  } cases[] = {{20, 20, 100, 50}, {35, 10, 50, 100}, {0, 5, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    LayoutFixture f;
    f.engine.settings.PartToPlateSpace = c.margin;
    f.engine.settings.PartToPartSpace = c.spacing;
    NestPart* part = f.Add(MakeRectPart(c.w, c.h));
    // True asks for a place: the copy is turned and then put at the margin or right of the layout.
    // With margin 35, spacing 10 and a 50 x 100 part, the first copy lies from 35 to 135 in X and
    // the second from 145 to 245.
    NestInsertSet* first = f.engine.AddPartInstance(part, true, 1, 1);
    ASSERT_NE(first, nullptr);
    const double longSide = std::max(c.w, c.h), shortSide = std::min(c.w, c.h);
    // Turned so that the long side lies along X.
    ExpectBounds(first, c.margin, c.margin, c.margin + longSide, c.margin + shortSide, 1e-3);
    NestInsertSet* second = f.engine.AddPartInstance(part, true, 1, 1);
    ExpectBounds(second, c.margin + longSide + c.spacing, c.margin,
                 c.margin + 2 * longSide + c.spacing, c.margin + shortSide, 1e-3);
    EXPECT_EQ(f.engine.layout.Count(), 2u);
  }
}

TEST(LayoutAdd, UnplacedInstanceKeepsItsPoseAndTakesTheScalesInArgumentOrder) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* item = f.engine.AddPartInstance(part, false, 2.0, 3.0);
  ASSERT_NE(item, nullptr);
  // The scale arguments come in the order Y, X: 2.0 and 3.0 become scaleY = 2 and scaleX = 3.
  // Callers with unequal scales have to keep to that order.
  EXPECT_EQ(item->scaleX, 3.0);
  EXPECT_EQ(item->scaleY, 2.0);
  EXPECT_EQ(item->angle, 0.0);
  EXPECT_EQ(item->EffectiveInsertionPoint().x, 0.0);
  EXPECT_EQ(f.engine.layout.Last(), item);
  EXPECT_EQ(f.engine.AddPartInstance(nullptr, true, 1, 1), nullptr);
}

TEST(LayoutRemove, RemovePartWithScaleCheckKeepsOtherScalesAndThePart) {
  LayoutFixture f;
  NestPart* a = f.Add(MakeRectPart(100, 50, 1, "A"));
  NestPart* b = f.Add(MakeRectPart(60, 60, 1, "B"));
  f.engine.AddPartInstance(a, false, 1, 1);
  f.engine.AddPartInstance(a, false, 2, 2);
  f.engine.AddPartInstance(a, false, 1, 1);
  f.engine.AddPartInstance(b, false, 1, 1);

  // With the scale check on, the instances at scale 1, 1 go and the one at 2, 2 stays, and the
  // part stays in the list. With it off, as in the second call, the scales passed do not matter
  // and the part leaves the list too.
  f.engine.RemovePart(true, f.parts, 1, 1, a);
  ASSERT_EQ(f.engine.layout.Count(), 2u);
  EXPECT_EQ(f.engine.layout.First()->scaleX, 2.0);
  EXPECT_TRUE(f.parts.Contains(a));

  f.engine.RemovePart(false, f.parts, 1, 1, a);
  ASSERT_EQ(f.engine.layout.Count(), 1u);
  EXPECT_EQ(f.engine.layout.First()->part, b);
  EXPECT_FALSE(f.parts.Contains(a));
  EXPECT_EQ(f.parts.Count(), 1u);
}

TEST(LayoutRemove, SelectedGroupMemberIsRemovedAloneAndTopLevelItemsBySelection) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  auto* m1 = new NestInsertSet(part);
  auto* m2 = new NestInsertSet(part);
  auto* group = new NestInsertSet();
  group->AddMember(m1);
  group->AddMember(m2);
  f.engine.layout.Append(group);
  NestInsertSet* single = f.Place(part, 500, 0);
  NestInsertSet* other = f.Place(part, 700, 0);

  m1->Select();
  single->Select();
  EXPECT_EQ(f.engine.CountSelected(), 1);  // a member counts only inside a selected group
  // Removal looks into groups although the count does not: m1 goes from the unselected group and
  // single goes from the layout, two removals where CountSelected gave 1.
  EXPECT_TRUE(f.engine.RemoveSelected());
  ASSERT_EQ(group->items.Count(), 1u);
  EXPECT_EQ(group->items.First()->member, m2);
  EXPECT_EQ(f.engine.layout.Count(), 2u);  // the group and the unselected item
  EXPECT_TRUE(f.engine.layout.Contains(other));
  EXPECT_FALSE(f.engine.RemoveSelected());

  f.engine.RemoveAllItems();
  EXPECT_TRUE(f.engine.layout.IsEmpty());
  delete m2;  // a group never owns its members
}

TEST(LayoutRemove, RemoveCutinFlagsHonoursTheFilterAndCountsThem) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  f.Place(part, 0, 0);
  // Of three flags one is selected: the selected filter removes 1, the next call the other 2, and
  // the last call finds none. The rectangle stays throughout.
  f.Flag(0, 0)->Select();
  f.Flag(10, 0);
  f.Flag(20, 0);
  EXPECT_EQ(f.engine.RemoveCutinFlags(FilterSelected), 1);
  EXPECT_EQ(f.engine.RemoveCutinFlags(FilterAll), 2);
  EXPECT_EQ(f.engine.layout.Count(), 1u);
  EXPECT_EQ(f.engine.RemoveCutinFlags(FilterAll), 0);
}

// ---- selection ----

TEST(LayoutSelect, ClickAndWindowSelectFirstItemAndCountSelection) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* a = f.Place(part, 0, 0);
  NestInsertSet* b = f.Place(part, 200, 0);
  EXPECT_FALSE(f.engine.SelectAt(RealPointType(150, 25), true, 1));  // nothing there
  // b lies from 200 to 300 with its lower edge at y = 0, so a click at (250, 0.5) is 0.5 from the
  // outline and within the reach of 1.
  EXPECT_TRUE(f.engine.SelectAt(RealPointType(250, 0.5), true, 1));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(f.engine.ToggleAt(RealPointType(250, 0), 1));
  EXPECT_FALSE(b->IsSelected());
  // Window from left to right: only what lies wholly inside.
  EXPECT_TRUE(f.engine.SelectInWindow(RealPointType(-1, -1), RealPointType(150, 60), true));
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(f.engine.CountSelected(), 1);
  RealPointType centre, lo, hi;
  f.engine.SelectionBounds(centre, lo, hi);
  EXPECT_NEAR(lo.x, 0, 1e-9);
  EXPECT_NEAR(hi.x, 100, 1e-9);
  EXPECT_NEAR(centre.y, 25, 1e-9);
  f.engine.ToggleAll();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(f.engine.SelectAll(false));
  // SelectAll reports whether something changed, so the second call in a row gives false.
  EXPECT_FALSE(f.engine.SelectAll(false));
}

TEST(LayoutSelect, LockedPartsLeaveOnlyCutinFlagsSelectableAndMovable) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* item = f.Place(part, 0, 0);
  NestInsertSet* flag = f.Flag(300, 300);
  f.engine.SetPartsLocked(true);
  EXPECT_TRUE(f.engine.PartsLocked());

  EXPECT_TRUE(f.engine.SelectAll(true));
  EXPECT_FALSE(item->IsSelected());
  EXPECT_TRUE(flag->IsSelected());
  EXPECT_TRUE(f.engine.SelectAll(false));

  EXPECT_FALSE(f.engine.SelectAt(RealPointType(50, 0), true, 1));  // a click on the part
  EXPECT_FALSE(f.engine.ToggleAt(RealPointType(50, 0), 1));
  EXPECT_FALSE(f.engine.SelectInWindow(RealPointType(-10, -10), RealPointType(110, 60), true));
  EXPECT_FALSE(item->IsSelected());
  EXPECT_TRUE(f.engine.SelectAt(RealPointType(300, 300), true, 1));
  EXPECT_TRUE(flag->IsSelected());
  f.engine.ToggleAll();
  EXPECT_FALSE(item->IsSelected());
  EXPECT_FALSE(flag->IsSelected());

  // A part that was selected before the lock is neither moved nor deleted.
  item->Select();
  flag->Select();
  // Select on the item itself does not look at the lock, which gives the state of a part selected
  // before locking. The move returns true on account of the flag: it goes from 300 to 310 while
  // the part stays at 0.
  EXPECT_TRUE(f.engine.MoveSelected(10, 0));
  EXPECT_EQ(item->EffectiveInsertionPoint().x, 0.0);
  EXPECT_EQ(flag->EffectiveInsertionPoint().x, 310.0);
  EXPECT_TRUE(f.engine.RemoveSelected());
  EXPECT_TRUE(f.engine.layout.Contains(item));
  EXPECT_EQ(f.CountFlags(), 0);
  // ... but it may still lose its selection.
  EXPECT_TRUE(f.engine.ToggleAt(RealPointType(50, 0), 1));
  EXPECT_FALSE(item->IsSelected());
}

// ---- moving, turning, mirroring ----

TEST(LayoutEdit, MoveRotateAndMirrorActOnTheSelectionOnly) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* a = f.Place(part, 0, 0);
  NestInsertSet* b = f.Place(part, 300, 0);
  EXPECT_FALSE(f.engine.MoveSelected(5, 5));  // nothing selected
  a->Select();
  EXPECT_FALSE(f.engine.MoveSelected(0, 0));
  EXPECT_TRUE(f.engine.MoveSelected(10, 20));
  ExpectBounds(a, 10, 20, 110, 70);
  ExpectBounds(b, 300, 0, 400, 50);

  // The point (60, 45) is the centre of the box from (10, 20) to (110, 70). The turn therefore
  // keeps the centre and swaps the half sizes 50 and 25: 60 - 25 = 35 and 45 - 50 = -5 for the
  // lower-left corner.
  EXPECT_TRUE(f.engine.RotateSelected(RealPointType(60, 45), 90));
  ExpectBounds(a, 35, -5, 85, 95);

  b->Select();
  a->Unselect();
  // With a unselected, the centre is that of b alone, at x = 350. A rectangle mirrored about its
  // own centre keeps its bounds, so it is scaleX that shows the mirroring took place.
  EXPECT_TRUE(f.engine.ScaleSelected(-1, 1));  // mirror about the selection's centre
  ExpectBounds(b, 300, 0, 400, 50);
  EXPECT_EQ(b->scaleX, -1.0);
  EXPECT_FALSE(f.engine.ScaleSelected(1, 1));
}

TEST(LayoutEdit, StraightenSelectedTurnsEachPartToItsSmallestRectangle) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 30));
  NestInsertSet* a = f.Place(part, 500, 500, 30);
  NestInsertSet* b = f.Place(part, 0, 0, 30);
  a->Select();
  const RealPointType before = a->BoundsCentre();
  f.engine.StraightenSelected(FilterSelected, nullptr);
  ExpectBounds(a, before.x - 50, before.y - 15, before.x + 50, before.y + 15, 0.5);
  EXPECT_EQ(b->angle, 30.0);
}

TEST(LayoutEdit, StraightenTogetherTurnsTheSelectionAsOneBodyAboutItsCentre) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 30));
  // Two bars side by side (a 100 x 80 body), turned by 20 degrees about the origin.
  NestInsertSet* a = f.Place(part, 0, 0);
  NestInsertSet* b = f.Place(part, 0, 50);
  a->Select();
  b->Select();
  f.engine.RotateSelected(RealPointType(0, 0), 20);
  RealPointType centre, lo, hi;
  f.engine.SelectionBounds(centre, lo, hi);
  f.engine.StraightenTogether(FilterSelected, nullptr);
  RealPointType centre2, lo2, hi2;
  f.engine.SelectionBounds(centre2, lo2, hi2);
  EXPECT_NEAR(centre2.x, centre.x, 0.5);
  EXPECT_NEAR(centre2.y, centre.y, 0.5);
  // If each bar turned about its own centre, the two would stay shifted by 50 sin 20 = 17 in X and
  // the box would be about 117 wide. Turned as one body it is 100 wide and 50 + 30 = 80 high.
  EXPECT_NEAR(hi2.x - lo2.x, 100, 0.5);
  EXPECT_NEAR(hi2.y - lo2.y, 80, 0.5);
  // Still 20 mm apart: they turned together.
  a->UpdateOutline(false, false);
  b->UpdateOutline(false, false);
  // The distance between the lower edges is 30 of bar and 20 of gap. fabs is there because a body
  // turned by a further 180 degrees has the bars in the other order, with the same box.
  EXPECT_NEAR(std::fabs(b->boundsMin.y - a->boundsMin.y), 50, 0.5);
}

// ---- pasting ----

TEST(LayoutPaste, CopyGoesAboveOrRightOfTheSelection) {
  struct Case {
    const char* name;
    double w, h, y, plateWidth;
    double dx, dy;  // expected shift of the copy
  } cases[] = {
      {"wide, room above", 100, 50, 20, 3000, 0, 70},
      {"wide, top margin reached", 100, 50, 20, 150, 120, 0},
      {"wide, just fits under the margin", 100, 50, 20, 160, 0, 70},
      {"tall", 50, 100, 20, 3000, 70, 0},
      {"square", 60, 60, 20, 3000, 80, 0},
  };
  // With margin and spacing of 20, the copy of a wide part goes 50 + 20 = 70 up if it still ends
  // under the top margin. Its top would be at 140: a plate width of 160 leaves 160 - 20 = 140 and
  // just fits, while 150 leaves 130 and sends the copy 100 + 20 = 120 to the right. Tall and
  // square parts go right although there is room above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f;
    f.engine.settings.Width = c.plateWidth;
    NestPart* part = f.Add(MakeRectPart(c.w, c.h));
    NestInsertSet* original = f.Place(part, 20, c.y);
    original->Select();
    ASSERT_TRUE(f.engine.PasteSelected());
    ASSERT_EQ(f.engine.layout.Count(), 2u);
    NestInsertSet* copy = f.engine.layout.Last();
    EXPECT_FALSE(original->IsSelected());
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(copy->part, part);
    ExpectBounds(copy, 20 + c.dx, c.y + c.dy, 20 + c.dx + c.w, c.y + c.dy + c.h);
  }
}

TEST(LayoutPaste, NothingSelectedPastesNothing) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  f.Place(part, 0, 0);
  EXPECT_FALSE(f.engine.PasteSelected());
  EXPECT_EQ(f.engine.layout.Count(), 1u);
}

// ---- pushing ----

// A pushed part stops the spacing (20) away from its neighbours, and at the plate edge one step
// or the margin away, whichever is more.
TEST(LayoutPush, SelectedPartsStopAgainstNeighboursOrOneStepFromTheEdge) {
  // Direction 1 is left and 2 is down. Parts move in steps of 20: from 605 one gets to 145, as the
  // next step, 125, would be too close to the neighbour ending at 120. At the edge the margin
  // itself counts: from 800 the steps give 80 and then 60, yet with a margin of 75 the part ends
  // at 75.
  struct Case {
    const char* name;
    int direction;
    double ox, oy;  // obstacle base point (100 x 50), or no obstacle when ox < 0
    double sx, sy;  // selected part base point (100 x 50)
    double ex, ey;  // expected lower-left corner after the push
    double fx = -1, fy = 0;  // a second obstacle out of the way, or none when fx < 0
    double margin = 20;
  } cases[] = {
      {"left against a neighbour", 1, 20, 100, 600, 110, 140, 110},
      {"left with no neighbour in the way", 1, 20, 500, 600, 110, 20, 110},
      {"down against a neighbour", 2, 300, 20, 320, 800, 320, 90},
      {"down to one step above the edge", 2, -1, 0, 320, 800, 320, 20},
      {"already touching stays", 1, 20, 100, 120, 100, 120, 100},
      {"steps off the spacing stop a whole step away", 1, 20, 100, 605, 110, 145, 110, 700, 300},
      {"down to the margin wider than a step", 2, -1, 0, 320, 800, 320, 75, -1, 0, 75},
      {"left to the margin wider than a step", 1, -1, 0, 600, 110, 75, 110, -1, 0, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f;
    f.engine.settings.PartToPlateSpace = c.margin;
    NestPart* part = f.Add(MakeRectPart(100, 50));
    if (c.ox >= 0) f.Place(part, c.ox, c.oy);
    if (c.fx >= 0) f.Place(part, c.fx, c.fy);
    NestInsertSet* moving = f.Place(part, c.sx, c.sy);
    moving->Select();
    f.engine.PushSelected(nullptr, nullptr, nullptr, c.direction);
    ExpectBounds(moving, c.ex, c.ey, c.ex + 100, c.ey + 50, 1e-6);
    EXPECT_TRUE(moving->IsSelected());
  }
}

TEST(LayoutPush, SeveralSelectedPartsQueueUpInOrder) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* far = f.Place(part, 900, 0);
  // near is added after far, so the order of pushing has to come from the positions and not from
  // the layout. Pushed first, far would stop at 520 against near; in the right order near ends at
  // 20 and far at 20 + 100 + 20 = 140.
  NestInsertSet* near = f.Place(part, 400, 0);
  far->Select();
  near->Select();
  int reports = 0;
  f.engine.PushSelected(nullptr, [&](int, int maximum) { ++reports; EXPECT_EQ(maximum, 2); },
                        nullptr, 1);
  EXPECT_EQ(reports, 2);
  ExpectBounds(near, 20, 0, 120, 50);
  ExpectBounds(far, 140, 0, 240, 50);
  EXPECT_TRUE(far->IsSelected());
  EXPECT_TRUE(near->IsSelected());
}

TEST(LayoutPush, StopFlagLeavesPartsInPlaceAndSelected) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* moving = f.Place(part, 900, 0);
  moving->Select();
  std::atomic<std::uint8_t> stop{1};
  f.engine.PushSelected(nullptr, nullptr, &stop, 1);
  ExpectBounds(moving, 900, 0, 1000, 50);
  EXPECT_TRUE(moving->IsSelected());
}

// ---- finding a place ----

TEST(LayoutFindPlace, SelectedPartMovesOntoThePlateBesideTheOthers) {
  Locale().LoadLocaleLibrary(TARVIN_SOURCE_DIR "/resources/locale/LocaleLib.en.txt");
  LayoutFixture f;
  f.engine.settings.Long = 1000;
  f.engine.settings.Width = 500;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  NestInsertSet* fixed = f.Place(part, 20, 20);
  NestInsertSet* moving = f.Place(part, 5000, 4000);
  moving->Select();
  std::vector<std::string> texts;
  EXPECT_TRUE(f.engine.FindPlaceForSelected([&](const std::string& t) { texts.push_back(t); },
                                            nullptr, nullptr));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), LoadMessage(40050));
  moving->UpdateOutline(false, false);
  fixed->UpdateOutline(false, false);
  EXPECT_TRUE(moving->IsSelected());
  EXPECT_GE(moving->boundsMin.x, 20 - 1e-6);
  EXPECT_GE(moving->boundsMin.y, 20 - 1e-6);
  EXPECT_LE(moving->boundsMax.x, 1000);
  EXPECT_LE(moving->boundsMax.y, 500);
  // Clear of the fixed part.
  const bool apart = moving->boundsMin.x >= fixed->boundsMax.x ||
                     moving->boundsMin.y >= fixed->boundsMax.y;
  // The fixed part sits in the lower-left corner, one margin from both edges, so there is no room
  // left of it or below it. That is why right of it and above it are the two cases tested.
  EXPECT_TRUE(apart);
  ExpectBounds(fixed, 20, 20, 120, 70);
}

// ---- cut-in flags ----

TEST(LayoutCutins, GeneratedInCuttingOrderWithOneStartPart) {
  LayoutFixture f;
  NestPart* part = f.Add(MakePlateWithHoles());  // two holes and an outer contour: 3 flags
  NestInsertSet* right = f.Place(part, 600, 0);
  NestInsertSet* left = f.Place(part, 20, 0);
  // The parts list is passed in because the START part is added to it when it has none. Two parts
  // with three contours give the 6 flags.
  const int count = f.engine.GenerateLayoutCutinFlags(nullptr, nullptr, nullptr, f.parts, false);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(f.CountFlags(), 6);
  int startParts = 0;
  for (NestPart* p : f.parts) startParts += p->IsStartPart() ? 1 : 0;
  EXPECT_EQ(startParts, 1);
  // The left part is cut first: its three flags come first in the layout.
  std::vector<NestInsertSet*> flags;
  for (NestInsertSet* item : f.engine.layout)
    if (item->IsCutinFlag()) flags.push_back(item);
  ASSERT_EQ(flags.size(), 6u);
  // The right part was added first, yet the flags of the left one must lead: the order follows the
  // positions and not the order of adding. X = 300 separates the parts placed at 20 and 600.
  for (int i = 0; i < 3; ++i) EXPECT_LT(flags[i]->EffectiveInsertionPoint().x, 300) << i;
  for (int i = 3; i < 6; ++i) EXPECT_GT(flags[i]->EffectiveInsertionPoint().x, 300) << i;
  EXPECT_EQ(flags[0]->layer, 1);
  (void)right;
  (void)left;
  // Selected only: flags for the selection alone, the START part reused.
  f.engine.RemoveCutinFlags(FilterAll);
  right->Select();
  EXPECT_EQ(f.engine.GenerateLayoutCutinFlags(nullptr, nullptr, nullptr, f.parts, true), 3);
  // The list holds the plate part and one START part. Removing the flags left the START part in
  // the list, and the second run used it again.
  EXPECT_EQ(f.parts.Count(), 2u);
}

TEST(LayoutCutins, StoppingLeavesNoNewFlags) {
  struct Case {
    const char* name;
    bool selectedOnly;
    bool stopAtOnce;
    int flagsLeft;  // the operator's earlier flag stays unless the whole layout was cleared
  } cases[] = {
      {"whole layout, stopped before", false, true, 1},
      {"whole layout, stopped midway", false, false, 0},
      {"selection, stopped midway", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f;
    NestPart* part = f.Add(MakePlateWithHoles());
    for (int i = 0; i < 4; ++i) f.Place(part, 20 + 250 * i, 20)->Select();
    // The flag is selected too, so the third case shows that a run for the selection does not
    // clear it. A run for the whole layout takes old flags away before it makes new ones, and a
    // stop midway does not bring them back.
    NestInsertSet* kept = f.Flag(5, 5);  // a flag the operator placed earlier
    kept->Select();
    std::atomic<std::uint8_t> stop{static_cast<std::uint8_t>(c.stopAtOnce ? 1 : 0)};
    int reports = 0;
    // The stop flag is set from inside the run, which gives a stop midway at a fixed point without
    // a second thread.
    const ProgressCallback progress = [&](int, int) {
      if (++reports == 3) stop.store(1);  // after the first item's flags
    };
    EXPECT_EQ(f.engine.GenerateLayoutCutinFlags(nullptr, progress, &stop, f.parts, c.selectedOnly),
              0);
    EXPECT_EQ(f.CountFlags(), c.flagsLeft);
    EXPECT_EQ(f.engine.layout.Count(), 4u + static_cast<unsigned>(c.flagsLeft));
  }
}

TEST(LayoutCollect, ShapesOfFlagsAreStartInsertsAndItemsFilterByName) {
  LayoutFixture f;
  NestPart* a = f.Add(MakeRectPart(100, 50, 1, "Alpha"));
  NestPart* b = f.Add(MakeRectPart(10, 10, 1, "Beta"));
  f.Place(a, 0, 0);
  f.Place(b, 200, 0)->Select();
  f.Flag(7, 8);
  List<Shape*> shapes;
  // A flag comes out as one Insert of START and not as its own lines, so the 8 lines are those of
  // the two rectangles.
  f.engine.CollectLayoutShapes(shapes, FilterAll, false, false, false, false);
  int lines = 0, inserts = 0;
  for (const Shape* s : shapes) {
    if (s->type == ShapeLine) ++lines;
    if (s->type == ShapeInsert) {
      ++inserts;
      const auto* ins = static_cast<const Insert*>(s);
      EXPECT_EQ(ins->blockName.value_or(""), "START");
      EXPECT_EQ(ins->insertionPoint.x, 7.0);
      EXPECT_EQ(ins->insertionPoint.y, 8.0);
    }
  }
  EXPECT_EQ(lines, 8);
  EXPECT_EQ(inserts, 1);
  f.engine.CollectLayoutShapes(shapes, FilterSelected, false, false, false, false);
  EXPECT_EQ(shapes.Count(), 4u);

  std::vector<NestInsertSet*> found;
  // Names are compared without regard to case: "alpha" finds Alpha. The null name in the call
  // below means no filter by name.
  f.engine.CollectItems(FilterAll, "alpha", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->part, a);
  found.clear();
  f.engine.CollectItems(FilterSelected, nullptr, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->part, b);
}

TEST(LayoutClear, ClearLayoutEmptiesLayoutAndObstacles) {
  LayoutFixture f;
  NestPart* part = f.Add(MakeRectPart(100, 50));
  f.Place(part, 0, 0);
  f.Flag(1, 1);
  // The obstacles are held apart from the layout items, so ClearLayout has to empty them as well;
  // a line is put in so that there is something to clear.
  f.engine.obstacles.shapes.Append(new Line(0, 0, 1, 1));
  f.engine.ClearLayout();
  EXPECT_TRUE(f.engine.layout.IsEmpty());
  EXPECT_TRUE(f.engine.obstacles.shapes.IsEmpty());
  EXPECT_TRUE(f.engine.obstacles.chain.IsEmpty());
}

}  // namespace
