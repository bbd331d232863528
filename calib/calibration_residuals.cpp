#include "calib/calibration_residuals.h"

#include <cmath>
#include <limits>

#include "common/numbers.h"

namespace km {

std::array<double, 5> ComputeCalibrationResiduals(const CalibrationBlock& c, const std::array<long double, 5>& realY,
                                                  const std::array<long double, 5>& realZ) {
  // With d = XL - x': real Y = y' h / d and real Z = f h / d - Z0, so a
  // point at real (Y, Z) lies at d = f h / (Z + Z0), x' = XL - d,
  // y' = Y d / h. One column is 0.75 centred units, one row one unit.
  constexpr double kColumnScale = 0.75;
  std::array<double, 5> residuals{};
  const double XL = c.XL, h = c.h, Z0 = c.Z0, f = c.f;
  for (size_t i = 0; i < residuals.size(); ++i) {
    const double depth = static_cast<double>(realZ[i]) + Z0;
    if (depth == 0 || h == 0) {
      residuals[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    const double d = f * h / depth;
    const double columns = (XL - d - c.refScreenX[i]) / kColumnScale;
    const double rows = static_cast<double>(realY[i]) * d / h - c.refScreenY[i];
    const double distance = std::hypot(columns, rows);
    residuals[i] = std::isfinite(distance) ? distance : std::numeric_limits<double>::quiet_NaN();
  }
  return residuals;
}

std::string ResidualText(double pixels) { return std::isnan(pixels) ? "n/a" : FixedText(pixels, 2) + " px"; }

double LargestResidual(const std::array<double, 5>& residuals) {
  double largest = 0;
  for (double r : residuals) {
    if (std::isnan(r)) return r;
    largest = std::max(largest, r);
  }
  return largest;
}

}  // namespace km
