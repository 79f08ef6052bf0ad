// Shape-list utilities of the nesting engine and the layer colour tables.
#include "nesting/nest_geometry.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"

namespace {
// Relaxed order is enough because only the uniqueness of the number matters; no other data is
// published through it. Counting starts at 1, so the field's default of 0 is not handed out.
std::uint64_t NewChainStamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

ElementChain::ElementChain() : end(&head), stamp(NewChainStamp()) { InitNode(head); }

ElementChain::~ElementChain() { Clear(); }

// When no node can be inserted, end and the existing elements stay as they were. The stamp is
// deliberately left alone, since an append does not invalidate an index over the earlier nodes.
bool ElementChain::Append(const DWGDATA& rec) {
  if (InsertAfter(end) != 0) return false;
  end = end->next;
  CopyRecord(end->data, rec);
  return true;
}

// FreeChain deletes the node that end points to, so end must return to the head before the next
// Append. The new stamp tells holders of an index that their nodes are gone.
void ElementChain::Clear() {
  FreeChain(head);
  end = &head;
  stamp = NewChainStamp();
}

// The head itself is not deleted, because it is a member of its owner and not a heap node. Whoever
// keeps a pointer to the last node must reset it afterwards.
void FreeChain(DwgNode& head) {
  DwgNode* node = head.next;
  while (node) {
    DwgNode* next = node->next;
    delete node;
    node = next;
  }
  head.next = nullptr;
  head.prev = nullptr;
  ClearRecord(head.data);
}

namespace {

// Appends a clone of s to target; false when memory runs out (nothing is appended).
bool AppendClone(const Shape& s, List<Shape*>& target) {
  // Stays null until Clone succeeds, so the delete in the handler covers both failures: nothing to
  // free if Clone threw, an unowned clone if Append threw.
  Shape* copy = nullptr;
  try {
    copy = s.Clone();
    if (!copy) return false;
    target.Append(copy);
  } catch (const std::bad_alloc&) {
    delete copy;
    return false;
  }
  return true;
}

}  // namespace

// Without append the target is cleared first, so source must be another list. On failure the
// clones already made stay in target.
bool CopyShapes(const List<Shape*>& source, List<Shape*>& target, bool ignoreInner, bool append,
                bool ignoreMark) {
  if (!append) target.Clear();
  for (Shape* s : source) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    if (!AppendClone(*s, target)) return false;
  }
  return true;
}

namespace {

// Widens [min, max] by the box [lo, hi]; the first box sets both corners.
void Widen(bool& any, RealPointType& min, RealPointType& max, const RealPointType& lo,
           const RealPointType& hi) {
  // The flag is needed because zeroed corners would count as a point: a lone box from (5, 5) to
  // (7, 8) would otherwise come out as (0, 0) to (7, 8).
  if (!any) {
    min.x = lo.x;
    min.y = lo.y;
    max.x = hi.x;
    max.y = hi.y;
    any = true;
    return;
  }
  min.x = MinOf(min.x, lo.x);
  min.y = MinOf(min.y, lo.y);
  max.x = MaxOf(max.x, hi.x);
  max.y = MaxOf(max.y, hi.y);
}

void WidenPoint(bool& any, RealPointType& min, RealPointType& max, const RealPointType& p) {
  Widen(any, min, max, p, p);
}

}  // namespace

void WidenShapeBounds(const Shape& shape, bool& any, RealPointType& min, RealPointType& max,
                      bool includeTexts) {
  const Shape* s = &shape;
  RealPointType lo, hi;
  switch (s->type) {
    case ShapePoint:
      WidenPoint(any, min, max, static_cast<const RealPointType&>(*s));
      break;
    case ShapeLine: {
      const auto& l = static_cast<const Line&>(*s);
      WidenPoint(any, min, max, l.start);
      WidenPoint(any, min, max, l.end);
      break;
    }
    case ShapeArc:
      ArcExtents(static_cast<const RealArcType&>(*s).Operand(), lo, hi);
      Widen(any, min, max, lo, hi);
      break;
    case ShapeCircle: {
      const auto& c = static_cast<const Circle&>(*s);
      CircleExtents(c.centre, c.radius, lo, hi);
      Widen(any, min, max, lo, hi);
      break;
    }
    case ShapePLine: {
      const auto& p = static_cast<const PLine&>(*s);
      // The vertices suffice, since polylines are treated as straight segments here; the closing
      // segment of a closed one runs between two vertices already counted.
      for (int i = 0; i < p.Count(); ++i) WidenPoint(any, min, max, *p.Vertex(i));
      break;
    }
    case ShapeInsert: {
      const auto& ins = static_cast<const Insert&>(*s);
      if (ins.IsStartMarker()) WidenPoint(any, min, max, ins.insertionPoint);
      break;
    }
    case ShapeText:
      if (includeTexts) {
        // All four corners are needed: on a turned text any of them may be the outermost one.
        RealPointType a, b, c, d;
        static_cast<const Text&>(*s).TextFrame(a, b, c, d);
        WidenPoint(any, min, max, a);
        WidenPoint(any, min, max, b);
        WidenPoint(any, min, max, c);
        WidenPoint(any, min, max, d);
      }
      break;
    default:
      break;
  }
}

void ShapeListBounds(const List<Shape*>& list, RealPointType& min, RealPointType& max,
                     bool includeTexts) {
  min.x = min.y = max.x = max.y = 0;
  bool any = false;
  for (const Shape* s : list)
    if (s) WidenShapeBounds(*s, any, min, max, includeTexts);
}

// Goes on from the last node visited instead of walking the whole list. After a call over 10
// shapes, a call over 12 measures only the two new ones and adds them to the kept corners.
void ShapeBoundsCache::Bounds(const List<Shape*>& list, RealPointType& min, RealPointType& max) {
  const Node<Shape*>* from = nullptr;
  // An unchanged first node and a count that has not shrunk are taken as growth at the end. Shapes
  // moved in place or swapped in the middle pass this test, which is why such changes require
  // Reset. last_ is dereferenced here, so its node must still exist.
  if (last_ && first_ == list.FirstNode() && count_ <= list.Count()) {
    // The successor is read now and not stored earlier, because it was null when the last call
    // reached the end of the list.
    from = last_->next;
  } else {
    Reset();
    from = list.FirstNode();
  }
  for (const Node<Shape*>* n = from; n; n = n->next) {
    if (n->data) WidenShapeBounds(*n->data, any_, min_, max_, false);
    last_ = n;
    ++count_;
  }
  first_ = list.FirstNode();
  min = min_;
  max = max_;
}

// Elements are added behind those already in the chain, in list order. When memory runs out, the
// elements added so far remain, so a caller that gets false holds a partial contour.
bool ShapesToElements(const List<Shape*>& list, ElementChain& chain, bool ignoreInner,
                      bool ignoreMark) {
  DWGDATA rec;
  for (const Shape* s : list) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    switch (s->type) {
      case ShapeLine: {
        const auto& l = static_cast<const Line&>(*s);
        rec = DWGDATA{DwgSegment, l.start.x, l.start.y, l.end.x, l.end.y, 0, 0};
        if (!chain.Append(rec)) return false;
        break;
      }
      case ShapeArc: {
        const auto& a = static_cast<const RealArcType&>(*s);
        rec = DWGDATA{DwgArc, a.centre.x, a.centre.y, a.radius, a.startAngle, a.endAngle, 0};
        if (!chain.Append(rec)) return false;
        break;
      }
      case ShapeCircle: {
        const auto& c = static_cast<const Circle&>(*s);
        rec = DWGDATA{DwgCircle, c.centre.x, c.centre.y, c.radius, 0, 0, 0};
        if (!chain.Append(rec)) return false;
        break;
      }
      case ShapePLine: {
        const auto& p = static_cast<const PLine&>(*s);
        const int n = p.Count();
        // Each pair of neighbouring vertices gives a segment: four vertices give three, plus a
        // closing one if the polyline is closed. Writing the bound as i + 1 < n leaves polylines
        // of zero or one vertex without any.
        for (int i = 0; i + 1 < n; ++i) {
          const RealPointType* a = p.Vertex(i);
          const RealPointType* b = p.Vertex(i + 1);
          rec = DWGDATA{DwgSegment, a->x, a->y, b->x, b->y, 0, 0};
          if (!chain.Append(rec)) return false;
        }
        if (p.closed && n > 1) {
          const RealPointType* a = p.Vertex(n - 1);
          const RealPointType* b = p.Vertex(0);
          rec = DWGDATA{DwgSegment, a->x, a->y, b->x, b->y, 0, 0};
          if (!chain.Append(rec)) return false;
        }
        break;
      }
      default:
        break;  // texts, inserts and points have no element
    }
  }
  return true;
}

// The layer test runs before the rectangle test, so ignored shapes are never measured. Target is
// emptied first and must not be the source; a failed clone leaves the part collected so far.
bool CollectInWindow(bool ignoreInner, bool ignoreMark, const RealPointType& corner1,
                     List<Shape*>& target, const List<Shape*>& source,
                     const RealPointType& corner2) {
  target.Clear();
  for (const Shape* s : source) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    if (!s->IsInRect(corner1, corner2, true)) continue;
    if (!AppendClone(*s, target)) return false;
  }
  return true;
}

void SetHighlight(List<Shape*>& list, bool flag) {
  for (Shape* s : list)
    if (s) s->selected = flag;
}

// Layer 7 and unknown numbers share the yellow of layer 2.
std::uint32_t LayerColour(int layer) {
  switch (layer) {
    case 0: return 0xFFFFFF;
    case 1: return 0xFF0000;
    case 2: return 0xFFFF00;
    case 3: return 0x00FF00;
    case 4: return 0x00FFFF;
    case 5: return 0x0000FF;
    case 6: return 0xE100E1;
    case 8: return 0x808080;
    default: return 0xFFFF00;
  }
}

// Differs from LayerColour only for layers 0 to 3; the other layers and the default are the same
// in both tables.
std::uint32_t LayerColourLight(int layer) {
  switch (layer) {
    case 0: return 0xC0C0C0;
    case 1: return 0xFF8080;
    case 2: return 0xFFFF5B;
    case 3: return 0x008000;
    case 4: return 0x00FFFF;
    case 5: return 0x0000FF;
    case 6: return 0xE100E1;
    case 8: return 0x808080;
    default: return 0xFFFF00;
  }
}

// Unknown layers are dotted, as layers 1 and 2 are.
int LayerPenStyle(int layer) {
  switch (layer) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 2;
    case 3: return 0;
    case 4: return 3;
    case 5: return 0;
    case 6: return 0;
    case 8: return 3;
    default: return 2;
  }
}

// Layers 2, 3 and 4 have the same colours as in LayerColour, but every other layer is red here,
// including those LayerColour shows differently.
std::uint32_t CutinFlagColour(int layer) {
  switch (layer) {
    case 2: return 0xFFFF00;
    case 3: return 0x00FF00;
    case 4: return 0x00FFFF;
    default: return 0xFF0000;
  }
}

// Layers 1 to 6 and 8 use their own number as the colour index; 0, 7 and unknown layers get 7.
int LayerDxfColour(int layer) {
  switch (layer) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: return layer;
    default: return 7;
  }
}

// Empty text counts as 0 and does not reach the parser.
double TextToNumber(const std::string& text) {
  if (text.empty()) return 0;
  return TextForm::ToReal(text);
}

std::string NumberToText(double value) { return TextForm::Real(value); }
