// Automatic nesting: orientation pass, pairing, the choice among the orientations of an item
// and the run, plus the engine's constructor and destructor. The collision index and the
// position search live in their own files.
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
#include "nesting/nest_order.h"
#include "nesting/collision_index.h"
#include "nesting/nest_constants.h"
#include "nesting/position_search.h"
#include "qmxlib/locale_lib_util.h"

namespace {

using collision::CollisionIndex;
using collision::IndexFor;
using collision::ItemShape;
using collision::Meets;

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

// Inside the region and its margin on all four edges; rounding noise does not count as
// crossing the margin.
bool EndsInside(const NestPartPosition& p, const NestRegion& r) {
  const double slack = NestConst::EdgeSlack;
  return p.boundsMax.x <= r.L - r.m + slack && p.boundsMax.y <= r.W - r.m + slack &&
         p.boundsMin.x >= r.x0 + r.m - slack && p.boundsMin.y >= r.y0 + r.m - slack;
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
  r.s = std::max(settings.PartToPartSpace, NestConst::MinSpacing);
  r.t = settings.ScanStep();
  return r;
}

namespace {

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
  const CollisionIndex& index = IndexFor(chain);
  ItemShape shape;
  shape.Build(item, settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  bool outer = index.elems.size() >= shape.elems.size();
  return Meets(shape, index, x, y, outer, PlateRegion().s);
}

bool AutoNestLib::FindPosition(NestInsertSet* item, const NestRegion& region,
                               NestObstacles& obstacles, StopFlag stopFlag,
                               RealPointType& translation) {
  translation = RealPointType(0, 0);
  if (!item) return true;
  const CollisionIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeSearchContext(obstacles.shapes, index, region);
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
  const CollisionIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeSearchContext(obstacles.shapes, index, region);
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
      if (EndsInside(c, region)) {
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
  auto fitsTurned = [&](NestInsertSet* it) {
    const double w = it->boundsMax.x - it->boundsMin.x, h = it->boundsMax.y - it->boundsMin.y;
    return fits(it) || (h <= settings.Long && w <= settings.Width);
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
    if (!fitsTurned(seed)) {
      // Fits the plate in no orientation: any pair with it would be split up again, and its
      // search would scan a plate it cannot lie on. It stays single and goes beyond the plate.
      seed->nestPass = nestPass + 1;
      continue;
    }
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
      region.s = std::max(settings.PartToPartSpace, NestConst::MinSpacing);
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
  if (status) status(LoadMessage(NestConst::MsgOrientation));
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

  if (status) status(LoadMessage(NestConst::MsgPlacement));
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
            // Stopped inside the search: the item lies at a pose under test, not placed.
            next->nestPass = 1;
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
