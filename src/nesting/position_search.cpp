// The drop-and-slide position search: columns scanned from the left, a drop in each column,
// then settling and a slide to the left.
#include "nesting/position_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "nesting/nest_constants.h"
#include "nesting/nest_geometry.h"

using collision::ItemShape;
using collision::Meets;

namespace {

bool BoundsEmpty(const RealPointType& lo, const RealPointType& hi) {
  return lo.x == 0 && lo.y == 0 && hi.x == 0 && hi.y == 0;
}

// Columns of the scan known to be blocked at the top for one item outline in one region.
// Obstacles are only added between two searches while the index keeps its generation, and a
// column blocked once stays blocked, so later searches of the same outline (copies of one part
// in one orientation) start after the run of blocked columns at the left instead of testing
// them again. The outline is compared exactly: copies that differ by rounding do not share.
struct BlockedColumns {
  std::vector<double> signature;
  std::uint64_t generation = 0;
  long count = 0;  // columns from the left known blocked
  double x = 0;    // where the scan stands after them
};

std::vector<double> Signature(const ItemShape& item, const NestRegion& r,
                              const collision::CollisionIndex& index) {
  std::vector<double> sig;
  sig.reserve(item.elems.size() * 7 + 12);
  sig.insert(sig.end(), {item.boundsMin.x, item.boundsMin.y, item.width, item.height, r.x0, r.y0,
                         r.L, r.W, r.m, r.s, r.t,
                         item.clearanceGrowth});
  double where;
  const void* address = &index;
  std::memcpy(&where, &address, std::min(sizeof where, sizeof address));
  sig.push_back(where);
  for (const collision::IndexedElement& e : item.elems)
    sig.insert(sig.end(), {static_cast<double>(e.rec.kind), e.rec.c1, e.rec.c2, e.rec.c3,
                           e.rec.c4, e.rec.c5, e.rec.c6});
  return sig;
}

std::uint64_t HashOf(const std::vector<double>& sig) {
  std::uint64_t h = 1469598103934665603ull;
  for (double v : sig) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

// The calling thread's record for this outline and region, reset when the index lost elements.
BlockedColumns* BlockedColumnsFor(const ItemShape& item, const NestRegion& region,
                                  const collision::CollisionIndex& index) {
  thread_local std::unordered_map<std::uint64_t, BlockedColumns> known;
  std::vector<double> sig = Signature(item, region, index);
  const std::uint64_t h = HashOf(sig);
  if (known.size() >= NestConst::BlockedColumnsKept && !known.count(h)) known.clear();
  BlockedColumns& b = known[h];
  if (b.signature != sig || b.generation != index.Generation()) {
    b.signature = std::move(sig);
    b.generation = index.Generation();
    b.count = 0;
    b.x = 0;
  }
  return &b;
}

}  // namespace

SearchContext MakeSearchContext(const List<Shape*>& obstacleShapes,
                                const collision::CollisionIndex& index, const NestRegion& region) {
  SearchContext ctx;
  ctx.index = &index;
  ShapeListBounds(obstacleShapes, ctx.lo, ctx.hi, false);
  ctx.empty = BoundsEmpty(ctx.lo, ctx.hi);
  if (ctx.empty) ctx.lo = ctx.hi = RealPointType(region.x0, region.y0);
  return ctx;
}

SearchContext MakeSearchContext(const List<Shape*>& obstacleShapes, ShapeBoundsCache& bounds,
                                const collision::CollisionIndex& index, const NestRegion& region) {
  SearchContext ctx;
  ctx.index = &index;
  bounds.Bounds(obstacleShapes, ctx.lo, ctx.hi);
  ctx.empty = BoundsEmpty(ctx.lo, ctx.hi);
  if (ctx.empty) ctx.lo = ctx.hi = RealPointType(region.x0, region.y0);
  return ctx;
}

bool SearchPosition(const ItemShape& item, const NestRegion& region, const SearchContext& ctx,
                    StopFlag stopFlag, RealPointType& translation, bool* foundOut) {
  const double x0 = region.x0, y0 = region.y0, L = region.L, W = region.W;
  const double m = region.m, s = region.s, t = region.t;
  const double pW = item.width, pH = item.height;
  const bool obstacleOuter = ctx.obstacleOuter || !item.hasElements;
  // Meeting means coming closer than the spacing to an obstacle, so that every position the
  // search takes keeps the spacing from everything placed.
  // A simplified outline keeps the spacing grown by its tolerance, so that the true outline,
  // within that tolerance of it, keeps the spacing.
  const double clearance = s + item.clearanceGrowth;
  auto meets = [&](double x, double y) {
    return Meets(item, *ctx.index, x, y, obstacleOuter, clearance);
  };
  // The item keeps the margin from all four edges of the region.
  const double left = x0 + m, bottom = y0 + m, right = L - m, top = W - m;

  double fx = ctx.hi.x + (ctx.empty ? m : s), fy = bottom;  // fallback
  bool found = false;
  double x = left, y = 0;
  bool windowValid = false;
  double windowRight = 0;
  bool first = true;
  // An item larger than the region inside its margins fits in no column: the fallback at once.
  const bool fits = left + pW <= right && bottom + pH <= top;
  // Columns known blocked are skipped only where the scan starts at the left margin.
  BlockedColumns* known = nullptr;
  long column = 0;
  if (fits && !ctx.empty && !(x + pW > ctx.hi.x) && x + pW <= right) {
    known = BlockedColumnsFor(item, region, *ctx.index);
    if (known->count > 0) {
      first = false;
      column = known->count;
      x = known->x;
    }
  }
  while (fits && x + pW <= right) {
    if (windowValid && x + pW > windowRight) windowValid = false;
    // Above the region's top no position can be taken; the test at the top stands for them.
    double dropStart = ctx.empty ? bottom : std::clamp(ctx.hi.y + s, bottom, top - pH);
    bool blocked = false, blockedAtTop = false;
    if (first) {
      first = false;
      if (x + pW > ctx.hi.x) {
        x = std::max(ctx.hi.x + s, left);
        blocked = true;
      }
    }
    bool atBottom = false;
    if (!windowValid) {
      // The obstacles near the column are found through the index; only the window's extent
      // is kept, for where the drop starts on an empty region.
      windowRight = x + pW + std::max(NestConst::WindowSteps * t, NestConst::WindowItemShare * pW);
      windowValid = true;
      atBottom = ctx.empty;
    }
    if (!blocked) {
      if (!atBottom && meets(x, top - pH)) blocked = blockedAtTop = true;
    }
    if (!blocked) {
      bool haveFree = false;
      double freeY = 0;
      for (y = dropStart; y >= bottom; y -= t) {
        if (IsStopped(stopFlag)) return false;
        if (meets(x, y)) break;
        haveFree = true;
        freeY = y;
      }
      if (haveFree && freeY + pH <= top + NestConst::EdgeSlack) {
        found = true;
        y = freeY;
        break;
      }
    }
    x += t;
    if (known && column == known->count && blockedAtTop) {
      known->count = column + 1;
      known->x = x;
    }
    ++column;
  }

  if (found) {
    // Settle.
    for (int i = 0; i < NestConst::FineSteps; ++i) {
      double ny = std::max(y - t / NestConst::FineStepDivisor, bottom);
      if (ny < y && !meets(x, ny)) y = ny;
    }
    // Slide left.
    auto fineSteps = [&]() {
      for (int i = 0; i < NestConst::FineSteps; ++i) {
        double nx = std::max(x - t / NestConst::FineStepDivisor, left);
        if (nx < x && !meets(nx, y)) x = nx;
        else break;
      }
    };
    for (;;) {
      if (IsStopped(stopFlag)) return false;
      double nx = x - t;
      if (std::fabs(nx - left) <= t * NestConst::MarginSnapShare) {
        // At the margin: never left of it, and only where the item is free.
        nx = std::max(nx, left);
        if (!meets(nx, y)) x = nx;
        else fineSteps();
        break;
      }
      if (nx < left) break;
      if (meets(nx, y)) {
        fineSteps();
        break;
      }
      x = nx;
    }
  } else {
    x = fx;
    y = fy;
  }
  translation = RealPointType(x - item.boundsMin.x, y - item.boundsMin.y);
  if (foundOut) *foundOut = found;
  return true;
}

double SimplifyTolerance(double spacing) {
  return std::min(NestConst::SimplifyTolerance, NestConst::SimplifySpacingShare * spacing);
}

bool SearchSimplifiedCopy(const ItemShape& item, const NestRegion& region,
                          const SearchContext& ctx, StopFlag stopFlag, RealPointType& translation,
                          bool& simplified, bool& found) {
  simplified = false;
  found = false;
  const double tolerance = SimplifyTolerance(region.s);
  collision::ItemShape simple;
  if (item.elems.size() <= NestConst::SimplifyMinElements || !(tolerance > 0) || ctx.empty ||
      !collision::SimplifyItemShape(item, tolerance, simple))
    return true;
  simplified = true;
  return SearchPosition(simple, region, ctx, stopFlag, translation, &found);
}

bool SearchPositionSimplified(const ItemShape& item, const NestRegion& region,
                              const SearchContext& ctx, StopFlag stopFlag,
                              RealPointType& translation, bool* foundOut) {
  bool simplified = false, found = false;
  RealPointType tr;
  if (!SearchSimplifiedCopy(item, region, ctx, stopFlag, tr, simplified, found)) return false;
  if (simplified && found) {
    const bool obstacleOuter = ctx.obstacleOuter || !item.hasElements;
    if (!Meets(item, *ctx.index, item.boundsMin.x + tr.x, item.boundsMin.y + tr.y, obstacleOuter,
               region.s)) {
      translation = tr;
      if (foundOut) *foundOut = true;
      return true;
    }
  }
  return SearchPosition(item, region, ctx, stopFlag, translation, foundOut);
}
