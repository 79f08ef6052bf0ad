// Contour element chains: compact element records in doubly linked nodes, used by the
// nesting engine's placement tests.
#pragma once

#include <cstdint>

#include "geometry/real_point_type.h"

// Kinds: 0 empty, 1 point, 2 segment, 3 arc, 4 circle, 5 marker point.
// point/marker: c1,c2 = x,y; segment: x1,y1,x2,y2; arc: cx,cy,r,start,end; circle: cx,cy,r.
struct DWGDATA {
  std::int32_t kind = 0;
  double c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0;
};

enum DwgKind : std::int32_t {
  DwgEmpty = 0,
  DwgPoint = 1,
  DwgSegment = 2,
  DwgArc = 3,
  DwgCircle = 4,
  DwgMarker = 5,
};

template <class T>
struct dblink {
  T data{};
  dblink* prev = nullptr;
  dblink* next = nullptr;
};

using DwgNode = dblink<DWGDATA>;

void InitNode(DwgNode& node);
void ClearRecord(DWGDATA& rec);
void CopyRecord(DWGDATA& dst, const DWGDATA& src);
bool IsEmpty(const DwgNode* node);
// From an element node: the first element after the head. From the head: the head.
DwgNode* First(DwgNode* node);
const DwgNode* First(const DwgNode* node);
bool IsLast(const DwgNode* node);
// next, or the node itself when it is the last.
DwgNode* Next(DwgNode* node);
int CountElements(const DwgNode* node);
// A new node with a cleared record directly after node. 0 done, 1 out of memory.
int InsertAfter(DwgNode* node);
// Exact equality; segments also in reverse order.
bool SameRecord(const DWGDATA& a, const DWGDATA& b);
void ChainExtents(const DwgNode* head, RealPointType& min, RealPointType& max);
bool ElementInRect(const DWGDATA& rec, const RealPointType& corner1,
                   const RealPointType& corner2, bool crossing);
// Does probe cross any element of the chain? 0 yes, 1 no (or empty chain), 2 out of
// memory. With out (a cursor into an output chain) every crossing point is appended as a
// kind 1 record and the cursor moves onto it; without out the first crossing returns 0
// and nothing is allocated.
int CountCrossings(const DWGDATA& probe, const DwgNode* head, DwgNode** out = nullptr);
