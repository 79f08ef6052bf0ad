// A part's contour at a point and the layer of its shapes.
#include "nesting/part_contour_layers.h"

#include <unordered_map>

NestContour* ContourNearPoint(NestPart& part, const RealPointType& point, double tolerance) {
  if (part.contours.IsEmpty() && !part.BuildContours(nullptr)) return nullptr;
  // List order decides, not distance: with a tolerance of 0.5, a contour 0.4 away wins over a
  // later one 0.1 away.
  for (NestContour* contour : part.contours)
    if (contour != nullptr && contour->IsNearPoint(point, tolerance)) return contour;
  return nullptr;
}

int ContourLayerAt(const NestPart& part, const NestContour& contour, const RealPointType& point,
                   double tolerance) {
  for (const Shape* s : contour.shapes) {
    const auto it = part.sourceOf.find(s);
    // Nearness is measured on the source shape, not on the contour's own shape, and shapes without
    // a source are passed over.
    if (it != part.sourceOf.end() && it->second != nullptr &&
        it->second->IsNear(point, tolerance))
      return it->second->layer;
  }
  return 0;
}

int SetContourLayer(NestPart& part, const NestContour& contour, const RealPointType& point,
                    double tolerance, int layer, bool wholeContour) {
  // The source map holds the part's shapes as const; these are the same shapes, writable.
  std::unordered_map<const Shape*, Shape*> writable;
  for (Shape* s : part.shapes.shapes) writable.emplace(s, s);
  int changed = 0;
  for (const Shape* s : contour.shapes) {
    const auto it = part.sourceOf.find(s);
    if (it == part.sourceOf.end()) continue;
    const auto w = writable.find(it->second);
    // A source that is not in the part's own shape list has no writable pointer, so it keeps its
    // layer and is not counted.
    if (w == writable.end()) continue;
    Shape* source = w->second;
    if (!wholeContour && !source->IsNear(point, tolerance)) continue;
    source->layer = layer;
    // Shapes already on `layer` count too.
    ++changed;
  }
  // Runs even when `changed` is 0, so callers must look their contour up again after every call.
  part.BuildContours(nullptr);
  return changed;
}
