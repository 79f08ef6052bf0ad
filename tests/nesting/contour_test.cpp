// Tests of part contours: chaining, open state, order, candidates and cut-in points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <deque>
#include <random>

#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "nesting/nest_contour.h"
#include "nesting/nest_part.h"
#include "test_parts.h"

using namespace test_parts;

namespace {

// The contours of a part as lists of the part's own shapes, through sourceOf.
std::vector<std::vector<const Shape*>> Sources(const NestPart& part) {
  std::vector<std::vector<const Shape*>> out;
  for (const NestContour* c : part.contours) {
    out.emplace_back();
    for (const Shape* s : c->shapes) {
      // A clone without an entry in the map becomes a null pointer. ReferenceContours lists real
      // shapes only, so a gap in the map shows up as a mismatch when the two results are compared.
      auto it = part.sourceOf.find(s);
      out.back().push_back(it == part.sourceOf.end() ? nullptr : it->second);
    }
  }
  return out;
}

// The pieces that dangle from closed loops, found literally: merge touching end points into
// nodes, peel pieces with an end of degree 1 until none is left, and call a peeled piece stray
// when its connected group still holds an unpeeled piece.
std::vector<bool> ReferenceStrays(const std::vector<const Shape*>& work) {
  const std::size_t n = work.size();
  // Piece i owns entries 2 * i and 2 * i + 1 here and in node, and the loops below rely on that
  // layout. Whatever is not a line is cast to an arc unchecked, so the caller must have taken
  // circles out beforehand.
  std::vector<RealPointType> ends;
  for (const Shape* s : work) {
    if (s->type == ShapeLine) {
      ends.push_back(static_cast<const Line*>(s)->start);
      ends.push_back(static_cast<const Line*>(s)->end);
    } else {
      ends.push_back(static_cast<const RealArcType*>(s)->StartPoint());
      ends.push_back(static_cast<const RealArcType*>(s)->EndPoint());
    }
  }
  std::vector<int> node(2 * n);
  for (std::size_t k = 0; k < 2 * n; ++k) node[k] = static_cast<int>(k);
  // The labels are passed by value on purpose: the loop overwrites node entries, among them the
  // one that from was read from, and a reference would change the value being searched for halfway
  // through.
  auto relabel = [&](int from, int to) {
    for (int& v : node)
      if (v == from) v = to;
  };
  // Merging is transitive. Ends at x = 0, 0.008 and 0.016 with equal y land in one node, although
  // the outer two are more than 0.01 apart, because the middle one touches both.
  for (std::size_t a = 0; a < 2 * n; ++a)
    for (std::size_t b = a + 1; b < 2 * n; ++b)
      if (std::fabs(ends[a].x - ends[b].x) <= 0.01 && std::fabs(ends[a].y - ends[b].y) <= 0.01)
        relabel(node[b], node[a]);
  std::vector<bool> peeled(n, false);
  // At most one piece is peeled per pass and the scan then restarts, since removing a piece can
  // free the end of its neighbour. A tail of two pieces goes outer piece first, then the inner
  // one, and stops at the loop, where two sides still meet.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < n && !again; ++i) {
      if (peeled[i]) continue;
      for (int side = 0; side < 2; ++side) {
        // The degree counts the ends of all unpeeled pieces at this node, the piece's own end
        // included, so 1 means that nothing else touches it. A piece with both ends in one node
        // counts 2 there and is never peeled: it is a loop by itself.
        int degree = 0;
        for (std::size_t j = 0; j < n; ++j)
          if (!peeled[j]) degree += (node[2 * j] == node[2 * i + side]) + (node[2 * j + 1] == node[2 * i + side]);
        if (degree == 1) {
          peeled[i] = again = true;
          break;
        }
      }
    }
  }
  // Groups are spread over all pieces, peeled ones too, because a tail of several pieces reaches
  // its loop only through other peeled pieces. The lower label wins, so labels only fall and the
  // repetition ends.
  std::vector<int> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = static_cast<int>(i);
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (group[i] != group[j] && (node[2 * i] == node[2 * j] || node[2 * i] == node[2 * j + 1] ||
                                     node[2 * i + 1] == node[2 * j] || node[2 * i + 1] == node[2 * j + 1])) {
          const int low = std::min(group[i], group[j]);
          group[i] = group[j] = low;
          again = true;
        }
  }
  // A peeled piece alone is not enough. Three sides of a square peel away completely, leaving no
  // unpeeled piece in their group, so an open outline has no strays.
  std::vector<bool> stray(n, false);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (peeled[i] && !peeled[j] && group[i] == group[j]) stray[i] = true;
  return stray;
}

// The chaining rule applied literally: rescan the work list from its start after every
// step, first over the pieces that are not strays, then over the strays. Used as the oracle
// for the builder.
std::vector<std::vector<const Shape*>> ReferenceContours(const NestPart& part) {
  std::vector<const Shape*> all;
  // Circles are kept apart because each is a finished contour. They are appended after all the
  // chains, which decides their place among contours that sort as equal.
  std::vector<std::deque<const Shape*>> chains, circles;
  for (const Shape* s : part.shapes.shapes) {
    if (!s->IsContourPart()) continue;
    if (s->type == ShapeLine && s->Length() < 0.001) continue;
    if (s->type == ShapeArc && static_cast<const RealArcType*>(s)->radius < 0.001) continue;
    if (s->type == ShapeCircle)
      circles.push_back({s});
    else
      all.push_back(s);
  }
  const std::vector<bool> stray = ReferenceStrays(all);
  std::vector<const Shape*> lists[2];
  for (std::size_t i = 0; i < all.size(); ++i) lists[stray[i] ? 1 : 0].push_back(all[i]);
  // The two lists are chained separately so that a tail cannot join its loop. In a single list, a
  // square followed by the tail (100, 50)-(105, 50) would start its chain with the tail, the last
  // piece, and end as one chain of five pieces.
  for (std::vector<const Shape*>& work : lists) {
    std::vector<std::deque<const Shape*>> mine;
    std::size_t i = 0;
    while (!work.empty()) {
      // Only the front of each chain is tried, and the first chain that touches wins. When no
      // piece in the list fits, i has reached the last one, and that piece starts a new chain.
      // Four sides 0, 1, 2, 3 thus start with 3, then take 0, 1 and 2 in front, giving 2, 1, 0, 3.
      const Shape* x = work[i];
      bool taken = false;
      for (auto& chain : mine) {
        if (chain.front()->IsConnectedTo(*x, 0.01)) {
          chain.push_front(x);
          taken = true;
          break;
        }
      }
      if (!taken && i + 1 < work.size()) {
        ++i;
        continue;
      }
      if (!taken) mine.push_back({x});
      // The work list keeps its order and the scan goes back to its start, because the new front
      // may now fit a piece that was passed over earlier.
      work.erase(work.begin() + i);
      i = 0;
    }
    chains.insert(chains.end(), mine.begin(), mine.end());
  }
  for (auto& c : circles) chains.push_back(c);

  // Mask and open state come from NestContour itself, so the comparison checks how pieces are
  // split, chained and ordered, not those two values. Shapes stay the part's own pointers, front
  // to back.
  struct Entry {
    int mask;
    bool open;
    std::vector<const Shape*> shapes;
  };
  std::vector<Entry> entries;
  for (auto& chain : chains) {
    NestContour c;
    // AddShape puts each piece at the front, so walking the chain backwards rebuilds it in the
    // same order. Clones are handed over, which keeps the pointers in the chain those of the part.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) c.AddShape((*it)->Clone());
    c.UpdateOpenState();
    entries.push_back({c.LayerMask(), c.isOpen, {chain.begin(), chain.end()}});
  }
  // Lower masks come first and, within one mask, open contours before closed ones. The sort must
  // be stable: equal entries keep the order in which they were built, and the tests compare the
  // lists position by position.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.mask != b.mask) return a.mask < b.mask;
    return a.open && !b.open;
  });
  std::vector<std::vector<const Shape*>> out;
  for (auto& e : entries) out.push_back(e.shapes);
  return out;
}

}  // namespace

TEST(BuildContours, SquareOfFourLinesInAnyOrderIsOneClosedContour) {
  // The order starts sorted because next_permutation stops after the last arrangement in ascending
  // order; from here it runs through all 24.
  std::vector<int> order = {0, 1, 2, 3};
  do {
    // Reversing sides 1 and 3 makes neighbouring lines meet start to start and end to end, so the
    // chaining must not depend on the direction a line was drawn in.
    for (bool reverseSome : {false, true}) {
      const double pts[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
      NestPart part;
      for (int k : order) {
        const double* p = pts[k];
        if (reverseSome && k % 2 == 1)
          part.AddShape(NewLine(p[2], p[3], p[0], p[1], 1));
        else
          part.AddShape(NewLine(p[0], p[1], p[2], p[3], 1));
      }
      ASSERT_TRUE(part.BuildContours(nullptr));
      ASSERT_EQ(part.contours.Count(), 1u);
      const NestContour* c = part.contours.First();
      EXPECT_EQ(c->Count(), 4);
      EXPECT_FALSE(c->isOpen);
      EXPECT_EQ(c->LayerMask(), 32);
      // Beyond the count of contours, this fixes the sequence of the sides within the chain, which
      // differs with the order they were added in.
      EXPECT_EQ(Sources(part), ReferenceContours(part));
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(BuildContours, CircleIsAContourOfItsOwnWithSeventeenCandidates) {
  NestPart part;
  part.AddShape(NewCircle(5, 5, 10, 1));
  part.AddShape(NewLine(100, 0, 200, 0, 1));
  ASSERT_TRUE(part.BuildContours(nullptr));
  ASSERT_EQ(part.contours.Count(), 2u);
  // Open line first (same mask), then the closed circle.
  const NestContour* line = part.contours.First();
  const NestContour* circle = part.contours.Last();
  EXPECT_TRUE(line->isOpen);
  EXPECT_FALSE(circle->isOpen);
  auto pts = circle->CandidatePoints(RealPointType(0, 0), PartPose{});
  // The circle is divided into 16 steps of 22.5 degrees and the start is repeated at the end,
  // which gives 17 points. Index 4 is therefore at 4 * 22.5 = 90 degrees.
  ASSERT_EQ(pts.size(), 17u);
  for (const auto& p : pts) EXPECT_EQ(p.layer, CandidateCircle);
  EXPECT_NEAR(pts.front().x, 15, 1e-9);
  EXPECT_NEAR(pts.back().x, pts.front().x, 1e-9);
  EXPECT_NEAR(pts.back().y, pts.front().y, 1e-9);
  EXPECT_NEAR(pts[4].x, 5, 1e-9);  // 90 degrees
  EXPECT_NEAR(pts[4].y, 15, 1e-9);
}

TEST(BuildContours, OpenTwoLinesHaveTheirFreeEndUpAndRight) {
  NestPart part;
  part.AddShape(NewLine(0, 0, 10, 0, 1));
  part.AddShape(NewLine(10, 0, 10, 10, 1));
  ASSERT_TRUE(part.BuildContours(nullptr));
  ASSERT_EQ(part.contours.Count(), 1u);
  const NestContour* c = part.contours.First();
  EXPECT_TRUE(c->isOpen);
  RealPointType out;
  // The shared corner (10, 0) occurs twice among the candidates and cancels out. The free ends are
  // (0, 0) and (10, 10), and the second lies above and to the right.
  ASSERT_TRUE(c->FindCutinPoint(RealPointType(0, 0), nullptr, out, 20, PartPose{}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 10, 1e-9);
}

TEST(BuildContours, OrderMarkingHoleOutline) {
  NestPart part;
  // The rectangles are added in the reverse of the expected order, so the result can only come
  // from sorting by mask: layer 6 gives 4, layer 2 gives 16 and layer 1 gives 32.
  AddRect(part, 0, 0, 100, 100, 1);
  AddRect(part, 10, 10, 20, 20, 2);
  AddRect(part, 50, 50, 20, 20, 6);
  ASSERT_TRUE(part.BuildContours(nullptr));
  ASSERT_EQ(part.contours.Count(), 3u);
  std::vector<int> masks;
  for (const NestContour* c : part.contours) masks.push_back(c->LayerMask());
  EXPECT_EQ(masks, (std::vector<int>{MaskMark, MaskInner, MaskOther}));
}

TEST(BuildContours, SkipsTinyLinesTextsAndRecordsSources) {
  NestPart part;
  // The first three shapes must all be dropped: a line shorter than 0.001, a text, and an arc with
  // a radius below 0.001. Only the line of length 50 is left to form a contour.
  part.AddShape(NewLine(0, 0, 0.0005, 0, 1));
  part.AddShape(NewText(0, 0, "A", 3, 1));
  part.AddShape(NewArc(0, 0, 0.0005, 0, 90, 1));
  part.AddShape(NewLine(0, 0, 50, 0, 1));
  ASSERT_TRUE(part.BuildContours(nullptr));
  ASSERT_EQ(part.contours.Count(), 1u);
  EXPECT_EQ(part.contours.First()->Count(), 1);
  ASSERT_EQ(part.sourceOf.size(), 1u);
  const Shape* clone = part.contours.First()->shapes.First();
  const Shape* source = part.sourceOf.at(clone);
  // The contour holds a copy equal to the drawn line, while the map leads back to the very object
  // in the part.
  EXPECT_NE(clone, source);
  EXPECT_TRUE(part.shapes.shapes.Contains(source));
  EXPECT_TRUE(clone->IsSame(*source));
  // Building again replaces the contours and the map.
  ASSERT_TRUE(part.BuildContours(nullptr));
  EXPECT_EQ(part.contours.Count(), 1u);
  EXPECT_EQ(part.sourceOf.size(), 1u);
}

TEST(BuildContours, StopFlagLeavesNoContours) {
  auto part = MakePlateWithHoles();
  part->AddShape(NewCircle(100, 50, 5, 2));
  // The flag is already set when the build starts. A stopped build must return false and leave
  // both the contours and the source map empty, not partly filled.
  std::atomic<std::uint8_t> stop{1};
  EXPECT_FALSE(part->BuildContours(&stop));
  EXPECT_TRUE(part->contours.IsEmpty());
  EXPECT_TRUE(part->sourceOf.empty());
}

TEST(BuildContours, MatchesTheLiteralScanOnShuffledDrawings) {
  // The fixed seed repeats the same drawings on every run with a given standard library, so the
  // round number in a failure message is enough to find the case again.
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    std::vector<Shape*> shapes;
    const int squares = 1 + round % 6;
    for (int k = 0; k < squares; ++k) {
      // Squares stand 40 apart in rows of three. Each is 20 wide, and its spur ends 10 further
      // right, so neither the spurs nor the arcs touch a neighbour and every square stays a group
      // of its own.
      const double x = (k % 3) * 40, y = (k / 3) * 40;
      const int layer = (k % 4 == 0) ? 1 : (k % 4 == 1 ? 2 : (k % 4 == 2 ? 6 : 4));
      shapes.push_back(NewLine(x, y, x + 20, y, layer));
      shapes.push_back(NewLine(x + 20, y + 20, x + 20, y, layer));  // reversed side
      shapes.push_back(NewArc(x + 10, y + 20, 10, 0, 180, layer));   // top as a half circle
      shapes.push_back(NewLine(x, y + 20, x, y, layer));
      if (k % 2) shapes.push_back(NewLine(x + 20, y, x + 30, y - 5, layer));  // a spur
    }
    // Three shapes meeting at one point, and an isolated segment, and a circle.
    shapes.push_back(NewLine(300, 0, 310, 0, 1));
    // All three pieces have a free far end, so they peel away without leaving a loop and none is a
    // stray. Any two of them touch, so they form one chain whose order follows the shuffle.
    shapes.push_back(NewLine(310, 0, 320, 5, 1));
    shapes.push_back(NewLine(310, 0, 320, -5, 1));
    shapes.push_back(NewLine(400, 400, 420, 410, 5));
    shapes.push_back(NewCircle(500, 500, 3, 8));
    std::shuffle(shapes.begin(), shapes.end(), rng);
    NestPart part;
    for (Shape* s : shapes) part.AddShape(s);
    ASSERT_TRUE(part.BuildContours(nullptr));
    EXPECT_EQ(Sources(part), ReferenceContours(part)) << "round " << round;
  }
}

TEST(LayerMask, BitsPerLayer) {
  struct Case {
    int layer;
    int mask;
  } cases[] = {{4, 1}, {8, 2}, {6, 4}, {5, 8}, {2, 16}, {3, 16}, {0, 32}, {1, 32}, {7, 32}};
  for (const Case& c : cases) {
    NestContour contour;
    contour.AddShape(NewLine(0, 0, 1, 0, c.layer));
    EXPECT_EQ(contour.LayerMask(), c.mask) << c.layer;
  }
  // A contour without shapes has no mask bit set and counts as open.
  NestContour empty;
  EXPECT_EQ(empty.LayerMask(), 0);
  empty.UpdateOpenState();
  EXPECT_TRUE(empty.isOpen);
}

// Class 0 marks the two ends, 1 the middle and 2 the quarter points. Longer shapes get more of
// them: 40 gives the ends alone, 80 adds the middle and 120 the quarters too. Arcs go by their
// length along the curve, so a quarter circle of radius 100, about 157 long, gets all five.
TEST(CandidatePoints, LineAndArcByLength) {
  struct Case {
    Shape* shape;
    std::vector<int> classes;
  } cases[] = {
      {NewLine(0, 0, 40, 0, 0), {0, 0}},
      {NewLine(0, 0, 80, 0, 0), {0, 0, 1}},
      {NewLine(0, 0, 120, 0, 0), {0, 0, 1, 2, 2}},
      {NewArc(0, 0, 10, 0, 90, 0), {0, 0}},
      {NewArc(0, 0, 50, 0, 90, 0), {0, 0, 1}},     // length 78.5
      {NewArc(0, 0, 100, 0, 90, 0), {0, 0, 1, 2, 2}},
      {NewText(0, 0, "A", 5, 0), {}},
  };
  for (Case& c : cases) {
    NestContour contour;
    contour.AddShape(c.shape);
    auto pts = contour.CandidatePoints(RealPointType(0, 0), PartPose{});
    std::vector<int> classes;
    for (const auto& p : pts) classes.push_back(p.layer);
    EXPECT_EQ(classes, c.classes);
  }
  NestContour line;
  line.AddShape(NewLine(0, 0, 120, 0, 0));
  auto pts = line.CandidatePoints(RealPointType(0, 0), PartPose{});
  // The middle comes before the quarter points, so the positions along the line run 60, 30, 90 and
  // not in rising order.
  EXPECT_NEAR(pts[2].x, 60, 1e-9);
  EXPECT_NEAR(pts[3].x, 30, 1e-9);
  EXPECT_NEAR(pts[4].x, 90, 1e-9);
  NestContour arc;
  arc.AddShape(NewArc(0, 0, 100, 0, 90, 0));
  pts = arc.CandidatePoints(RealPointType(0, 0), PartPose{});
  EXPECT_NEAR(pts[2].x, 100 * std::cos(M_PI / 4), 1e-9);
  EXPECT_NEAR(pts[3].y, 100 * std::sin(M_PI / 8), 1e-9);
}

TEST(CandidatePoints, FollowThePoseRelativeToTheBasePoint) {
  NestContour line;
  line.AddShape(NewLine(10, 10, 20, 10, 0));
  // Points are taken relative to the base point, then scaled or turned, then moved to the
  // insertion point. The end (20, 10) is (10, 0) from the base; turned by 90 degrees it is (0,
  // 10), which lands on (100, 10). Mirrored in X instead, it is (-10, 0) and lands on (90, 0).
  PartPose pose;
  pose.angle = 90;
  pose.insertionPoint = RealPointType(100, 0);
  auto pts = line.CandidatePoints(RealPointType(10, 10), pose);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].x, 100, 1e-9);
  EXPECT_NEAR(pts[0].y, 0, 1e-9);
  EXPECT_NEAR(pts[1].x, 100, 1e-9);
  EXPECT_NEAR(pts[1].y, 10, 1e-9);
  pose.angle = 0;
  pose.scaleX = -1;
  pts = line.CandidatePoints(RealPointType(10, 10), pose);
  EXPECT_NEAR(pts[1].x, 90, 1e-9);
}

TEST(FindFreeEnd, PairsAndChoice) {
  // The layer field of a point carries its candidate class here. Only class 0 points take part in
  // the pairing, as the case with classes 1 and 3 shows.
  auto P = [](double x, double y, int cls = 0) {
    RealPointType p(x, y);
    p.layer = cls;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<RealPointType> pts;
    bool found;
    double x, y;
  } cases[] = {
      {"closed", {P(0, 0), P(1, 0), P(1, 0.005), P(0.005, 0)}, false, 0, 0},
      {"single free", {P(0, 0), P(5, 5), P(0, 0)}, true, 5, 5},
      {"other classes ignored", {P(0, 0), P(0, 0), P(9, 9, 1), P(8, 8, 3)}, false, 0, 0},
      {"q up-right of r", {P(5, 5), P(0, 0)}, true, 5, 5},
      {"r up-right of q", {P(0, 0), P(5, 5)}, true, 5, 5},
      {"same height, q right", {P(5, 0), P(0, 0.005)}, true, 5, 0},
      {"same x, q higher", {P(0, 5), P(0.005, 0)}, true, 0, 5},
      {"q up-left: r chosen", {P(0, 5), P(5, 0)}, true, 5, 0},
      {"only first two count", {P(0, 0), P(1, 1), P(9, 9)}, true, 1, 1},
  };
  for (const Case& c : cases) {
    RealPointType out(-1, -1);
    EXPECT_EQ(FindFreeEnd(c.pts, out), c.found) << c.name;
    // The coordinates are compared exactly because the result has to be one of the given points,
    // not an average of a pair. Without a free end, only the return value is checked.
    if (c.found) {
      EXPECT_EQ(out.x, c.x) << c.name;
      EXPECT_EQ(out.y, c.y) << c.name;
    }
  }
}

TEST(FindCutinPoint, ClosedContourAvoidsObstacles) {
  NestContour square;
  square.AddShape(NewLine(0, 0, 10, 0, 1));
  square.AddShape(NewLine(10, 0, 10, 10, 1));
  square.AddShape(NewLine(10, 10, 0, 10, 1));
  square.AddShape(NewLine(0, 10, 0, 0, 1));
  RealPointType out;
  // No obstacles: the highest, rightmost candidate.
  ASSERT_TRUE(square.FindCutinPoint(RealPointType(0, 0), nullptr, out, 1, PartPose{}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 10, 1e-9);

  // The square itself as obstacles: every corner circle meets it in exactly two points.
  ElementChain own;
  // The chain is extended step by step below and never cleared, so each later check still has the
  // square and the earlier neighbours as obstacles.
  ShapesToElements(square.shapes, own, false, false);
  ASSERT_TRUE(square.FindCutinPoint(RealPointType(0, 0), &own.head, out, 1, PartPose{}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 10, 1e-9);

  // A neighbour close to the top edge: the bottom corners remain; the right one first.
  NestContour neighbour;
  // The circle of radius 1 about (10, 10) now also touches the line y = 11 at (10, 11), and the
  // one about (0, 10) touches it likewise. Circles about the bottom corners reach only y = 1 and
  // stay clear.
  neighbour.AddShape(NewLine(-5, 11, 15, 11, 1));
  ShapesToElements(neighbour.shapes, own, false, false);
  ASSERT_TRUE(square.FindCutinPoint(RealPointType(0, 0), &own.head, out, 1, PartPose{}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 0, 1e-9);

  // Everything blocked: the first candidate in order.
  NestContour wall;
  // The line y = 1 touches the circles about both bottom corners, and the neighbour still blocks
  // the top ones. With no corner left, the search falls back to (10, 10) and still returns true.
  wall.AddShape(NewLine(-5, 1, 15, 1, 1));
  wall.AddShape(NewLine(-5, 9, 15, 9, 1));
  ShapesToElements(wall.shapes, own, false, false);
  ASSERT_TRUE(square.FindCutinPoint(RealPointType(0, 0), &own.head, out, 1, PartPose{}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.y, 10, 1e-9);
}

// Without obstacles the first candidate in search order is taken: higher points first, but
// at the same height (within 0.01) the one further right, and at the same X the higher one.
TEST(FindCutinPoint, SearchOrderOfClosedContours) {
  struct Case {
    const char* name;
    double pts[3][2];  // a closed triangle
    double x, y;
  } cases[] = {
      {"highest first", {{0, 0}, {10, 0}, {4, 12}}, 4, 12},
      {"same height: right before higher", {{0, 10.005}, {10, 10}, {5, 0}}, 10, 10},
      {"same x: higher", {{10, 10}, {9.995, 20}, {0, 0}}, 9.995, 20},
      {"above and right", {{0, 10}, {10, 10.02}, {5, 0}}, 10, 10.02},
  };
  for (const Case& c : cases) {
    NestContour tri;
    // The index wraps round, so the third line runs back to the first point and closes the
    // triangle; an open contour would be handled by its free ends instead.
    for (int i = 0; i < 3; ++i) {
      const double* a = c.pts[i];
      const double* b = c.pts[(i + 1) % 3];
      tri.AddShape(NewLine(a[0], a[1], b[0], b[1], 1));
    }
    RealPointType out;
    ASSERT_TRUE(tri.FindCutinPoint(RealPointType(0, 0), nullptr, out, 1, PartPose{})) << c.name;
    EXPECT_NEAR(out.x, c.x, 1e-9) << c.name;
    EXPECT_NEAR(out.y, c.y, 1e-9) << c.name;
  }
}

TEST(FindCutinPoint, NoCandidatesGivesFalse) {
  NestContour texts;
  texts.AddShape(NewText(3, 3, "A", 2, 1));
  // The point starts away from the origin so that the checks below can tell a reset to (0, 0) from
  // a value left untouched.
  RealPointType out(5, 5);
  EXPECT_FALSE(texts.FindCutinPoint(RealPointType(0, 0), nullptr, out, 1, PartPose{}));
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
}

TEST(NestContour, TouchesFirstAndIsNearPoint) {
  NestContour c;
  // The probe starts 0.005 from the end of the line added below, within the 0.01 tolerance, while
  // the later one starts 0.02 away. An empty contour touches nothing and is near nothing.
  Line probe(10.005, 0, 20, 0);
  EXPECT_FALSE(c.TouchesFirst(probe));
  EXPECT_FALSE(c.IsNearPoint(RealPointType(0, 0), 1));
  c.AddShape(NewLine(0, 0, 10, 0, 1));
  EXPECT_TRUE(c.TouchesFirst(probe));
  Line far(10.02, 0, 20, 0);
  EXPECT_FALSE(c.TouchesFirst(far));
  EXPECT_TRUE(c.IsNearPoint(RealPointType(5, 0.05), 0.1));
  EXPECT_FALSE(c.IsNearPoint(RealPointType(5, 1), 0.1));
  // The chain grows at its front.
  c.AddShape(NewLine(-10, 0, 0, 0, 1));
  EXPECT_EQ(static_cast<Line*>(c.shapes.First())->start.x, -10);
}

TEST(BuildContours, PiecesDanglingFromALoopAreLeftOutOfItAndReported) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 4>> lines;  // the square's four sides come first
    std::size_t strays;
    std::size_t closed;
    std::size_t open;
  };
  const std::vector<std::array<double, 4>> square = {
      {0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}};
  // The flag puts the extra pieces before or after the square. Both orders matter because chaining
  // starts from the last piece in the list, so a tail may be met first or only after the loop has
  // closed.
  auto with = [&](std::vector<std::array<double, 4>> extra, bool first) {
    std::vector<std::array<double, 4>> out = first ? extra : square;
    out.insert(out.end(), first ? square.begin() : extra.begin(), first ? square.end() : extra.end());
    return out;
  };
  const Case cases[] = {
      {"no tail", square, 0, 1, 0},
      {"tail last", with({{100, 50, 105, 50}}, false), 1, 1, 1},
      {"tail first", with({{100, 50, 105, 50}}, true), 1, 1, 1},
      {"tail of two pieces", with({{100, 50, 103, 53}, {103, 53, 110, 53}}, false), 2, 1, 1},
      {"forked tail", with({{0, 0, -5, -5}, {-5, -5, -9, -5}, {-5, -5, -5, -9}}, true), 3, 1, 1},
      // An open outline alone keeps the described result: one open contour, nothing stray.
      {"open outline", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}}, 0, 0, 1},
      // A centre mark inside the outline touches nothing: its lines are open contours as before.
      {"centre mark apart", with({{40, 25, 60, 25}, {50, 15, 50, 35}}, false), 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NestPart part;
    for (const auto& l : c.lines) part.AddShape(NewLine(l[0], l[1], l[2], l[3], 1));
    ASSERT_TRUE(part.BuildContours(nullptr));
    EXPECT_EQ(part.strayShapes.size(), c.strays);
    std::size_t closed = 0, open = 0;
    for (const NestContour* contour : part.contours) {
      if (contour->isOpen) {
        ++open;
      } else {
        ++closed;
        // The loop must keep exactly its four sides, none of them reported as a stray. The lookup
        // with at() throws if a clone has no source, so a gap in the map fails the test as well.
        EXPECT_EQ(contour->shapes.Count(), 4u);
        for (const Shape* s : contour->shapes)
          EXPECT_EQ(std::count(part.strayShapes.begin(), part.strayShapes.end(), part.sourceOf.at(s)), 0);
      }
    }
    // Strays still end up in contours: the three pieces of the forked tail share the point (-5,
    // -5) and form one open contour. The lines of the centre mark cross without a common end
    // point, so they stay two.
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(open, c.open);
  }
}
