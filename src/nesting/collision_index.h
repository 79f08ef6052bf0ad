// The collision index of the nesting engine: the obstacles' contour elements in a uniform grid,
// an item's outline as contour elements, and the test whether the item at a position meets the
// obstacles.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/dwgdata.h"
#include "geometry/real_point_type.h"
#include "nesting/nest_geometry.h"

class NestInsertSet;

namespace collision {

// An axis-parallel box; closed, so boxes that only touch overlap.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Overlaps(const Box& b) const { return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1; }
  bool Contains(const Box& b) const { return x0 <= b.x0 && b.x1 <= x1 && y0 <= b.y0 && b.y1 <= y1; }
  Box Moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  Box Grown(double g) const { return {x0 - g, y0 - g, x1 + g, y1 + g}; }
  void Add(const Box& b) {
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
};

// One element with its box and the contour (connected run of elements) it belongs to.
struct IndexedElement {
  DWGDATA rec;
  Box box;
  int contour = 0;
};

struct Contour {
  Box box;
  bool closed = false;
  int firstElement = 0;
  RealPointType probe;
  std::vector<int> elements;
};

// Obstacle elements with a uniform grid over their boxes and their contours; kept in step
// with an element chain by comparing records, so that appending only indexes the new ones.
class CollisionIndex {
public:
  std::vector<IndexedElement> elems;
  std::vector<Contour> contours;

  // Brings the index in step with the chain: elements appended since the last call are
  // indexed; when earlier records changed, the index is cut back to the common start first.
  void Sync(const DwgNode& head);
  // The same for an element chain; when the chain is the one seen last and was only appended
  // to since, the records already indexed are not compared again.
  void Sync(const ElementChain& chain);
  // Renewed whenever indexed elements are dropped: answers remembered for a generation stay
  // true while elements are only added.
  std::uint64_t Generation() const { return generation_; }

  bool Empty() const { return elems.empty(); }

  // Calls f(index) once for every indexed element whose box overlaps q.
  template <class F>
  bool Query(const Box& q, F f) const {
    if (cells_.empty() || !q.Overlaps(grid_)) return false;
    int cx0, cy0, cx1, cy1;
    CellRange(q, cx0, cy0, cx1, cy1);
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx)
        for (int idx : cells_[static_cast<size_t>(cy) * nx_ + cx]) {
          const IndexedElement& e = elems[idx];
          if (!e.box.Overlaps(q)) continue;
          int ex0, ey0, ex1, ey1;
          CellRange(e.box, ex0, ey0, ex1, ey1);
          if (std::max(ex0, cx0) != cx || std::max(ey0, cy0) != cy) continue;  // seen already
          if (f(idx)) return true;
        }
    return false;
  }

  // Closed contours whose box covers the cell holding p.
  const std::vector<int>* ContoursAt(double px, double py) const {
    if (contourCells_.empty() || px < grid_.x0 || px > grid_.x1 || py < grid_.y0 ||
        py > grid_.y1)
      return nullptr;
    int cx = CellX(px), cy = CellY(py);
    return &contourCells_[static_cast<size_t>(cy) * nx_ + cx];
  }

private:
  const ElementChain* syncedChain_ = nullptr;
  std::uint64_t syncedStamp_ = 0;
  const DwgNode* syncedEnd_ = nullptr;
  std::uint64_t generation_ = 0;
  std::vector<int> batches_;  // first element of every batch indexed together
  Box grid_;
  double cell_ = 50;
  int nx_ = 0, ny_ = 0;
  std::vector<std::vector<int>> cells_;
  std::vector<std::vector<int>> contourCells_;

  int CellX(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - grid_.x0) / cell_)), 0, nx_ - 1);
  }
  int CellY(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - grid_.y0) / cell_)), 0, ny_ - 1);
  }
  void CellRange(const Box& b, int& x0, int& y0, int& x1, int& y1) const {
    x0 = CellX(b.x0);
    y0 = CellY(b.y0);
    x1 = CellX(b.x1);
    y1 = CellY(b.y1);
  }

  void Truncate(size_t count);
  void Append(const DwgNode* n);
  void AddBatch(int begin, int end);
  void Register(int i);
  void RegisterContour(int c);
  void Rebuild(bool grow);
};

// The item's outline as contour elements at one orientation, moved rather than rebuilt while
// the position search tries positions.
struct ItemShape {
  std::vector<IndexedElement> elems;  // at the item's pose when built
  std::vector<Contour> contours;
  std::vector<int> closedElements;
  Box box;  // box of the elements
  bool hasElements = false;
  // A bounding-box hierarchy over the elements (at the pose when built), so that a long
  // outline is not walked whole for every obstacle element near it. Node 0 is the root; a
  // node with count > 0 is a leaf holding order[first .. first + count), otherwise its
  // children are first and first + 1.
  struct Node {
    Box box;
    int first = 0, count = 0;
  };
  std::vector<Node> tree;
  std::vector<int> order;

  // Calls f(i) for every element whose box overlaps q (q in the coordinates when built)
  // until f returns true; true when it did.
  template <class F>
  bool ForEachNear(const Box& q, F f) const {
    if (tree.empty()) {
      for (size_t i = 0; i < elems.size(); ++i)
        if (elems[i].box.Overlaps(q) && f(static_cast<int>(i))) return true;
      return false;
    }
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& n = tree[stack[--top]];
      if (!n.box.Overlaps(q)) continue;
      if (n.count > 0) {
        for (int k = n.first; k < n.first + n.count; ++k)
          if (elems[order[k]].box.Overlaps(q) && f(order[k])) return true;
      } else if (top + 2 <= 64) {
        stack[top++] = n.first + 1;
        stack[top++] = n.first;
      }
    }
    return false;
  }
  RealPointType boundsMin;  // outline bounds when built
  double width = 0, height = 0;
  // Set on a simplified copy of an outline: the search keeps its clearance grown by this much,
  // the largest distance of the true outline from the copy.
  double clearanceGrowth = 0;

  // Rebuilds the item's outline with the ignore flags and takes its contour elements.
  void Build(NestInsertSet* item, bool ignoreInner, bool ignoreMark);
  // The same without contours, hierarchy or element boxes: enough to count the elements and
  // to simplify them (SimplifyItemShape), not to be searched or tested.
  void BuildElementsOnly(NestInsertSet* item, bool ignoreInner, bool ignoreMark);
  // Adds the element boxes, contours and hierarchy to elements built by BuildElementsOnly.
  void CompleteElements();
  // Lays the hierarchy over the elements (only for outlines long enough to gain from it).
  void BuildTree();
};

// A copy of the exact outline whose runs of segments (shared ends, in chain order) are thinned
// by Douglas-Peucker with the tolerance given: every point of the exact outline lies within the
// tolerance of the copy, the copy's vertices are vertices of the exact outline, arcs and
// circles are kept. The copy keeps the exact bounds (boundsMin, width, height), so margins and
// translations are those of the exact outline, and clearanceGrowth is the tolerance. False
// when nothing could be dropped (out is then unusable).
bool SimplifyItemShape(const ItemShape& exact, double tolerance, ItemShape& out);

// Does the item, with its bounding box moved to start at (x, y), meet the obstacles? With a
// clearance of 0, touching or crossing counts (within the kernel's Tol::Geometric); with a
// positive clearance, coming closer than the clearance counts (a gap of exactly the
// clearance, give or take rounding, does not). Lying wholly inside the other's material
// always counts. `obstacleOuter`: the obstacles are the longer chain and are walked on the
// outside of the crossing test.
bool Meets(const ItemShape& item, const CollisionIndex& index, double x, double y,
           bool obstacleOuter, double clearance);

// The smallest distance between two contour elements (segments, arcs, circles); 0 where they
// cross or touch.
double ElementDistance(const DWGDATA& a, const DWGDATA& b);
// ElementDistance(a, b) < closest, the same answer found with less work.
bool ElementsCloser(const DWGDATA& a, const DWGDATA& b, double closest);

// The CollisionIndex of the calling thread, kept in step with the chain given.
CollisionIndex& IndexFor(const ElementChain& chain);

}  // namespace collision
