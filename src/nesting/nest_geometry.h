// Free functions over shape lists and layer numbers: filtered copies, bounds, contour
// elements, window collection, and the layer colour and pen tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dwgdata.h"
#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "qmxlib/list.h"

// Layer roles of the engine.
inline bool IsInnerLayer(int layer) { return layer == 2 || layer == 3; }
inline bool IsMarkLayer(int layer) { return layer == 6; }
// True when a shape on this layer is left out under the ignore flags.
inline bool IsLayerIgnored(int layer, bool ignoreInner, bool ignoreMark) {
  return (ignoreInner && IsInnerLayer(layer)) || (ignoreMark && IsMarkLayer(layer));
}

// A contour element chain with its head and a pointer to its current end; owns its nodes.
class ElementChain {
public:
  ElementChain();
  ~ElementChain();
  ElementChain(const ElementChain&) = delete;
  ElementChain& operator=(const ElementChain&) = delete;

  DwgNode head;
  DwgNode* end;  // the last node (the head when empty)
  // Renewed, unique across all chains, whenever the chain is made or emptied: a holder of an
  // index over the chain tells by it that only appends happened since it last looked.
  std::uint64_t stamp = 0;

  // Appends a copy of rec; false when out of memory.
  bool Append(const DWGDATA& rec);
  void Clear();
  bool IsEmpty() const { return head.next == nullptr; }
  int Count() const { return CountElements(&head); }
};

// Frees every element node after head and leaves head empty.
void FreeChain(DwgNode& head);

// Clears target unless append; appends clones of the source shapes, skipping layers 2 and 3
// when ignoreInner and layer 6 when ignoreMark. False when a clone cannot be made.
bool CopyShapes(const List<Shape*>& source, List<Shape*>& target, bool ignoreInner, bool append,
                bool ignoreMark);
// Bounding box of the shapes (texts only when includeTexts; inserts only when they are cut-in
// markers); both corners (0, 0) for an empty list.
void ShapeListBounds(const List<Shape*>& list, RealPointType& min, RealPointType& max,
                     bool includeTexts);
// Widens [min, max] by the shape's extents as ShapeListBounds counts them; the first shape
// that has extents sets both corners (any becomes true).
void WidenShapeBounds(const Shape& shape, bool& any, RealPointType& min, RealPointType& max,
                      bool includeTexts);

// ShapeListBounds (texts left out) of a list that only grows at its end: the shapes appended
// since the last call are added to the bounds kept. Reset it whenever the list is emptied or
// changed otherwise.
class ShapeBoundsCache {
public:
  void Bounds(const List<Shape*>& list, RealPointType& min, RealPointType& max);
  void Reset() { *this = ShapeBoundsCache(); }

private:
  const Node<Shape*>* first_ = nullptr;
  const Node<Shape*>* last_ = nullptr;
  std::size_t count_ = 0;
  bool any_ = false;
  RealPointType min_, max_;
};

// Appends the contour elements of the shapes (polylines as segments) to the chain.
bool ShapesToElements(const List<Shape*>& list, ElementChain& chain, bool ignoreInner,
                      bool ignoreMark);
// Empties target, then appends clones of the source shapes that lie inside or cross the
// rectangle.
bool CollectInWindow(bool ignoreInner, bool ignoreMark, const RealPointType& corner1,
                     List<Shape*>& target, const List<Shape*>& source,
                     const RealPointType& corner2);
void SetHighlight(List<Shape*>& list, bool flag);

// Stable merge sort that stays well defined for comparators that are not strict weak
// orderings (the tolerance-based point orders of the engine).
template <class T, class Less>
void SafeStableSort(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<T> buffer(items);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = lo + width < n ? lo + width : n;
      std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
    }
    items.swap(buffer);
  }
}

// Colours are 0xRRGGBB.
std::uint32_t LayerColour(int layer);
std::uint32_t LayerColourLight(int layer);
// 0 solid, 1 dashed, 2 dotted, 3 dash-dot.
int LayerPenStyle(int layer);
std::uint32_t CutinFlagColour(int layer);
int LayerDxfColour(int layer);
double TextToNumber(const std::string& text);
std::string NumberToText(double value);
