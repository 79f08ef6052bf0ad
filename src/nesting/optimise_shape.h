// The outlines the optimising search works with: a part flattened to polygons that enclose its
// material, grown by half the spacing, in each allowed orientation, with its inscribed circles
// ("poles") for the overlap measure; and the exact collision test between two of them.
#pragma once

#include <cstdint>
#include <vector>

#include "nesting/nest_part.h"

struct OptPt {
  double x = 0;
  double y = 0;
};

struct OptPole {
  double x = 0;
  double y = 0;
  double r = 0;
};

struct OptEdge {
  OptPt a;
  OptPt b;
  double minX, minY, maxX, maxY;
};

// Boxes, one array per side, padded to whole groups of eight with boxes that meet nothing.
struct OptBoxes {
  std::vector<double> x0, y0, x1, y1;
  void Clear();
  void Add(double bx0, double by0, double bx1, double by1);
  void Pad();  // after the last Add
};

// A run of consecutive edges of one loop with their common box, so that the exact test skips
// whole runs outside the window where two shapes meet.
struct OptEdgeRun {
  int first = 0;
  int count = 0;
  double minX, minY, maxX, maxY;
};

// One part in one orientation, in coordinates relative to the part's insertion point. The
// region is the even-odd union of the loops: touching two regions means the parts are exactly
// the spacing apart.
struct OptShape {
  std::vector<std::vector<OptPt>> loops;
  struct Box {
    double minX, minY, maxX, maxY;
  };
  std::vector<Box> loopBoxes;  // the box of each loop
  std::vector<OptEdge> edges;
  std::vector<OptEdgeRun> runs;
  OptBoxes edgeBoxes;  // the edges' boxes again, for the vectorised window of the exact test
  std::vector<OptPole> poles;
  // The poles again in single precision, one array per coordinate, for the overlap measure.
  std::vector<float> poleX, poleY, poleR;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double area = 0;      // area of the grown region
  double areaRoot4 = 0;  // its fourth root, a factor of the overlap measure
  double diameter = 0;  // diagonal of the bounding box
  bool mirrored = false;
  double angle = 0;  // degrees, turned after mirroring about the X axis
};

// The flattening tolerance for a spacing: no chord lies further than this from its arc.
double OptSagitta(double spacing);

// Closed loops of a part's material in part coordinates scaled by (scaleX, scaleY) about the
// part's base point: lines, arcs, circles and polylines of the layers that take part in
// collisions, chained end to end; arcs become chords within `sagitta`. `hasArcs` tells whether
// any curve was flattened. Without any closed loop the convex hull of all points stands in.
// False when nothing with an area is left.
bool FlattenPart(const NestPart& part, double scaleX, double scaleY, bool ignoreInner,
                 bool ignoreMark, double sagitta, std::vector<std::vector<OptPt>>& loops,
                 bool& hasArcs);

// Area of the even-odd region of the loops.
double RegionArea(const std::vector<std::vector<OptPt>>& loops);

// Grows the even-odd region of the loops by `delta` (holes shrink) so that the result encloses
// every point within delta of the region: mitred corners, squared beyond twice delta.
bool GrowLoops(const std::vector<std::vector<OptPt>>& loops, double delta,
               std::vector<std::vector<OptPt>>& out);

// Angle (degrees) that turns the loops to their smallest bounding rectangle, long side along X.
double SmallestRectangleAngle(const std::vector<std::vector<OptPt>>& loops);

// Up to `count` circles inside the region, largest first, each not overlapping the others.
std::vector<OptPole> ComputePoles(const std::vector<std::vector<OptPt>>& loops, int count);

// The loops and poles mirrored (about the X axis) when asked, then turned by `angle` degrees;
// fills edges, bounds, area and diameter.
OptShape OrientShape(const std::vector<std::vector<OptPt>>& loops,
                     const std::vector<OptPole>& poles, bool mirrored, double angle);

// Even-odd point-in-region test.
bool InsideRegion(const OptShape& s, double x, double y);

// True when shape a at (ax, ay) and shape b at (bx, by) overlap or touch. `scratch` is reused
// between calls so that the test allocates nothing once it has grown.
struct OptScratch {
  std::vector<const OptEdge*> a;
  std::vector<OptEdge> b;
  std::vector<int> ia, ib;
};
bool ShapesCollide(const OptShape& a, double ax, double ay, const OptShape& b, double bx,
                   double by, OptScratch& scratch);

// Smooth overlap measure of two colliding shapes from their poles: the root of the sum of
// penetration depth times the smaller radius over all pole pairs (shallow and negative depths
// decay smoothly, so the measure stays positive), times the fourth root of the product of the
// areas. `penetrating`, when given, tells whether two poles overlap: the poles lie inside the
// regions, so the shapes then certainly collide.
double PoleOverlap(const OptShape& a, double ax, double ay, const OptShape& b, double bx,
                   double by, bool* penetrating = nullptr);

// Indices, in order, of the boxes that meet (x0, y0, x1, y1), touching included.
void BoxesMeeting(const OptBoxes& boxes, int count, double x0, double y0, double x1, double y1,
                  std::vector<int>& out);

// The pole measure, the exact test's edge windows and the box filter run sixteen poles or eight
// edges or boxes at a time where the processor has AVX-512, else four poles and one edge or box
// at a time. Asks for the wide paths (where the processor has them) or the narrow ones; returns
// whether the wide paths are used. Both find the same collisions; the measure differs only in
// the rounding of single precision.
bool UseWideVectors(bool wide);
