// List, ListIteror and Node: cursor insertion, removal with and without deletion, ownership.
#include "qmxlib/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts live objects so that leaks and double deletions show.
struct Item {
  // Shared by all tests in the program, so the fixture sets it back to zero before each one.
  static inline int alive = 0;
  int value;
  explicit Item(int v) : value(v) { ++alive; }
  ~Item() { --alive; }
};

// Copies the numbers rather than the pointers, so a result can be compared without touching
// elements that were deleted since.
std::vector<int> Values(const List<Item*>& list) {
  std::vector<int> out;
  for (Item* item : list) out.push_back(item->value);
  return out;
}

// Walks the raw links both ways and checks they agree with the list's count.
void ExpectConsistent(List<Item*>& list) {
  std::size_t forward = 0;
  // Starting at the head covers the first node as well: its prev must be the head itself, not
  // null.
  Node<Item*>* last = list.Head();
  for (Node<Item*>* n = list.FirstNode(); n; n = n->next) {
    EXPECT_EQ(n->prev, last);
    last = n;
    ++forward;
  }
  EXPECT_EQ(forward, list.Count());
  // For an empty list the walk leaves `last` on the head, yet LastNode must then give null and not
  // the head.
  EXPECT_EQ(list.LastNode(), list.IsEmpty() ? nullptr : last);
  EXPECT_EQ(list.Head()->data, nullptr);
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { Item::alive = 0; }
  // A list declared in a test body is destroyed before this runs, so its destructor's deletions
  // are counted. Above zero means a leak, below zero a second deletion.
  void TearDown() override { EXPECT_EQ(Item::alive, 0) << "elements leaked or double-deleted"; }
};

TEST_F(ListTest, CursorOnHeadMovesOntoInsertedNodeSoFileOrderIsKept) {
  List<Item*> list;
  ListIteror<Item*> cursor(list);
  for (int i = 1; i <= 4; ++i) {
    // Only an insertion from the head moves the cursor. Without the call to Last it would stay on
    // 1, and each new node would land right behind it: 1, 4, 3, 2.
    cursor.Insert(new Item(i));
    cursor.Last();  // readers keep the cursor on the newest entity
  }
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
  ExpectConsistent(list);
}

TEST_F(ListTest, InsertAfterCurrentNodeKeepsCursor) {
  List<Item*> list;
  ListIteror<Item*> cursor(list);
  cursor.Insert(new Item(1));  // from the head: cursor moves onto 1
  EXPECT_EQ(cursor.Current()->value, 1);
  cursor.Insert(new Item(3));  // after 1, cursor stays on 1
  cursor.Insert(new Item(2));  // after 1 again
  EXPECT_EQ(cursor.Current()->value, 1);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
  cursor.Reset();
  // Reset puts the cursor back on the head, so 0 goes in before 1.
  cursor.Insert(new Item(0));  // at the front
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));
  ExpectConsistent(list);
}

TEST_F(ListTest, RemoveNextDeletesDetachNextHandsBack) {
  List<Item*> list;
  for (int i = 1; i <= 4; ++i) list.Append(new Item(i));
  ListIteror<Item*> cursor(list);
  EXPECT_TRUE(cursor.RemoveNext());  // removes 1 from the head
  EXPECT_EQ(Item::alive, 3);
  cursor.Next();  // onto 2
  // Detaching unlinks 3 but leaves it alive, so 2, 3 and 4 are still counted. From here on the
  // test owns it and must delete it itself.
  Item* three = cursor.DetachNext();
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->value, 3);
  EXPECT_EQ(Item::alive, 3);  // not deleted
  delete three;
  cursor.Next();  // onto 4, the last
  EXPECT_TRUE(cursor.AtLast());
  // With no node behind the cursor both calls report failure and leave 2 and 4 in place.
  EXPECT_FALSE(cursor.RemoveNext());
  EXPECT_EQ(cursor.DetachNext(), nullptr);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 4}));
  ExpectConsistent(list);
}

TEST_F(ListTest, RemoveLastNodeUpdatesTail) {
  List<Item*> list;
  list.Append(new Item(1));
  list.Append(new Item(2));
  ListIteror<Item*> cursor(list);
  cursor.First();
  EXPECT_TRUE(cursor.RemoveNext());
  // The cursor on 1 has just removed 2, the last node. Append finds the right place only if the
  // tail went back to 1.
  list.Append(new Item(5));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 5}));
  ExpectConsistent(list);
  cursor.Reset();
  cursor.RemoveNext();
  // The two calls from the head take 1 and then 5. The tail must be reset with the last of them,
  // or the later Append of 6 would link to a deleted node.
  cursor.RemoveNext();
  EXPECT_TRUE(list.IsEmpty());
  ExpectConsistent(list);
  list.Append(new Item(6));
  EXPECT_EQ(Values(list), (std::vector<int>{6}));
}

TEST_F(ListTest, RemoveCurrentStepsBack) {
  List<Item*> list;
  for (int i = 1; i <= 3; ++i) list.Append(new Item(i));
  ListIteror<Item*> cursor(list);
  cursor.First();
  cursor.Next();  // on 2
  EXPECT_TRUE(cursor.RemoveCurrent());
  // The cursor goes to the node before the removed one, so it still stands on a live node and a
  // following Next would reach 3.
  EXPECT_EQ(cursor.Current()->value, 1);
  cursor.Reset();
  // The head holds no element, so there is nothing to remove or detach, and 1 and 3 stay.
  EXPECT_FALSE(cursor.RemoveCurrent());
  EXPECT_EQ(cursor.DetachCurrent(), nullptr);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  ExpectConsistent(list);
}

TEST_F(ListTest, WalkForwardAndBack) {
  List<Item*> list;
  for (int i = 1; i <= 3; ++i) list.Append(new Item(i));
  ListIteror<Item*> cursor(list);
  std::vector<int> seen;
  for (Item* item = cursor.First(); item; item = cursor.Next()) seen.push_back(item->value);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(cursor.Current()->value, 3);  // Next at the end stays on the last node
  seen.clear();
  // Previous returns null when it steps from the first node onto the head. That ends the loop and
  // leaves the cursor at the head, with 1 as the next element.
  for (Item* item = cursor.Last(); item; item = cursor.Previous()) seen.push_back(item->value);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(cursor.AtHead());
  EXPECT_EQ(cursor.PeekNext()->value, 1);
}

TEST_F(ListTest, MoveToFindsOnlyOwnNodes) {
  List<Item*> list, other;
  Node<Item*>* node = list.Append(new Item(1));
  Node<Item*>* foreign = other.Append(new Item(2));
  ListIteror<Item*> cursor(list);
  // A node of another list is refused and the cursor does not move. Accepting it would let later
  // insertions change the wrong list.
  EXPECT_FALSE(cursor.MoveTo(foreign));
  EXPECT_TRUE(cursor.AtHead());
  EXPECT_TRUE(cursor.MoveTo(node));
  EXPECT_EQ(cursor.Current()->value, 1);
  Item* two = other.First();
  EXPECT_FALSE(cursor.MoveToElement(two));
  EXPECT_TRUE(list.Remove(list.First()));
  EXPECT_FALSE(list.Remove(two));
}

TEST_F(ListTest, ClearDeletesEveryElementAndDestructorToo) {
  {
    List<Item*> list;
    ListIteror<Item*> cursor(list);
    for (int i = 0; i < 100; ++i) list.Append(new Item(i));
    cursor.First();
    // Clearing through the cursor also takes it off node 0, which is deleted here, and back to the
    // head.
    cursor.Clear();
    EXPECT_TRUE(cursor.AtHead());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Item::alive, 0);
    for (int i = 0; i < 10; ++i) list.Prepend(new Item(i));
    // Each Prepend goes before the earlier ones, so the last number, 9, comes first.
    EXPECT_EQ(list.First()->value, 9);
  }
  EXPECT_EQ(Item::alive, 0);  // the destructor deleted the second batch
}

TEST_F(ListTest, NonOwningListNeverDeletes) {
  Item a(1), b(2);
  {
    // False turns deletion off. The elements live on the stack, so a list that deleted them would
    // corrupt memory.
    List<Item*> view(false);
    view.Append(&a);
    view.Append(&b);
    ListIteror<Item*> cursor(view);
    EXPECT_TRUE(cursor.RemoveNext());
    view.Clear();
    view.Append(&b);
  }
  EXPECT_EQ(Item::alive, 2);
}

TEST_F(ListTest, DetachAllHandsElementsOver) {
  List<Item*> list;
  Item* a = new Item(1);
  list.Append(a);
  // The list forgets the element without deleting it. The pointer kept in `a` is then the only way
  // to free it.
  list.DetachAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(Item::alive, 1);
  delete a;
}

}  // namespace
