// ViewState: one view of a drawing, a scale and the pixel offsets of the world origin.
#pragma once

#include <cstdint>

struct ViewState {
  std::int32_t free = 1;  // in a history ring: 1 when the slot holds no view
  double scale = 1.0;     // pixels per millimetre
  double offsetX = 0;     // from the left edge
  double offsetY = 0;     // from the bottom edge

  // Same scale and offsets; the free mark takes no part.
  bool SameView(const ViewState& other) const {
    return scale == other.scale && offsetX == other.offsetX && offsetY == other.offsetY;
  }
};
