// NestPart::BuildContours: chains a part's lines, arcs and circles into sorted contours.
//
// The chaining rule: take the first shape of the work list (in drawing order) that touches
// the front shape of any contour, and put it at the front of the first such contour; when
// no shape touches any front, the last shape of the work list starts a new contour.
// Scanning the work list from the start after every step makes that quadratic in the number
// of shapes times the number of contours, so the builder keeps, per contour, the smallest
// work-list index touching its front, found through a grid of the shapes' end points.
// Only the end points can touch (IsConnectedTo compares end points within Tol::Geometric),
// so the grid narrows the candidates and IsConnectedTo still decides.
//
// Stray pieces: before chaining, the end points are merged into nodes and pieces with an end
// that meets nothing are peeled off repeatedly (what is left are the pieces on closed
// loops). In a connected group that holds a loop, the peeled pieces are strays: they are
// chained apart, after the rest, so that a stray line touching a ring cannot be chained into
// it and make it open. A group without any loop (an open outline) is chained as it is.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/tolerances.h"
#include "nesting/nest_part.h"

namespace {

// Lines shorter than this and arcs with a smaller radius take no part in contours.
constexpr double kMinContourSize = 0.001;
// Touch tolerance of the chaining (end points within this distance per coordinate).
constexpr double kTouch = Tol::Geometric;
// Grid cell edge; several times the touch tolerance, so touching end points lie in the
// same or a neighbouring cell.
constexpr double kCell = 0.5;
// Coordinates beyond this share the outermost cells (still a superset of the touches).
constexpr double kCellLimit = 1e15;

bool TakesPart(const Shape& s) {
  if (!s.IsContourPart()) return false;
  if (s.type == ShapeLine) return s.Length() >= kMinContourSize;
  if (s.type == ShapeArc) return static_cast<const RealArcType&>(s).radius >= kMinContourSize;
  return true;
}

// The two end points of a line or an arc; false for any other shape.
bool EndPoints(const Shape& s, RealPointType& a, RealPointType& b) {
  if (s.type == ShapeLine) {
    const auto& l = static_cast<const Line&>(s);
    a = l.start;
    b = l.end;
    return true;
  }
  if (s.type == ShapeArc) {
    const auto& arc = static_cast<const RealArcType&>(s);
    a = arc.StartPoint();
    b = arc.EndPoint();
    return true;
  }
  return false;
}

class EndPointGrid {
public:
  void Add(const RealPointType& p, int index) {
    std::uint64_t key;
    if (Key(p.x, p.y, 0, 0, key)) cells_[key].push_back(index);
  }
  // Calls f(index) for every entry in the 3 x 3 cells around p.
  template <class F>
  void Near(const RealPointType& p, F f) const {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        std::uint64_t key;
        if (!Key(p.x, p.y, dx, dy, key)) continue;
        auto it = cells_.find(key);
        if (it == cells_.end()) continue;
        for (int index : it->second) f(index);
      }
  }

private:
  static bool Key(double x, double y, int dx, int dy, std::uint64_t& key) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;  // touches nothing
    const auto cx = static_cast<std::int64_t>(std::floor(std::clamp(x, -kCellLimit, kCellLimit) / kCell)) + dx;
    const auto cy = static_cast<std::int64_t>(std::floor(std::clamp(y, -kCellLimit, kCellLimit) / kCell)) + dy;
    key = (static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(cy);
    return true;
  }
  std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

struct Chainer {
  std::vector<Shape*>& work;  // owned clones; null once placed in a contour
  std::vector<NestContour*>& chains;
  EndPointGrid grid;
  std::vector<int> minTouch;                 // per contour: smallest touching index or -1
  std::set<std::pair<int, int>> candidates;  // (work index, contour index)

  Chainer(std::vector<Shape*>& w, std::vector<NestContour*>& c) : work(w), chains(c) {
    RealPointType a, b;
    for (int i = 0; i < static_cast<int>(work.size()); ++i) {
      if (!EndPoints(*work[i], a, b)) continue;
      grid.Add(a, i);
      grid.Add(b, i);
    }
  }

  // Smallest work index whose shape touches the front of contour c, or -1.
  int SmallestTouching(int c) const {
    const Shape* front = chains[c]->shapes.First();
    RealPointType a, b;
    if (!front || !EndPoints(*front, a, b)) return -1;
    int best = -1;
    auto visit = [&](int i) {
      if (work[i] == nullptr || (best >= 0 && i >= best)) return;
      if (front->IsConnectedTo(*work[i], kTouch)) best = i;
    };
    grid.Near(a, visit);
    grid.Near(b, visit);
    return best;
  }

  void Refresh(int c) {
    minTouch[c] = SmallestTouching(c);
    if (minTouch[c] >= 0) candidates.insert({minTouch[c], c});
  }
};

struct DisjointSets {
  std::vector<int> parent;
  explicit DisjointSets(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<int>(i);
  }
  int Find(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

// Marks the pieces of `work` that dangle from closed loops (see the file comment).
std::vector<bool> StrayPieces(const std::vector<Shape*>& work) {
  const std::size_t n = work.size();
  std::vector<bool> stray(n, false);
  std::vector<RealPointType> ends(2 * n);
  std::vector<bool> hasEnds(n, false);
  EndPointGrid grid;
  for (std::size_t i = 0; i < n; ++i) {
    if (!EndPoints(*work[i], ends[2 * i], ends[2 * i + 1])) continue;
    hasEnds[i] = true;
    grid.Add(ends[2 * i], static_cast<int>(2 * i));
    grid.Add(ends[2 * i + 1], static_cast<int>(2 * i + 1));
  }
  // Nodes: end points within the touch tolerance of each other.
  DisjointSets nodes(2 * n);
  for (std::size_t k = 0; k < 2 * n; ++k) {
    if (!hasEnds[k / 2]) continue;
    grid.Near(ends[k], [&](int other) {
      if (std::fabs(ends[k].x - ends[other].x) <= kTouch &&
          std::fabs(ends[k].y - ends[other].y) <= kTouch)
        nodes.Join(static_cast<int>(k), other);
    });
  }
  std::vector<int> degree(2 * n, 0);
  std::vector<std::vector<int>> piecesAt(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!hasEnds[i]) continue;
    for (int side = 0; side < 2; ++side) {
      const int node = nodes.Find(static_cast<int>(2 * i + side));
      ++degree[node];
      piecesAt[node].push_back(static_cast<int>(i));
    }
  }
  // Peel pieces with a free end until none is left.
  std::vector<bool> peeled(n, false);
  std::vector<int> leaves;
  for (std::size_t k = 0; k < 2 * n; ++k)
    if (degree[k] == 1) leaves.push_back(static_cast<int>(k));
  while (!leaves.empty()) {
    const int node = leaves.back();
    leaves.pop_back();
    if (degree[node] != 1) continue;
    for (int i : piecesAt[node]) {
      if (peeled[i]) continue;
      peeled[i] = true;
      for (int side = 0; side < 2; ++side) {
        const int end = nodes.Find(2 * i + side);
        if (--degree[end] == 1) leaves.push_back(end);
      }
      break;
    }
  }
  // Connected groups: pieces joined through their nodes.
  DisjointSets groups(2 * n);
  for (std::size_t i = 0; i < n; ++i)
    if (hasEnds[i]) groups.Join(nodes.Find(static_cast<int>(2 * i)), nodes.Find(static_cast<int>(2 * i + 1)));
  std::vector<bool> groupHasLoop(2 * n, false);
  for (std::size_t i = 0; i < n; ++i)
    if (hasEnds[i] && !peeled[i]) groupHasLoop[groups.Find(nodes.Find(static_cast<int>(2 * i)))] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (hasEnds[i] && peeled[i] && groupHasLoop[groups.Find(nodes.Find(static_cast<int>(2 * i)))])
      stray[i] = true;
  return stray;
}

// Chains `work` into new contours appended to `chains` by the chaining rule (see the file
// comment); chained pieces become null in `work`. False when stopped; throws bad_alloc.
bool ChainInto(std::vector<Shape*>& work, std::vector<NestContour*>& chains, StopFlag stopFlag) {
  std::vector<NestContour*> mine;
  Chainer chainer(work, mine);
  auto publish = [&] {
    chains.insert(chains.end(), mine.begin(), mine.end());
    mine.clear();
  };
  int last = static_cast<int>(work.size()) - 1;
  while (last >= 0) {
    if (IsStopped(stopFlag)) {
      publish();
      return false;
    }
    int index;
    int target;
    if (chainer.candidates.empty()) {
      index = last;
      target = static_cast<int>(mine.size());
      NestContour* contour = new (std::nothrow) NestContour;
      if (!contour) {
        publish();
        throw std::bad_alloc();
      }
      mine.push_back(contour);
      chainer.minTouch.push_back(-1);
    } else {
      index = chainer.candidates.begin()->first;
      target = chainer.candidates.begin()->second;
    }
    // The work clone moves into the contour (its source entry stays valid).
    if (!mine[target]->AddShape(work[index])) {
      publish();
      throw std::bad_alloc();
    }
    work[index] = nullptr;
    while (last >= 0 && work[last] == nullptr) --last;

    // Contours whose nearest touching shape was this one look again.
    std::vector<int> stale;
    while (!chainer.candidates.empty() && chainer.candidates.begin()->first == index) {
      stale.push_back(chainer.candidates.begin()->second);
      chainer.candidates.erase(chainer.candidates.begin());
    }
    if (std::find(stale.begin(), stale.end(), target) == stale.end()) {
      if (chainer.minTouch[target] >= 0)
        chainer.candidates.erase({chainer.minTouch[target], target});
      stale.push_back(target);
    }
    for (int c : stale) chainer.Refresh(c);
  }
  publish();
  return true;
}

}  // namespace

bool NestPart::BuildContours(StopFlag stopFlag) {
  contourCursor.Clear();
  sourceOf.clear();
  strayShapes.clear();

  std::vector<Shape*> work;       // pieces on loops and of open outlines
  std::vector<Shape*> strayWork;  // pieces dangling from loops
  std::vector<NestContour*> chains;
  std::vector<NestContour*> strayChains;
  std::vector<NestContour*> circles;
  auto dropAll = [&] {
    for (std::vector<Shape*>* list : {&work, &strayWork}) {
      for (Shape* s : *list) {
        if (!s) continue;
        sourceOf.erase(s);
        delete s;
      }
      list->clear();
    }
  };
  auto keepBuilt = [&] {
    for (std::vector<NestContour*>* list : {&chains, &strayChains}) {
      for (NestContour* c : *list) {
        if (c->shapes.IsEmpty())
          delete c;
        else
          contours.Append(c);
      }
      list->clear();
    }
    for (NestContour* c : circles) contours.Append(c);
    circles.clear();
  };
  auto abandon = [&] {
    dropAll();
    for (std::vector<NestContour*>* list : {&chains, &strayChains, &circles}) {
      for (NestContour* c : *list) delete c;
      list->clear();
    }
    sourceOf.clear();
    strayShapes.clear();
    return false;
  };

  try {
    for (const Shape* s : shapes.shapes) {
      if (!s || !TakesPart(*s)) continue;
      Shape* copy = s->Clone();
      if (!copy) throw std::bad_alloc();
      if (s->type == ShapeCircle) {
        auto* contour = new NestContour;
        if (!contour->AddShape(copy)) {
          delete contour;
          delete copy;
          throw std::bad_alloc();
        }
        circles.push_back(contour);
      } else {
        work.push_back(copy);
      }
      sourceOf[copy] = s;
    }

    // Strays keep their drawing order and are chained after the rest, on their own.
    const std::vector<bool> stray = StrayPieces(work);
    std::vector<Shape*> kept;
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (stray[i]) {
        strayWork.push_back(work[i]);
        strayShapes.push_back(sourceOf[work[i]]);
      } else {
        kept.push_back(work[i]);
      }
    }
    work.swap(kept);
    if (!ChainInto(work, chains, stopFlag)) return abandon();
    if (!ChainInto(strayWork, strayChains, stopFlag)) return abandon();
  } catch (const std::bad_alloc&) {
    // Out of memory: the contours built so far stay; unchained shapes are dropped.
    dropAll();
  }
  keepBuilt();

  for (NestContour* c : contours) c->UpdateOpenState();

  std::vector<std::pair<int, NestContour*>> order;
  order.reserve(contours.Count());
  for (NestContour* c : contours) order.push_back({c->LayerMask(), c});
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->isOpen && !b.second->isOpen;
  });
  contours.DetachAll();
  for (const auto& entry : order) contours.Append(entry.second);
  contourCursor.Reset();
  return true;
}
