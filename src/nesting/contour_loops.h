// Closed part contours walked end to end: exact signed areas (arcs with their circular
// segments), flattened polygons and the net material area of a part.
#pragma once

#include <vector>

class NestContour;
class NestPart;
class NestInsertSet;

struct LoopPoint {
  double x = 0, y = 0;
};

// One closed contour of a part in part coordinates.
struct ContourLoop {
  double area = 0;                 // signed: counter-clockwise positive
  std::vector<LoopPoint> polygon;  // arcs flattened to within kLoopFlattenError, not repeated
  int layer = 0;                   // layer of the contour's first shape
  int mask = 0;                    // NestContour::LayerMask()
};

// Largest distance between a flattened polygon and the arc it stands for, mm.
inline constexpr double kLoopFlattenError = 0.005;

// False when the contour has no drawable curve or does not close into three or more points.
bool LoopOf(const NestContour& contour, ContourLoop& loop);

// The closed contours that make up a part's material; open and marking contours take no part.
std::vector<ContourLoop> MaterialLoops(const NestPart& part);

// Material area: a contour inside an even number of others adds, inside an odd number
// subtracts (a ring is its outer contour minus its inner one).
double NetArea(const std::vector<ContourLoop>& loops);

// A part point on the plate: relative to the base point, scaled, turned and moved as `item`.
LoopPoint ToPlate(const LoopPoint& p, const NestInsertSet& item);
