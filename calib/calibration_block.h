#pragma once
// The calibrated geometry and the frame and view sizes, shared by the solve,
// frame loading, the scan run and the export.

#include <array>
#include <cstdint>
#include <optional>

namespace km {

struct CalibrationBlock {
  // The solve's screen points: centred X and Y of reference points 1-5 and
  // of the rotation centre, as the last solve used them.
  std::array<float, 6> refScreenX{};
  std::array<float, 6> refScreenY{};
  float XL = 0;          // centred screen X units
  float h = 0;           // real units
  float Z0 = 0;          // real units
  float f = 0;           // centred screen X units
  float halfWidth = 0;   // imageWidth / 2 (integer division)
  float halfHeight = 0;  // imageHeight / 2 (integer division)
  float centerX = 0;     // real X of the rotation centre
  int32_t viewWidth = 0;    // outer width of the scroll box
  int32_t viewHeight = 0;
  int32_t imageWidth = 0;   // loaded frame's width in pixels
  int32_t imageHeight = 0;
  // Pixels between each reference point 1-5 and its real Y and Z projected
  // through the last successful solve (calibration_residuals.h); nothing
  // before the first one.
  std::optional<std::array<double, 5>> residualsPx;
};

}  // namespace km
