// Automatic nesting: orientation pass, pairing, drop-and-slide placement and the collision
// test, plus the engine's constructor and destructor.
#include "nesting/auto_nest_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <strings.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "geometry/geo_math.h"
#include "geometry/tolerances.h"
#include "qmxlib/locale_lib_util.h"

namespace {

// Element boxes are widened by this much before two elements are intersected exactly; the
// kernel's intersections accept points up to Tol::Geometric off an element.
constexpr double kPairSlack = 0.05;
// Endpoints closer than this belong to the same contour when contours are told apart.
constexpr double kJoinTolerance = Tol::Geometric;
// Fraction along a contour's first element where its probe point lies (away from vertices).
constexpr double kProbeFraction = 0.3819660112501051;
// Rounding noise allowed at the plate's lower and left edges.
constexpr double kEdgeSlack = 1e-6;
// Status texts of a run.
constexpr int kMsgOrientation = 40022;
constexpr int kMsgPlacement = 40023;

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

bool IsCurve(const DWGDATA& r) { return r.kind == DwgArc || r.kind == DwgCircle; }
bool IsLinear(const DWGDATA& r) { return r.kind == DwgSegment || IsCurve(r); }

bool SameFields(const DWGDATA& a, const DWGDATA& b) {
  return a.kind == b.kind && a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3 && a.c4 == b.c4 &&
         a.c5 == b.c5 && a.c6 == b.c6;
}

Box ElementBox(const DWGDATA& r) {
  RealPointType mn, mx;
  switch (r.kind) {
    case DwgSegment:
      SegmentExtents(RealPointType(r.c1, r.c2), RealPointType(r.c3, r.c4), mn, mx);
      break;
    case DwgArc: {
      ArcOperand a;
      a.cx = r.c1;
      a.cy = r.c2;
      a.r = r.c3;
      a.start = r.c4;
      a.end = r.c5;
      ArcExtents(a, mn, mx);
      break;
    }
    case DwgCircle:
      CircleExtents(RealPointType(r.c1, r.c2), r.c3, mn, mx);
      break;
    default:
      mn = RealPointType(r.c1, r.c2);
      mx = mn;
      break;
  }
  return {mn.x, mn.y, mx.x, mx.y};
}

void Translate(DWGDATA& r, double dx, double dy) {
  r.c1 += dx;
  r.c2 += dy;
  if (r.kind == DwgSegment) {
    r.c3 += dx;
    r.c4 += dy;
  }
}

double Sweep(double start, double end) {
  double s = end - start;
  while (s <= 0) s += 360.0;
  while (s > 360.0) s -= 360.0;
  return s;
}

RealPointType ArcPoint(const DWGDATA& r, double deg) {
  double a = DegToRad(deg);
  return RealPointType(r.c1 + r.c3 * std::cos(a), r.c2 + r.c3 * std::sin(a));
}

// Crossings of the ray from p towards +X with one element, half-open in Y so that a ray
// through a shared vertex counts once.
int RayCrossings(const DWGDATA& r, double px, double py) {
  if (r.kind == DwgSegment) {
    bool a = r.c2 > py, b = r.c4 > py;
    if (a == b) return 0;
    double x = r.c1 + (py - r.c2) * (r.c3 - r.c1) / (r.c4 - r.c2);
    return x > px ? 1 : 0;
  }
  if (!IsCurve(r) || r.c3 <= 0) return 0;
  double start = r.kind == DwgCircle ? 0.0 : r.c4;
  double sweep = r.kind == DwgCircle ? 360.0 : Sweep(r.c4, r.c5);
  double cuts[6];
  int n = 0;
  cuts[n++] = start;
  // Split at the top and bottom of the circle so that every piece is monotone in Y.
  double k = std::floor((start - 90.0) / 180.0) + 1.0;
  for (double b = 90.0 + 180.0 * k; b < start + sweep && n < 5; b += 180.0)
    if (b > start) cuts[n++] = b;
  cuts[n++] = start + sweep;
  double dy = py - r.c2;
  double half = r.c3 * r.c3 - dy * dy;
  if (half < 0) return 0;
  double dx = std::sqrt(half);
  int count = 0;
  for (int i = 0; i + 1 < n; ++i) {
    double ya = r.c2 + r.c3 * std::sin(DegToRad(cuts[i]));
    double yb = r.c2 + r.c3 * std::sin(DegToRad(cuts[i + 1]));
    if ((ya > py) == (yb > py)) continue;
    double mid = 0.5 * (cuts[i] + cuts[i + 1]);
    double x = std::cos(DegToRad(mid)) >= 0 ? r.c1 + dx : r.c1 - dx;
    if (x > px) ++count;
  }
  return count;
}

RealPointType ProbePoint(const DWGDATA& r) {
  switch (r.kind) {
    case DwgSegment:
      return RealPointType(r.c1 + (r.c3 - r.c1) * kProbeFraction,
                           r.c2 + (r.c4 - r.c2) * kProbeFraction);
    case DwgArc:
      return ArcPoint(r, r.c4 + Sweep(r.c4, r.c5) * kProbeFraction);
    case DwgCircle:
      return ArcPoint(r, 360.0 * kProbeFraction);
    default:
      return RealPointType(r.c1, r.c2);
  }
}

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

// Splits the elements listed in `which` into contours by shared endpoints; appends to
// contours and sets each element's contour number.
void FindContours(std::vector<IndexedElement>& elems, const std::vector<int>& which,
                  std::vector<Contour>& contours) {
  int n = static_cast<int>(which.size());
  if (n <= 0) return;
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  struct End {
    double x, y;
    int elem;
    bool matched;
  };
  std::vector<End> ends;
  ends.reserve(2 * n);
  for (int i = 0; i < n; ++i) {
    const DWGDATA& r = elems[which[i]].rec;
    if (r.kind == DwgSegment) {
      ends.push_back({r.c1, r.c2, i, false});
      ends.push_back({r.c3, r.c4, i, false});
    } else if (r.kind == DwgArc) {
      RealPointType a = ArcPoint(r, r.c4), b = ArcPoint(r, r.c5);
      ends.push_back({a.x, a.y, i, false});
      ends.push_back({b.x, b.y, i, false});
    }
  }
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.x < b.x; });
  for (size_t i = 0; i < ends.size(); ++i)
    for (size_t j = i + 1; j < ends.size() && ends[j].x - ends[i].x <= kJoinTolerance; ++j)
      if (std::fabs(ends[j].y - ends[i].y) <= kJoinTolerance) {
        ends[i].matched = ends[j].matched = true;
        parent[find(ends[i].elem)] = find(ends[j].elem);
      }
  std::vector<char> open(n, 0);
  for (const End& e : ends)
    if (!e.matched) open[find(e.elem)] = 1;
  std::vector<int> idOf(n, -1);
  for (int i = 0; i < n; ++i) {
    int root = find(i);
    IndexedElement& e = elems[which[i]];
    if (idOf[root] < 0) {
      idOf[root] = static_cast<int>(contours.size());
      Contour c;
      c.box = e.box;
      c.closed = open[root] == 0;
      c.firstElement = which[i];
      c.probe = ProbePoint(e.rec);
      contours.push_back(std::move(c));
    }
    Contour& c = contours[idOf[root]];
    c.box.Add(e.box);
    c.elements.push_back(which[i]);
    e.contour = idOf[root];
  }
}

// Is p inside the material of the closed contours among `which` (odd nesting depth)?
template <class ElementAt>
bool InsideMaterial(double px, double py, const std::vector<int>& which, ElementAt at) {
  int count = 0;
  for (int i : which) count += RayCrossings(at(i), px, py);
  return (count & 1) != 0;
}

// Tells whether the probe element and the other element cross or touch, by the kernel's
// chain crossing test on a one-element chain.
bool ElementsMeet(const DWGDATA& probe, const DWGDATA& other) {
  DwgNode head, node;
  head.next = &node;
  node.prev = &head;
  node.data = other;
  return CountCrossings(probe, &head) == 0;
}

}  // namespace

// Obstacle elements with a uniform grid over their boxes and their contours; kept in step
// with an element chain by comparing records, so that appending only indexes the new ones.
class ObstacleIndex {
public:
  std::vector<IndexedElement> elems;
  std::vector<Contour> contours;

  void Sync(const DwgNode& head) {
    size_t same = 0;
    const DwgNode* n = head.next;
    for (; n && same < elems.size() && SameFields(n->data, elems[same].rec); n = n->next) ++same;
    if (same < elems.size()) {
      Truncate(same);
      n = head.next;
      for (size_t i = 0; i < elems.size(); ++i) n = n->next;
    }
    if (!n) return;
    int begin = static_cast<int>(elems.size());
    for (; n; n = n->next) {
      IndexedElement e;
      e.rec = n->data;
      e.box = ElementBox(n->data);
      e.contour = -1;
      elems.push_back(e);
    }
    AddBatch(begin, static_cast<int>(elems.size()));
  }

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

  // Drops the elements from `count` on; a batch cut in two is dropped whole.
  void Truncate(size_t count) {
    bool atBoundary = false;
    while (!batches_.empty() && static_cast<size_t>(batches_.back()) >= count) {
      if (static_cast<size_t>(batches_.back()) == count) atBoundary = true;
      batches_.pop_back();
    }
    if (!atBoundary && !batches_.empty() && count < elems.size()) {
      // The cut falls inside the last batch kept: drop that batch as well.
      count = static_cast<size_t>(batches_.back());
      batches_.pop_back();
    }
    elems.resize(count);
    while (!contours.empty() && static_cast<size_t>(contours.back().firstElement) >= count)
      contours.pop_back();
    Rebuild(false);
  }

  void AddBatch(int begin, int end) {
    batches_.push_back(begin);
    std::vector<int> linear;
    for (int i = begin; i < end; ++i)
      if (IsLinear(elems[i].rec)) linear.push_back(i);
    if (linear.empty()) return;
    FindContours(elems, linear, contours);
    Box all = elems[linear.front()].box;
    for (int i : linear) all.Add(elems[i].box);
    if (cells_.empty() || !grid_.Contains(all)) {
      Rebuild(true);
      return;
    }
    for (int i : linear) Register(i);
    for (size_t c = 0; c < contours.size(); ++c)
      if (contours[c].firstElement >= begin) RegisterContour(static_cast<int>(c));
  }

  void Register(int i) {
    if (elems[i].contour < 0) return;
    int x0, y0, x1, y1;
    CellRange(elems[i].box, x0, y0, x1, y1);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx) cells_[static_cast<size_t>(cy) * nx_ + cx].push_back(i);
  }
  void RegisterContour(int c) {
    if (!contours[c].closed) return;
    int x0, y0, x1, y1;
    CellRange(contours[c].box, x0, y0, x1, y1);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx)
        contourCells_[static_cast<size_t>(cy) * nx_ + cx].push_back(c);
  }

  // Lays a new grid over every element, with room to grow.
  void Rebuild(bool grow) {
    cells_.clear();
    contourCells_.clear();
    nx_ = ny_ = 0;
    Box all;
    bool any = false;
    double extent = 0;
    int linear = 0;
    for (const IndexedElement& e : elems) {
      if (e.contour < 0) continue;
      if (!any) all = e.box;
      all.Add(e.box);
      any = true;
      extent += std::max(e.box.x1 - e.box.x0, e.box.y1 - e.box.y0);
      ++linear;
    }
    if (!any) return;
    double w = all.x1 - all.x0, h = all.y1 - all.y0;
    double room = grow ? std::max({w, h, 1000.0}) : std::max({0.25 * w, 0.25 * h, 100.0});
    grid_ = all.Grown(room);
    cell_ = std::clamp(1.5 * extent / linear, 8.0, 1000.0);
    double gw = grid_.x1 - grid_.x0, gh = grid_.y1 - grid_.y0;
    while ((gw / cell_ + 1) * (gh / cell_ + 1) > 4.0e6) cell_ *= 2;
    nx_ = std::max(1, static_cast<int>(std::ceil(gw / cell_)));
    ny_ = std::max(1, static_cast<int>(std::ceil(gh / cell_)));
    cells_.assign(static_cast<size_t>(nx_) * ny_, {});
    contourCells_.assign(static_cast<size_t>(nx_) * ny_, {});
    for (size_t i = 0; i < elems.size(); ++i) Register(static_cast<int>(i));
    for (size_t c = 0; c < contours.size(); ++c) RegisterContour(static_cast<int>(c));
  }
};

namespace {

// The item's outline as contour elements at one orientation, moved rather than rebuilt while
// the position search tries positions.
struct ItemShape {
  std::vector<IndexedElement> elems;  // at the item's pose when built
  std::vector<Contour> contours;
  std::vector<int> closedElements;
  Box box;  // box of the elements
  bool hasElements = false;
  RealPointType boundsMin;  // outline bounds when built
  double width = 0, height = 0;

  void Build(NestInsertSet* item, bool ignoreInner, bool ignoreMark) {
    item->UpdateOutline(ignoreInner, ignoreMark);
    boundsMin = item->boundsMin;
    width = item->boundsMax.x - item->boundsMin.x;
    height = item->boundsMax.y - item->boundsMin.y;
    ElementChain chain;
    ShapesToElements(item->outline.shapes, chain, ignoreInner, ignoreMark);
    elems.clear();
    contours.clear();
    closedElements.clear();
    hasElements = false;
    for (const DwgNode* n = chain.head.next; n; n = n->next) {
      if (!IsLinear(n->data)) continue;
      IndexedElement e;
      e.rec = n->data;
      e.box = ElementBox(n->data);
      if (!hasElements) box = e.box;
      box.Add(e.box);
      hasElements = true;
      elems.push_back(e);
    }
    std::vector<int> all(elems.size());
    std::iota(all.begin(), all.end(), 0);
    FindContours(elems, all, contours);
    for (const Contour& c : contours)
      if (c.closed) closedElements.insert(closedElements.end(), c.elements.begin(), c.elements.end());
  }
};

// Does the item, with its bounding box moved to start at (x, y), meet the obstacles?
// Touching or crossing counts, and so does lying wholly inside the other's material.
bool Meets(const ItemShape& item, const ObstacleIndex& index, double x, double y,
           bool obstacleOuter) {
  if (!item.hasElements || index.Empty()) return false;
  double dx = x - item.boundsMin.x, dy = y - item.boundsMin.y;
  Box ib = item.box.Moved(dx, dy);
  bool hit = index.Query(ib.Grown(kPairSlack), [&](int oi) {
    const IndexedElement& o = index.elems[oi];
    if (obstacleOuter && !o.box.Overlaps(ib)) return false;
    Box ob = o.box.Grown(kPairSlack);
    for (const IndexedElement& f : item.elems) {
      if (!f.box.Moved(dx, dy).Overlaps(ob)) continue;
      DWGDATA moved = f.rec;
      Translate(moved, dx, dy);
      if (obstacleOuter ? ElementsMeet(o.rec, moved) : ElementsMeet(moved, o.rec)) return true;
    }
    // An obstacle contour lying wholly inside the item.
    const Contour& c = index.contours[o.contour];
    if (c.firstElement == oi && ib.Contains(c.box) && !item.closedElements.empty() &&
        InsideMaterial(c.probe.x - dx, c.probe.y - dy, item.closedElements,
                       [&](int i) -> const DWGDATA& { return item.elems[i].rec; }))
      return true;
    return false;
  });
  if (hit) return true;
  // An item contour lying wholly inside an obstacle's material.
  for (const Contour& k : item.contours) {
    double px = k.probe.x + dx, py = k.probe.y + dy;
    const std::vector<int>* around = index.ContoursAt(px, py);
    if (!around) continue;
    Box kb = k.box.Moved(dx, dy);
    int depth = 0;
    for (int ci : *around) {
      const Contour& c = index.contours[ci];
      if (!c.box.Contains(kb)) continue;
      if (InsideMaterial(px, py, c.elements,
                         [&](int i) -> const DWGDATA& { return index.elems[i].rec; }))
        ++depth;
    }
    if (depth & 1) return true;
  }
  return false;
}

// The ObstacleIndex of the calling thread, kept in step with the chain given.
ObstacleIndex& IndexFor(const ElementChain& chain) {
  thread_local ObstacleIndex index;
  index.Sync(chain.head);
  return index;
}

// Pose of one placed part (and of its members, for a group).
struct PoseRecord {
  NestInsertSet* item;
  RealPointType basePoint;
  double offsetX, offsetY, scaleX, scaleY, angle;
};

void SavePose(NestInsertSet* item, std::vector<PoseRecord>& out) {
  out.push_back({item, item->basePoint, item->offsetX, item->offsetY, item->scaleX,
                 item->scaleY, item->angle});
  for (NestInsertSetItem* m : item->items)
    if (m && m->member) SavePose(m->member, out);
}

void RestorePose(const std::vector<PoseRecord>& poses) {
  for (const PoseRecord& p : poses) {
    p.item->basePoint = p.basePoint;
    p.item->offsetX = p.offsetX;
    p.item->offsetY = p.offsetY;
    p.item->scaleX = p.scaleX;
    p.item->scaleY = p.scaleY;
    p.item->angle = p.angle;
  }
}

// A private copy of an item (members copied too) for evaluating orientations.
struct ItemCopy {
  std::vector<std::unique_ptr<NestInsertSet>> owned;
  NestInsertSet* root = nullptr;

  explicit ItemCopy(const NestInsertSet* src) { root = Copy(src); }
  ItemCopy(const ItemCopy&) = delete;
  ItemCopy& operator=(const ItemCopy&) = delete;
  ~ItemCopy() = default;  // a group's destructor frees its member records only

  NestInsertSet* Copy(const NestInsertSet* src) {
    auto copy = std::make_unique<NestInsertSet>(src->part);
    NestInsertSet* c = copy.get();
    owned.push_back(std::move(copy));
    c->basePoint = src->basePoint;
    c->scaleX = src->scaleX;
    c->scaleY = src->scaleY;
    c->offsetX = src->offsetX;
    c->offsetY = src->offsetY;
    c->angle = src->angle;
    c->layer = src->layer;
    c->nestPass = src->nestPass;
    for (NestInsertSetItem* m : src->items)
      if (m && m->member) c->AddMember(Copy(m->member));
    return c;
  }
};

// Area of the smallest rectangle around the given shapes.
bool SmallestRectangleArea(const List<Shape*>& a, const List<Shape*>* b, StopFlag stopFlag,
                           double tolerance, bool ignoreMark, bool ignoreInner,
                           double precision, NestInsertSet& result,
                           std::unique_ptr<NestPart>& part) {
  part = std::make_unique<NestPart>();
  part->CopyShapesFrom(a);
  if (b)
    for (Shape* s : *b)
      if (Shape* c = s->Clone()) part->shapes.AppendShape(c);
  result.part = part.get();
  return result.RotateToMinArea(FilterAll, true, stopFlag, tolerance, ignoreMark, ignoreInner,
                                precision);
}

enum class Order { First, Second, Same };

// Placement order of two candidates.
Order ComparePlacement(const NestPartPosition& a, const NestPartPosition& b) {
  if (a.boundsMax.x < a.plateLong && a.boundsMax.y < a.plateWidth) {
    if (a.boundsMin.x < b.boundsMin.x && a.boundsMin.y < b.boundsMin.y) return Order::First;
    if (a.boundsMin.x > b.boundsMin.x && a.boundsMin.y > b.boundsMin.y) return Order::Second;
    if (a.boundsMax.x < b.boundsMax.x && a.boundsMax.y < b.boundsMax.y) return Order::First;
    if (a.boundsMax.x > b.boundsMax.x && a.boundsMax.y > b.boundsMax.y) return Order::Second;
  }
  double da = std::hypot(a.boundsMax.x - a.boundsMin.x, a.boundsMax.y - a.boundsMin.y);
  double db = std::hypot(b.boundsMax.x - b.boundsMin.x, b.boundsMax.y - b.boundsMin.y);
  double g = 0.01 * std::min(da, db);
  if (a.boundsMin.x - b.boundsMin.x > g) return Order::First;
  if (b.boundsMin.x - a.boundsMin.x > g) return Order::Second;
  auto dist = [](const NestPartPosition& p) {
    double cx = 0.5 * (p.boundsMin.x + p.boundsMax.x) - p.plateOriginX;
    double cy = 0.5 * (p.boundsMin.y + p.boundsMax.y) - p.plateOriginY;
    return std::hypot(cx, cy);
  };
  double ca = dist(a), cb = dist(b);
  if (ca < cb) return Order::First;
  if (cb < ca) return Order::Second;
  return Order::Same;
}

// Pairing order: smaller enclosing area first (0.1% counts as equal), then the more
// elongated box.
Order ComparePairing(const NestPartPosition& a, const NestPartPosition& b) {
  double lo = std::min(a.value, b.value);
  if (std::fabs(a.value - b.value) > 0.001 * lo) return a.value < b.value ? Order::First : Order::Second;
  auto ratio = [](const NestPartPosition& p) {
    double w = p.boundsMax.x - p.boundsMin.x, h = p.boundsMax.y - p.boundsMin.y;
    double longer = std::max(w, h), shorter = std::min(w, h);
    return longer > 0 ? shorter / longer : 0.0;
  };
  double ra = ratio(a), rb = ratio(b);
  if (ra == 0 || rb == 0) return Order::Same;
  if (ra < rb) return Order::First;
  if (rb < ra) return Order::Second;
  return Order::Same;
}

// Insertion sort: stable for candidates that compare the same.
template <class Cmp>
void SortCandidates(std::vector<NestPartPosition>& c, Cmp cmp) {
  for (size_t i = 1; i < c.size(); ++i)
    for (size_t j = i; j > 0 && cmp(c[j], c[j - 1]) == Order::First; --j) std::swap(c[j], c[j - 1]);
}

// Inside the region; rounding noise below the origin does not count as crossing its edge.
bool EndsInside(const NestPartPosition& p, const NestRegion& r) {
  return p.boundsMax.x < r.L && p.boundsMax.y < r.W && p.boundsMin.x >= r.x0 - kEdgeSlack &&
         p.boundsMin.y >= r.y0 - kEdgeSlack;
}

void ApplyCandidate(NestInsertSet* item, const NestPartPosition& c, bool withTranslation) {
  const RealPointType origin(0, 0);
  if (c.mirrorSX != 1 || c.mirrorSY != 1)
    item->ScaleAbout(FilterAll, origin, false, c.mirrorSX, c.mirrorSY);
  item->RotateAbout(FilterAll, origin, RotateFree, c.mirrorAngle);
  item->MoveBy(FilterAll, c.mirrorOffset.x, c.mirrorOffset.y);
  item->RotateAbout(FilterAll, origin, RotateFree, c.angle);
  if (withTranslation) item->MoveBy(FilterAll, c.position.x, c.position.y);
}

bool BoundsEmpty(const RealPointType& lo, const RealPointType& hi) {
  return lo.x == 0 && lo.y == 0 && hi.x == 0 && hi.y == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

AutoNestLib::AutoNestLib() : layoutCursor(layout) {}

AutoNestLib::~AutoNestLib() {
  // Groups hold member records only; every item is deleted exactly once by the layout.
  layoutCursor.Clear();
  obstacles.Clear();
}

NestRegion AutoNestLib::PlateRegion() const {
  NestRegion r;
  r.x0 = 0;
  r.y0 = 0;
  r.L = settings.Long;
  r.W = settings.Width;
  r.m = std::max(settings.PartToPlateSpace, 0.0);
  r.s = std::max(settings.PartToPartSpace, 0.5);
  r.t = settings.ScanStep();
  return r;
}

namespace {

// What a position search needs besides the item: obstacles, their bounds and the settings.
struct SearchContext {
  const ObstacleIndex* index = nullptr;
  RealPointType lo, hi;
  bool empty = true;
  bool obstacleOuter = true;  // the obstacle chain is the longer one
};

SearchContext MakeContext(const NestObstacles& obstacles, const ObstacleIndex& index,
                          const NestRegion& region) {
  SearchContext ctx;
  ctx.index = &index;
  ShapeListBounds(obstacles.shapes, ctx.lo, ctx.hi, false);
  ctx.empty = BoundsEmpty(ctx.lo, ctx.hi);
  if (ctx.empty) ctx.lo = ctx.hi = RealPointType(region.x0, region.y0);
  return ctx;
}

// The drop-and-slide search for the item's current orientation (item already built).
// False only when stopped.
bool SearchPosition(const ItemShape& item, const NestRegion& region, const SearchContext& ctx,
                    StopFlag stopFlag, RealPointType& translation) {
  const double x0 = region.x0, y0 = region.y0, L = region.L, W = region.W;
  const double m = region.m, s = region.s, t = region.t;
  const double pW = item.width, pH = item.height;
  const bool obstacleOuter = ctx.obstacleOuter || !item.hasElements;
  auto meets = [&](double x, double y) { return Meets(item, *ctx.index, x, y, obstacleOuter); };

  double fx = ctx.hi.x + (ctx.empty ? m : s), fy = y0 + m;  // fallback
  bool found = false;
  double x = x0 + m, y = 0;
  bool windowValid = false;
  double windowRight = 0;
  bool first = true;
  while (x < L - m) {
    if (windowValid && x + pW > windowRight) windowValid = false;
    double dropStart = ctx.hi.y + s;
    bool blocked = false;
    if (first) {
      first = false;
      if (x + pW > ctx.hi.x) {
        x = ctx.hi.x + s;
        blocked = true;
      }
    }
    bool atBottom = false;
    if (!windowValid) {
      // The obstacles near the column are found through the index; only the window's extent
      // is kept, for where the drop starts on an empty region.
      windowRight = x + pW + std::max(10 * t, pW / 2);
      windowValid = true;
      if (ctx.empty) {
        dropStart = y0 + m;
        atBottom = true;
      }
    }
    if (!blocked) {
      if (!atBottom && meets(x, W - m - pH)) blocked = true;
    }
    if (!blocked) {
      bool haveFree = false;
      double freeY = 0;
      bool met = false;
      for (y = dropStart; y >= y0 + m; y -= t) {
        if (IsStopped(stopFlag)) return false;
        if (meets(x, y)) {
          met = true;
          break;
        }
        haveFree = true;
        freeY = y;
      }
      if (haveFree && (!met || freeY + pH <= W - m)) {
        found = true;
        y = freeY;
        break;
      }
    }
    x += t;
  }

  if (found) {
    // Settle.
    for (int i = 0; i < 2; ++i) {
      double ny = std::max(y - t / 3, y0 + m);
      if (ny < y && !meets(x, ny)) y = ny;
    }
    // Slide left.
    auto fineSteps = [&]() {
      for (int i = 0; i < 2; ++i) {
        double nx = std::max(x - t / 3, x0 + m);
        if (nx < x && !meets(nx, y)) x = nx;
        else break;
      }
    };
    for (;;) {
      if (IsStopped(stopFlag)) return false;
      double nx = x - t;
      if (std::fabs(nx - (x0 + m)) <= t * 0.01) {
        // At the margin: never left of it, and only where the item is free.
        nx = std::max(nx, x0 + m);
        if (!meets(nx, y)) x = nx;
        else fineSteps();
        break;
      }
      if (nx < x0 + m) break;
      if (meets(nx, y)) {
        fineSteps();
        break;
      }
      x = nx;
    }
    // Keep the spacing, without carrying the item over an edge of the region.
    if (!ctx.empty) {
      double nx = x + (x != x0 + m ? s : 0), ny = y + s;
      bool overEdge = (ny + pH >= W && y + pH < W) || (nx + pW >= L && x + pW < L);
      if (!overEdge && !meets(nx, ny)) {
        x = nx;
        y = ny;
      }
    }
  } else {
    x = fx;
    y = fy;
  }
  translation = RealPointType(x - item.boundsMin.x, y - item.boundsMin.y);
  return true;
}

struct EvalShared {
  const NestRegion* region;
  const SearchContext* ctx;
  const NestObstacles* obstacles;
  StopFlag stopFlag;
  bool pairingMode;
  bool ignoreInner, ignoreMark;
  double tolerance, precision;
};

// Evaluates four orientations (0, 90, 180, 270) of the copy, mirrored or not, into out.
bool EvaluateOrientations(NestInsertSet* item, bool mirrored, const EvalShared& sh,
                          NestPartPosition* out) {
  const RealPointType origin(0, 0);
  double mirrorAngle = 0;
  RealPointType mirrorOffset;
  if (mirrored) {
    item->ScaleAbout(FilterAll, origin, false, 1, -1);
    item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
    NestInsertSet temp(nullptr);
    std::unique_ptr<NestPart> part;
    if (!SmallestRectangleArea(item->outline.shapes, nullptr, sh.stopFlag, sh.tolerance,
                               sh.ignoreMark, sh.ignoreInner, sh.precision, temp, part))
      return false;
    mirrorAngle = temp.angle;
    mirrorOffset = RealPointType(temp.offsetX, temp.offsetY);
    temp.part = nullptr;
  }
  std::vector<PoseRecord> base;
  ItemShape shape;
  for (int k = 0; k < 4; ++k) {
    NestPartPosition c;
    c.plateOriginX = sh.region->x0;
    c.plateOriginY = sh.region->y0;
    c.plateLong = sh.region->L;
    c.plateWidth = sh.region->W;
    c.angle = 90.0 * k;
    c.mirrorSX = 1;
    c.mirrorSY = mirrored ? -1 : 1;
    c.mirrorAngle = mirrorAngle;
    c.mirrorOffset = mirrorOffset;
    if (k == 0) {
      if (mirrored) {
        item->RotateAbout(FilterAll, origin, RotateFree, mirrorAngle);
        item->MoveBy(FilterAll, mirrorOffset.x, mirrorOffset.y);
      }
      SavePose(item, base);
    } else {
      RestorePose(base);
      item->RotateAbout(FilterAll, origin, RotateFree, c.angle);
    }
    shape.Build(item, sh.ignoreInner, sh.ignoreMark);
    SearchContext ctx = *sh.ctx;
    ctx.obstacleOuter = static_cast<int>(sh.ctx->index->elems.size()) >=
                        static_cast<int>(shape.elems.size());
    RealPointType tr;
    if (!SearchPosition(shape, *sh.region, ctx, sh.stopFlag, tr)) return false;
    c.position = tr;
    item->MoveBy(FilterAll, tr.x, tr.y);
    item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
    c.boundsMin = item->boundsMin;
    c.boundsMax = item->boundsMax;
    if (sh.pairingMode) {
      NestInsertSet temp(nullptr);
      std::unique_ptr<NestPart> part;
      if (!SmallestRectangleArea(sh.obstacles->shapes, &item->outline.shapes, sh.stopFlag,
                                 sh.tolerance, sh.ignoreMark, sh.ignoreInner, sh.precision,
                                 temp, part))
        return false;
      c.value = temp.BoundingArea();
      temp.part = nullptr;
    }
    out[k] = c;
  }
  return true;
}

}  // namespace

bool AutoNestLib::TestCollision(NestInsertSet* item, double x, double y, const ElementChain& chain,
                                StopFlag stopFlag) {
  if (!item || IsStopped(stopFlag)) return false;
  const ObstacleIndex& index = IndexFor(chain);
  ItemShape shape;
  shape.Build(item, settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  bool outer = index.elems.size() >= shape.elems.size();
  return Meets(shape, index, x, y, outer);
}

bool AutoNestLib::FindPosition(NestInsertSet* item, const NestRegion& region,
                               NestObstacles& obstacles, StopFlag stopFlag,
                               RealPointType& translation) {
  translation = RealPointType(0, 0);
  if (!item) return true;
  const ObstacleIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeContext(obstacles, index, region);
  ItemShape shape;
  shape.Build(item, settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  ctx.obstacleOuter = index.elems.size() >= shape.elems.size();
  return SearchPosition(shape, region, ctx, stopFlag, translation);
}

bool AutoNestLib::PlacePart(NestInsertSet* item, bool evaluateOnly, bool pairingMode,
                            const NestRegion& region, NestObstacles& obstacles,
                            StopFlag stopFlag, double& value) {
  value = 0;
  if (!item) return true;
  NestPartPosition pick;
  bool inside = false;
  if (!ChoosePlacement(item, pairingMode, region, obstacles, stopFlag, pick, inside)) return false;
  CommitPlacement(item, pick, evaluateOnly, obstacles);
  value = pick.value;
  return true;
}

bool AutoNestLib::ChoosePlacement(NestInsertSet* item, bool pairingMode,
                                  const NestRegion& region, NestObstacles& obstacles,
                                  StopFlag stopFlag, NestPartPosition& pick, bool& inside) {
  inside = false;
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  const ObstacleIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeContext(obstacles, index, region);
  EvalShared sh{&region, &ctx, &obstacles, stopFlag, pairingMode, ignoreInner, ignoreMark,
                settings.RotationTolerance(), settings.RotationPrecision()};

  // The plain and the mirrored orientations are evaluated on two private copies at once; the
  // obstacles are only read meanwhile.
  std::vector<NestPartPosition> cand(8);
  ItemCopy plain(item), mirror(item);
  bool okPlain = false, okMirror = false;
  {
    std::thread worker;
    try {
      worker = std::thread([&] { okMirror = EvaluateOrientations(mirror.root, true, sh, &cand[4]); });
    } catch (const std::system_error&) {
      okMirror = EvaluateOrientations(mirror.root, true, sh, &cand[4]);
    }
    okPlain = EvaluateOrientations(plain.root, false, sh, &cand[0]);
    if (worker.joinable()) worker.join();
  }
  if (!okPlain || !okMirror) return false;

  const NestPartPosition* chosen = nullptr;
  if (pairingMode) {
    SortCandidates(cand, ComparePairing);
    chosen = &cand[0];
  } else {
    SortCandidates(cand, ComparePlacement);
    for (const NestPartPosition& c : cand)
      if (c.boundsMax.x < c.plateLong && c.boundsMax.y < c.plateWidth) {
        chosen = &c;
        break;
      }
    if (!chosen) chosen = &cand[0];
  }
  pick = *chosen;
  inside = EndsInside(pick, region);
  if (!pairingMode && !inside) {
    // Fits nowhere on the plate: lay it beyond the plate's right edge, right of everything.
    double tx = std::max(ctx.hi.x, region.L) + region.s;
    double ty = region.y0 + region.m;
    pick.position.x += tx - pick.boundsMin.x;
    pick.position.y += ty - pick.boundsMin.y;
    pick.boundsMax.x += tx - pick.boundsMin.x;
    pick.boundsMax.y += ty - pick.boundsMin.y;
    pick.boundsMin = RealPointType(tx, ty);
  }
  return true;
}

void AutoNestLib::CommitPlacement(NestInsertSet* item, const NestPartPosition& pick,
                                  bool evaluateOnly, NestObstacles& obstacles) {
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  if (!evaluateOnly) ApplyCandidate(item, pick, true);
  item->UpdateOutline(ignoreInner, ignoreMark);
  CopyShapes(item->outline.shapes, obstacles.shapes, ignoreInner, true, ignoreMark);
  ShapesToElements(item->outline.shapes, obstacles.chain, ignoreInner, ignoreMark);
}

bool AutoNestLib::PairParts(const ProgressCallback& progress, StopFlag stopFlag) {
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  const double tolerance = settings.RotationTolerance(), precision = settings.RotationPrecision();
  const double step = settings.PairingAngleStep();
  const int angleSteps = static_cast<int>(std::floor(360.0 / step + 1e-9));
  int maximum = static_cast<int>(layout.Count()) + 1;
  const RealPointType origin(0, 0);

  auto eligible = [&](NestInsertSet* it) {
    return it && !it->grouped && it->nestPass <= nestPass && it->part != nullptr;
  };
  auto fits = [&](NestInsertSet* it) {
    return it->boundsMax.x - it->boundsMin.x <= settings.Long &&
           it->boundsMax.y - it->boundsMin.y <= settings.Width;
  };
  auto area = [](NestInsertSet* it) { return it->BoundingArea(); };
  auto sameName = [](const NestInsertSet* a, const NestInsertSet* b) {
    return a->part && b->part && strcasecmp(a->part->name.c_str(), b->part->name.c_str()) == 0;
  };
  auto sameScales = [](const NestInsertSet* a, const NestInsertSet* b) {
    return std::fabs(a->scaleX) == std::fabs(b->scaleX) && std::fabs(a->scaleY) == std::fabs(b->scaleY);
  };
  auto copyPose = [&](NestInsertSet* to, const NestInsertSet* from) {
    to->SetBasePoint(from->basePoint);
    to->SetOffsetX(from->offsetX);
    to->SetOffsetY(from->offsetY);
    to->SetScaleX(from->scaleX);
    to->SetScaleY(from->scaleY);
    to->SetAngle(from->angle);
    to->UpdateOutline(ignoreInner, ignoreMark);
  };
  auto seedObstacles = [&](NestInsertSet* seed) {
    seed->UpdateOutline(ignoreInner, ignoreMark);
    obstacles.Clear();
    CopyShapes(seed->outline.shapes, obstacles.shapes, ignoreInner, true, ignoreMark);
    ShapesToElements(seed->outline.shapes, obstacles.chain, ignoreInner, ignoreMark);
  };

  while (!IsStopped(stopFlag)) {
    // Seed: the largest eligible item that fits the plate (else the first).
    NestInsertSet* seed = nullptr;
    for (NestInsertSet* it : layout) {
      if (!eligible(it)) continue;
      if (!seed) seed = it;
      else if (fits(it) && area(it) > area(seed)) seed = it;
    }
    if (!seed) return true;
    // Partner: a copy of the same part, else the largest one not larger than the seed.
    NestInsertSet* partner = nullptr;
    for (NestInsertSet* it : layout) {
      if (it == seed || !eligible(it)) continue;
      if (it->part == seed->part && sameScales(it, seed)) {
        partner = it;
        break;
      }
      if (!partner) partner = it;
      else if (fits(it) && area(it) <= area(seed) && area(it) > area(partner)) partner = it;
    }
    if (!partner) return true;

    auto group = std::make_unique<NestInsertSet>(nullptr);

    // A pair of the same parts fitted before is copied.
    bool reused = false;
    for (NestInsertSet* g : layout) {
      if (!g || g->part != nullptr || g->items.Count() != 2) continue;
      NestInsertSet* a = g->items.First()->member;
      NestInsertSet* b = g->items.Last()->member;
      if (!a || !b) continue;
      if (sameName(a, seed) && sameScales(a, seed) && sameName(b, partner) && sameScales(b, partner)) {
        copyPose(seed, a);
        copyPose(partner, b);
        reused = true;
      } else if (sameName(b, seed) && sameScales(b, seed) && sameName(a, partner) &&
                 sameScales(a, partner)) {
        copyPose(seed, b);
        copyPose(partner, a);
        reused = true;
      }
      if (reused) break;
    }

    if (!reused) {
      NestRegion region;
      region.L = settings.Long;
      region.W = settings.Width;
      region.m = 0;
      region.s = std::max(settings.PartToPartSpace, 0.5);
      region.t = settings.ScanStep();
      // Turns the pair by d about the origin and anchors the search region at the turned seed.
      auto turnPair = [&](double d) {
        seed->RotateAbout(FilterAll, origin, RotateFree, d);
        partner->RotateAbout(FilterAll, origin, RotateFree, d);
        seedObstacles(seed);
        region.x0 = seed->boundsMin.x;
        region.y0 = seed->boundsMin.y;
      };
      double bestAngle = 0, bestValue = 0;
      bool haveBest = false;
      for (int i = 0; i <= angleSteps; ++i) {
        double d = step * i;
        turnPair(d);
        double v = 0;
        bool ok = PlacePart(partner, true, true, region, obstacles, stopFlag, v);
        seed->RotateAbout(FilterAll, origin, RotateFree, -d);
        partner->RotateAbout(FilterAll, origin, RotateFree, -d);
        if (!ok) {
          seed->UpdateOutline(ignoreInner, ignoreMark);
          partner->UpdateOutline(ignoreInner, ignoreMark);
          return false;
        }
        if (!haveBest || v < bestValue) {
          bestValue = v;
          bestAngle = d;
          haveBest = true;
        }
      }
      turnPair(bestAngle);
      double v = 0;
      if (!PlacePart(partner, false, true, region, obstacles, stopFlag, v)) return false;
    }

    seed->grouped = true;
    partner->grouped = true;
    group->AddMember(seed);
    group->AddMember(partner);
    --maximum;
    group->nestPass = nestPass + 1;
    bool ok = group->RotateToMinArea(FilterAll, false, stopFlag, tolerance, ignoreMark,
                                     ignoreInner, precision);
    group->UpdateOutline(ignoreInner, ignoreMark);
    if (progress) progress(1, maximum);
    layout.Append(group.release());
    if (!ok) return false;
  }
  return false;
}

bool AutoNestLib::AutoNest(const StatusCallback& status, const ProgressCallback& progress,
                           StopFlag stopFlag) {
  if (layout.IsEmpty()) return true;
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  if (status) status(LoadMessage(kMsgOrientation));
  const int n = static_cast<int>(layout.Count());

  // Orientation pass; copies of the same part at the same scales share one search.
  {
    std::map<std::tuple<const NestPart*, double, double>, NestInsertSet*> done;
    int position = 0;
    for (NestInsertSet* it : layout) {
      if (IsStopped(stopFlag)) return false;
      ++position;
      if (progress) progress(position, n);
      if (!it || !it->part) continue;
      auto key = std::make_tuple(static_cast<const NestPart*>(it->part), it->scaleX, it->scaleY);
      auto found = done.find(key);
      if (found != done.end()) {
        it->SetAngle(found->second->angle);
        it->UpdateOutline(ignoreInner, ignoreMark);
      } else {
        if (!it->RotateToMinArea(FilterAll, false, stopFlag, settings.RotationTolerance(),
                                 ignoreMark, ignoreInner, 0.0))
          return false;
        it->UpdateOutline(ignoreInner, ignoreMark);
      }
      done[key] = it;
      if (IsStopped(stopFlag)) return false;
    }
  }

  // Largest bounding box first.
  {
    std::vector<NestInsertSet*> items;
    items.reserve(layout.Count());
    for (NestInsertSet* it : layout) {
      if (it) it->boundsArea = it->BoundingArea();
      items.push_back(it);
    }
    std::stable_sort(items.begin(), items.end(), [](NestInsertSet* a, NestInsertSet* b) {
      double aa = a ? a->boundsArea : 0, bb = b ? b->boundsArea : 0;
      return aa > bb;
    });
    layout.DetachAll();
    for (NestInsertSet* it : items) layout.Append(it);
    layoutCursor.Reset();
  }

  if (status) status(LoadMessage(kMsgPlacement));
  if (progress) progress(1, n + 1);

  bool result = true;
  try {
    nestPass = 0;
    result = PairParts(progress, stopFlag);
    if (result) {
      nestPass = 1;
      obstacles.Clear();
      int maximum = 1;
      for (NestInsertSet* it : layout)
        if (it && !it->grouped) ++maximum;
      int position = 1;
      const NestRegion region = PlateRegion();
      // Items with a positive box area first, largest first; then any without area, so that
      // no item is left lying where it was created.
      for (int phase = 0; phase < 2 && result; ++phase) {
        for (;;) {
          if (IsStopped(stopFlag)) {
            result = false;
            break;
          }
          if (progress) progress(std::min(++position, maximum), maximum);
          NestInsertSet* next = nullptr;
          for (NestInsertSet* it : layout) {
            if (!it || it->grouped || it->nestPass > 1) continue;
            if (phase == 0) {
              if (it->boundsArea > 0 && (!next || it->boundsArea > next->boundsArea)) next = it;
            } else if (it->part != nullptr || it->IsGroup()) {
              next = it;
              break;
            }
          }
          if (!next) break;
          if (next->IsGroup()) {
            // A pair that fits nowhere on the plate is split up: each member may still fit
            // on its own, and must not be laid beyond the plate only because of its partner.
            NestPartPosition pick;
            bool inside = false;
            if (!ChoosePlacement(next, false, region, obstacles, stopFlag, pick, inside)) {
              result = false;
              break;
            }
            if (!inside) {
              for (NestInsertSetItem* rec : next->items) {
                NestInsertSet* member = rec ? rec->member : nullptr;
                if (!member) continue;
                member->grouped = false;
                member->nestPass = 1;
                member->UpdateOutline(ignoreInner, ignoreMark);
                ++maximum;
              }
              layout.Remove(next);
              continue;
            }
            next->nestPass = 2;
            CommitPlacement(next, pick, false, obstacles);
            continue;
          }
          next->nestPass = 2;
          double v = 0;
          if (!PlacePart(next, false, false, region, obstacles, stopFlag, v)) {
            result = false;
            break;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = false;
  }

  // Dissolve the groups; their members keep the poses the groups gave them, and the members of
  // a placed group count as placed themselves.
  for (Node<NestInsertSet*>* node = layout.FirstNode(); node;) {
    Node<NestInsertSet*>* next = node->next;
    NestInsertSet* group = node->data;
    if (group && group->part == nullptr) {
      if (group->nestPass == 2)
        for (NestInsertSetItem* rec : group->items)
          if (rec && rec->member) rec->member->nestPass = 2;
      layout.Delete(node);
    }
    node = next;
  }
  layoutCursor.Reset();
  for (NestInsertSet* it : layout)
    if (it) it->UpdateOutline(ignoreInner, ignoreMark);
  return result;
}
