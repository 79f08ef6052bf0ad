// Statistics of a layout and the export of the placed outlines.
#include "nesting/layout_statistics.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "nesting/auto_nest_lib.h"
#include "nesting/nest_geometry.h"
#include "nesting/text_output.h"

// Measures the placed parts against the plate, lines up the unplaced ones beside it and writes
// outlines as JSON. A nestPass of 2 marks a part as placed, though the statistics consult it only
// after a nesting run. The copies gathered here hold pointers to the layout's items, so those
// items must outlive them. Moving parts afterwards changes the bounds the JSON reports, but not
// the on-plate flag stored in each copy.
LayoutStatistics ComputeLayoutStatistics(AutoNestLib& engine, const PartAreaFunction& areaOf,
                                         bool afterNestingRun) {
  LayoutStatistics stats;
  const PlateSettings& plate = engine.settings;
  for (NestInsertSet* item : engine.layout) {
    if (item->part == nullptr || item->IsCutinFlag()) continue;
    // The bounds tested below come from the outline, so it is rebuilt first, with inner and mark
    // contours included.
    item->UpdateOutline(false, false);
    PlacedCopy copy;
    copy.item = item;
    copy.placed = !afterNestingRun || item->nestPass == 2;
    if (!copy.placed) ++stats.unplaced;
    copy.onPlate = copy.placed && item->boundsMin.x >= -kOnPlateSlack &&
                   item->boundsMin.y >= -kOnPlateSlack &&
                   item->boundsMax.x <= plate.Long + kOnPlateSlack &&
                   item->boundsMax.y <= plate.Width + kOnPlateSlack;
    if (copy.onPlate) {
      ++stats.onPlate;
      stats.usedLength = std::max(stats.usedLength, item->boundsMax.x);
      // A mirrored part has a negative scale, hence the absolute value: an area of 50 at scales -1
      // and 2 adds 100. Without an area function the net area stays 0.
      stats.netArea += (areaOf ? areaOf(item->part) : 0.0) * std::fabs(item->scaleX * item->scaleY);
    }
    stats.copies.push_back(copy);
  }
  // Each copy is unplaced, on the plate or off it, so the rest is off: 10 copies with 7 on and 1
  // unplaced leave 2.
  stats.offPlate = static_cast<long>(stats.copies.size()) - stats.onPlate - stats.unplaced;
  // A plate too small for its area to be a number leaves the figure at 0, never NaN.
  const double plateArea = plate.Long * plate.Width;
  // A fraction, not a percentage: a net area of 1.5 on a plate of 2 by 1 gives 0.75.
  stats.utilisation =
      plateArea > 0 && std::isfinite(plateArea) && std::isfinite(stats.netArea)
          ? stats.netArea / plateArea
          : 0.0;
  return stats;
}

// Works in two passes, because the right edge of all placed parts must be known before the first
// unplaced one moves. Starting from the plate length keeps the row off the plate even when nothing
// was placed. Returns how many parts were moved.
long LayUnplacedBeyondPlate(AutoNestLib& engine) {
  const PlateSettings& plate = engine.settings;
  double right = plate.Long;
  std::vector<NestInsertSet*> unplaced;
  for (NestInsertSet* item : engine.layout) {
    if (item == nullptr || item->IsCutinFlag()) continue;
    item->UpdateOutline(false, false);
    if (item->nestPass == 2)
      right = std::max(right, item->boundsMax.x);
    else
      unplaced.push_back(item);
  }
  double x = right + plate.PartToPartSpace;
  const double y = plate.PartToPlateSpace;
  for (NestInsertSet* item : unplaced) {
    item->MoveBy(FilterAll, x - item->boundsMin.x, y - item->boundsMin.y);
    item->UpdateOutline(false, false);
    // Uses the bounds just refreshed after the move. With a start at 1005 and a spacing of 5, a
    // part 200 wide ends at 1205 and the next begins at 1210.
    x = item->boundsMax.x + plate.PartToPartSpace;
  }
  return static_cast<long>(unplaced.size());
}

std::string LayoutOutlinesJson(const AutoNestLib& engine, const std::vector<PlacedCopy>& copies,
                               const PartLoopsFunction& loopsOf) {
  const PlateSettings& s = engine.settings;
  std::ostringstream out;
  out << "{\"plate\":{\"length\":" << JsonNumber(s.Long) << ",\"width\":" << JsonNumber(s.Width)
      << "},\"margin\":" << JsonNumber(s.PartToPlateSpace)
      << ",\"spacing\":" << JsonNumber(s.PartToPartSpace)
      << ",\"with_inner\":" << (s.IgnoreInnerContour ? "false" : "true")
      << ",\"with_mark\":" << (s.IgnoreMarkContour ? "false" : "true") << ",\"parts\":[";
  bool firstCopy = true;
  for (const PlacedCopy& copy : copies) {
    const NestInsertSet& item = *copy.item;
    const std::vector<ContourLoop>* loops = loopsOf ? loopsOf(item.part) : nullptr;
    // Skipping before anything is written leaves firstCopy untouched, so no stray comma appears.
    if (loops == nullptr) continue;
    out << (firstCopy ? "" : ",") << "\n{\"name\":" << JsonString(item.part->name)
        << ",\"on_plate\":" << (copy.onPlate ? "true" : "false")
        << ",\"scale_x\":" << JsonNumber(item.scaleX) << ",\"scale_y\":" << JsonNumber(item.scaleY)
        << ",\"angle\":" << JsonNumber(item.angle) << ",\"bounds\":[" << JsonNumber(item.boundsMin.x)
        << "," << JsonNumber(item.boundsMin.y) << "," << JsonNumber(item.boundsMax.x) << ","
        << JsonNumber(item.boundsMax.y) << "],\"contours\":[";
    firstCopy = false;
    bool firstLoop = true;
    for (const ContourLoop& loop : *loops) {
      // Loops on ignored layers are still written, only marked as not colliding.
      const bool collides = !IsLayerIgnored(loop.layer, s.IgnoreInnerContour, s.IgnoreMarkContour);
      out << (firstLoop ? "" : ",") << "{\"layer\":" << loop.layer << ",\"mask\":" << loop.mask
          << ",\"collides\":" << (collides ? "true" : "false") << ",\"points\":[";
      firstLoop = false;
      bool firstPoint = true;
      for (const LoopPoint& p : loop.polygon) {
        // The loops are looked up by part, not by copy, so each point is mapped through this
        // copy's own placement.
        const LoopPoint q = ToPlate(p, item);
        out << (firstPoint ? "" : ",") << "[" << JsonNumber(q.x) << "," << JsonNumber(q.y) << "]";
        firstPoint = false;
      }
      out << "]}";
    }
    out << "]}";
  }
  out << "\n]}\n";
  return out.str();
}
