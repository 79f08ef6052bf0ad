// Contour element chains: navigation, record copy and comparison, extents, the window
// test of one element and the crossing test of a probe element against a chain.
#include "geometry/dwgdata.h"

#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/math_lib.h"
#include "geometry/real_arc_type.h"
#include "geometry/tolerances.h"

// Keeps contour elements in a doubly linked chain behind a head node, which is the one node
// without a predecessor and carries an empty record. The walks start at First, which returns the
// head itself when given the head, so they rely on that empty record being skipped. InsertAfter
// grows a chain, and ChainExtents merges the boxes of its records. CountCrossings runs a probe
// through Crossings against one element after another and can append the points found to a second
// chain.
void InitNode(DwgNode& node) {
  ClearRecord(node.data);
  node.prev = nullptr;
  node.next = nullptr;
}

// Assigning a default record sets the kind to 0 (empty) and all coordinates to 0.
void ClearRecord(DWGDATA& rec) { rec = DWGDATA{}; }

void CopyRecord(DWGDATA& dst, const DWGDATA& src) { dst = src; }

// True for null and for a node without neighbours, such as a head with nothing behind it.
bool IsEmpty(const DwgNode* node) { return !node || (!node->prev && !node->next); }

// Stops at the node whose predecessor has no predecessor. In head, A, B a call on B gives A, a
// call on the head gives the head, and null gives null.
DwgNode* First(DwgNode* node) {
  while (node && node->prev && node->prev->prev) node = node->prev;
  return node;
}

const DwgNode* First(const DwgNode* node) {
  while (node && node->prev && node->prev->prev) node = node->prev;
  return node;
}

bool IsLast(const DwgNode* node) { return !node || !node->next; }

// Never yields null for a valid node, so a loop has to end on IsLast; waiting for null would
// repeat the last node forever.
DwgNode* Next(DwgNode* node) { return node && node->next ? node->next : node; }

// Accepts any node of the chain: it rewinds to the head and counts what follows, so head, A, B
// gives 2 even from B.
int CountElements(const DwgNode* node) {
  if (!node) return 0;
  while (node->prev) node = node->prev;
  int n = 0;
  for (node = node->next; node; node = node->next) ++n;
  return n;
}

int InsertAfter(DwgNode* node) {
  // A null node gives the same status as a failed allocation.
  if (!node) return 1;
  auto* added = new (std::nothrow) DwgNode;
  if (!added) return 1;
  // The new node takes over both links before node->next is overwritten; otherwise the rest of the
  // chain would be lost.
  added->prev = node;
  added->next = node->next;
  if (node->next) node->next->prev = added;
  node->next = added;
  return 0;
}

bool SameRecord(const DWGDATA& a, const DWGDATA& b) {
  if (a.kind != b.kind) return false;
  // Segment (0,0)-(5,0) equals (5,0)-(0,0), while arcs must match in all six values. Empty and
  // marker records reach the default and equal nothing, not even themselves.
  switch (a.kind) {
    case DwgPoint: return a.c1 == b.c1 && a.c2 == b.c2;
    case DwgSegment:
      return (a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3 && a.c4 == b.c4) ||
             (a.c1 == b.c3 && a.c2 == b.c4 && a.c3 == b.c1 && a.c4 == b.c2);
    case DwgArc:
      return a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3 && a.c4 == b.c4 && a.c5 == b.c5 &&
             a.c6 == b.c6;
    case DwgCircle: return a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3;
    default: return false;
  }
}

namespace {

// Extents of one record; false for records that have none.
bool RecordExtents(const DWGDATA& r, RealPointType& min, RealPointType& max) {
  switch (r.kind) {
    case DwgPoint:
    case DwgMarker:
      min.x = max.x = r.c1;
      min.y = max.y = r.c2;
      return true;
    case DwgSegment:
      SegmentExtents(RealPointType(r.c1, r.c2), RealPointType(r.c3, r.c4), min, max);
      return true;
    case DwgArc: ArcExtents(ArcOperand{r.c1, r.c2, r.c3, r.c4, r.c5}, min, max); return true;
    case DwgCircle: CircleExtents(RealPointType(r.c1, r.c2), r.c3, min, max); return true;
    default: return false;
  }
}

bool IsCurve(std::int32_t kind) { return kind == DwgArc || kind == DwgCircle; }

// A circle takes part as the arc from 0 to 360 degrees.
ArcOperand AsArc(const DWGDATA& r) {
  // A circle record carries only centre and radius, so its angles are supplied here and not read
  // from c4 and c5.
  if (r.kind == DwgCircle) return ArcOperand{r.c1, r.c2, r.c3, 0.0, 360.0};
  return ArcOperand{r.c1, r.c2, r.c3, r.c4, r.c5};
}

// Intersections of two elements: the number of points found (0, 1 or 2) in p[].
int Crossings(const DWGDATA& probe, const DWGDATA& element, RealPointType p[2]) {
  // The intersection calls return 0 on success and leave their results in Point1 and Point2 of
  // this object.
  MathLib m;
  bool found = false;
  if (probe.kind == DwgSegment && element.kind == DwgSegment) {
    RealPointType a1(probe.c1, probe.c2), a2(probe.c3, probe.c4);
    RealPointType b1(element.c1, element.c2), b2(element.c3, element.c4);
    if (m.IntersectSegments(a1, a2, b1, b2) == 0) {
      p[0] = m.Point1;
      return 1;
    }
    // A second try with both probe ends nudged by the probe perturbation, for touches
    // that the first test loses to rounding or exact collinearity.
    a1.Move(Tol::ProbePerturbation, Tol::ProbePerturbation);
    // The ends move in opposite directions, so the midpoint stays put and a horizontal probe is
    // tilted slightly; an equal shift would leave it parallel.
    a2.Move(-Tol::ProbePerturbation, -Tol::ProbePerturbation);
    if (m.IntersectSegments(a1, a2, b1, b2) == 0) {
      p[0] = m.Point1;
      return 1;
    }
    return 0;
  }
  if (probe.kind == DwgSegment && IsCurve(element.kind)) {
    found = m.IntersectSegmentArc(AsArc(element), RealPointType(probe.c1, probe.c2),
                                  RealPointType(probe.c3, probe.c4)) == 0;
  } else if (IsCurve(probe.kind) && element.kind == DwgSegment) {
    found = m.IntersectSegmentArc(AsArc(probe), RealPointType(element.c1, element.c2),
                                  RealPointType(element.c3, element.c4)) == 0;
  } else if (IsCurve(probe.kind) && IsCurve(element.kind)) {
    found = m.IntersectArcs(AsArc(probe), AsArc(element)) == 0;
  }
  // Pairs involving a point, marker or empty record match no branch above and end here with no
  // crossing.
  if (!found) return 0;
  p[0] = m.Point1;
  // Two identical results count as one point, and p[1] is then left unwritten.
  if (m.Point2.x == m.Point1.x && m.Point2.y == m.Point1.y) return 1;
  p[1] = m.Point2;
  return 2;
}

}  // namespace

void ChainExtents(const DwgNode* head, RealPointType& min, RealPointType& max) {
  // These zeros remain the result when no record has extents.
  min.x = min.y = max.x = max.y = 0.0;
  if (IsEmpty(head)) return;
  bool first = true;
  for (const DwgNode* n = First(head); n; n = n->next) {
    RealPointType lo, hi;
    if (!RecordExtents(n->data, lo, hi)) continue;
    // The first box replaces the zeros. Merging it with them would pull the origin in: an element
    // from x 5 to 8 would report a minimum of 0.
    if (first) {
      min.x = lo.x;
      min.y = lo.y;
      max.x = hi.x;
      max.y = hi.y;
      first = false;
    } else {
      min.x = MinOf(min.x, lo.x);
      min.y = MinOf(min.y, lo.y);
      max.x = MaxOf(max.x, hi.x);
      max.y = MaxOf(max.y, hi.y);
    }
  }
}

bool ElementInRect(const DWGDATA& rec, const RealPointType& corner1, const RealPointType& corner2,
                   bool crossing) {
  // A temporary shape is built from the record, so chain elements follow the same window rules as
  // drawing entities.
  switch (rec.kind) {
    case DwgPoint:
    case DwgMarker: return RealPointType(rec.c1, rec.c2).IsInRect(corner1, corner2, crossing);
    case DwgSegment:
      return Line(rec.c1, rec.c2, rec.c3, rec.c4).IsInRect(corner1, corner2, crossing);
    case DwgArc:
      return RealArcType(rec.c1, rec.c2, rec.c3, rec.c4, rec.c5).IsInRect(corner1, corner2, crossing);
    case DwgCircle: return Circle(rec.c1, rec.c2, rec.c3).IsInRect(corner1, corner2, crossing);
    default: return false;
  }
}

int CountCrossings(const DWGDATA& probe, const DwgNode* head, DwgNode** out) {
  if (IsEmpty(head)) return 1;
  bool crossed = false;
  RealPointType points[2];
  for (const DwgNode* n = First(head); n; n = n->next) {
    if (n->data.kind == DwgEmpty) continue;
    int count = Crossings(probe, n->data, points);
    if (count == 0) continue;
    // Without an output cursor one crossing settles the answer, so the remaining elements are not
    // tested.
    if (!out || !*out) return 0;
    crossed = true;
    for (int i = 0; i < count; ++i) {
      // The cursor is known to be non-null here, so a failure means memory ran out. Points
      // appended earlier stay in the output chain, with the cursor on the last of them.
      if (InsertAfter(*out) != 0) return 2;
      *out = (*out)->next;
      (*out)->data.kind = DwgPoint;
      (*out)->data.c1 = points[i].x;
      (*out)->data.c2 = points[i].y;
    }
  }
  // Reached with crossings only when they were collected; a crossing without a cursor has already
  // returned.
  return crossed ? 0 : 1;
}
