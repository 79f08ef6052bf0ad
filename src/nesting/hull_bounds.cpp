// Convex hull and the turned bounding box of a point set.
#include "nesting/hull_bounds.h"

#include <algorithm>
#include <cmath>

#include "geometry/geo_math.h"
#include "nesting/run_sort.h"

namespace hull {

namespace {

double Cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<Point> ConvexHull(std::vector<Point> pts) {
  runsort::SortByRuns(
      pts, [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (pts.size() < 3) return pts;
  // Vertices that turn by no more than rounding noise are left out as collinear: points along
  // a straight side that rounding has bent slightly outwards would otherwise stay on the hull,
  // and their projections, noisy rather than rising to one maximum, could stop the walks of
  // TurnedBounds early.
  double y0 = pts[0].y, y1 = pts[0].y;
  for (const Point& p : pts) {
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const double span = std::max({pts.back().x - pts.front().x, y1 - y0,
                                std::fabs(pts.front().x), std::fabs(pts.back().x),
                                std::fabs(y0), std::fabs(y1)});
  const double flat = 1e-12 * span * span;
  std::vector<Point> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], pts[i]) <= flat) --k;
    h[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(h[k - 2], h[k - 1], pts[i]) <= flat) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  return h;
}

TurnedBounds::TurnedBounds(const std::vector<Point>& points) : hull_(ConvexHull(points)) {}

// The largest projection of the hull on (dx, dy), walking uphill from the vertex found last
// for this side. On a convex polygon the projection rises to one maximum and falls again, so
// the walk cannot stop early; a side parallel to the direction only ties two vertices.
double TurnedBounds::Furthest(int side, double dx, double dy) {
  const size_t n = hull_.size();
  auto at = [&](size_t i) { return hull_[i].x * dx + hull_[i].y * dy; };
  size_t i = extreme_[side] % n;
  double v = at(i);
  for (size_t guard = 0; guard < n; ++guard) {
    size_t next = (i + 1) % n, prev = (i + n - 1) % n;
    double vn = at(next), vp = at(prev);
    if (vn > v) {
      i = next;
      v = vn;
    } else if (vp > v) {
      i = prev;
      v = vp;
    } else {
      break;
    }
  }
  extreme_[side] = i;
  return v;
}

double TurnedBounds::AreaAt(double degrees) {
  if (hull_.empty()) return 0;
  const double a = DegToRad(degrees), c = std::cos(a), s = std::sin(a);
  // Turned point: (x c - y s, x s + y c).
  const double right = Furthest(0, c, -s), left = Furthest(1, -c, s);
  const double top = Furthest(2, s, c), bottom = Furthest(3, -s, -c);
  return (right + left) * (top + bottom);
}

}  // namespace hull
