// Statistics of a layout (copies on and off the plate, net material area, utilisation, used
// length) and the export of the placed outlines as JSON.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nesting/contour_loops.h"

class AutoNestLib;
class NestInsertSet;
class NestPart;

// Where one placed copy (not a cut-in flag) ended.
struct PlacedCopy {
  NestInsertSet* item = nullptr;
  bool placed = false;   // reached by the nesting run (see ComputeLayoutStatistics)
  bool onPlate = false;  // placed and its outline box lies within the plate
};

struct LayoutStatistics {
  std::vector<PlacedCopy> copies;  // layout order
  long onPlate = 0;
  long offPlate = 0;   // placed, but beyond the plate
  long unplaced = 0;   // not reached by a stopped run
  double netArea = 0;  // material of the copies on the plate, mm²
  double utilisation = 0;  // netArea / plate area
  double usedLength = 0;   // largest x of a copy on the plate, mm
};

// A copy counts as on the plate when its outline box lies within the plate by this much, mm.
inline constexpr double kOnPlateSlack = 1e-6;

// Net material area of a part at scale 1 (PartGeometry::area); 0 for unknown parts.
using PartAreaFunction = std::function<double(const NestPart*)>;

// Walks the top-level placed parts of the engine's layout (their outlines are brought up to
// date). With `afterNestingRun` a copy counts as placed only when the run reached it (a
// stopped run leaves the rest where they were made); without it every copy counts as placed.
LayoutStatistics ComputeLayoutStatistics(AutoNestLib& engine, const PartAreaFunction& areaOf,
                                         bool afterNestingRun = true);

// After a stopped nesting run: the copies the run did not reach (still where they were made,
// piled at the origin) are laid beyond the plate's right edge, one after another right of
// everything, at the margin from the bottom and the part spacing apart, as a copy that fits
// nowhere is, so that the layout never overlaps. They stay not placed for the statistics.
// Returns how many were moved.
long LayUnplacedBeyondPlate(AutoNestLib& engine);

// The material loops of a part, or null for parts that are not exported.
using PartLoopsFunction = std::function<const std::vector<ContourLoop>*(const NestPart*)>;

// JSON of the plate, margin, spacing, contour options and, for every copy whose part has
// loops, its name, on_plate, scales, angle, bounds and its contours as plate polygons with
// layer, mask and whether they take part in collision tests.
std::string LayoutOutlinesJson(const AutoNestLib& engine, const std::vector<PlacedCopy>& copies,
                               const PartLoopsFunction& loopsOf);
