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
  double OptimiseSeconds = 30;     // time budget of the optimising search, s

  // Linear tolerance of the smallest-rectangle search.
  double RotationTolerance() const { return std::max(0.2 * PartToPartSpace, 2.0); }
  // Step of the position search.
  double ScanStep() const { return std::max(PartToPartSpace, 1.0); }
  // 0 lets the smallest-rectangle search derive its precision.
  double RotationPrecision() const { return QuickNest ? 15.0 : 0.0; }
  double PairingAngleStep() const { return QuickNest ? 45.0 : 15.0; }
};

// Limits that keep a run finite: the position search scans the plate in steps of the spacing
// and drops parts from the top of everything placed, so a plate or a space of 1e300 mm would
// never end. The batch tool, the settings read at start-up and the parameters dialog use them.
namespace PlateLimits {
inline constexpr double kMaxPlateSize = 100000.0;  // plate length and width, mm
inline constexpr double kMaxPartSize = 100000.0;   // width and height of a part drawing, mm
inline constexpr double kMaxSpace = 10000.0;       // margin and spacing, mm
inline constexpr double kMinPartSpace = 0.5;       // the engine's lower limit of the spacing
inline constexpr long kMaxCopies = 20000;          // copies nested in one run
// Time budget of the optimising search, s: below a second it barely leaves the start layout,
// and an hour is far beyond the point where it stops gaining.
inline constexpr double kMinOptimiseSeconds = 1.0;
inline constexpr double kMaxOptimiseSeconds = 3600.0;
}  // namespace PlateLimits

// Which value of a PlateSettings lies outside the limits.
enum class PlateLimitViolation {
  None,
  Length,   // not above 0, above kMaxPlateSize or not finite
  Width,    // as Length
  Margin,   // below 0, above kMaxSpace or not finite
  Spacing,  // below kMinPartSpace, above kMaxSpace or not finite
};

// The first value of `s` outside the limits, in the order length, width, margin, spacing.
PlateLimitViolation CheckPlateLimits(const PlateSettings& s);

// `s` with every value brought inside the limits: a value above its maximum becomes the
// maximum, one below its minimum the minimum; a non-finite length or width becomes the
// default plate, a non-finite margin 0 and spacing kMinPartSpace, a non-finite optimising
// budget the default one.
PlateSettings ClampToPlateLimits(PlateSettings s);
