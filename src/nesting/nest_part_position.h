// One candidate pose of the placement search.
#pragma once

#include "geometry/real_point_type.h"

struct NestPartPosition {
  double value = 0;  // pairing: area of the smallest rectangle around both parts
  double plateOriginX = 0;
  double plateOriginY = 0;
  double plateLong = 0;
  double plateWidth = 0;
  double angle = 0;  // 0, 90, 180 or 270
  double mirrorSX = 1;
  double mirrorSY = 1;
  RealPointType position;
  RealPointType mirrorOffset;
  double mirrorAngle = 0;
  RealPointType boundsMin;
  RealPointType boundsMax;
  // Found on the simplified copy of a long outline and not yet tested with the exact outline.
  bool unverified = false;
};

// A search region: origin, X and Y limits, margin, spacing and scan step.
struct NestRegion {
  double x0 = 0;
  double y0 = 0;
  double L = 0;
  double W = 0;
  double m = 0;
  double s = 0;
  double t = 0;
};
