#pragma once
// How well a solved calibration fits its five reference points.

#include <array>
#include <string>

#include "calib/calibration_block.h"

namespace km {

// For each reference point 1 to 5: the distance in pixels between its
// screen position as the solve used it (refScreenX, refScreenY) and the
// screen position of its real Y and Z through the solved XL, h, Z0 and f.
// A point the geometry cannot place (real Z + Z0 or h zero) gets NaN.
std::array<double, 5> ComputeCalibrationResiduals(const CalibrationBlock& calib,
                                                  const std::array<long double, 5>& realY,
                                                  const std::array<long double, 5>& realZ);

// "0.12 px" (two decimals), or "n/a" for a point that could not be placed.
std::string ResidualText(double pixels);

// The largest residual; NaN when any point could not be placed.
double LargestResidual(const std::array<double, 5>& residuals);

}  // namespace km
