// The orders of candidate poses and the cutting order of placed parts.
#include "nesting/nest_order.h"

#include <algorithm>
#include <cmath>

#include "nesting/nest_constants.h"

// Placement order of two candidates.
Order ComparePlacement(const NestPartPosition& a, const NestPartPosition& b) {
  // Only A is tested, so swapping the arguments can lead to another branch. SortCandidates passes
  // the later candidate as A.
  if (a.boundsMax.x < a.plateLong && a.boundsMax.y < a.plateWidth) {
    // Both coordinates must agree strictly; a tie or a mixed result falls through to the next
    // test.
    if (a.boundsMin.x < b.boundsMin.x && a.boundsMin.y < b.boundsMin.y) return Order::First;
    if (a.boundsMin.x > b.boundsMin.x && a.boundsMin.y > b.boundsMin.y) return Order::Second;
    if (a.boundsMax.x < b.boundsMax.x && a.boundsMax.y < b.boundsMax.y) return Order::First;
    if (a.boundsMax.x > b.boundsMax.x && a.boundsMax.y > b.boundsMax.y) return Order::Second;
  }
  double da = std::hypot(a.boundsMax.x - a.boundsMin.x, a.boundsMax.y - a.boundsMin.y);
  double db = std::hypot(b.boundsMax.x - b.boundsMin.x, b.boundsMax.y - b.boundsMin.y);
  // The margin scales with the smaller part: boxes of 30 x 40 and 60 x 80 have diagonals 50 and
  // 100, and the share is taken of 50.
  double g = NestConst::PlacementLeftTie * std::min(da, db);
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
  // With the 0.1% share, areas 1000 and 1000.5 tie and go on to the shape test, while 1000 beats
  // 1002.
  if (std::fabs(a.value - b.value) > NestConst::PairingValueTie * lo) return a.value < b.value ? Order::First : Order::Second;
  auto ratio = [](const NestPartPosition& p) {
    double w = p.boundsMax.x - p.boundsMin.x, h = p.boundsMax.y - p.boundsMin.y;
    double longer = std::max(w, h), shorter = std::min(w, h);
    return longer > 0 ? shorter / longer : 0.0;
  };
  double ra = ratio(a), rb = ratio(b);
  // A ratio of 0 means a box without width or height; it would otherwise count as the most
  // elongated.
  if (ra == 0 || rb == 0) return Order::Same;
  if (ra < rb) return Order::First;
  if (rb < ra) return Order::Second;
  return Order::Same;
}

int CuttingOrder(const LayoutBox& a, const LayoutBox& b) {
  const double bx = NestConst::CuttingClearShare * std::min(a.Width(), b.Width());
  const double cy = NestConst::CuttingClearShare * std::min(a.Height(), b.Height());
  // Both edges must be clearly further left. A spanning X 0 to 10 and B spanning 2 to 8 give no
  // preference here, so the later tests decide.
  if (b.min.x - a.min.x > bx && b.max.x - a.max.x > bx) return -1;
  if (a.min.x - b.min.x > bx && a.max.x - b.max.x > bx) return 1;
  if (b.min.y - a.min.y > cy && b.max.y - a.max.y > cy) return -1;
  if (a.min.y - b.min.y > cy && a.max.y - b.max.y > cy) return 1;
  const double areaA = a.Area();
  const double areaB = b.Area();
  // The margin is relative to the smaller area; if that is 0, any difference decides.
  if (std::fabs(areaA - areaB) > NestConst::CuttingAreaTie * std::min(areaA, areaB))
    return areaA < areaB ? -1 : 1;
  if (b.CentreX() - a.CentreX() > bx) return -1;
  if (a.CentreX() - b.CentreX() > bx) return 1;
  if (b.CentreY() - a.CentreY() > cy) return -1;
  if (a.CentreY() - b.CentreY() > cy) return 1;
  return 0;
}
