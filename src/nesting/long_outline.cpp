/*
 * Stands in for outlines of thousands of lines with a short simplified copy and a convex hull,
 * built once and then only turned and moved. Pose clears its result and hands it to AddPosed,
 * which walks down to the single copies and asks For for their models; For looks in the shared map
 * under a lock and calls Build on a miss. One copy without a model makes the whole pose fail.
 * MinAreaTurn uses none of this state.
 */
#include "nesting/long_outline.h"

#include <cmath>

#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_insert_set.h"

// Ignored layers are skipped before the type is looked at, so an arc there does not fail the
// outline. out and lines are added to, not reset; on false they keep what was gathered so far.
bool LinePoints(const List<Shape*>& shapes, bool ignoreInner, bool ignoreMark,
                std::vector<hull::Point>& out, std::size_t& lines) {
  for (const Shape* s : shapes) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    if (s->type == ShapeLine) {
      const Line* l = static_cast<const Line*>(s);
      // A chain repeats each end as the next start; the repeat adds nothing to the box.
      if (out.empty() || out.back().x != l->start.x || out.back().y != l->start.y)
        out.push_back({l->start.x, l->start.y});
      out.push_back({l->end.x, l->end.y});
      ++lines;
    } else if (s->type == ShapePoint) {
      const RealPointType* q = static_cast<const RealPointType*>(s);
      out.push_back({q->x, q->y});
    } else if (s->type != ShapeText) {
      return false;
    }
  }
  return true;
}

LongOutlines::LongOutlines(bool ignoreInner, bool ignoreMark)
    : ignoreInner_(ignoreInner), ignoreMark_(ignoreMark) {}

std::unique_ptr<LongOutlines::Model> LongOutlines::Build(const NestInsert* item,
                                                         double tolerance) const {
  if (!(tolerance > 0)) return nullptr;
  // A copy with no turn and its insertion point at the origin: its outline is the model's frame.
  NestInsertSet probe(item->part);
  probe.scaleX = item->scaleX;
  probe.scaleY = item->scaleY;
  collision::ItemShape exact;
  exact.BuildElementsOnly(&probe, ignoreInner_, ignoreMark_);
  // Lines and points only (anything else leaves the outline to the general path), and enough
  // of them to gain from a simplified copy.
  std::vector<hull::Point> points;
  std::size_t lines = 0;
  if (!LinePoints(probe.outline.shapes, ignoreInner_, ignoreMark_, points, lines) ||
      lines < NestConst::LargeOutlineLines ||
      exact.elems.size() <= NestConst::SimplifyMinElements)
    return nullptr;
  collision::ItemShape simple;
  if (!collision::SimplifyItemShape(exact, tolerance, simple)) return nullptr;
  // AddPosed turns a record by reading c1 to c4 as two end points, which holds for segments only.
  for (const collision::IndexedElement& e : simple.elems)
    if (e.rec.kind != DwgSegment) return nullptr;

  auto model = std::make_unique<Model>();
  model->elements = exact.elems.size();
  model->lines = lines;
  model->simple.reserve(simple.elems.size());
  for (const collision::IndexedElement& e : simple.elems) model->simple.push_back(e.rec);
  // The hull comes from the exact points and not from the simplified copy, so boxes measured on it
  // later are exact.
  model->hull = hull::ConvexHull(std::move(points));
  return model;
}

const LongOutlines::Model* LongOutlines::For(const NestInsert* item, double tolerance) {
  if (!item || !item->part) return nullptr;
  const auto key = std::make_tuple(static_cast<const NestPart*>(item->part), item->scaleX,
                                   item->scaleY, tolerance);
  // Held during Build as well, so two threads asking for the same key do not both build; the
  // second waits and finds the model.
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = models_.find(key);
  if (found == models_.end()) found = models_.emplace(key, Build(item, tolerance)).first;
  return found->second.get();
}

// A group's own angle and insertion point are not used: each member is placed by its own pose.
// first is shared through the recursion so that the box starts once, at the first point of all.
bool LongOutlines::AddPosed(const NestInsertSet* item, double tolerance, Posed& out,
                            bool& first) {
  if (item->part == nullptr) {
    if (item->items.IsEmpty()) return false;
    for (const NestInsertSetItem* m : item->items)
      if (!m || !m->member || !AddPosed(m->member, tolerance, out, first)) return false;
    return true;
  }
  if (!item->items.IsEmpty()) return false;
  const Model* model = For(item, tolerance);
  if (!model) return false;
  // As the shape transform places a point: scaled from the part's base point, then turned
  // about the insertion point.
  const double a = DegToRad(item->angle), c = std::cos(a), s = std::sin(a);
  const RealPointType at = item->EffectiveInsertionPoint();
  auto place = [&](double x, double y, double& ox, double& oy) {
    ox = at.x + (x * c - y * s);
    oy = at.y + (x * s + y * c);
  };
  for (const DWGDATA& r : model->simple) {
    collision::IndexedElement e;
    e.rec.kind = DwgSegment;
    place(r.c1, r.c2, e.rec.c1, e.rec.c2);
    place(r.c3, r.c4, e.rec.c3, e.rec.c4);
    out.simple.elems.push_back(e);
  }
  // The farthest point of an outline in any direction is a hull corner, so the turned hull has the
  // outline's box. For a group the members' hulls are simply joined in one list.
  for (const hull::Point& q : model->hull) {
    hull::Point w;
    place(q.x, q.y, w.x, w.y);
    if (first) {
      out.lo = RealPointType(w.x, w.y);
      out.hi = out.lo;
      first = false;
    }
    out.lo.x = std::min(out.lo.x, w.x);
    out.lo.y = std::min(out.lo.y, w.y);
    out.hi.x = std::max(out.hi.x, w.x);
    out.hi.y = std::max(out.hi.y, w.y);
    out.hull.push_back(w);
  }
  out.elements += model->elements;
  out.lines += model->lines;
  return true;
}

bool LongOutlines::Pose(const NestInsertSet* item, double tolerance, Posed& out) {
  out.simple = collision::ItemShape();
  out.hull.clear();
  out.elements = out.lines = 0;
  bool first = true;
  if (!item || !AddPosed(item, tolerance, out, first) || first) return false;
  out.simple.CompleteElements();
  out.simple.boundsMin = out.lo;
  out.simple.width = out.hi.x - out.lo.x;
  out.simple.height = out.hi.y - out.lo.y;
  // The outline may stray from the copy by the tolerance: with a spacing of 5 and a tolerance of
  // 0.05, keeping 5.05 from the copy leaves at least 5 from the outline.
  out.simple.clearanceGrowth = tolerance;
  return out.simple.hasElements;
}

bool LongOutlines::MinAreaTurn(const std::vector<hull::Point>& points, StopFlag stopFlag,
                               double tolerance, double precision, double& turn,
                               RealPointType& shift) {
  turn = 0;
  shift = RealPointType(0, 0);
  if (points.empty()) return true;
  auto boxAt = [&](double degrees, double& u0, double& u1, double& v0, double& v1) {
    const double a = DegToRad(degrees), c = std::cos(a), s = std::sin(a);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double u = points[i].x * c - points[i].y * s, v = points[i].x * s + points[i].y * c;
      if (i == 0 || u < u0) u0 = u;
      if (i == 0 || u > u1) u1 = u;
      if (i == 0 || v < v0) v0 = v;
      if (i == 0 || v > v1) v1 = v;
    }
  };
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  boxAt(0, u0, u1, v0, v1);
  const double cx = (u0 + u1) / 2, cy = (v0 + v1) / 2;
  double area = 0;
  if (!NestInsert::MinTurnedArea(points, stopFlag, tolerance, precision, area, &turn))
    return false;
  boxAt(turn, u0, u1, v0, v1);
  // Lying rather than standing, as the search on the outline itself leaves a part.
  if (u1 - u0 < v1 - v0) {
    // A quarter turn swaps width and height and leaves the area alone; a square stays as it is.
    turn += 90;
    boxAt(turn, u0, u1, v0, v1);
  }
  // To be applied after the turn. A box from (0, 0) to (10, 40) has its centre at (5, 20); turned
  // by 90 it spans -40 to 0 by 0 to 10 with its centre at (-20, 5), so the shift is (25, 15).
  shift = RealPointType(cx - (u0 + u1) / 2, cy - (v0 + v1) / 2);
  return true;
}
