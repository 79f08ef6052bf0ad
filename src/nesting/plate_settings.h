// The plate and spacing settings of the nesting engine and the values derived from them.
#pragma once

#include <algorithm>

struct PlateSettings {
  double Long = 10000;             // plate length along X, mm
  double Width = 3000;             // plate width along Y, mm
  double PartToPartSpace = 20.0;   // never below 0.5
  double PartToPlateSpace = 20.0;  // never below 0
  bool IgnoreInnerContour = true;  // layers 2 and 3 take no part in collision tests
  bool IgnoreMarkContour = true;   // layer 6 takes no part in collision tests
  bool QuickNest = true;           // coarser rotation steps

  // Linear tolerance of the smallest-rectangle search.
  double RotationTolerance() const { return std::max(0.2 * PartToPartSpace, 2.0); }
  // Step of the position search.
  double ScanStep() const { return std::max(PartToPartSpace, 1.0); }
  // 0 lets the smallest-rectangle search derive its precision.
  double RotationPrecision() const { return QuickNest ? 15.0 : 0.0; }
  double PairingAngleStep() const { return QuickNest ? 45.0 : 15.0; }
};
