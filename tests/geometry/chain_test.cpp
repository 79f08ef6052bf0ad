// Contour element chains: navigation, records, extents, window test and crossing test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/dwgdata.h"

namespace {

// NaN never equals itself, which the record comparison relies on; together with the infinities it
// also feeds the bad record test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

DWGDATA Seg(double x1, double y1, double x2, double y2) { return {DwgSegment, x1, y1, x2, y2, 0, 0}; }
// Centre, radius, then start and end angle in degrees, running counterclockwise. The last field is
// unused and stays zero.
DWGDATA ArcRec(double cx, double cy, double r, double s, double e) { return {DwgArc, cx, cy, r, s, e, 0}; }
DWGDATA CircleRec(double cx, double cy, double r) { return {DwgCircle, cx, cy, r, 0, 0, 0}; }
DWGDATA Pt(double x, double y) { return {DwgPoint, x, y, 0, 0, 0, 0}; }
DWGDATA Marker(double x, double y) { return {DwgMarker, x, y, 0, 0, 0, 0}; }

// A chain with its head, owning its element nodes.
struct Chain {
  // The head carries no element of its own. The tail starts at the head, so the first Add needs no
  // special case.
  DwgNode head;
  DwgNode* tail = &head;

  Chain() { InitNode(head); }
  Chain(std::initializer_list<DWGDATA> records) : Chain() {
    for (const auto& r : records) Add(r);
  }
  // Follows the links from the head instead of any list kept by Add, so nodes inserted by the
  // tested functions are freed as well. The next pointer is read before the delete, because the
  // node is gone afterwards. The head is a member and is not deleted.
  ~Chain() {
    for (DwgNode* n = head.next; n;) {
      DwgNode* next = n->next;
      delete n;
      n = next;
    }
  }
  // A copy would delete the same nodes a second time, and its tail could still point to the head
  // of the other chain.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The tail
  // moves to the new node first, and then the record is copied into it.
  DwgNode* Add(const DWGDATA& r) {
    EXPECT_EQ(InsertAfter(tail), 0);
    tail = tail->next;
    CopyRecord(tail->data, r);
    return tail;
  }
  std::vector<DWGDATA> Records() const {
    std::vector<DWGDATA> out;
    for (const DwgNode* n = head.next; n; n = n->next) out.push_back(n->data);
    return out;
  }
};

// The square (0,0)-(10,10) as four segments: bottom, right, top, left.
Chain* NewSquare() {
  // A Chain can be neither copied nor moved, so it is handed out by pointer. The caller owns it;
  // the tests hold it in a unique_ptr.
  return new Chain{Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Seg(10, 10, 0, 10), Seg(0, 10, 0, 0)};
}

TEST(ChainNavigation, FirstLastNextCount) {
  Chain lone;
  EXPECT_TRUE(IsEmpty(&lone.head));
  EXPECT_EQ(CountElements(&lone.head), 0);
  // With no elements First gives back the head, so a caller must check IsEmpty before treating the
  // result as an element.
  EXPECT_EQ(First(&lone.head), &lone.head);
  EXPECT_TRUE(IsLast(&lone.head));

  Chain c;
  DwgNode* a = c.Add(Pt(1, 1));
  DwgNode* b = c.Add(Pt(2, 2));
  DwgNode* d = c.Add(Pt(3, 3));
  EXPECT_FALSE(IsEmpty(&c.head));
  EXPECT_EQ(CountElements(&c.head), 3);
  // Counting works from any node, not only from the head: b is in the middle and the answer is
  // still 3.
  EXPECT_EQ(CountElements(b), 3);
  EXPECT_EQ(First(d), a);
  EXPECT_EQ(First(a), a);
  // Asked from the head, First returns the head even when elements exist; from an element it
  // returns the first element.
  EXPECT_EQ(First(&c.head), &c.head);
  EXPECT_EQ(Next(a), b);
  // Next stays on the last node instead of returning null, so a loop must stop on IsLast; waiting
  // for null would never end.
  EXPECT_EQ(Next(d), d);
  EXPECT_TRUE(IsLast(d));
  EXPECT_FALSE(IsLast(b));

  // Inserting in the middle keeps both directions linked.
  ASSERT_EQ(InsertAfter(a), 0);
  DwgNode* added = a->next;
  EXPECT_EQ(added->data.kind, DwgEmpty);
  EXPECT_EQ(added->prev, a);
  EXPECT_EQ(added->next, b);
  EXPECT_EQ(b->prev, added);
  EXPECT_EQ(CountElements(&c.head), 4);

  DwgNode n;
  n.data = Pt(5, 5);
  // Linked to itself on purpose, so that the checks show InitNode clearing old links and data.
  n.next = &n;
  InitNode(n);
  EXPECT_EQ(n.data.kind, DwgEmpty);
  EXPECT_EQ(n.next, nullptr);
}

TEST(ChainRecords, CopyClearAndExactComparison) {
  DWGDATA r = ArcRec(1, 2, 3, 4, 5);
  DWGDATA copy;
  CopyRecord(copy, r);
  EXPECT_TRUE(SameRecord(copy, r));
  ClearRecord(copy);
  EXPECT_EQ(copy.kind, 0);
  EXPECT_EQ(copy.c3, 0);

  // The comparison is exact: a radius off by 1e-12 already differs. A segment equals its reverse,
  // but the same numbers paired into other points do not match. Markers and empty records never
  // equal anything, not even an identical record, and the NaN row fails because NaN differs from
  // itself.
  struct Case {
    DWGDATA a, b;
    bool same;
  } cases[] = {
      {Seg(0, 0, 1, 1), Seg(0, 0, 1, 1), true},
      {Seg(0, 0, 1, 1), Seg(1, 1, 0, 0), true},  // reversed
      {Seg(0, 0, 1, 1), Seg(0, 1, 1, 0), false},
      {ArcRec(0, 0, 5, 0, 90), ArcRec(0, 0, 5 + 1e-12, 0, 90), false},
      {ArcRec(0, 0, 5, 0, 90), ArcRec(0, 0, 5, 0, 90), true},
      {CircleRec(1, 1, 2), CircleRec(1, 1, 2), true},
      {CircleRec(1, 1, 2), {DwgCircle, 1, 1, 2, 9, 9, 9}, true},  // unused fields ignored
      {Pt(1, 2), Pt(1, 2), true},
      {Marker(1, 2), Marker(1, 2), false},
      {DWGDATA{}, DWGDATA{}, false},
      {Pt(1, 2), Marker(1, 2), false},
      {Seg(kNaN, 0, 1, 1), Seg(kNaN, 0, 1, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameRecord(c.a, c.b), c.same) << c.a.kind << " " << c.b.kind;
}

TEST(ChainExtents, BoundsOfAllElements) {
  // Start values other than zero show that an empty chain really writes a zero box.
  RealPointType lo(9, 9), hi(9, 9);
  Chain empty;
  ChainExtents(&empty.head, lo, hi);
  EXPECT_EQ(lo.x, 0);
  EXPECT_EQ(lo.y, 0);
  EXPECT_EQ(hi.x, 0);
  EXPECT_EQ(hi.y, 0);

  Chain circle{CircleRec(0, 0, 5)};
  ChainExtents(&circle.head, lo, hi);
  EXPECT_EQ(lo.x, -5);
  EXPECT_EQ(lo.y, -5);
  EXPECT_EQ(hi.x, 5);
  EXPECT_EQ(hi.y, 5);

  // The first element sets the box; the origin does not take part.
  Chain far{DWGDATA{}, Pt(20, 30)};
  ChainExtents(&far.head, lo, hi);
  EXPECT_EQ(lo.x, 20);
  EXPECT_EQ(lo.y, 30);
  EXPECT_EQ(hi.x, 20);
  EXPECT_EQ(hi.y, 30);

  // Each limit comes from a different element: -4 and 7 from the point, -3 from the marker, and 12
  // from the arc, 10 + 2. The empty record adds nothing; counted as (0, 0) it would not show here,
  // but it does in the chain above.
  Chain mixed{Seg(1, 1, 3, 2), DWGDATA{}, ArcRec(10, 0, 2, 0, 90), Pt(-4, 7), Marker(0, -3)};
  ChainExtents(mixed.tail, lo, hi);  // from any node
  EXPECT_NEAR(lo.x, -4, 1e-12);
  EXPECT_NEAR(lo.y, -3, 1e-12);
  EXPECT_NEAR(hi.x, 12, 1e-12);
  EXPECT_NEAR(hi.y, 7, 1e-12);
}

TEST(ChainElementInRect, EveryKind) {
  const RealPointType c1(0, 0), c2(10, 10);
  // A window needs the whole element inside, a crossing only a part. The arc around (9, 5) runs
  // through 0 degrees and reaches x = 11, past the side at 10. The long segment has both ends
  // outside and still crosses. An unknown kind, 7, is never selected.
  struct Case {
    DWGDATA rec;
    bool window, crossing;
  } cases[] = {
      {Seg(1, 1, 2, 2), true, true},
      {Seg(-5, 5, 15, 5), false, true},
      {ArcRec(5, 5, 2, 0, 90), true, true},
      {ArcRec(9, 5, 2, 270, 90), false, true},
      {CircleRec(5, 5, 2), true, true},
      {CircleRec(10, 5, 2), false, true},
      {CircleRec(30, 5, 2), false, false},
      {Pt(3, 3), true, true},
      {Marker(11, 3), false, false},
      {DWGDATA{}, false, false},
      {DWGDATA{7, 1, 1, 1, 1, 1, 1}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ElementInRect(c.rec, c1, c2, false), c.window) << c.rec.kind << " " << c.rec.c1;
    EXPECT_EQ(ElementInRect(c.rec, c1, c2, true), c.crossing) << c.rec.kind << " " << c.rec.c1;
  }
}

TEST(ChainCrossings, ProbesAgainstASquare) {
  std::unique_ptr<Chain> square(NewSquare());
  // Despite the name, the result is a status: 0 when something crosses, 1 when nothing does.
  // Touching a corner counts as a crossing; lying wholly inside or around the square does not. The
  // arc from 90 to 180 runs from (5, 1) to (3, -1) and so cuts y = 0, while the one from 200 to
  // 340 stays below its centre at y = -1.
  struct Case {
    DWGDATA probe;
    int result;
    const char* what;
  } cases[] = {
      {Seg(10, 0, 15, -5), 0, "segment touching a corner"},
      {Seg(5, -5, 5, 5), 0, "segment cutting the bottom"},
      {Seg(2, 2, 8, 8), 1, "segment inside"},
      {Seg(20, 20, 30, 30), 1, "segment outside"},
      {CircleRec(5, 5, 2), 1, "circle inside"},
      {CircleRec(10, 5, 2), 0, "circle cutting the right edge"},
      {CircleRec(5, 5, 20), 1, "circle around"},
      {ArcRec(5, -1, 2, 90, 180), 0, "arc cutting the bottom"},
      {ArcRec(5, -1, 2, 200, 340), 1, "arc below"},
      {Pt(0, 0), 1, "points never cross"},
      {Marker(5, 0), 1, "markers never cross"},
      {DWGDATA{}, 1, "empty probe"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountCrossings(c.probe, &square->head), c.result) << c.what;

  Chain empty;
  EXPECT_EQ(CountCrossings(Seg(-100, -100, 100, 100), &empty.head), 1);
  // A null chain is accepted and treated like an empty one.
  EXPECT_EQ(CountCrossings(Seg(-100, -100, 100, 100), nullptr), 1);
}

TEST(ChainCrossings, CurvedElements) {
  Chain curves{CircleRec(0, 0, 5), ArcRec(20, 0, 5, 0, 180)};
  // The arc record covers only the upper half. The segment ending at (20, -1) would cut a full
  // circle at (20, -5), yet it must miss; extended to y = 10 it meets the arc at (20, 5). The two
  // circles cut because their centres are 8 apart, less than 5 + 5.
  struct Case {
    DWGDATA probe;
    int result;
    const char* what;
  } cases[] = {
      {Seg(-10, 0, 10, 0), 0, "segment through the circle"},
      {Seg(-1, 0, 1, 0), 1, "segment inside the circle"},
      {Seg(20, -10, 20, -1), 1, "segment below the upper arc"},
      {Seg(20, -10, 20, 10), 0, "segment through the upper arc"},
      {CircleRec(8, 0, 5), 0, "circle cutting the circle"},
      {ArcRec(20, 0, 3, 0, 360), 1, "circle inside the arc's circle"},
      {ArcRec(26, 0, 3, 90, 180), 0, "arc cutting the arc"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountCrossings(c.probe, &curves.head), c.result) << c.what;
}

// Collinear segments never meet as lines; the nudged second try finds the overlap.
TEST(ChainCrossings, CollinearOverlapFoundBySecondTry) {
  Chain edge{Seg(0, 0, 10, 0)};
  // This probe overlaps half of the edge and the next lies wholly within it; both must be found.
  // The parallel one at distance 1 must not be, so the nudge has to stay far smaller than that.
  EXPECT_EQ(CountCrossings(Seg(5, 0, 15, 0), &edge.head), 0);
  EXPECT_EQ(CountCrossings(Seg(2, 0, 8, 0), &edge.head), 0);
  EXPECT_EQ(CountCrossings(Seg(0, 1, 10, 1), &edge.head), 1);
}

TEST(ChainCrossings, RecordsEveryCrossingPoint) {
  std::unique_ptr<Chain> square(NewSquare());
  Chain out;
  // The cursor is passed by address: each crossing is inserted after it and the cursor moves on to
  // the new node.
  DwgNode* cursor = &out.head;
  EXPECT_EQ(CountCrossings(Seg(-5, 5, 15, 5), &square->head, &cursor), 0);
  auto recs = out.Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].kind, DwgPoint);
  // Points follow the order of the chain, not the direction of the probe. The right side precedes
  // the left in the square, so (10, 5) comes before (0, 5), although the probe starts on the left.
  EXPECT_NEAR(recs[0].c1, 10, 1e-9);
  EXPECT_NEAR(recs[0].c2, 5, 1e-9);
  EXPECT_NEAR(recs[1].c1, 0, 1e-9);
  EXPECT_NEAR(recs[1].c2, 5, 1e-9);
  EXPECT_EQ(cursor, out.head.next->next);  // the cursor stands on the last point
  // The call moved only the cursor, so the tail has to be brought up to date by hand.
  out.tail = cursor;

  // A circle cutting the right edge twice: both points, appended after the cursor.
  EXPECT_EQ(CountCrossings(CircleRec(10, 5, 2), &square->head, &cursor), 0);
  recs = out.Records();
  ASSERT_EQ(recs.size(), 4u);
  // The circle around (10, 5) with radius 2 meets x = 10 at y = 5 + 2 and y = 5 - 2. One element
  // can therefore add two points.
  EXPECT_NEAR(recs[2].c1, 10, 1e-9);
  EXPECT_NEAR(recs[2].c2, 7, 1e-9);
  EXPECT_NEAR(recs[3].c1, 10, 1e-9);
  EXPECT_NEAR(recs[3].c2, 3, 1e-9);

  // No crossing: nothing appended.
  EXPECT_EQ(CountCrossings(CircleRec(5, 5, 1), &square->head, &cursor), 1);
  EXPECT_EQ(out.Records().size(), 4u);
}

// Non-finite and huge records in the chain or the probe: no crash, no hang.
TEST(ChainCrossings, BadRecordsAreHarmless) {
  const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0};
  // Each value is put into coordinates, radii and angles, on both the chain and the probe side.
  // The final 0.0 turns the same records into degenerate ones.
  for (double v : values) {
    Chain chain{Seg(v, 0, 10, v), ArcRec(v, 0, v, 0, v), CircleRec(0, v, v), Pt(v, v), Seg(0, 0, 0, 0),
                CircleRec(0, 0, 0), ArcRec(0, 0, 5, v, 90)};
    const DWGDATA probes[] = {Seg(v, v, 1, 1), Seg(0, 0, 0, 0), CircleRec(v, 0, 1), ArcRec(0, 0, v, v, v),
                              CircleRec(0, 0, 0), Seg(-20, -20, 20, 20)};
    for (const auto& p : probes) {
      int r = CountCrossings(p, &chain.head);
      // No particular answer is required for such input, only one of the two valid status values.
      EXPECT_TRUE(r == 0 || r == 1);
      Chain out;
      DwgNode* cursor = &out.head;
      // Repeated with a cursor, because recording the points is a separate path that must cope
      // with the same input. Whatever nodes it adds are freed with the local chain.
      r = CountCrossings(p, &chain.head, &cursor);
      EXPECT_TRUE(r == 0 || r == 1);
      (void)ElementInRect(p, RealPointType(0, 0), RealPointType(v, 1), true);
    }
    RealPointType lo, hi;
    ChainExtents(&chain.head, lo, hi);
  }
  SUCCEED();
}

}  // namespace
