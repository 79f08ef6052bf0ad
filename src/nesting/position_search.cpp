// The drop-and-slide position search: columns scanned from the left, a drop in each column,
// then settling and a slide to the left.
#include "nesting/position_search.h"

#include <algorithm>
#include <cmath>

#include "nesting/nest_constants.h"
#include "nesting/nest_geometry.h"

using collision::ItemShape;
using collision::Meets;

namespace {

bool BoundsEmpty(const RealPointType& lo, const RealPointType& hi) {
  return lo.x == 0 && lo.y == 0 && hi.x == 0 && hi.y == 0;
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
                    StopFlag stopFlag, RealPointType& translation) {
  const double x0 = region.x0, y0 = region.y0, L = region.L, W = region.W;
  const double m = region.m, s = region.s, t = region.t;
  const double pW = item.width, pH = item.height;
  const bool obstacleOuter = ctx.obstacleOuter || !item.hasElements;
  // Meeting means coming closer than the spacing to an obstacle, so that every position the
  // search takes keeps the spacing from everything placed.
  auto meets = [&](double x, double y) { return Meets(item, *ctx.index, x, y, obstacleOuter, s); };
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
  while (fits && x + pW <= right) {
    if (windowValid && x + pW > windowRight) windowValid = false;
    // Above the region's top no position can be taken; the test at the top stands for them.
    double dropStart = ctx.empty ? bottom : std::clamp(ctx.hi.y + s, bottom, top - pH);
    bool blocked = false;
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
      if (!atBottom && meets(x, top - pH)) blocked = true;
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
  return true;
}
