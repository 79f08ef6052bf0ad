// Limits of the plate settings.
#include "nesting/plate_settings.h"

#include <cmath>

namespace {

bool Inside(double v, double lo, bool loIncluded, double hi) {
  // NaN and infinity fail whatever the bounds; `hi` itself is accepted.
  return std::isfinite(v) && (loIncluded ? v >= lo : v > lo) && v <= hi;
}

double Clamp(double v, double lo, double hi, double ifNotFinite) {
  // Tested first, because std::clamp would turn infinity into a bound instead of `ifNotFinite`.
  if (!std::isfinite(v)) return ifNotFinite;
  return std::clamp(v, lo, hi);
}

}  // namespace

PlateLimitViolation CheckPlateLimits(const PlateSettings& s) {
  using namespace PlateLimits;
  // Zero is excluded for length and width, while the margin below may be 0.
  if (!Inside(s.Long, 0, false, kMaxPlateSize)) return PlateLimitViolation::Length;
  if (!Inside(s.Width, 0, false, kMaxPlateSize)) return PlateLimitViolation::Width;
  if (!Inside(s.PartToPlateSpace, 0, true, kMaxSpace)) return PlateLimitViolation::Margin;
  if (!Inside(s.PartToPartSpace, kMinPartSpace, true, kMaxSpace)) return PlateLimitViolation::Spacing;
  return PlateLimitViolation::None;
}

PlateSettings ClampToPlateLimits(PlateSettings s) {
  using namespace PlateLimits;
  // A default-constructed PlateSettings supplies the fallbacks, so they follow the defaults in the
  // header.
  const PlateSettings defaults;
  // A plate must have a size; the smallest positive one keeps the engine's arithmetic sound.
  constexpr double kMinPlate = 1.0;
  // A length of 0.4 becomes 1 here, although CheckPlateLimits accepts it; 250000 becomes 100000,
  // and NaN the default 10000.
  s.Long = Clamp(s.Long, kMinPlate, kMaxPlateSize, defaults.Long);
  s.Width = Clamp(s.Width, kMinPlate, kMaxPlateSize, defaults.Width);
  s.PartToPlateSpace = Clamp(s.PartToPlateSpace, 0, kMaxSpace, 0);
  s.PartToPartSpace = Clamp(s.PartToPartSpace, kMinPartSpace, kMaxSpace, kMinPartSpace);
  s.OptimiseSeconds =
      Clamp(s.OptimiseSeconds, kMinOptimiseSeconds, kMaxOptimiseSeconds, defaults.OptimiseSeconds);
  return s;
}
