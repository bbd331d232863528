#pragma once
// Pixel positions and rectangles in a frame: column from the left, row from
// the top, both from 0.

#include <cstdint>

namespace km {

// Pixel rectangle, corners stored as dragged (x1 may exceed x2); both
// corners are pixels inside it. Empty when x1 == x2 or y1 == y2.
struct PixelRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Empty() const { return x1 == x2 || y1 == y2; }
  bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
  int32_t x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

}  // namespace km
