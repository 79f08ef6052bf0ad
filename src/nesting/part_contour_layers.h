// Finding a part's contour at a point and changing the layer of its shapes: the preview's
// double click asks which contour lies under the mouse, shows its layer and gives a new one.
#pragma once

#include "geometry/real_point_type.h"
#include "nesting/nest_part.h"

// The first contour of `part` that comes within `tolerance` of `point`, building the contours
// when the part has none; null when no contour is near or none can be built.
NestContour* ContourNearPoint(NestPart& part, const RealPointType& point, double tolerance);

// The layer of the first shape of `contour` whose source shape in the part lies within
// `tolerance` of `point`; 0 when none does.
int ContourLayerAt(const NestPart& part, const NestContour& contour, const RealPointType& point,
                   double tolerance);

// Gives `layer` to the part's source shapes of the contour's shapes: all of them with
// `wholeContour`, otherwise those within `tolerance` of `point`. Then rebuilds the part's
// contours (the contour passed in is gone afterwards). Returns the number of shapes changed.
int SetContourLayer(NestPart& part, const NestContour& contour, const RealPointType& point,
                    double tolerance, int layer, bool wholeContour);
