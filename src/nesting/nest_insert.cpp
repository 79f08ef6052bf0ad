// A placed part: outline building, bounds, pose operations and the smallest-rectangle search.
#include "nesting/nest_insert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_geometry.h"

namespace {

// The same point to the last bit (so that 0 and -0 stay apart).
bool SameBits(const RealPointType& a, const RealPointType& b) {
  // With == an end of 0.0 would match a start of -0.0, and the reused turned point could differ
  // from a freshly turned one in the sign of a zero. Only the coordinates are compared; the other
  // fields of a point play no part.
  return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

// Pixels of half the insertion-point cross drawn with a selected part.
constexpr double kCrossPixels = 5.0;
// The smallest-rectangle search: first stage range and step count, the smallest count of
// later stages, and the floor of the angular precision.
constexpr double kSearchRange = 45.0;
constexpr int kSearchSteps = 30;
constexpr int kMinSearchSteps = 10;
constexpr double kMinPrecision = 0.0001;
constexpr double kPi = static_cast<double>(geo::Pi);

// The angular precision of the smallest-rectangle search for an outline of the given extent:
// the one asked for, or (0) the angle that moves the outline's far end by a tenth of the
// tolerance, at most 1 degree; never below kMinPrecision.
double SearchPrecision(double width, double height, double tolerance, double precision) {
  // The extent times pi is the circumference of a circle with the outline as its diameter, so
  // tolerance / d * 360 is the angle whose arc is one tolerance long. An extent of 1000 with
  // tolerance 1 gives about 0.0115 degrees. An outline without extent uses 360 in place of d,
  // which avoids the division by zero.
  double p = precision;
  if (p == 0) {
    double d = MaxOf(height, width) * kPi;
    if (d <= 0) d = 360;
    p = 0.1 * (tolerance / d * 360);
    if (p > 1) p = 1;
  }
  return p < kMinPrecision ? kMinPrecision : p;
}

// Deletes the node `from` and every node after it.
void TrimFrom(List<Shape*>& list, Node<Shape*>* from) {
  while (from) {
    // Read before the delete, which ends the node's life.
    Node<Shape*>* next = from->next;
    list.Delete(from);
    from = next;
  }
}

}  // namespace

NestInsert::NestInsert(NestPart* p) : part(p) {}

NestInsert::~NestInsert() = default;

// Every value other than the two selection filters matches, FilterAll among them.
bool NestInsert::Matches(int filter) const {
  switch (filter) {
    case FilterSelected: return selected;
    case FilterUnselected: return !selected;
    default: return true;
  }
}

// The position is kept as a base point plus an offset, and only their sum is the real one.
// Operations may shift the offset alone or fold both into the base point, so callers should not
// read basePoint by itself.
RealPointType NestInsert::EffectiveInsertionPoint() const {
  return RealPointType(basePoint.x + offsetX, basePoint.y + offsetY);
}

PartPose NestInsert::Pose() const {
  PartPose pose;
  pose.angle = angle;
  pose.scaleY = scaleY;
  pose.scaleX = scaleX;
  pose.insertionPoint = EffectiveInsertionPoint();
  return pose;
}

RealPointType NestInsert::BoundsCentre() const {
  return RealPointType((boundsMin.x + boundsMax.x) / 2, (boundsMin.y + boundsMax.y) / 2);
}

void NestInsert::SetSelected(bool flag) { selected = flag; }

// The order matters: the bounds are measured on the fresh outline and the area is computed from
// the stored bounds. Note that BuildOutline takes the two ignore flags in the opposite order.
void NestInsert::UpdateOutline(bool ignoreInner, bool ignoreMark) {
  BuildOutline(FilterAll, true, ignoreMark, ignoreInner);
  ShapeListBounds(outline.shapes, boundsMin, boundsMax, false);
  boundsArea = BoundingArea();
}

double NestInsert::BoundingArea() const {
  return (boundsMax.x - boundsMin.x) * (boundsMax.y - boundsMin.y);
}

// Writes the placed shapes over the old nodes from reuse onward and returns the first node not
// needed, which the caller must trim. An insert that fails the filter or has no part returns reuse
// untouched, so trimming then removes all the old shapes. After a failed clone the result is null
// and the list holds only the shapes finished so far.
Node<Shape*>* NestInsert::EmitShapes(List<Shape*>& list, Node<Shape*>* reuse, int filter,
                                     double turn, double sy, double sx,
                                     const RealPointType& insertionPoint, bool ignoreMark,
                                     bool ignoreInner) {
  if (!Matches(filter) || part == nullptr) return reuse;
  // A chain of lines repeats each end as the next start; that point is turned once and the
  // result reused, which is what turning it again would give.
  bool haveEnd = false;
  RealPointType lastEnd, lastEndTurned;
  for (const Shape* src : part->shapes.shapes) {
    if (!src || IsLayerIgnored(src->layer, ignoreInner, ignoreMark)) continue;
    Shape* dst = nullptr;
    if (reuse && reuse->data && reuse->data->type == src->type) {
      // Same class: Assign copies every field, exactly as a fresh clone would.
      dst = reuse->data;
      dst->Assign(*src);
      reuse = reuse->next;
    } else {
      // At the first type mismatch all remaining old nodes go, because clones are appended at the
      // end and must keep the part's order. With line, line, arc in the list and line, arc, arc in
      // the part, the first line is reused and both arcs are cloned.
      TrimFrom(list, reuse);
      reuse = nullptr;
      try {
        dst = src->Clone();
        if (!dst) return nullptr;
        list.Append(dst);
      } catch (const std::bad_alloc&) {
        delete dst;
        return nullptr;
      }
    }
    // The copy carries the selection flag of the part's shape; the placed one has to show the flag
    // of this insert.
    dst->selected = selected;
    if (src->type == ShapeLine) {
      const Line* from = static_cast<const Line*>(src);
      Line* to = static_cast<Line*>(dst);
      if (haveEnd && SameBits(from->start, lastEnd)) {
        // Only the coordinates are replaced, as the other fields already came with the copy. The
        // end still has to be turned, and becomes the next candidate for reuse.
        to->start.x = lastEndTurned.x;
        to->start.y = lastEndTurned.y;
        to->end.Transform(part->basePoint, insertionPoint.x, insertionPoint.y, sx, sy, turn);
      } else {
        to->Transform(part->basePoint, insertionPoint.x, insertionPoint.y, sx, sy, turn);
      }
      haveEnd = true;
      lastEnd = from->end;
      lastEndTurned = to->end;
      continue;
    }
    // A shape of another type breaks the run, so the next line is turned in full. Shapes on
    // ignored layers do not break it, as the loop skips them before this point.
    haveEnd = false;
    // The part's base point is the pivot: it lands on the insertion point, and scale and turn act
    // relative to it.
    dst->Transform(part->basePoint, insertionPoint.x, insertionPoint.y, sx, sy, turn);
  }
  return reuse;
}

void NestInsert::CollectShapes(List<Shape*>& list, int filter, bool append, double turn,
                               double sy, double sx, const RealPointType& insertionPoint,
                               bool ignoreMark, bool ignoreInner, bool postProcess) {
  Node<Shape*>* reuse = nullptr;
  if (!append) {
    // An owning list keeps its entities for reuse; a borrowed list is only emptied.
    if (list.OwnsElements())
      reuse = list.FirstNode();
    else
      list.Clear();
  }
  reuse = EmitShapes(list, reuse, filter, turn, sy, sx, insertionPoint, ignoreMark, ignoreInner);
  // Removes what is left of the previous contents when the part now yields fewer shapes or the
  // filter failed. In append mode reuse is null and nothing is removed.
  TrimFrom(list, reuse);
  if (postProcess) PostProcess(list);
}

void NestInsert::BuildOutline(int filter, bool clear, bool ignoreMark, bool ignoreInner) {
  CollectShapesAtPose(outline.shapes, filter, !clear, ignoreMark, ignoreInner, false);
  // The shapes may have been overwritten in place, so whatever the cursor kept about the previous
  // outline no longer holds.
  outline.cursor.Reset();
}

void NestInsert::CollectShapesAtPose(List<Shape*>& list, int filter, bool append,
                                     bool ignoreMark, bool ignoreInner, bool postProcess) {
  CollectShapes(list, filter, append, angle, scaleY, scaleX, EffectiveInsertionPoint(),
                ignoreMark, ignoreInner, postProcess);
}

void NestInsert::PostProcess(List<Shape*>&) {}

// The null test keeps an insert without a part from matching a null argument.
bool NestInsert::IsPartOf(const NestPart* p) const { return p != nullptr && part == p; }

bool NestInsert::IsSelected() const { return selected; }

void NestInsert::Select() { SetSelected(true); }

void NestInsert::Unselect() { SetSelected(false); }

bool NestInsert::ToggleSelection() {
  SetSelected(!selected);
  return true;
}

void NestInsert::SetScaleX(double value) { scaleX = value; }
void NestInsert::SetScaleY(double value) { scaleY = value; }
void NestInsert::SetBasePoint(const RealPointType& point) {
  basePoint.x = point.x;
  basePoint.y = point.y;
}
void NestInsert::SetOffsetX(double value) { offsetX = value; }
void NestInsert::SetOffsetY(double value) { offsetY = value; }
void NestInsert::SetAngle(double value) { angle = value; }

// The angle passed in goes unused because SearchStageBy has already stored it in the member that
// UpdateOutline reads. Every step rebuilds the whole outline, which is the cost the hull path
// avoids.
bool NestInsert::SearchStage(double range, int steps, double& best, StopFlag stopFlag,
                             bool ignoreInner, bool ignoreMark) {
  return SearchStageBy(range, steps, best, stopFlag, [&](double) {
    UpdateOutline(ignoreInner, ignoreMark);
    return boundsArea;
  });
}

// Collects the points for the hull measurement, or returns false when the slower search must be
// used. An arc, circle, polyline or insert rules the hull out, as only line ends and points are
// gathered. Texts are passed over because the outline bounds leave them out too. The first pass
// only counts and checks, so nothing is collected for an outline that does not qualify.
bool NestInsert::LargeOutlinePoints(bool ignoreInner, bool ignoreMark,
                                    std::vector<hull::Point>& out) const {
  out.clear();
  if (!part) return false;
  size_t lines = 0;
  for (const Shape* s : part->shapes.shapes) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    if (s->type == ShapeLine) ++lines;
    else if (s->type != ShapePoint && s->type != ShapeText) return false;
  }
  if (lines < NestConst::LargeOutlineLines) return false;
  const RealPointType base = part->basePoint;
  auto add = [&](const RealPointType& p) {
    // As the shape transform places a point before turning it, relative to the turn's centre.
    out.push_back({(p.x - base.x) * scaleX, (p.y - base.y) * scaleY});
  };
  for (const Shape* s : part->shapes.shapes) {
    if (!s || IsLayerIgnored(s->layer, ignoreInner, ignoreMark)) continue;
    if (s->type == ShapeLine) {
      add(static_cast<const Line*>(s)->start);
      add(static_cast<const Line*>(s)->end);
    } else if (s->type == ShapePoint) {
      add(*static_cast<const RealPointType*>(s));
    }
  }
  return true;
}

// Tries angles on both sides of the current one and leaves angle and best at the smallest area
// found. The area at the starting angle must come in as best, since the loops do not measure it
// again first; if nothing beats it, the angle returns to the start. With a range of 45 and 30
// steps, each side is sampled every 1.5 degrees.
template <class AreaAt>
bool NestInsert::SearchStageBy(double range, int steps, double& best, StopFlag stopFlag,
                               AreaAt areaAt) {
  const double step = range / steps;
  const double start = angle;
  double dirBest[2] = {best, best};
  double dirAngle[2] = {start, start};
  for (int dir = 0; dir < 2; ++dir) {
    const double signedStep = dir == 0 ? step : -step;
    angle = start;
    // Runs one step past the range, so a range of 45 in steps of 1.5 is tested up to 46.5 degrees
    // on each side.
    for (int i = 0; i <= steps; ++i) {
      if (IsStopped(stopFlag)) {
        // A stop still leaves the best angle seen so far: in the first direction its own, in the
        // second the better of the two. best is not updated in this case.
        angle = (dir == 1 && dirBest[0] < dirBest[1]) ? dirAngle[0] : dirAngle[dir];
        return false;
      }
      angle += signedStep;
      const double area = areaAt(angle);
      // The strict comparison keeps the first of several equal angles, which is the one closest to
      // the start.
      if (area < dirBest[dir]) {
        dirBest[dir] = area;
        dirAngle[dir] = angle;
      }
    }
  }
  if (dirBest[0] < dirBest[1]) {
    angle = dirAngle[0];
    best = dirBest[0];
  } else {
    angle = dirAngle[1];
    best = dirBest[1];
  }
  return true;
}

// Turns the part in ever finer stages to the angle whose bounding box is smallest, then lays it
// lengthwise and, if asked, restores its centre. Returns false only when stopped; the angle is
// then the best found so far and the outline matches it, but the last two steps are left out. An
// insert that fails the filter counts as done.
bool NestInsert::RotateToMinArea(int filter, bool keepCentre, StopFlag stopFlag,
                                 double tolerance, bool ignoreMark, bool ignoreInner,
                                 double precision) {
  if (!Matches(filter)) return true;
  UpdateOutline(ignoreInner, ignoreMark);
  const RealPointType centre = BoundsCentre();
  double best = boundsArea;
  // A large outline of lines is measured on its convex hull while the angle is searched.
  std::vector<hull::Point> points;
  std::unique_ptr<hull::TurnedBounds> turned;
  if (LargeOutlinePoints(ignoreInner, ignoreMark, points)) {
    turned = std::make_unique<hull::TurnedBounds>(points);
    // The starting value must come from the same measure as the later ones, or a rounding
    // difference between hull and outline could pass for an improvement.
    best = turned->AreaAt(angle);
  }

  const double p = SearchPrecision(boundsMax.x - boundsMin.x, boundsMax.y - boundsMin.y,
                                   tolerance, precision);

  double range = kSearchRange;
  int steps = kSearchSteps;
  bool stopped = false;
  while (range >= p) {
    const bool done = turned ? SearchStageBy(range, steps, best, stopFlag,
                                             [&](double a) { return turned->AreaAt(a); })
                             : SearchStage(range, steps, best, stopFlag, ignoreInner, ignoreMark);
    if (!done) {
      stopped = true;
      break;
    }
    // The next range is the step just used, so the finer stage covers the gaps to the neighbouring
    // angles. The steps go 30, 20, 13, 10, 10 and the ranges 45, 1.5, 0.075, 0.0058; with a
    // precision of 0.01 the search ends after the third stage.
    range /= steps;
    steps = steps * 2 / 3;
    if (steps < kMinSearchSteps) steps = kMinSearchSteps;
  }
  // The stages leave the outline at their last step; bring it to the angle chosen.
  UpdateOutline(ignoreInner, ignoreMark);
  if (stopped) return false;

  // A quarter turn keeps the area of the box and puts its longer side along x.
  if (boundsMax.x - boundsMin.x < boundsMax.y - boundsMin.y) {
    angle += 90;
    UpdateOutline(ignoreInner, ignoreMark);
  }
  if (keepCentre) {
    // The part turns about its insertion point, so its centre drifts during the search. Shifting
    // the offset by the difference brings it back to the centre taken before the search.
    const RealPointType now = BoundsCentre();
    offsetX += centre.x - now.x;
    offsetY += centre.y - now.y;
    UpdateOutline(ignoreInner, ignoreMark);
  }
  return true;
}

// The same staged search as in RotateToMinArea, but over bare points and without the final quarter
// turn. No points give an area of 0 and true. A stop gives false with area and turn still 0, so no
// partial result gets out.
bool NestInsert::MinTurnedArea(const std::vector<hull::Point>& points, StopFlag stopFlag,
                               double tolerance, double precision, double& area,
                               double* turn) {
  area = 0;
  if (turn) *turn = 0;
  if (points.empty()) return true;
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const hull::Point& q : points) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  // A scratch insert without a part: it only lends its angle to SearchStageBy, and the areas come
  // from the points.
  NestInsert probe(nullptr);
  hull::TurnedBounds turned(points);
  double best = turned.AreaAt(0);
  const double p = SearchPrecision(x1 - x0, y1 - y0, tolerance, precision);
  double range = kSearchRange;
  int steps = kSearchSteps;
  while (range >= p) {
    if (!probe.SearchStageBy(range, steps, best, stopFlag,
                             [&](double a) { return turned.AreaAt(a); }))
      return false;
    range /= steps;
    steps = steps * 2 / 3;
    if (steps < kMinSearchSteps) steps = kMinSearchSteps;
  }
  // The box at the angle found, over every point (the walks of the search follow the hull
  // from one step to the next and are only as good as its convexity).
  const double a = DegToRad(probe.angle), c = std::cos(a), sn = std::sin(a);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double u = points[i].x * c - points[i].y * sn, v = points[i].x * sn + points[i].y * c;
    // The first point sets all four limits, so the initial zeros never count as a point.
    if (i == 0 || u < u0) u0 = u;
    if (i == 0 || u > u1) u1 = u;
    if (i == 0 || v < v0) v0 = v;
    if (i == 0 || v > v1) v1 = v;
  }
  area = (u1 - u0) * (v1 - v0);
  if (turn) *turn = probe.angle;
  return true;
}

// Everything is drawn in XOR mode, so drawing the same pose a second time erases it; the pose must
// not change between the two calls. Each shape gets its own XOR pair because the colour depends on
// its layer.
void NestInsert::DrawSelection(View& view) {
  if (!selected) return;
  UpdateOutline(false, false);
  for (const Shape* s : outline.shapes) {
    if (!s) continue;
    view.BeginXor(LayerColour(s->layer));
    s->Draw(view, false);
    view.EndXor();
  }
  const RealPointType ip = EffectiveInsertionPoint();
  const double half = view.PixelsToUnits(kCrossPixels);
  view.BeginXor(kXorYellow);
  view.DrawLine(RealPointType(ip.x - half, ip.y), RealPointType(ip.x + half, ip.y));
  view.DrawLine(RealPointType(ip.x, ip.y - half), RealPointType(ip.x, ip.y + half));
  view.EndXor();
}

// Asking for the opposite of the current state means the early return in SelectIfNear cannot
// apply.
void NestInsert::ToggleIfNear(const RealPointType& point, double tolerance) {
  SelectIfNear(point, !selected, tolerance);
}

// Returns true only if the selection changed. The state is compared first, which spares rebuilding
// the outline when there is nothing to do.
bool NestInsert::SelectIfNear(const RealPointType& point, bool select, double tolerance) {
  if (selected == select) return false;
  UpdateOutline(false, false);
  for (const Shape* s : outline.shapes) {
    if (s && s->IsNear(point, tolerance)) {
      SetSelected(select);
      return true;
    }
  }
  return false;
}

// Changes the offset only; the stored outline and bounds stay at the old place until the next
// UpdateOutline.
bool NestInsert::MoveBy(int filter, double dx, double dy) {
  if ((dx == 0 && dy == 0) || !Matches(filter)) return false;
  offsetX += dx;
  offsetY += dy;
  return true;
}

bool NestInsert::RotateAbout(int filter, const RealPointType& centre, int, double degrees) {
  if (degrees == 0 || !Matches(filter)) return false;
  // The :: selects the free function over this method. The effective point is turned and the
  // offset folded into it: with the centre at (0, 0), a point at (10, 0) turned by 180 degrees
  // becomes the base point (-10, 0).
  const RealPointType p = ::RotateAbout(centre, EffectiveInsertionPoint(), degrees);
  basePoint.x = p.x;
  basePoint.y = p.y;
  offsetX = 0;
  offsetY = 0;
  angle += degrees;
  return true;
}

bool NestInsert::ScaleAbout(int filter, const RealPointType& centre, bool keepCentre, double sx,
                            double sy) {
  if ((sx == 1 && sy == 1) || !Matches(filter)) return false;
  // Here the insertion point is scaled about the given centre: with centre x 100 and sx -1, a
  // point at x 130 moves to 70. A factor pair of opposite signs mirrors the part, which reverses
  // the sense of rotation, so an angle of 30 becomes -30.
  if (!keepCentre) {
    const RealPointType p = EffectiveInsertionPoint();
    basePoint.x = centre.x + sx * (p.x - centre.x);
    basePoint.y = centre.y + sy * (p.y - centre.y);
    offsetX = 0;
    offsetY = 0;
    scaleX *= sx;
    scaleY *= sy;
    if (sx * sy < 0) angle = -angle;
    return true;
  }
  // In this branch the given centre is not used. The box centre is measured before and after
  // scaling, and the offset takes up the difference; the outline is rebuilt each time because
  // BoundsCentre reads stored bounds.
  UpdateOutline(false, false);
  const RealPointType before = BoundsCentre();
  scaleX *= sx;
  scaleY *= sy;
  if (sx * sy < 0) angle = -angle;
  UpdateOutline(false, false);
  const RealPointType after = BoundsCentre();
  offsetX += before.x - after.x;
  offsetY += before.y - after.y;
  UpdateOutline(false, false);
  return true;
}

// The scales and the shift are passed y before x, so swapped arguments would compile unnoticed.
bool NestInsert::Transform(int filter, const RealPointType& point, double turn, double sy,
                           double sx, double dy, double dx) {
  if (!Matches(filter)) return false;
  basePoint.Transform(point, point.x, point.y, sx, sy, turn);
  angle += turn;
  scaleX *= sx;
  scaleY *= sy;
  offsetX += dx;
  offsetY += dy;
  return true;
}

bool NestInsert::SelectInRect(const RealPointType& corner1, const RealPointType& corner2,
                              bool select) {
  if (selected == select) return false;
  // The drag direction picks the mode: from x 100 to x 20 a touch is enough, while from 20 to 100
  // the whole outline must lie inside.
  if (!IsInRect(corner1, corner2, corner1.x > corner2.x)) return false;
  SetSelected(select);
  return true;
}

bool NestInsert::IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                          bool crossing) {
  UpdateOutline(false, false);
  // Without this test an empty outline would count as fully inside, since no shape could fail.
  if (outline.shapes.IsEmpty()) return false;
  for (const Shape* s : outline.shapes) {
    if (!s) continue;
    const bool inside = s->IsInRect(corner1, corner2, crossing);
    if (crossing && inside) return true;
    if (!crossing && !inside) return false;
  }
  // Reached only when no shape decided the matter: a crossing test found no hit, a window test
  // found no shape outside.
  return !crossing;
}

bool NestInsert::IsCutinFlag() const { return part != nullptr && part->IsStartPart(); }

// Base point and offset are merged into one insertion point, so the split between them is not
// carried over. Without a part the block name is reset, which leaves no old name in a reused
// target.
void NestInsert::ToInsert(Insert& insert) const {
  if (part)
    insert.blockName = part->name;
  else
    insert.blockName.reset();
  insert.scaleX = scaleX;
  insert.scaleY = scaleY;
  const RealPointType ip = EffectiveInsertionPoint();
  insert.insertionPoint.x = ip.x;
  insert.insertionPoint.y = ip.y;
  insert.rotation = angle;
  insert.layer = layer;
  insert.selected = selected;
}
