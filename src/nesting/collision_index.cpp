// The collision index: grid of obstacle elements, contours told apart, the inside test and
// the meeting test of an item against the obstacles.
#include "nesting/collision_index.h"

#include <limits>
#include <numeric>

#include "geometry/geo_math.h"
#include "nesting/nest_constants.h"
#include "nesting/run_sort.h"
#include "nesting/nest_insert_set.h"

namespace collision {

namespace {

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
      return RealPointType(r.c1 + (r.c3 - r.c1) * NestConst::ProbeFraction,
                           r.c2 + (r.c4 - r.c2) * NestConst::ProbeFraction);
    case DwgArc:
      return ArcPoint(r, r.c4 + Sweep(r.c4, r.c5) * NestConst::ProbeFraction);
    case DwgCircle:
      return ArcPoint(r, 360.0 * NestConst::ProbeFraction);
    default:
      return RealPointType(r.c1, r.c2);
  }
}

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
  // All starts, then all ends: along a chain each of the two is a few monotone runs in x
  // (interleaved they are not, where an end and the next start differ by rounding).
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < n; ++i) {
      const DWGDATA& r = elems[which[i]].rec;
      if (r.kind == DwgSegment) {
        if (side == 0) ends.push_back({r.c1, r.c2, i, false});
        else ends.push_back({r.c3, r.c4, i, false});
      } else if (r.kind == DwgArc) {
        RealPointType p = ArcPoint(r, side == 0 ? r.c4 : r.c5);
        ends.push_back({p.x, p.y, i, false});
      }
    }
  // The pairs examined below are all those within the tolerance whatever the order of the
  // ends (ties in x included), so the contours do not depend on it.
  runsort::SortByRuns(ends, [](const End& a, const End& b) { return a.x < b.x; });
  for (size_t i = 0; i < ends.size(); ++i)
    for (size_t j = i + 1; j < ends.size() && ends[j].x - ends[i].x <= NestConst::JoinTolerance; ++j)
      if (std::fabs(ends[j].y - ends[i].y) <= NestConst::JoinTolerance) {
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

// ---- distance between two contour elements ---------------------------------------------------
// Exact for segments, arcs and circles: the smallest distance is 0 where they cross; otherwise
// it is reached at an end point of one of them, or where the line joining the two closest
// points is normal to both (for a segment and a circle: along the perpendicular from the
// centre; for two circles: on the line through the centres).

struct Curve {
  double cx, cy, r;
  bool full;            // a whole circle
  double start, sweep;  // degrees, counter-clockwise; only for arcs
};

Curve CurveOf(const DWGDATA& e) {
  if (e.kind == DwgCircle) return {e.c1, e.c2, e.c3, true, 0.0, 360.0};
  return {e.c1, e.c2, e.c3, false, e.c4, Sweep(e.c4, e.c5)};
}

// Does the direction (dx, dy) from the centre lie within the curve's angular range?
bool OnCurve(const Curve& c, double dx, double dy) {
  if (c.full) return true;
  double a = std::atan2(dy, dx) * 180.0 / static_cast<double>(geo::Pi) - c.start;
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  return a <= c.sweep + Tol::Identity || a >= 360.0 - Tol::Identity;
}

RealPointType CurveEnd(const Curve& c, bool last) {
  double a = DegToRad(last ? c.start + c.sweep : c.start);
  return RealPointType(c.cx + c.r * std::cos(a), c.cy + c.r * std::sin(a));
}

// From the point of the segment a-b nearest to p, to p.
void PointSegmentOffset(double px, double py, double ax, double ay, double bx, double by,
                        double& ex, double& ey) {
  double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  ex = px - (ax + t * vx);
  ey = py - (ay + t * vy);
}

double PointSegment(double px, double py, double ax, double ay, double bx, double by) {
  double ex, ey;
  PointSegmentOffset(px, py, ax, ay, bx, by, ex, ey);
  return std::hypot(ex, ey);
}

double PointCurve(double px, double py, const Curve& c) {
  double dx = px - c.cx, dy = py - c.cy;
  if (OnCurve(c, dx, dy)) return std::fabs(std::hypot(dx, dy) - c.r);
  RealPointType a = CurveEnd(c, false), b = CurveEnd(c, true);
  return std::min(std::hypot(px - a.x, py - a.y), std::hypot(px - b.x, py - b.y));
}

// Signed area test: which side of the line a-b the point p lies on.
double Side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool SegmentsCross(const DWGDATA& a, const DWGDATA& b) {
  double d1 = Side(a.c1, a.c2, a.c3, a.c4, b.c1, b.c2), d2 = Side(a.c1, a.c2, a.c3, a.c4, b.c3, b.c4);
  double d3 = Side(b.c1, b.c2, b.c3, b.c4, a.c1, a.c2), d4 = Side(b.c1, b.c2, b.c3, b.c4, a.c3, a.c4);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// SegmentSegment(a, b) < closest (closest > 0), without the square root of an end's distance
// that is plainly beyond closest: a squared distance above closest² (1 + 1e-6) leaves the
// root at or above closest whatever the rounding, so the answer is the same.
bool SegmentsCloser(const DWGDATA& a, const DWGDATA& b, double closest) {
  if (SegmentsCross(a, b)) return true;
  const double far = closest * closest * (1 + 1e-6);
  auto closer = [&](double px, double py, double ax, double ay, double bx, double by) {
    double ex, ey;
    PointSegmentOffset(px, py, ax, ay, bx, by, ex, ey);
    return !(ex * ex + ey * ey > far) && std::hypot(ex, ey) < closest;
  };
  return closer(b.c1, b.c2, a.c1, a.c2, a.c3, a.c4) || closer(b.c3, b.c4, a.c1, a.c2, a.c3, a.c4) ||
         closer(a.c1, a.c2, b.c1, b.c2, b.c3, b.c4) || closer(a.c3, a.c4, b.c1, b.c2, b.c3, b.c4);
}

double SegmentSegment(const DWGDATA& a, const DWGDATA& b) {
  if (SegmentsCross(a, b)) return 0.0;
  return std::min({PointSegment(b.c1, b.c2, a.c1, a.c2, a.c3, a.c4),
                   PointSegment(b.c3, b.c4, a.c1, a.c2, a.c3, a.c4),
                   PointSegment(a.c1, a.c2, b.c1, b.c2, b.c3, b.c4),
                   PointSegment(a.c3, a.c4, b.c1, b.c2, b.c3, b.c4)});
}

double SegmentCurve(const DWGDATA& s, const Curve& c) {
  double ax = s.c1, ay = s.c2, vx = s.c3 - s.c1, vy = s.c4 - s.c2;
  double len2 = vx * vx + vy * vy;
  if (len2 > 0) {
    // Crossings with the circle: |a + t v - centre| = r for t in [0, 1].
    double fx = ax - c.cx, fy = ay - c.cy;
    double bq = fx * vx + fy * vy, cq = fx * fx + fy * fy - c.r * c.r;
    double disc = bq * bq - len2 * cq;
    if (disc >= 0) {
      double root = std::sqrt(disc);
      for (double t : {(-bq - root) / len2, (-bq + root) / len2})
        if (t >= 0 && t <= 1 && OnCurve(c, fx + t * vx, fy + t * vy)) return 0.0;
    }
  }
  RealPointType e0 = CurveEnd(c, false), e1 = CurveEnd(c, true);
  double best = std::min(PointCurve(s.c1, s.c2, c), PointCurve(s.c3, s.c4, c));
  if (!c.full)
    best = std::min({best, PointSegment(e0.x, e0.y, s.c1, s.c2, s.c3, s.c4),
                     PointSegment(e1.x, e1.y, s.c1, s.c2, s.c3, s.c4)});
  if (len2 > 0) {
    // The foot of the perpendicular from the centre, when it lies on the segment, and the
    // point of the circle in its direction. Taken even when the foot lies inside the circle:
    // it is a true distance between the two, and near a tangent rounding may leave the
    // crossing test above without a root.
    double t = ((c.cx - ax) * vx + (c.cy - ay) * vy) / len2;
    if (t > 0 && t < 1) {
      double qx = ax + t * vx - c.cx, qy = ay + t * vy - c.cy;
      if (OnCurve(c, qx, qy)) best = std::min(best, std::fabs(std::hypot(qx, qy) - c.r));
    }
  }
  return best;
}

double CurveCurve(const Curve& a, const Curve& b) {
  double ux = b.cx - a.cx, uy = b.cy - a.cy, d = std::hypot(ux, uy);
  // Crossings of the two circles.
  if (d > 0 && d <= a.r + b.r && d >= std::fabs(a.r - b.r)) {
    double along = (d * d + a.r * a.r - b.r * b.r) / (2 * d);
    double h = std::sqrt(std::max(0.0, a.r * a.r - along * along));
    double mx = a.cx + along * ux / d, my = a.cy + along * uy / d;
    for (double sign : {-1.0, 1.0}) {
      double px = mx - sign * h * uy / d, py = my + sign * h * ux / d;
      if (OnCurve(a, px - a.cx, py - a.cy) && OnCurve(b, px - b.cx, py - b.cy)) return 0.0;
    }
  }
  double best = std::numeric_limits<double>::infinity();
  if (!a.full) {
    RealPointType e0 = CurveEnd(a, false), e1 = CurveEnd(a, true);
    best = std::min({best, PointCurve(e0.x, e0.y, b), PointCurve(e1.x, e1.y, b)});
  }
  if (!b.full) {
    RealPointType e0 = CurveEnd(b, false), e1 = CurveEnd(b, true);
    best = std::min({best, PointCurve(e0.x, e0.y, a), PointCurve(e1.x, e1.y, a)});
  }
  if (d > 0) {
    // Points of both circles on the line through the centres.
    for (double sa : {-1.0, 1.0})
      for (double sb : {-1.0, 1.0}) {
        double ax = sa * ux / d, ay = sa * uy / d, bx = sb * ux / d, by = sb * uy / d;
        if (!OnCurve(a, ax, ay) || !OnCurve(b, bx, by)) continue;
        best = std::min(best, std::hypot(a.cx + a.r * ax - b.cx - b.r * bx,
                                         a.cy + a.r * ay - b.cy - b.r * by));
      }
  } else if (a.full || b.full) {
    best = std::min(best, std::fabs(a.r - b.r));  // concentric; arcs are covered by their ends
  }
  return best;
}

}  // namespace

double ElementDistance(const DWGDATA& a, const DWGDATA& b) {
  const bool sa = a.kind == DwgSegment, sb = b.kind == DwgSegment;
  if (sa && sb) return SegmentSegment(a, b);
  if (sa) return SegmentCurve(a, CurveOf(b));
  if (sb) return SegmentCurve(b, CurveOf(a));
  return CurveCurve(CurveOf(a), CurveOf(b));
}

bool ElementsCloser(const DWGDATA& a, const DWGDATA& b, double closest) {
  if (closest > 0 && a.kind == DwgSegment && b.kind == DwgSegment)
    return SegmentsCloser(a, b, closest);
  return ElementDistance(a, b) < closest;
}

namespace {

}  // namespace

void CollisionIndex::Sync(const ElementChain& chain) {
  const DwgNode* from = nullptr;
  if (syncedChain_ == &chain && syncedStamp_ == chain.stamp && syncedEnd_ &&
      (syncedEnd_ == &chain.head ? elems.empty()
                                 : !elems.empty() && SameFields(syncedEnd_->data, elems.back().rec)))
    from = syncedEnd_->next;
  else {
    Sync(chain.head);
    from = nullptr;
  }
  if (from) Append(from);
  syncedChain_ = &chain;
  syncedStamp_ = chain.stamp;
  syncedEnd_ = chain.end;
}

void CollisionIndex::Sync(const DwgNode& head) {
  syncedChain_ = nullptr;
  size_t same = 0;
  const DwgNode* n = head.next;
  for (; n && same < elems.size() && SameFields(n->data, elems[same].rec); n = n->next) ++same;
  if (same < elems.size()) {
    Truncate(same);
    n = head.next;
    for (size_t i = 0; i < elems.size(); ++i) n = n->next;
  }
  if (n) Append(n);
}

// Indexes the chain's elements from `n` to its end as one batch.
void CollisionIndex::Append(const DwgNode* n) {
  const int begin = static_cast<int>(elems.size());
  for (; n; n = n->next) {
    IndexedElement e;
    e.rec = n->data;
    e.box = ElementBox(n->data);
    e.contour = -1;
    elems.push_back(e);
  }
  AddBatch(begin, static_cast<int>(elems.size()));
}

// Drops the elements from `count` on; a batch cut in two is dropped whole.
void CollisionIndex::Truncate(size_t count) {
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
  ++generation_;
  while (!contours.empty() && static_cast<size_t>(contours.back().firstElement) >= count)
    contours.pop_back();
  Rebuild(false);
}

void CollisionIndex::AddBatch(int begin, int end) {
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

void CollisionIndex::Register(int i) {
  if (elems[i].contour < 0) return;
  int x0, y0, x1, y1;
  CellRange(elems[i].box, x0, y0, x1, y1);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) cells_[static_cast<size_t>(cy) * nx_ + cx].push_back(i);
}
void CollisionIndex::RegisterContour(int c) {
  if (!contours[c].closed) return;
  int x0, y0, x1, y1;
  CellRange(contours[c].box, x0, y0, x1, y1);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx)
      contourCells_[static_cast<size_t>(cy) * nx_ + cx].push_back(c);
}

// Lays a new grid over every element, with room to grow.
void CollisionIndex::Rebuild(bool grow) {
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
  double room = grow ? std::max({w, h, NestConst::GridGrowRoom})
                     : std::max({NestConst::GridShrinkShare * w, NestConst::GridShrinkShare * h,
                                 NestConst::GridShrinkRoom});
  grid_ = all.Grown(room);
  cell_ = std::clamp(NestConst::GridCellPerElement * extent / linear, NestConst::GridCellMin,
                     NestConst::GridCellMax);
  double gw = grid_.x1 - grid_.x0, gh = grid_.y1 - grid_.y0;
  // Mostly empty cells cost memory and nothing else: no more cells than a few per element.
  const double maxCells = std::clamp(NestConst::GridCellsPerElement * linear,
                                     NestConst::GridMinCellsLimit, NestConst::GridMaxCells);
  while ((gw / cell_ + 1) * (gh / cell_ + 1) > maxCells) cell_ *= 2;
  nx_ = std::max(1, static_cast<int>(std::ceil(gw / cell_)));
  ny_ = std::max(1, static_cast<int>(std::ceil(gh / cell_)));
  cells_.assign(static_cast<size_t>(nx_) * ny_, {});
  contourCells_.assign(static_cast<size_t>(nx_) * ny_, {});
  for (size_t i = 0; i < elems.size(); ++i) Register(static_cast<int>(i));
  for (size_t c = 0; c < contours.size(); ++c) RegisterContour(static_cast<int>(c));
}

void ItemShape::BuildElementsOnly(NestInsertSet* item, bool ignoreInner, bool ignoreMark) {
  item->UpdateOutline(ignoreInner, ignoreMark);
  boundsMin = item->boundsMin;
  width = item->boundsMax.x - item->boundsMin.x;
  height = item->boundsMax.y - item->boundsMin.y;
  ElementChain chain;
  ShapesToElements(item->outline.shapes, chain, ignoreInner, ignoreMark);
  elems.clear();
  contours.clear();
  closedElements.clear();
  tree.clear();
  order.clear();
  box = Box();
  hasElements = false;
  for (const DwgNode* n = chain.head.next; n; n = n->next) {
    if (!IsLinear(n->data)) continue;
    IndexedElement e;
    e.rec = n->data;
    hasElements = true;
    elems.push_back(e);
  }
}

void ItemShape::Build(NestInsertSet* item, bool ignoreInner, bool ignoreMark) {
  BuildElementsOnly(item, ignoreInner, ignoreMark);
  CompleteElements();
}

void ItemShape::CompleteElements() {
  hasElements = false;
  for (IndexedElement& e : elems) {
    e.box = ElementBox(e.rec);
    if (!hasElements) box = e.box;
    box.Add(e.box);
    hasElements = true;
  }
  contours.clear();
  closedElements.clear();
  std::vector<int> all(elems.size());
  std::iota(all.begin(), all.end(), 0);
  FindContours(elems, all, contours);
  BuildTree();
  for (const Contour& c : contours)
    if (c.closed) closedElements.insert(closedElements.end(), c.elements.begin(), c.elements.end());
}

void ItemShape::BuildTree() {
  tree.clear();
  order.clear();
  if (elems.size() < NestConst::ItemTreeMinElements) return;
  const bool chainOrder = elems.size() > NestConst::SimplifyMinElements;
  order.resize(elems.size());
  std::iota(order.begin(), order.end(), 0);
  tree.reserve(2 * elems.size() / NestConst::ItemTreeLeaf + 2);
  struct Pending {
    int node, begin, end;
  };
  std::vector<Pending> work;
  tree.push_back({});
  work.push_back({0, 0, static_cast<int>(order.size())});
  while (!work.empty()) {
    Pending p = work.back();
    work.pop_back();
    Box b = elems[order[p.begin]].box;
    for (int k = p.begin + 1; k < p.end; ++k) b.Add(elems[order[k]].box);
    tree[p.node].box = b;
    const int count = p.end - p.begin;
    if (count <= static_cast<int>(NestConst::ItemTreeLeaf)) {
      tree[p.node].first = p.begin;
      tree[p.node].count = count;
      continue;
    }
    // Split at the median of the box centres along the longer side. A long outline is split
    // in the order of its elements instead: its chains run from one element to the touching
    // next, so halves of the order are compact already, and the selection of the medians
    // would cost more than the tests it saves. The order only decides how fast the tests go.
    const bool alongX = b.x1 - b.x0 >= b.y1 - b.y0;
    const int mid = p.begin + count / 2;
    if (!chainOrder)
      std::nth_element(order.begin() + p.begin, order.begin() + mid, order.begin() + p.end,
                       [&](int a, int c) {
                         const Box& ba = elems[a].box;
                         const Box& bc = elems[c].box;
                         return alongX ? ba.x0 + ba.x1 < bc.x0 + bc.x1
                                       : ba.y0 + ba.y1 < bc.y0 + bc.y1;
                       });
    const int left = static_cast<int>(tree.size());
    tree.push_back({});
    tree.push_back({});
    tree[p.node].first = left;
    tree[p.node].count = 0;
    work.push_back({left + 1, mid, p.end});
    work.push_back({left, p.begin, mid});
  }
}

namespace {

// The squared distance from a point to a segment.
double PointSegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  double u = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  const double ex = px - (ax + u * vx), ey = py - (ay + u * vy);
  return ex * ex + ey * ey;
}

// Douglas-Peucker over the points of one run: marks the points kept. Every point dropped lies
// within the tolerance of the segment between the kept points around it, and as the distance
// to a segment is convex along a straight line, so does every segment between them.
void MarkKept(const std::vector<RealPointType>& p, double tolerance, std::vector<char>& keep) {
  keep.assign(p.size(), 0);
  keep.front() = keep.back() = 1;
  const double tolerance2 = tolerance * tolerance;
  std::vector<std::pair<size_t, size_t>> work{{0, p.size() - 1}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    double worst = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      double d = PointSegmentDistance2(p[i].x, p[i].y, p[a].x, p[a].y, p[b].x, p[b].y);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (at == a || worst <= tolerance2) continue;
    keep[at] = 1;
    work.push_back({a, at});
    work.push_back({at, b});
  }
}

}  // namespace

bool SimplifyItemShape(const ItemShape& exact, double tolerance, ItemShape& out) {
  out = ItemShape();
  if (!exact.hasElements || !(tolerance > 0)) return false;
  const std::vector<IndexedElement>& src = exact.elems;
  auto push = [&](const DWGDATA& r) {
    IndexedElement e;
    e.rec = r;
    e.box = ElementBox(r);
    if (!out.hasElements) out.box = e.box;
    out.box.Add(e.box);
    out.hasElements = true;
    out.elems.push_back(e);
  };
  std::vector<RealPointType> run;
  std::vector<char> keep;
  size_t i = 0;
  while (i < src.size()) {
    if (src[i].rec.kind != DwgSegment) {
      push(src[i].rec);
      ++i;
      continue;
    }
    // A run of segments each starting exactly where the one before ends.
    size_t j = i + 1;
    while (j < src.size() && src[j].rec.kind == DwgSegment &&
           src[j].rec.c1 == src[j - 1].rec.c3 && src[j].rec.c2 == src[j - 1].rec.c4)
      ++j;
    if (j - i < 2) {
      push(src[i].rec);
      i = j;
      continue;
    }
    run.clear();
    run.emplace_back(src[i].rec.c1, src[i].rec.c2);
    for (size_t k = i; k < j; ++k) run.emplace_back(src[k].rec.c3, src[k].rec.c4);
    MarkKept(run, tolerance, keep);
    size_t from = 0;
    for (size_t k = 1; k < run.size(); ++k) {
      if (!keep[k]) continue;
      DWGDATA r;
      r.kind = DwgSegment;
      r.c1 = run[from].x;
      r.c2 = run[from].y;
      r.c3 = run[k].x;
      r.c4 = run[k].y;
      push(r);
      from = k;
    }
    i = j;
  }
  if (out.elems.size() >= src.size()) {
    out = ItemShape();
    return false;
  }
  std::vector<int> all(out.elems.size());
  std::iota(all.begin(), all.end(), 0);
  FindContours(out.elems, all, out.contours);
  out.BuildTree();
  for (const Contour& c : out.contours)
    if (c.closed)
      out.closedElements.insert(out.closedElements.end(), c.elements.begin(), c.elements.end());
  out.boundsMin = exact.boundsMin;
  out.width = exact.width;
  out.height = exact.height;
  out.clearanceGrowth = tolerance;
  return true;
}

bool Meets(const ItemShape& item, const CollisionIndex& index, double x, double y,
           bool obstacleOuter, double clearance) {
  if (!item.hasElements || index.Empty()) return false;
  double dx = x - item.boundsMin.x, dy = y - item.boundsMin.y;
  Box ib = item.box.Moved(dx, dy);
  // Every box test keeps the slack of the exact test (and the clearance): an exact box test
  // would let rounding hide elements that touch.
  const double reach = NestConst::PairSlack + std::max(clearance, 0.0);
  const Box near = ib.Grown(reach);
  const double closest = clearance - NestConst::ClearanceRounding;
  bool hit = index.Query(near, [&](int oi) {
    const IndexedElement& o = index.elems[oi];
    Box ob = o.box.Grown(reach);
    // The item's elements near the obstacle element, found in the item's own coordinates;
    // the box test is repeated on the moved box so that the pairs tested are exactly those
    // whose moved boxes overlap.
    const Box query = ob.Moved(-dx, -dy).Grown(NestConst::PairSlack);
    if (item.ForEachNear(query, [&](int fi) {
          const IndexedElement& f = item.elems[fi];
          if (!f.box.Moved(dx, dy).Overlaps(ob)) return false;
          DWGDATA moved = f.rec;
          Translate(moved, dx, dy);
          if (clearance > 0) return ElementsCloser(moved, o.rec, closest);
          return obstacleOuter ? ElementsMeet(o.rec, moved) : ElementsMeet(moved, o.rec);
        }))
      return true;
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

// The CollisionIndex of the calling thread, kept in step with the chain given.
CollisionIndex& IndexFor(const ElementChain& chain) {
  thread_local CollisionIndex index;
  index.Sync(chain);
  return index;
}

}  // namespace collision
