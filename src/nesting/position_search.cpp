// The drop-and-slide position search: columns scanned from the left, a drop in each column,
// then settling, a slide to the left and the spacing shift.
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
      windowRight = x + pW + std::max(NestConst::WindowSteps * t, NestConst::WindowItemShare * pW);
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
    for (int i = 0; i < NestConst::FineSteps; ++i) {
      double ny = std::max(y - t / NestConst::FineStepDivisor, y0 + m);
      if (ny < y && !meets(x, ny)) y = ny;
    }
    // Slide left.
    auto fineSteps = [&]() {
      for (int i = 0; i < NestConst::FineSteps; ++i) {
        double nx = std::max(x - t / NestConst::FineStepDivisor, x0 + m);
        if (nx < x && !meets(nx, y)) x = nx;
        else break;
      }
    };
    for (;;) {
      if (IsStopped(stopFlag)) return false;
      double nx = x - t;
      if (std::fabs(nx - (x0 + m)) <= t * NestConst::MarginSnapShare) {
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
