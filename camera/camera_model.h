#pragma once
// The camera of a scanner calibration: a pinhole with OpenCV's five lens
// distortion terms. Camera frame as OpenCV's: x right, y down, z forward, in
// millimetres; pixel centres at whole numbers, the leftmost column's centre
// at 0.

#include <array>
#include <optional>

#include "camera/vector3.h"

namespace km {

// A point of the normalised image plane (z = 1).
struct ImagePoint {
  double x = 0, y = 0;
};

struct CameraModel {
  double fx = 0, fy = 0, cx = 0, cy = 0;  // pixels
  std::array<double, 5> distortion{};     // k1, k2, p1, p2, k3

  // The lens's distortion of an undistorted normalised point.
  ImagePoint Distort(const ImagePoint& p) const;

  // Where the camera images a point of its frame (z > 0): column and row.
  ImagePoint Project(const Vector3& p) const;

  // The undistorted normalised point whose image is pixel (column, row):
  // Distort inverted by Newton's method to 1e-12. nullopt where the
  // distortion folds over and no point maps there.
  std::optional<ImagePoint> Undistort(double column, double row) const;

  // The ray through pixel (column, row): (x, y, 1) of Undistort.
  std::optional<Vector3> PixelRay(double column, double row) const;
};

}  // namespace km
