// Outlines of the optimising search: flattening, growing by half the spacing, orientations,
// poles, the exact collision test and the smooth overlap measure.
#include "nesting/optimise_shape.h"

#include <polyclipping/clipper.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#if defined(__clang__)
#include <immintrin.h>
#else
// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which its own
// uninitialised-value warnings then flag inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define TARVIN_WIDE_VECTORS 1
#endif

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "nesting/nest_geometry.h"

namespace {

// Largest flattening error allowed, mm, and its share of the spacing.
constexpr double kMaxSagitta = 0.05;
constexpr double kSagittaShareOfSpacing = 0.1;
// End points closer than this (mm) are chained; the drawing's own join tolerance.
constexpr double kChainTolerance = 0.01;
// Clipper works on integers: 1e-5 mm resolution keeps rounding far below the sagitta.
constexpr double kClipperScale = 1e5;
// Corners sharper than this multiple of the offset are squared off (still enclosing).
constexpr double kMiterLimit = 2.0;
// Pole search: about this many grid points over the bounding box.
constexpr double kPoleGridPoints = 2500;
// Poles smaller than this share of the first one add little and cost time.
constexpr double kPoleMinShare = 0.05;
// Most poles taken into one overlap measure.
constexpr int kMaxPoles = 32;
// Penetrations below this share of the larger diameter are measured with a smooth decay.
constexpr double kDecayShare = 0.01;
// Edges per run of the exact test's coarse filter.
constexpr int kEdgeRun = 8;

constexpr double kPi = 3.14159265358979323846;

#if defined(TARVIN_WIDE_VECTORS)
bool DetectWideVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

const bool kHasWideVectors = DetectWideVectors();
// Whether the wide paths run; only tests turn them off, before any search starts.
bool gWideVectors = kHasWideVectors;

__attribute__((target("avx512f"))) void BoxesMeetingWide(const OptBoxes& boxes, int count,
                                                        double x0, double y0, double x1,
                                                        double y1, std::vector<int>& out);
#endif

double Cross(const OptPt& o, const OptPt& a, const OptPt& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double SignedArea(const std::vector<OptPt>& loop) {
  double s = 0;
  for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
    const OptPt& p = loop[i];
    const OptPt& q = loop[(i + 1) % n];
    s += p.x * q.y - q.x * p.y;
  }
  return s / 2;
}

// Points of an arc, counter-clockwise from start to end, chords within `sagitta`.
void ArcPoints(double cx, double cy, double r, double start, double sweep, double sagitta,
               bool closing, std::vector<OptPt>& out) {
  const double half = r > sagitta ? std::acos(1 - sagitta / r) : kPi / 2;
  const double stepMax = std::max(2 * half, 1e-3);
  const double sweepRad = sweep * kPi / 180;
  const int steps = std::max(closing ? 3 : 1, static_cast<int>(std::ceil(sweepRad / stepMax)));
  const double a0 = start * kPi / 180;
  const int last = closing ? steps - 1 : steps;
  for (int i = 0; i <= last; ++i) {
    const double a = a0 + sweepRad * i / steps;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
}

bool Near(const OptPt& a, const OptPt& b) {
  return std::fabs(a.x - b.x) <= kChainTolerance && std::fabs(a.y - b.y) <= kChainTolerance;
}

// Chains open pieces end to end into closed loops; pieces left open are dropped.
void ChainPieces(std::vector<std::vector<OptPt>>& pieces, std::vector<std::vector<OptPt>>& loops) {
  std::vector<bool> used(pieces.size(), false);
  for (std::size_t s = 0; s < pieces.size(); ++s) {
    if (used[s]) continue;
    used[s] = true;
    std::vector<OptPt> chain = pieces[s];
    bool grown = true;
    while (grown && !Near(chain.front(), chain.back())) {
      grown = false;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (used[k]) continue;
        const std::vector<OptPt>& p = pieces[k];
        if (Near(chain.back(), p.front())) {
          chain.insert(chain.end(), p.begin() + 1, p.end());
        } else if (Near(chain.back(), p.back())) {
          chain.insert(chain.end(), p.rbegin() + 1, p.rend());
        } else {
          continue;
        }
        used[k] = true;
        grown = true;
        break;
      }
    }
    if (chain.size() >= 4 && Near(chain.front(), chain.back())) {
      chain.pop_back();
      loops.push_back(std::move(chain));
    }
  }
}

std::vector<OptPt> ConvexHull(std::vector<OptPt> pts) {
  std::sort(pts.begin(), pts.end(),
            [](const OptPt& a, const OptPt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return pts;
  std::vector<OptPt> hull(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

ClipperLib::Paths ToClipper(const std::vector<std::vector<OptPt>>& loops) {
  ClipperLib::Paths paths;
  for (const auto& loop : loops) {
    ClipperLib::Path path;
    for (const OptPt& p : loop)
      path.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperScale)),
                      static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperScale))});
    paths.push_back(std::move(path));
  }
  return paths;
}

double SegmentDistance(const OptPt& p, const OptPt& a, const OptPt& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool InsideLoops(const std::vector<std::vector<OptPt>>& loops, double x, double y) {
  bool inside = false;
  for (const auto& loop : loops) {
    for (std::size_t i = 0, n = loop.size(), j = n - 1; i < n; j = i++) {
      const OptPt& a = loop[i];
      const OptPt& b = loop[j];
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
        inside = !inside;
    }
  }
  return inside;
}

// Segments meet, touching included.
bool SegmentsMeet(const OptPt& p1, const OptPt& p2, const OptPt& q1, const OptPt& q2) {
  const double d1 = Cross(q1, q2, p1);
  const double d2 = Cross(q1, q2, p2);
  const double d3 = Cross(p1, p2, q1);
  const double d4 = Cross(p1, p2, q2);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  auto onSegment = [](const OptPt& a, const OptPt& b, const OptPt& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
  };
  return (d1 == 0 && onSegment(q1, q2, p1)) || (d2 == 0 && onSegment(q1, q2, p2)) ||
         (d3 == 0 && onSegment(p1, p2, q1)) || (d4 == 0 && onSegment(p1, p2, q2));
}

// Visits the edges of s, in its own frame, whose boxes meet the window; runs outside it are
// skipped whole.
template <typename Visit>
void ForEdgesInWindow(const OptShape& s, double x0, double y0, double x1, double y1,
                      Visit visit) {
  for (const OptEdgeRun& r : s.runs) {
    if (r.maxX < x0 || r.minX > x1 || r.maxY < y0 || r.minY > y1) continue;
    for (int k = r.first, end = r.first + r.count; k < end; ++k) {
      const OptEdge& e = s.edges[static_cast<std::size_t>(k)];
      if (e.maxX < x0 || e.minX > x1 || e.maxY < y0 || e.minY > y1) continue;
      visit(e);
    }
  }
}

OptEdge Moved(OptEdge e, double dx, double dy) {
  e.a.x += dx;
  e.a.y += dy;
  e.b.x += dx;
  e.b.y += dy;
  e.minX += dx;
  e.maxX += dx;
  e.minY += dy;
  e.maxY += dy;
  return e;
}

// Edges of s moved by (dx, dy) whose boxes meet the window.
void EdgesInWindow(const OptShape& s, double dx, double dy, double x0, double y0, double x1,
                   double y1, std::vector<OptEdge>& out) {
  out.clear();
  // Into the shape's own coordinates once, instead of moving every edge before the test; the
  // pad keeps edges that touch the window after rounding.
  const double pad = 1e-9 * (1 + std::fabs(dx) + std::fabs(dy));
  ForEdgesInWindow(s, x0 - (dx + pad), y0 - (dy + pad), x1 - (dx - pad), y1 - (dy - pad),
                   [&](const OptEdge& e) { out.push_back(Moved(e, dx, dy)); });
}

}  // namespace

double OptSagitta(double spacing) {
  return std::min(kMaxSagitta, kSagittaShareOfSpacing * spacing);
}

bool FlattenPart(const NestPart& part, double scaleX, double scaleY, bool ignoreInner,
                 bool ignoreMark, double sagitta, std::vector<std::vector<OptPt>>& loops,
                 bool& hasArcs) {
  loops.clear();
  hasArcs = false;
  // Flattened in part coordinates, so the tolerance shrinks by the larger scale.
  const double scale = std::max(std::fabs(scaleX), std::fabs(scaleY));
  if (!(scale > 0)) return false;
  const double sag = sagitta / scale;
  std::vector<std::vector<OptPt>> pieces;
  std::vector<std::vector<OptPt>> closed;
  for (const Shape* s : part.shapes.shapes) {
    if (s == nullptr || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    std::vector<OptPt> pts;
    bool isClosed = false;
    if (s->type == ShapeLine) {
      const auto& l = static_cast<const Line&>(*s);
      pts = {{l.start.x, l.start.y}, {l.end.x, l.end.y}};
    } else if (s->type == ShapeArc) {
      const auto& a = static_cast<const RealArcType&>(*s);
      if (!(a.radius > 0)) continue;
      ArcPoints(a.centre.x, a.centre.y, a.radius, a.startAngle, ArcSweep(a.startAngle, a.endAngle),
                sag, false, pts);
      hasArcs = true;
    } else if (s->type == ShapeCircle) {
      const auto& c = static_cast<const Circle&>(*s);
      if (!(c.radius > 0)) continue;
      ArcPoints(c.centre.x, c.centre.y, c.radius, 0, 360, sag, true, pts);
      hasArcs = true;
      isClosed = true;
    } else if (s->type == ShapePLine) {
      const auto& p = static_cast<const PLine&>(*s);
      for (int i = 0; i < p.Count(); ++i) pts.push_back({p.Vertex(i)->x, p.Vertex(i)->y});
      isClosed = p.closed && pts.size() >= 3;
    } else {
      continue;
    }
    bool finite = pts.size() >= 2;
    for (OptPt& q : pts) {
      q.x = (q.x - part.basePoint.x) * scaleX;
      q.y = (q.y - part.basePoint.y) * scaleY;
      finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
    }
    if (!finite) continue;
    (isClosed ? closed : pieces).push_back(std::move(pts));
  }
  std::vector<OptPt> all;
  for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
  for (const auto& p : closed) all.insert(all.end(), p.begin(), p.end());
  loops = std::move(closed);
  ChainPieces(pieces, loops);
  loops.erase(std::remove_if(loops.begin(), loops.end(),
                             [](const std::vector<OptPt>& l) { return std::fabs(SignedArea(l)) <= 0; }),
              loops.end());
  if (loops.empty()) {
    std::vector<OptPt> hull = ConvexHull(all);
    if (hull.size() >= 3 && std::fabs(SignedArea(hull)) > 0) loops.push_back(std::move(hull));
  }
  return !loops.empty();
}

double RegionArea(const std::vector<std::vector<OptPt>>& loops) {
  ClipperLib::Paths clean;
  ClipperLib::SimplifyPolygons(ToClipper(loops), clean, ClipperLib::pftEvenOdd);
  double area = 0;
  for (const ClipperLib::Path& path : clean) area += ClipperLib::Area(path);
  return area / (kClipperScale * kClipperScale);
}

bool GrowLoops(const std::vector<std::vector<OptPt>>& loops, double delta,
               std::vector<std::vector<OptPt>>& out) {
  out.clear();
  ClipperLib::Paths clean;
  ClipperLib::SimplifyPolygons(ToClipper(loops), clean, ClipperLib::pftEvenOdd);
  ClipperLib::ClipperOffset offset(kMiterLimit);
  offset.AddPaths(clean, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths grown;
  offset.Execute(grown, delta * kClipperScale);
  for (const ClipperLib::Path& path : grown) {
    if (path.size() < 3) continue;
    std::vector<OptPt> loop;
    loop.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path)
      loop.push_back({static_cast<double>(p.X) / kClipperScale, static_cast<double>(p.Y) / kClipperScale});
    out.push_back(std::move(loop));
  }
  return !out.empty();
}

double SmallestRectangleAngle(const std::vector<std::vector<OptPt>>& loops) {
  std::vector<OptPt> all;
  for (const auto& l : loops) all.insert(all.end(), l.begin(), l.end());
  const std::vector<OptPt> hull = ConvexHull(all);
  double bestArea = std::numeric_limits<double>::max();
  double bestAngle = 0;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const OptPt& a = hull[i];
    const OptPt& b = hull[(i + 1) % hull.size()];
    const double phi = std::atan2(b.y - a.y, b.x - a.x);
    const double c = std::cos(-phi), s = std::sin(-phi);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const OptPt& p : hull) {
      const double x = c * p.x - s * p.y, y = s * p.x + c * p.y;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    const double area = (x1 - x0) * (y1 - y0);
    // Ties (a rectangle's sides) keep the smaller turn, so square-set parts stay as drawn.
    double angle = -phi * 180 / kPi;
    if (y1 - y0 > x1 - x0) angle += 90;
    angle = std::remainder(angle, 360.0);
    if (area < bestArea * (1 - 1e-9) ||
        (area <= bestArea * (1 + 1e-9) && std::fabs(angle) < std::fabs(bestAngle))) {
      bestArea = std::min(area, bestArea);
      bestAngle = angle;
    }
  }
  return std::fabs(bestAngle) < 1e-9 ? 0 : bestAngle;
}

std::vector<OptPole> ComputePoles(const std::vector<std::vector<OptPt>>& loops, int count) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  std::vector<std::pair<OptPt, OptPt>> edges;
  for (const auto& l : loops)
    for (std::size_t i = 0; i < l.size(); ++i) {
      x0 = std::min(x0, l[i].x);
      x1 = std::max(x1, l[i].x);
      y0 = std::min(y0, l[i].y);
      y1 = std::max(y1, l[i].y);
      edges.push_back({l[i], l[(i + 1) % l.size()]});
    }
  std::vector<OptPole> poles;
  if (edges.empty()) return poles;
  const double cell = std::sqrt((x1 - x0) * (y1 - y0) / kPoleGridPoints) + 1e-9;
  struct Sample {
    OptPt p;
    double edgeDistance;
    double free;
  };
  std::vector<Sample> samples;
  for (double y = y0 + cell / 2; y < y1; y += cell)
    for (double x = x0 + cell / 2; x < x1; x += cell) {
      if (!InsideLoops(loops, x, y)) continue;
      double d = 1e300;
      for (const auto& e : edges) d = std::min(d, SegmentDistance({x, y}, e.first, e.second));
      samples.push_back({{x, y}, d, d});
    }
  if (samples.empty()) {
    // Thinner than the grid: one small pole at the centre of the box.
    poles.push_back({(x0 + x1) / 2, (y0 + y1) / 2, std::min(x1 - x0, y1 - y0) / 2});
    return poles;
  }
  for (int k = 0; k < count; ++k) {
    const Sample* best = &samples[0];
    for (const Sample& s : samples)
      if (s.free > best->free) best = &s;
    if (best->free <= 0 || (!poles.empty() && best->free < kPoleMinShare * poles[0].r)) break;
    const OptPole pole{best->p.x, best->p.y, best->free};
    poles.push_back(pole);
    for (Sample& s : samples)
      s.free = std::min(s.free, std::hypot(s.p.x - pole.x, s.p.y - pole.y) - pole.r);
  }
  return poles;
}

OptShape OrientShape(const std::vector<std::vector<OptPt>>& loops,
                     const std::vector<OptPole>& poles, bool mirrored, double angle) {
  OptShape s;
  s.mirrored = mirrored;
  s.angle = angle;
  const double rad = angle * kPi / 180;
  const double c = std::cos(rad), sn = std::sin(rad);
  const double my = mirrored ? -1 : 1;
  auto turn = [&](double x, double y) {
    y *= my;
    return OptPt{c * x - sn * y, sn * x + c * y};
  };
  s.minX = s.minY = 1e300;
  s.maxX = s.maxY = -1e300;
  for (const auto& loop : loops) {
    std::vector<OptPt> out;
    out.reserve(loop.size());
    OptShape::Box box{1e300, 1e300, -1e300, -1e300};
    for (const OptPt& p : loop) {
      const OptPt q = turn(p.x, p.y);
      box.minX = std::min(box.minX, q.x);
      box.minY = std::min(box.minY, q.y);
      box.maxX = std::max(box.maxX, q.x);
      box.maxY = std::max(box.maxY, q.y);
      out.push_back(q);
    }
    s.minX = std::min(s.minX, box.minX);
    s.minY = std::min(s.minY, box.minY);
    s.maxX = std::max(s.maxX, box.maxX);
    s.maxY = std::max(s.maxY, box.maxY);
    s.area += SignedArea(out) * (mirrored ? -1 : 1);
    s.loopBoxes.push_back(box);
    s.loops.push_back(std::move(out));
  }
  s.area = std::fabs(s.area);
  s.areaRoot4 = std::sqrt(std::sqrt(s.area));
  for (const auto& loop : s.loops)
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const OptPt& a = loop[i];
      const OptPt& b = loop[(i + 1) % loop.size()];
      if (i % kEdgeRun == 0) {
        OptEdgeRun r;
        r.first = static_cast<int>(s.edges.size());
        r.minX = r.minY = 1e300;
        r.maxX = r.maxY = -1e300;
        s.runs.push_back(r);
      }
      s.edges.push_back({a, b, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)});
      OptEdgeRun& r = s.runs.back();
      const OptEdge& e = s.edges.back();
      ++r.count;
      r.minX = std::min(r.minX, e.minX);
      r.minY = std::min(r.minY, e.minY);
      r.maxX = std::max(r.maxX, e.maxX);
      r.maxY = std::max(r.maxY, e.maxY);
    }
  for (const OptEdge& e : s.edges) s.edgeBoxes.Add(e.minX, e.minY, e.maxX, e.maxY);
  s.edgeBoxes.Pad();
  for (const OptPole& p : poles) {
    const OptPt q = turn(p.x, p.y);
    s.poles.push_back({q.x, q.y, p.r});
    s.poleX.push_back(static_cast<float>(q.x));
    s.poleY.push_back(static_cast<float>(q.y));
    s.poleR.push_back(static_cast<float>(p.r));
  }
  // Padded to whole groups of sixteen for the vectorised gathering; the padding is never taken.
  while (s.poleX.size() % 16 != 0) {
    s.poleX.push_back(0);
    s.poleY.push_back(0);
    s.poleR.push_back(0);
  }
  s.diameter = std::hypot(s.maxX - s.minX, s.maxY - s.minY);
  return s;
}

void OptBoxes::Clear() {
  x0.clear();
  y0.clear();
  x1.clear();
  y1.clear();
}

void OptBoxes::Add(double bx0, double by0, double bx1, double by1) {
  x0.push_back(bx0);
  y0.push_back(by0);
  x1.push_back(bx1);
  y1.push_back(by1);
}

void OptBoxes::Pad() {
  while (x0.size() % 8 != 0) Add(1e300, 1e300, -1e300, -1e300);
}

void BoxesMeeting(const OptBoxes& boxes, int count, double x0, double y0, double x1, double y1,
                  std::vector<int>& out) {
  out.clear();
#if defined(TARVIN_WIDE_VECTORS)
  if (gWideVectors) {
    BoxesMeetingWide(boxes, count, x0, y0, x1, y1, out);
    return;
  }
#endif
  for (int k = 0; k < count; ++k)
    if (boxes.x1[k] >= x0 && boxes.x0[k] <= x1 && boxes.y1[k] >= y0 && boxes.y0[k] <= y1)
      out.push_back(k);
}

bool InsideRegion(const OptShape& s, double x, double y) { return InsideLoops(s.loops, x, y); }

namespace {

// No boundaries meet: each loop lies wholly inside or outside the other region. A loop inside
// the other region lies inside its box too, which settles most pairs without the point test.
bool LoopInsideOther(const OptShape& a, double ax, double ay, const OptShape& b, double bx,
                     double by) {
  auto within = [](const OptShape::Box& l, double dx, double dy, const OptShape& s) {
    const double slack = 1e-7;
    return l.minX + dx >= s.minX - slack && l.maxX + dx <= s.maxX + slack &&
           l.minY + dy >= s.minY - slack && l.maxY + dy <= s.maxY + slack;
  };
  for (std::size_t k = 0; k < a.loops.size(); ++k)
    if (within(a.loopBoxes[k], ax - bx, ay - by, b) &&
        InsideRegion(b, a.loops[k][0].x + ax - bx, a.loops[k][0].y + ay - by))
      return true;
  for (std::size_t k = 0; k < b.loops.size(); ++k)
    if (within(b.loopBoxes[k], bx - ax, by - ay, a) &&
        InsideRegion(a, b.loops[k][0].x + bx - ax, b.loops[k][0].y + by - ay))
      return true;
  return false;
}

#if defined(TARVIN_WIDE_VECTORS)
// The exact test with the windows and the pairs' boxes tested eight edges at a time. It makes
// the same comparisons on the same numbers as the narrow path below, so it finds the same
// collisions.
__attribute__((target("avx512f"))) bool EdgesMeetWide(const OptShape& a, double ax, double ay,
                                                     const OptShape& b, double bx, double by,
                                                     double x0, double y0, double x1, double y1,
                                                     OptScratch& scratch) {
  const double pad = 1e-9 * (1 + std::fabs(ax) + std::fabs(ay) + std::fabs(bx) + std::fabs(by));
  const int na = static_cast<int>(a.edges.size()), nbAll = static_cast<int>(b.edges.size());
  scratch.ia.clear();
  BoxesMeetingWide(a.edgeBoxes, na, x0 - ax - pad, y0 - ay - pad, x1 - ax + pad, y1 - ay + pad,
                   scratch.ia);
  if (scratch.ia.empty()) return false;
  const double dx = bx - ax, dy = by - ay;
  const double padB = 1e-9 * (1 + std::fabs(dx) + std::fabs(dy));
  scratch.ib.clear();
  BoxesMeetingWide(b.edgeBoxes, nbAll, x0 - ax - (dx + padB), y0 - ay - (dy + padB),
                   x1 - ax - (dx - padB), y1 - ay - (dy - padB), scratch.ib);
  const int nb = static_cast<int>(scratch.ib.size());
  if (nb == 0) return false;
  // b's edges in the window, moved into a's frame, their boxes packed for the pair test.
  scratch.b.clear();
  for (int k : scratch.ib)
    scratch.b.push_back(Moved(b.edges[static_cast<std::size_t>(k)], dx, dy));
  alignas(64) double bMinX[8], bMaxX[8], bMinY[8], bMaxY[8];
  for (int j0 = 0; j0 < nb; j0 += 8) {
    const int count = std::min(8, nb - j0);
    for (int l = 0; l < 8; ++l) {
      const OptEdge* f = l < count ? &scratch.b[static_cast<std::size_t>(j0 + l)] : nullptr;
      bMinX[l] = f ? f->minX : 1e300;
      bMaxX[l] = f ? f->maxX : -1e300;
      bMinY[l] = f ? f->minY : 1e300;
      bMaxY[l] = f ? f->maxY : -1e300;
    }
    const __m512d fx0 = _mm512_load_pd(bMinX), fx1 = _mm512_load_pd(bMaxX);
    const __m512d fy0 = _mm512_load_pd(bMinY), fy1 = _mm512_load_pd(bMaxY);
    for (int i : scratch.ia) {
      const OptEdge& e = a.edges[static_cast<std::size_t>(i)];
      __mmask8 m = _mm512_cmp_pd_mask(_mm512_set1_pd(e.maxX), fx0, _CMP_GE_OQ);
      m = _mm512_mask_cmp_pd_mask(m, fx1, _mm512_set1_pd(e.minX), _CMP_GE_OQ);
      m = _mm512_mask_cmp_pd_mask(m, _mm512_set1_pd(e.maxY), fy0, _CMP_GE_OQ);
      m = _mm512_mask_cmp_pd_mask(m, fy1, _mm512_set1_pd(e.minY), _CMP_GE_OQ);
      for (unsigned bits = m; bits != 0; bits &= bits - 1) {
        const OptEdge& f = scratch.b[static_cast<std::size_t>(j0 + __builtin_ctz(bits))];
        if (SegmentsMeet(e.a, e.b, f.a, f.b)) return true;
      }
    }
  }
  return false;
}
#endif

}  // namespace

bool ShapesCollide(const OptShape& a, double ax, double ay, const OptShape& b, double bx,
                   double by, OptScratch& scratch) {
  const double x0 = std::max(a.minX + ax, b.minX + bx);
  const double x1 = std::min(a.maxX + ax, b.maxX + bx);
  const double y0 = std::max(a.minY + ay, b.minY + by);
  const double y1 = std::min(a.maxY + ay, b.maxY + by);
  if (x0 > x1 || y0 > y1) return false;
#if defined(TARVIN_WIDE_VECTORS)
  if (gWideVectors)
    return EdgesMeetWide(a, ax, ay, b, bx, by, x0, y0, x1, y1, scratch) ||
           LoopInsideOther(a, ax, ay, b, bx, by);
#endif
  // The test runs in a's own frame: a's edges as they are, b's moved into it.
  const double pad = 1e-9 * (1 + std::fabs(ax) + std::fabs(ay) + std::fabs(bx) + std::fabs(by));
  scratch.a.clear();
  ForEdgesInWindow(a, x0 - ax - pad, y0 - ay - pad, x1 - ax + pad, y1 - ay + pad,
                   [&](const OptEdge& e) { scratch.a.push_back(&e); });
  if (!scratch.a.empty()) {
    EdgesInWindow(b, bx - ax, by - ay, x0 - ax, y0 - ay, x1 - ax, y1 - ay, scratch.b);
    for (const OptEdge* e : scratch.a)
      for (const OptEdge& f : scratch.b) {
        if (e->maxX < f.minX || f.maxX < e->minX || e->maxY < f.minY || f.maxY < e->minY) continue;
        if (SegmentsMeet(e->a, e->b, f.a, f.b)) return true;
      }
  }
  return LoopInsideOther(a, ax, ay, b, bx, by);
}

#if defined(TARVIN_WIDE_VECTORS)
namespace {

// The pole measure sixteen poles at a time, for processors with AVX-512: the poles that reach
// the other box are packed by the processor's compress instruction, and the pairs are measured
// with a mask on the last lanes instead of padding. Same definition as the narrow path below.
__attribute__((target("avx512f"))) int GatherPolesWide(const OptShape& s, int count, float dx,
                                                       float dy, float fe, float x0, float x1,
                                                       float y0, float y1, float* gx, float* gy,
                                                       float* gr) {
  const __m512 vdx = _mm512_set1_ps(dx), vdy = _mm512_set1_ps(dy), ve = _mm512_set1_ps(fe);
  const __m512 vx0 = _mm512_set1_ps(x0), vx1 = _mm512_set1_ps(x1);
  const __m512 vy0 = _mm512_set1_ps(y0), vy1 = _mm512_set1_ps(y1);
  int n = 0;
  for (int k = 0; k < count; k += 16) {
    const __mmask16 valid =
        static_cast<__mmask16>(count - k >= 16 ? 0xFFFFu : (1u << (count - k)) - 1);
    const __m512 x = _mm512_add_ps(_mm512_loadu_ps(s.poleX.data() + k), vdx);
    const __m512 y = _mm512_add_ps(_mm512_loadu_ps(s.poleY.data() + k), vdy);
    const __m512 r = _mm512_loadu_ps(s.poleR.data() + k);
    const __m512 re = _mm512_add_ps(r, ve);
    __mmask16 in = _mm512_mask_cmp_ps_mask(valid, _mm512_add_ps(x, re), vx0, _CMP_GE_OQ);
    in = _mm512_mask_cmp_ps_mask(in, _mm512_sub_ps(x, re), vx1, _CMP_LE_OQ);
    in = _mm512_mask_cmp_ps_mask(in, _mm512_add_ps(y, re), vy0, _CMP_GE_OQ);
    in = _mm512_mask_cmp_ps_mask(in, _mm512_sub_ps(y, re), vy1, _CMP_LE_OQ);
    // Compressed in a register and stored whole: the store of the compress instruction itself
    // is slow on some processors. The arrays have room for the sixteen lanes after the last pole.
    _mm512_storeu_ps(gx + n, _mm512_maskz_compress_ps(in, x));
    _mm512_storeu_ps(gy + n, _mm512_maskz_compress_ps(in, y));
    _mm512_storeu_ps(gr + n, _mm512_maskz_compress_ps(in, r));
    n += __builtin_popcount(static_cast<unsigned>(in));
  }
  return n;
}

__attribute__((target("avx512f"))) void SumPolePairsWide(const float* px, const float* py,
                                                        const float* pr, int na, const float* qx,
                                                        const float* qy, const float* qr, int nb,
                                                        float fe, float& sum, float& deepest) {
  const __m512 vEps = _mm512_set1_ps(fe), vEps2 = _mm512_set1_ps(fe * fe);
  const __m512 vTwoEps = _mm512_set1_ps(2 * fe);
  const __m512 vHalf = _mm512_set1_ps(0.5f), vThree = _mm512_set1_ps(3.0f);
  const __m512 vTiny = _mm512_set1_ps(1e-20f);
  __m512 vSum = _mm512_setzero_ps(), vDeep = _mm512_set1_ps(-1e30f);
  for (int j = 0; j < nb; j += 16) {
    const __mmask16 valid = static_cast<__mmask16>(nb - j >= 16 ? 0xFFFFu : (1u << (nb - j)) - 1);
    const __m512 bx = _mm512_maskz_loadu_ps(valid, qx + j);
    const __m512 by = _mm512_maskz_loadu_ps(valid, qy + j);
    const __m512 br = _mm512_maskz_loadu_ps(valid, qr + j);
    for (int i = 0; i < na; ++i) {
      const __m512 r = _mm512_set1_ps(pr[i]);
      const __m512 dx = _mm512_sub_ps(_mm512_set1_ps(px[i]), bx);
      const __m512 dy = _mm512_sub_ps(_mm512_set1_ps(py[i]), by);
      // The distance from the reciprocal root estimate and one Newton step (single precision
      // throughout); the decay from the reciprocal estimate, whose 14 bits are enough for a term
      // that only smooths the measure.
      const __m512 d2 =
          _mm512_max_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)), vTiny);
      const __m512 e = _mm512_rsqrt14_ps(d2);
      const __m512 e3 = _mm512_mul_ps(_mm512_mul_ps(d2, e), e);
      const __m512 inv = _mm512_mul_ps(_mm512_mul_ps(vHalf, e), _mm512_sub_ps(vThree, e3));
      const __m512 dist = _mm512_mul_ps(d2, inv);
      const __m512 depth = _mm512_sub_ps(_mm512_add_ps(r, br), dist);
      vDeep = _mm512_mask_max_ps(vDeep, valid, vDeep, depth);
      const __mmask16 deep = _mm512_cmp_ps_mask(depth, vEps, _CMP_GE_OQ);
      const __m512 decay = _mm512_mul_ps(vEps2, _mm512_rcp14_ps(_mm512_sub_ps(vTwoEps, depth)));
      const __m512 pen = _mm512_mask_blend_ps(deep, decay, depth);
      vSum = _mm512_mask_add_ps(vSum, valid, vSum, _mm512_mul_ps(pen, _mm512_min_ps(r, br)));
    }
  }
  sum = _mm512_reduce_add_ps(vSum);
  deepest = _mm512_reduce_max_ps(vDeep);
}

__attribute__((target("avx512f"))) void BoxesMeetingWide(const OptBoxes& boxes, int count,
                                                        double x0, double y0, double x1,
                                                        double y1, std::vector<int>& out) {
  const __m512d vx0 = _mm512_set1_pd(x0), vx1 = _mm512_set1_pd(x1);
  const __m512d vy0 = _mm512_set1_pd(y0), vy1 = _mm512_set1_pd(y1);
  for (int k = 0; k < count; k += 8) {
    __mmask8 m = _mm512_cmp_pd_mask(_mm512_loadu_pd(boxes.x1.data() + k), vx0, _CMP_GE_OQ);
    m = _mm512_mask_cmp_pd_mask(m, _mm512_loadu_pd(boxes.x0.data() + k), vx1, _CMP_LE_OQ);
    m = _mm512_mask_cmp_pd_mask(m, _mm512_loadu_pd(boxes.y1.data() + k), vy0, _CMP_GE_OQ);
    m = _mm512_mask_cmp_pd_mask(m, _mm512_loadu_pd(boxes.y0.data() + k), vy1, _CMP_LE_OQ);
    for (unsigned bits = m; bits != 0; bits &= bits - 1) out.push_back(k + __builtin_ctz(bits));
  }
}

}  // namespace

bool UseWideVectors(bool wide) {
  gWideVectors = wide && kHasWideVectors;
  return gWideVectors;
}
#else
bool UseWideVectors(bool) { return false; }
#endif

namespace {

// What the ways of measuring share: a's offset into b's frame, the decay length, both boxes in
// b's frame, and how many poles of each shape take part at most. Only poles that reach into the
// other shape's box (grown by the decay length) take part: the others would add only a faint
// decay term, and skipping them keeps the measure cheap. Coordinates in b's frame stay small
// enough for single precision.
struct PoleFrame {
  float ox, oy, fe;
  float ax0, ax1, ay0, ay1;
  float bx0, bx1, by0, by1;
  int ca, cb;
};

// The measure four poles at a time (one at a time without SSE2). b's gathered set is padded to a
// multiple of four with empty poles, which add nothing.
void PoleSumNarrow(const OptShape& a, const OptShape& b, const PoleFrame& f, float& sum,
                   float& deepest) {
  alignas(16) float px[kMaxPoles + 4], py[kMaxPoles + 4], pr[kMaxPoles + 4];
  alignas(16) float qx[kMaxPoles + 4], qy[kMaxPoles + 4], qr[kMaxPoles + 4];
  const float ox = f.ox, oy = f.oy, fe = f.fe;
  int na = 0, nb = 0;
  {
    const float ax0 = f.ax0, ax1 = f.ax1, ay0 = f.ay0, ay1 = f.ay1;
    const float bx0 = f.bx0, bx1 = f.bx1, by0 = f.by0, by1 = f.by1;
    const int ca = f.ca, cb = f.cb;
#if defined(__SSE2__)
    // Four poles at a time are tested against the other box; the ones that reach it are
    // packed without branches, as below.
    auto gather = [&](const OptShape& s, int count, float dx, float dy, float x0, float x1, float y0,
                      float y1, float* gx, float* gy, float* gr) {
      const __m128 vdx = _mm_set1_ps(dx), vdy = _mm_set1_ps(dy), ve = _mm_set1_ps(fe);
      const __m128 vx0 = _mm_set1_ps(x0), vx1 = _mm_set1_ps(x1);
      const __m128 vy0 = _mm_set1_ps(y0), vy1 = _mm_set1_ps(y1);
      int n = 0;
      for (int k = 0; k < count; k += 4) {
        const __m128 x = _mm_add_ps(_mm_loadu_ps(s.poleX.data() + k), vdx);
        const __m128 y = _mm_add_ps(_mm_loadu_ps(s.poleY.data() + k), vdy);
        const __m128 r = _mm_loadu_ps(s.poleR.data() + k);
        const __m128 re = _mm_add_ps(r, ve);
        const __m128 in = _mm_and_ps(
            _mm_and_ps(_mm_cmpge_ps(_mm_add_ps(x, re), vx0), _mm_cmple_ps(_mm_sub_ps(x, re), vx1)),
            _mm_and_ps(_mm_cmpge_ps(_mm_add_ps(y, re), vy0), _mm_cmple_ps(_mm_sub_ps(y, re), vy1)));
        int mask = _mm_movemask_ps(in);
        if (count - k < 4) mask &= (1 << (count - k)) - 1;
        alignas(16) float tx[4], ty[4], tr[4];
        _mm_store_ps(tx, x);
        _mm_store_ps(ty, y);
        _mm_store_ps(tr, r);
        for (int l = 0; l < 4; ++l) {
          gx[n] = tx[l];
          gy[n] = ty[l];
          gr[n] = tr[l];
          n += (mask >> l) & 1;
        }
      }
      return n;
    };
    na = gather(a, ca, ox, oy, bx0, bx1, by0, by1, px, py, pr);
    nb = gather(b, cb, 0, 0, ax0, ax1, ay0, ay1, qx, qy, qr);
#else
    for (int i = 0; i < ca; ++i) {
      const float x = a.poleX[i] + ox, y = a.poleY[i] + oy, r = a.poleR[i], re = r + fe;
      px[na] = x;
      py[na] = y;
      pr[na] = r;
      na += (x + re >= bx0) & (x - re <= bx1) & (y + re >= by0) & (y - re <= by1);
    }
    for (int i = 0; i < cb; ++i) {
      const float x = b.poleX[i], y = b.poleY[i], r = b.poleR[i], re = r + fe;
      qx[nb] = x;
      qy[nb] = y;
      qr[nb] = r;
      nb += (x + re >= ax0) & (x - re <= ax1) & (y + re >= ay0) & (y - re <= ay1);
    }
#endif
  }
  const int padded = (nb + 3) & ~3;
  // The padding lies far away: its depth is below any real pole's, and with radius 0 it adds
  // nothing to the sum.
  for (int j = nb; j < padded; ++j) {
    qx[j] = qy[j] = 1e15f;
    qr[j] = 0;
  }
#if defined(__SSE2__)
  const __m128 vEps = _mm_set1_ps(fe), vEps2 = _mm_set1_ps(fe * fe), vTwoEps = _mm_set1_ps(2 * fe);
  __m128 vSum = _mm_setzero_ps(), vDeep = _mm_set1_ps(-1e30f);
  for (int i = 0; i < na; ++i) {
    const __m128 x = _mm_set1_ps(px[i]), y = _mm_set1_ps(py[i]), r = _mm_set1_ps(pr[i]);
    for (int j = 0; j < padded; j += 4) {
      const __m128 qrj = _mm_load_ps(qr + j);
      const __m128 dx = _mm_sub_ps(x, _mm_load_ps(qx + j));
      const __m128 dy = _mm_sub_ps(y, _mm_load_ps(qy + j));
      const __m128 dist = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
      const __m128 depth = _mm_sub_ps(_mm_add_ps(r, qrj), dist);
      vDeep = _mm_max_ps(vDeep, depth);
      const __m128 deep = _mm_cmpge_ps(depth, vEps);
      const __m128 decay = _mm_div_ps(vEps2, _mm_sub_ps(vTwoEps, depth));
      const __m128 pen = _mm_or_ps(_mm_and_ps(deep, depth), _mm_andnot_ps(deep, decay));
      vSum = _mm_add_ps(vSum, _mm_mul_ps(pen, _mm_min_ps(r, qrj)));
    }
  }
  alignas(16) float lanes[4], deeps[4];
  _mm_store_ps(lanes, vSum);
  _mm_store_ps(deeps, vDeep);
  sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  deepest = std::max(std::max(deeps[0], deeps[1]), std::max(deeps[2], deeps[3]));
#else
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      const float dx = px[i] - qx[j], dy = py[i] - qy[j];
      const float depth = pr[i] + qr[j] - std::sqrt(dx * dx + dy * dy);
      deepest = std::max(deepest, depth);
      const float pen = depth >= fe ? depth : fe * fe / (2 * fe - depth);
      sum += pen * std::min(pr[i], qr[j]);
    }
#endif
}

#if defined(TARVIN_WIDE_VECTORS)
__attribute__((target("avx512f"))) void PoleSumWide(const OptShape& a, const OptShape& b,
                                                   const PoleFrame& f, float& sum,
                                                   float& deepest) {
  float px[kMaxPoles + 16], py[kMaxPoles + 16], pr[kMaxPoles + 16];
  float qx[kMaxPoles + 16], qy[kMaxPoles + 16], qr[kMaxPoles + 16];
  const int na = GatherPolesWide(a, f.ca, f.ox, f.oy, f.fe, f.bx0, f.bx1, f.by0, f.by1, px, py, pr);
  const int nb = GatherPolesWide(b, f.cb, 0, 0, f.fe, f.ax0, f.ax1, f.ay0, f.ay1, qx, qy, qr);
  if (na == 0 || nb == 0) return;
  // The measure is symmetric: the larger set runs along the lanes, the smaller one outside.
  if (na <= nb)
    SumPolePairsWide(px, py, pr, na, qx, qy, qr, nb, f.fe, sum, deepest);
  else
    SumPolePairsWide(qx, qy, qr, nb, px, py, pr, na, f.fe, sum, deepest);
}
#endif

}  // namespace

double PoleOverlap(const OptShape& a, double ax, double ay, const OptShape& b, double bx,
                   double by, bool* penetrating) {
  PoleFrame f;
  f.ox = static_cast<float>(ax - bx);
  f.oy = static_cast<float>(ay - by);
  f.fe = static_cast<float>(kDecayShare * std::max(a.diameter, b.diameter));
  f.ax0 = static_cast<float>(a.minX) + f.ox;
  f.ax1 = static_cast<float>(a.maxX) + f.ox;
  f.ay0 = static_cast<float>(a.minY) + f.oy;
  f.ay1 = static_cast<float>(a.maxY) + f.oy;
  f.bx0 = static_cast<float>(b.minX);
  f.bx1 = static_cast<float>(b.maxX);
  f.by0 = static_cast<float>(b.minY);
  f.by1 = static_cast<float>(b.maxY);
  f.ca = static_cast<int>(std::min<std::size_t>(a.poles.size(), kMaxPoles));
  f.cb = static_cast<int>(std::min<std::size_t>(b.poles.size(), kMaxPoles));
  float sum = 0, deepest = -1e30f;
#if defined(TARVIN_WIDE_VECTORS)
  if (gWideVectors)
    PoleSumWide(a, b, f, sum, deepest);
  else
    PoleSumNarrow(a, b, f, sum, deepest);
#else
  PoleSumNarrow(a, b, f, sum, deepest);
#endif
  if (penetrating) *penetrating = deepest > 0;
  return std::sqrt(std::max(static_cast<double>(sum), 1e-12)) * a.areaRoot4 * b.areaRoot4;
}
