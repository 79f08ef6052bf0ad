// Tests of the nesting geometry utilities: chains, copies, bounds, elements, tables.
#include <gtest/gtest.h>

#include <set>

#include "geometry/insert.h"
#include "geometry/pline.h"
#include "nesting/nest_geometry.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

std::set<int> Layers(const List<Shape*>& list) {
  std::set<int> out;
  for (const Shape* s : list) out.insert(s->layer);
  return out;
}

// Builds a 10 x 10 square from the origin with four vertices and no repeated first one. Only the
// closed flag tells whether the edge from (0, 10) back to (0, 0) exists, so the same vertices
// stand for four segments or for three.
PLine* NewSquarePLine(bool closed) {
  auto* p = new PLine;
  p->AddVertex(RealPointType(0, 0));
  p->AddVertex(RealPointType(10, 0));
  p->AddVertex(RealPointType(10, 10));
  p->AddVertex(RealPointType(0, 10));
  p->closed = closed;
  return p;
}

}  // namespace

TEST(ElementChain, AppendCountAndClear) {
  ElementChain chain;
  EXPECT_TRUE(chain.IsEmpty());
  EXPECT_EQ(chain.Count(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(chain.Append(DWGDATA{DwgPoint, double(i), 0, 0, 0, 0, 0}));
  EXPECT_EQ(chain.Count(), 3);
  EXPECT_EQ(chain.end->data.c1, 2);
  // The head node carries no record of its own; the first appended one sits in head.next, while
  // end points at the last.
  EXPECT_EQ(chain.head.next->data.c1, 0);
  chain.Clear();
  EXPECT_TRUE(chain.IsEmpty());
  // An empty chain has its tail on its own head node. A tail left on a freed node would break the
  // next append, which is tried below.
  EXPECT_EQ(chain.end, &chain.head);
  // Usable again after clearing.
  ASSERT_TRUE(chain.Append(DWGDATA{DwgCircle, 0, 0, 5, 0, 0, 0}));
  RealPointType lo, hi;
  ChainExtents(&chain.head, lo, hi);
  // The record holds centre (0, 0) and radius 5, so the box runs from -5 to 5. The points appended
  // before Clear, with c1 up to 2, must have no part in it.
  EXPECT_DOUBLE_EQ(lo.x, -5);
  EXPECT_DOUBLE_EQ(hi.y, 5);
}

TEST(ElementChain, FreeChainFreesNodesMadeByInsertAfter) {
  DwgNode head;
  InitNode(head);
  // InsertAfter returns 0 on success. The second call extends the first new node, so FreeChain has
  // two linked nodes to release behind a head that lives on the stack.
  ASSERT_EQ(InsertAfter(&head), 0);
  ASSERT_EQ(InsertAfter(head.next), 0);
  FreeChain(head);
  EXPECT_TRUE(IsEmpty(&head));
  FreeChain(head);  // an empty chain is fine
}

TEST(CopyShapes, LayerFilterTable) {
  NestContour source;
  // One line for each layer from 0 to 8, so the set of layers found in the target tells exactly
  // which shapes were copied.
  for (int layer : {0, 1, 2, 3, 4, 5, 6, 7, 8}) source.AppendShape(NewLine(0, layer, 10, layer, layer));
  struct Case {
    bool ignoreInner, ignoreMark;
    std::set<int> kept;
  } cases[] = {
      {false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {true, false, {0, 1, 4, 5, 6, 7, 8}},
      {false, true, {0, 1, 2, 3, 4, 5, 7, 8}},
      {true, true, {0, 1, 4, 5, 7, 8}},
  };
  for (const Case& c : cases) {
    NestContour target;
    // Layer 9 occurs in no expected set: with the append flag false, the copy must replace what
    // the target held. ignoreInner drops layers 2 and 3, ignoreMark drops layer 6.
    target.AppendShape(NewLine(0, 0, 1, 1, 9));
    ASSERT_TRUE(CopyShapes(source.shapes, target.shapes, c.ignoreInner, false, c.ignoreMark));
    EXPECT_EQ(Layers(target.shapes), c.kept) << c.ignoreInner << c.ignoreMark;
    // Copies, not the originals.
    for (const Shape* s : target.shapes) EXPECT_FALSE(source.shapes.Contains(s));
  }
  NestContour target;
  target.AppendShape(NewLine(0, 0, 1, 1, 9));
  ASSERT_TRUE(CopyShapes(source.shapes, target.shapes, true, true, true));
  // Nine source lines less layers 2, 3 and 6 leave six, plus the line already there makes seven.
  EXPECT_EQ(target.Count(), 7);  // appended after the existing shape
}

TEST(ShapeListBounds, PerShapeKind) {
  struct Case {
    const char* name;
    Shape* shape;
    bool includeTexts;
    double x0, y0, x1, y1;
  } cases[] = {
      {"line", NewLine(5, 7, -1, 2, 0), false, -1, 2, 5, 7},
      {"circle", NewCircle(1, 1, 2, 0), false, -1, -1, 3, 3},
      {"arc quarter", NewArc(0, 0, 10, 0, 90, 0), false, 0, 0, 10, 10},
      {"point", new RealPointType(3, 4), false, 3, 4, 3, 4},
      {"closed pline", NewSquarePLine(true), false, 0, 0, 10, 10},
      {"text excluded", NewText(5, 5, "AB", 2, 0), false, 0, 0, 0, 0},
  };
  for (Case& c : cases) {
    NestContour list;
    list.AppendShape(c.shape);
    // Starting from 99 shows that both corners are overwritten even when nothing is measured: the
    // excluded text must give a box of zeros, not leave the old values.
    RealPointType lo(99, 99), hi(99, 99);
    ShapeListBounds(list.shapes, lo, hi, c.includeTexts);
    EXPECT_NEAR(lo.x, c.x0, 1e-9) << c.name;
    EXPECT_NEAR(lo.y, c.y0, 1e-9) << c.name;
    EXPECT_NEAR(hi.x, c.x1, 1e-9) << c.name;
    EXPECT_NEAR(hi.y, c.y1, 1e-9) << c.name;
  }
}

TEST(ShapeListBounds, TextsOnlyWhenAskedAndInsertsOnlyAsMarkers) {
  NestContour list;
  list.AppendShape(NewText(100, 100, "AB", 5, 0));
  RealPointType lo, hi;
  ShapeListBounds(list.shapes, lo, hi, false);
  EXPECT_EQ(lo.x, 0);
  EXPECT_EQ(hi.y, 0);
  ShapeListBounds(list.shapes, lo, hi, true);
  // The lower bound has a little slack to the left of the insertion point at x = 100; the text has
  // height, so its top must lie above y = 100.
  EXPECT_GE(lo.x, 99.999);
  EXPECT_GT(hi.y, 100);

  NestContour inserts;
  auto* block = new Insert;
  // An insert with a block name adds nothing to the bounds, so 500 must not show up. The one with
  // an empty name counts as a bare point, which makes both corners (7, 8).
  block->blockName = std::string("BOLT");
  block->insertionPoint = RealPointType(500, 500);
  inserts.AppendShape(block);
  auto* marker = new Insert;
  marker->blockName = std::string();
  marker->insertionPoint = RealPointType(7, 8);
  inserts.AppendShape(marker);
  ShapeListBounds(inserts.shapes, lo, hi, true);
  EXPECT_EQ(lo.x, 7);
  EXPECT_EQ(lo.y, 8);
  EXPECT_EQ(hi.x, 7);
  EXPECT_EQ(hi.y, 8);
}

TEST(ShapesToElements, KindsAndPolylines) {
  NestContour list;
  list.AppendShape(NewSquarePLine(true));
  list.AppendShape(NewSquarePLine(false));
  list.AppendShape(NewArc(1, 2, 3, 10, 80, 0));
  list.AppendShape(NewCircle(4, 5, 6, 0));
  list.AppendShape(NewText(0, 0, "X", 1, 0));
  list.AppendShape(new RealPointType(1, 1));
  list.AppendShape(NewLine(0, 0, 5, 5, 2));  // dropped by ignoreInner
  ElementChain chain;
  ASSERT_TRUE(ShapesToElements(list.shapes, chain, true, true));
  std::vector<DWGDATA> recs;
  for (DwgNode* n = chain.head.next; n; n = n->next) recs.push_back(n->data);
  // Four segments from the closed square, three from the open one, then the arc and the circle.
  // The text and the point yield no record, and records keep the order of the list.
  ASSERT_EQ(recs.size(), 4u + 3u + 2u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(recs[i].kind, DwgSegment);
  // Closing segment of the closed polyline: last vertex back to the first.
  EXPECT_EQ(recs[3].c1, 0);
  EXPECT_EQ(recs[3].c2, 10);
  EXPECT_EQ(recs[3].c3, 0);
  EXPECT_EQ(recs[3].c4, 0);
  EXPECT_EQ(recs[7].kind, DwgArc);
  // An arc record keeps the radius in c3 and its start and end angles in c4 and c5, in the same
  // degrees as the shape.
  EXPECT_EQ(recs[7].c3, 3);
  EXPECT_EQ(recs[7].c4, 10);
  EXPECT_EQ(recs[7].c5, 80);
  EXPECT_EQ(recs[8].kind, DwgCircle);
  EXPECT_EQ(recs[8].c3, 6);
  // Appends to what is there.
  ASSERT_TRUE(ShapesToElements(list.shapes, chain, false, false));
  // Without the filters the line on layer 2 comes through as well: 4 + 3 + 1 + 1 + 1 = 10 new
  // records behind the 9 already there. Text and point still give none.
  EXPECT_EQ(chain.Count(), 9 + 10);
}

TEST(CollectInWindow, KeepsInsideAndCrossingOnly) {
  NestContour source;
  source.AppendShape(NewLine(1, 1, 2, 2, 0));        // inside
  source.AppendShape(NewLine(-5, 5, 15, 5, 0));      // crosses
  source.AppendShape(NewLine(20, 20, 30, 30, 0));    // outside
  source.AppendShape(NewLine(2, 2, 3, 3, 6));        // inside, marking
  NestContour target;
  // This line starts at x = 0 and must be gone afterwards, since the collected shapes replace the
  // contents of the target.
  target.AppendShape(NewLine(0, 0, 1, 0, 0));
  ASSERT_TRUE(CollectInWindow(false, true, RealPointType(0, 0), target.shapes, source.shapes,
                              RealPointType(10, 10)));
  // Of the four source lines, the one outside the window goes, and so does the one on layer 6,
  // which the second flag filters out although it lies inside.
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(static_cast<Line*>(target.shapes.First())->start.x, 1);
  // The crossing line is kept whole: its start stays at -5 instead of being cut at the window
  // edge.
  EXPECT_EQ(static_cast<Line*>(target.shapes.Last())->start.x, -5);
}

TEST(LayerTables, ColoursStylesAndDxfNumbers) {
  // Layer 42 stands for numbers beyond the table and must give the same values as layer 7 in all
  // five lookups. Only layers 2, 3 and 4 have a flag colour other than 0xFF0000.
  struct Case {
    int layer;
    std::uint32_t colour, light;
    int style;
    std::uint32_t flag;
    int dxf;
  } cases[] = {
      {0, 0xFFFFFF, 0xC0C0C0, 0, 0xFF0000, 7}, {1, 0xFF0000, 0xFF8080, 2, 0xFF0000, 1},
      {2, 0xFFFF00, 0xFFFF5B, 2, 0xFFFF00, 2}, {3, 0x00FF00, 0x008000, 0, 0x00FF00, 3},
      {4, 0x00FFFF, 0x00FFFF, 3, 0x00FFFF, 4}, {5, 0x0000FF, 0x0000FF, 0, 0xFF0000, 5},
      {6, 0xE100E1, 0xE100E1, 0, 0xFF0000, 6}, {7, 0xFFFF00, 0xFFFF00, 2, 0xFF0000, 7},
      {8, 0x808080, 0x808080, 3, 0xFF0000, 8}, {42, 0xFFFF00, 0xFFFF00, 2, 0xFF0000, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayerColour(c.layer), c.colour) << c.layer;
    EXPECT_EQ(LayerColourLight(c.layer), c.light) << c.layer;
    EXPECT_EQ(LayerPenStyle(c.layer), c.style) << c.layer;
    EXPECT_EQ(CutinFlagColour(c.layer), c.flag) << c.layer;
    EXPECT_EQ(LayerDxfColour(c.layer), c.dxf) << c.layer;
  }
}

TEST(NumberText, ConversionsBothWays) {
  EXPECT_EQ(TextToNumber(""), 0);
  EXPECT_EQ(TextToNumber("12.5"), 12.5);
  EXPECT_EQ(TextToNumber("-3"), -3);
  EXPECT_EQ(NumberToText(12.5), "12.5");
  EXPECT_EQ(NumberToText(0.1), "0.1");
  EXPECT_EQ(NumberToText(3000), "3000");
  // Text keeps 15 significant digits, so 1.0 / 3 does not come back bit for bit; it comes back as
  // the value of the shortened text.
  EXPECT_EQ(TextToNumber(NumberToText(1.0 / 3)), TextToNumber("0.333333333333333"));
}

TEST(SafeStableSort, StableAndSafeWithToleranceOrders) {
  // A tolerance order that is not transitive must neither crash nor lose items.
  std::vector<double> v;
  // The factor 37 scatters the values 0 to 0.4 in steps of 0.004, each occurring four or five
  // times. With the tolerance of 0.01, 0 ties with 0.008 and 0.008 with 0.016, yet 0 comes before
  // 0.016; std::stable_sort has undefined behaviour with such an order.
  for (int i = 0; i < 500; ++i) v.push_back((i * 37 % 101) * 0.004);
  auto before = v;
  SafeStableSort(v, [](double a, double b) { return b - a > 0.01; });
  std::multiset<double> a(before.begin(), before.end()), b(v.begin(), v.end());
  // Only the contents are compared, because a tolerance order like this fixes no single right
  // sequence.
  EXPECT_EQ(a, b);
  // The second number is the original place, so among equal first numbers it must still rise after
  // sorting.
  std::vector<std::pair<int, int>> p = {{1, 0}, {0, 1}, {1, 2}, {0, 3}, {1, 4}};
  SafeStableSort(p, [](auto x, auto y) { return x.first < y.first; });
  EXPECT_EQ(p, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 0}, {1, 2}, {1, 4}}));
}

// The bounds kept for a growing list equal the bounds of the whole list after every append,
// and start afresh after a reset for a list refilled otherwise.
TEST(NestGeometry, BoundsCacheFollowsAGrowingList) {
  List<Shape*> list;
  ShapeBoundsCache cache;
  RealPointType lo, hi, wantLo, wantHi;
  cache.Bounds(list, lo, hi);
  EXPECT_EQ(lo.x, 0);
  EXPECT_EQ(hi.y, 0);
  // The cache leaves texts out, as ShapeListBounds does with its last argument false; otherwise
  // this one would pull the lower corner to about -500.
  list.Append(NewText(-500, -500, "left out", 10, 1));
  list.Append(NewLine(5, 5, 20, 8, 1));
  list.Append(NewCircle(-30, 40, 10, 2));
  list.Append(NewArc(100, 0, 10, 0, 90, 1));
  for (int step = 0; step < 3; ++step) {
    cache.Bounds(list, lo, hi);
    ShapeListBounds(list, wantLo, wantHi, false);
    EXPECT_EQ(lo.x, wantLo.x);
    EXPECT_EQ(lo.y, wantLo.y);
    EXPECT_EQ(hi.x, wantHi.x);
    EXPECT_EQ(hi.y, wantHi.y);
    // Appended after the check, so the next pass must pick it up. The line of step 0 lies within
    // the box so far and changes nothing; that of step 1 lowers lo.y from 0 to -70.
    list.Append(NewLine(step * 100.0, -step * 70.0, 3, 3, 1));
  }
  list.Clear();
  cache.Reset();
  list.Append(NewLine(1, 2, 3, 4, 1));
  cache.Bounds(list, lo, hi);
  EXPECT_EQ(lo.x, 1);
  EXPECT_EQ(lo.y, 2);
  EXPECT_EQ(hi.x, 3);
  EXPECT_EQ(hi.y, 4);
}
