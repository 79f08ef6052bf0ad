// Bounding boxes of a large point set turned by any angle, measured on its convex hull with
// the extreme vertices followed from one angle to the next.
#pragma once

#include <cstddef>
#include <vector>

namespace hull {

struct Point {
  double x = 0, y = 0;
};

// The convex hull of the points, counter-clockwise, without collinear or repeated vertices
// (Andrew's monotone chain). Fewer than three distinct points come back as they are.
std::vector<Point> ConvexHull(std::vector<Point> points);

// Width times height of the axis-parallel box of the points turned by an angle about the
// origin. The box of the hull is the box of the points; each of its four sides is found by
// walking the hull from the vertex that was extreme at the angle asked before, so that a
// search stepping through nearby angles costs a few vertices per step instead of all points.
// Exact up to the rounding of one rotation per vertex.
class TurnedBounds {
public:
  explicit TurnedBounds(const std::vector<Point>& points);
  double AreaAt(double degrees);
  std::size_t HullSize() const { return hull_.size(); }

private:
  std::vector<Point> hull_;
  std::size_t extreme_[4] = {0, 0, 0, 0};
  double Furthest(int side, double dx, double dy);
};

}  // namespace hull
