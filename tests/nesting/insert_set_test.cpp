// Tests of layout items and groups: forwarding, outline union, group rotation, removal
// orders and member operations.
#include <gtest/gtest.h>

#include <cmath>

#include "nesting/nest_insert_set.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

// Two 100 x 50 rectangles side by side: a at the origin, b at x = 120.
struct Pair {
  // Both instances are built from this one part, so a shape added to it shows up in a and b alike.
  // The parts are declared first and therefore destroyed last, after the group and its members are
  // gone.
  std::unique_ptr<NestPart> part = MakeRectPart(100, 50);
  // Never placed in the group; it is the part for which IsPartOf has to answer false.
  std::unique_ptr<NestPart> other = MakeRectPart(30, 30, 1, "Other");
  NestInsertSet* a = new NestInsertSet(part.get());
  NestInsertSet* b = new NestInsertSet(part.get());
  NestInsertSet group;
  Pair() {
    b->basePoint = RealPointType(120, 0);
    group.AddMember(a);
    group.AddMember(b);
  }
  ~Pair() {
    // The group does not own its members, so the fixture frees them. This body runs before the
    // group's own destructor, which therefore must not reach into the members.
    delete a;
    delete b;
  }
};

}  // namespace

TEST(NestInsertSet, SingleItemBehavesAsAPlacedPart) {
  auto part = MakeRectPart(10, 10);
  NestInsertSet single(part.get());
  EXPECT_FALSE(single.IsGroup());
  // A zero move changes nothing and reports false; callers can read the result as "something
  // moved".
  EXPECT_FALSE(single.MoveBy(FilterAll, 0, 0));
  EXPECT_TRUE(single.MoveBy(FilterAll, 3, 4));
  // A move accumulates in the offsets and leaves the base point alone.
  EXPECT_EQ(single.offsetX, 3);
  single.UpdateOutline(false, false);
  EXPECT_EQ(single.outline.Count(), 4);
  EXPECT_TRUE(single.ToggleSelection());
  EXPECT_TRUE(single.selected);
  EXPECT_TRUE(single.IsPartOf(part.get()));
  EXPECT_TRUE(single.RotateMembersAbout(FilterAll, RealPointType(0, 0), 90));
  EXPECT_EQ(single.angle, 90);
  EXPECT_FALSE(single.RotateMembersAbout(FilterAll, RealPointType(0, 0), 0));
}

TEST(NestInsertSet, GroupMovesAndMirrorsBothMembers) {
  Pair p;
  EXPECT_TRUE(p.group.IsGroup());
  EXPECT_TRUE(p.group.MoveBy(FilterAll, 7, -3));
  EXPECT_EQ(p.a->offsetX, 7);
  EXPECT_EQ(p.b->offsetX, 7);
  EXPECT_EQ(p.a->offsetY, -3);
  EXPECT_EQ(p.b->offsetY, -3);
  EXPECT_EQ(p.group.offsetX, 0);  // the group's own pose stays at its defaults

  // Mirroring about y = 100 works on the effective position, base point plus offset. Both members
  // stand at y = 0 - 3 = -3, which lands on 100 + 103 = 203; b's x becomes 120 + 7 = 127. The
  // offsets are folded into the base point, so the bounds below run from 203 - 50 = 153 to 203 and
  // up to 127 + 100 = 227 in x.
  ASSERT_TRUE(p.group.ScaleAbout(FilterAll, RealPointType(0, 100), false, 1, -1));
  EXPECT_EQ(p.a->scaleY, -1);
  EXPECT_EQ(p.b->scaleY, -1);
  EXPECT_NEAR(p.a->basePoint.y, 203, 1e-9);
  EXPECT_NEAR(p.b->basePoint.y, 203, 1e-9);
  EXPECT_NEAR(p.b->basePoint.x, 127, 1e-9);
  p.group.UpdateOutline(false, false);
  EXPECT_NEAR(p.group.boundsMin.y, 153, 1e-9);
  EXPECT_NEAR(p.group.boundsMax.y, 203, 1e-9);
  EXPECT_NEAR(p.group.boundsMax.x, 227, 1e-9);

  EXPECT_TRUE(p.group.RotateAbout(FilterAll, RealPointType(0, 0), RotateFree, 90));
  EXPECT_EQ(p.a->angle, 90);
  EXPECT_EQ(p.b->angle, 90);
  EXPECT_FALSE(p.group.MoveBy(FilterSelected, 1, 1));  // no member selected
}

TEST(NestInsertSet, GroupOutlineIsTheUnionOfTheMembers) {
  Pair p;
  // The circle goes into the shared part, so the group gains two of them, one per member.
  p.a->part->AddShape(NewCircle(50, 25, 5, 2));
  p.group.UpdateOutline(true, false);
  // With the first argument true the circles are left out: 2 x 4 sides = 8. With false, as further
  // down, they count as well: 8 + 2 = 10.
  EXPECT_EQ(p.group.outline.Count(), 8);
  EXPECT_NEAR(p.group.boundsMax.x, 220, 1e-9);
  EXPECT_NEAR(p.group.boundsArea, 220 * 50, 1e-6);
  p.group.UpdateOutline(false, false);
  EXPECT_EQ(p.group.outline.Count(), 10);
  // Only b rises, to y 50..100, so the group's top follows its highest member.
  p.b->MoveBy(FilterAll, 0, 50);
  p.group.UpdateOutline(false, false);
  EXPECT_NEAR(p.group.boundsMax.y, 100, 1e-9);
  EXPECT_TRUE(p.group.IsPartOf(p.part.get()));
  EXPECT_FALSE(p.group.IsPartOf(p.other.get()));
}

TEST(NestInsertSet, GroupSelectionFollowsTheMembers) {
  Pair p;
  p.group.SetSelected(true);
  EXPECT_TRUE(p.a->selected);
  EXPECT_TRUE(p.b->selected);
  EXPECT_TRUE(p.group.IsSelected());
  EXPECT_EQ(p.group.CountSelectedMembers(), 2);
  p.group.ToggleSelection();
  EXPECT_FALSE(p.a->selected);
  EXPECT_FALSE(p.group.IsSelected());
  EXPECT_EQ(p.group.CountSelectedMembers(), 0);
  // The point lies 0.1 above b's bottom edge, which runs from x = 120 to 220, and so within the
  // 0.5 tolerance. The nearest point of a is its right side at x = 100, 30 away. One selected
  // member is enough for the whole group to count as selected.
  EXPECT_TRUE(p.group.SelectIfNear(RealPointType(130, 0.1), true, 0.5));
  EXPECT_TRUE(p.b->selected);
  EXPECT_FALSE(p.a->selected);
  EXPECT_TRUE(p.group.IsSelected());
  EXPECT_EQ(p.group.CountSelectedMembers(), 1);
  EXPECT_TRUE(p.group.MoveBy(FilterSelected, 1, 1));
  EXPECT_EQ(p.a->offsetX, 0);
  EXPECT_EQ(p.b->offsetX, 1);
}

TEST(NestInsertSet, GroupRotateToMinAreaTurnsAllMembersAboutTheOrigin) {
  Pair p;
  // Turn the whole pair by 30 degrees about the origin, then let the search undo it.
  p.group.RotateAbout(FilterAll, RealPointType(0, 0), RotateFree, 30);
  ASSERT_TRUE(p.group.RotateToMinArea(FilterAll, false, nullptr, 4, true, true, 0));
  // The unturned pair spans 0..220 by 0..50. The search only has to come close to that, hence the
  // loose tolerances on area and width.
  EXPECT_NEAR(p.group.boundsArea, 220 * 50, 30);
  EXPECT_NEAR(p.group.boundsMax.x - p.group.boundsMin.x, 220, 0.5);
  EXPECT_NEAR(p.a->angle, p.b->angle, 1e-9);
  // The members keep their relative placement.
  p.a->UpdateOutline(false, false);
  p.b->UpdateOutline(false, false);
  const double dx = p.b->BoundsCentre().x - p.a->BoundsCentre().x;
  const double dy = p.b->BoundsCentre().y - p.a->BoundsCentre().y;
  // The centres start at (50, 25) and (170, 25), 120 apart. Comparing the distance rather than dx
  // and dy keeps the check independent of the angle the search settles on.
  EXPECT_NEAR(std::hypot(dx, dy), 120, 1e-6);

  // A stop flag that is already set makes the search give up and return false.
  std::atomic<std::uint8_t> stop{1};
  EXPECT_FALSE(p.group.RotateToMinArea(FilterAll, false, &stop, 4, true, true, 0));
}

TEST(NestInsertSet, DestroyingAGroupNeverDeletesMembers) {
  auto part = MakeRectPart(10, 10);
  auto* member = new NestInsertSet(part.get());
  {
    NestInsertSet group;
    group.AddMember(member);
  }
  member->MoveBy(FilterAll, 1, 1);  // still alive (the sanitizer build would catch a free)
  EXPECT_EQ(member->offsetX, 1);
  delete member;
}

TEST(InsertForDeleteItem, RemovesLayoutItemsAndGroupMembers) {
  auto part = MakeRectPart(10, 10);
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> cursor(layout);
  auto* first = new NestInsertSet(part.get());
  auto* second = new NestInsertSet(part.get());
  layout.Append(first);
  Node<NestInsertSet*>* node = layout.Append(second);
  // An order is carried out by the time it has been deleted, so the layout is checked only
  // afterwards. The same holds for the collected orders below.
  delete new InsertForDeleteItem(&cursor, node);
  EXPECT_EQ(layout.Count(), 1u);
  EXPECT_EQ(layout.First(), first);

  auto* group = new NestInsertSet;
  auto* m1 = new NestInsertSet(part.get());
  auto* m2 = new NestInsertSet(part.get());
  group->AddMember(m1);
  group->AddMember(m2);
  layout.Append(group);
  m2->selected = true;
  std::vector<InsertForDeleteItem*> orders;
  group->CollectSelectedForRemoval(orders);
  ASSERT_EQ(orders.size(), 1u);
  // Mode 1 is what an order for a group member carries.
  EXPECT_EQ(orders[0]->mode, 1);
  for (auto* o : orders) delete o;
  ASSERT_EQ(group->items.Count(), 1u);
  EXPECT_EQ(group->items.First()->member, m1);
  layout.Clear();  // deletes first and the group; m1 is still a member and must go too
  delete m1;
}

TEST(NestInsertSet, CollectInstancesForRemovalChecksScales) {
  auto part = MakeRectPart(10, 10);
  auto other = MakeRectPart(5, 5, 1, "Other");
  NestInsertSet group;
  auto* same = new NestInsertSet(part.get());
  auto* scaled = new NestInsertSet(part.get());
  scaled->scaleX = scaled->scaleY = 2;
  auto* foreign = new NestInsertSet(other.get());
  group.AddMember(same);
  group.AddMember(scaled);
  group.AddMember(foreign);

  bool keep = true;
  std::vector<InsertForDeleteItem*> orders;
  // With the first argument true the scales must match too, so only the 1 x 1 instance is ordered
  // out. The scaled one stays and still uses the part, which clears keep; an instance of another
  // part has no say in it.
  group.CollectInstancesForRemoval(true, part.get(), keep, orders, 1, 1);
  EXPECT_FALSE(keep);
  EXPECT_EQ(orders.size(), 1u);
  for (auto* o : orders) delete o;
  EXPECT_EQ(group.items.Count(), 2u);

  keep = true;
  // The loop above left dangling pointers in the vector; they must be gone before the next loop
  // deletes its orders.
  orders.clear();
  // Without the scale check the instance scaled by 2 matches as well. No instance of the part is
  // left behind, so keep stays true although the foreign member remains.
  group.CollectInstancesForRemoval(false, part.get(), keep, orders, 1, 1);
  EXPECT_TRUE(keep);
  EXPECT_EQ(orders.size(), 1u);
  for (auto* o : orders) delete o;
  ASSERT_EQ(group.items.Count(), 1u);
  delete foreign;
}

TEST(NestInsertSet, RemoveSelectedMembersAndCollectItems) {
  auto part = MakeRectPart(10, 10, 1, "Flange");
  auto other = MakeRectPart(5, 5, 1, "Other");
  NestInsertSet group;
  auto* a = new NestInsertSet(part.get());
  auto* b = new NestInsertSet(other.get());
  auto* c = new NestInsertSet(part.get());
  group.AddMember(a);
  group.AddMember(b);
  group.AddMember(c);
  b->selected = c->selected = true;

  std::vector<NestInsertSet*> found;
  // Names are compared without regard to case, and matches come back in member order. A null name,
  // as in the next call, accepts every part.
  group.CollectItems(FilterAll, "FLANGE", found);
  EXPECT_EQ(found, (std::vector<NestInsertSet*>{a, c}));
  found.clear();
  group.CollectItems(FilterSelected, nullptr, found);
  EXPECT_EQ(found, (std::vector<NestInsertSet*>{b, c}));
  found.clear();
  group.CollectItems(FilterUnselected, "flange", found);
  EXPECT_EQ(found, (std::vector<NestInsertSet*>{a}));

  // The result tells whether anything was removed, so a second call with only the unselected a
  // left returns false.
  EXPECT_TRUE(group.RemoveSelectedMembers());
  ASSERT_EQ(group.items.Count(), 1u);
  EXPECT_EQ(group.items.First()->member, a);
  EXPECT_FALSE(group.RemoveSelectedMembers());
  delete a;

  NestInsertSet empty;
  found.clear();
  empty.CollectItems(FilterAll, nullptr, found);
  EXPECT_TRUE(found.empty());  // neither a part nor members
}

TEST(NestInsertSet, RotateMembersAboutACentre) {
  Pair p;
  EXPECT_FALSE(p.group.RotateMembersAbout(FilterAll, RealPointType(0, 0), 0));
  ASSERT_TRUE(p.group.RotateMembersAbout(FilterAll, RealPointType(0, 0), 180));
  // Half a turn about the origin takes b's base point from (120, 0) to (-120, 0), while a, which
  // sits on the centre, changes only its angle.
  EXPECT_NEAR(p.b->basePoint.x, -120, 1e-9);
  EXPECT_NEAR(p.b->basePoint.y, 0, 1e-9);
  EXPECT_EQ(p.a->angle, 180);
}
