#pragma once
// Frames of a solid on a turntable through a general camera (intrinsics,
// lens distortion) crossed by a laser plane at any angle: the scans of a
// scanner calibration, with the truth known.

#include <cstdint>
#include <vector>

#include "camera/scanner_calibration.h"
#include "common/raster.h"
#include "synth/chessboard_photos.h"
#include "synth/objects.h"
#include "synth/scene_renderer.h"

namespace km::synth {

struct TurntableScene {
  PhotoCamera camera;
  Turntable turntable;  // camera frame
  LaserPlane laser;     // camera frame
  // The solid in the turntable's frame at platform angle 0 (CameraToTurntable:
  // +Y up the axis, +Z toward the camera), mm.
  const SolidObject* object = nullptr;
};

class TurntableRenderer {
 public:
  explicit TurntableRenderer(const TurntableScene& scene);

  // The laser line's column in each row (NaN: none) with the platform
  // turned by `angle` radians (counter-clockwise seen from above): where
  // the row's visible surface crosses the laser plane, first from the left.
  std::vector<double> StripeColumns(double angle) const;

  // The frame: the solid's shading and the background as the light-section
  // renderer draws them (BackgroundGrey, SolidGrey), the stripe drawn across
  // each row with its pixel profile (DrawStripeRow), noise from the seed.
  Raster RenderFrame(double angle, uint32_t seed) const;

 private:
  struct Hit {
    bool hit = false;
    Vector3 point;  // camera frame
    double facing = 0;
  };
  Hit Trace(const Vector3& ray, double angle) const;
  // The pixels where the solid may appear at that angle (inclusive).
  PixelSpan SolidSpan(double angle) const;
  // The stripe's column in row r from the row's traced pixels.
  double RowStripe(int r, const std::vector<Hit>& row, int firstColumn, double angle) const;
  Hit TracePixel(double column, double row, double angle) const;

  TurntableScene scene_;
  RigidMotion toTurntable_;
  std::vector<Vector3> rays_;  // per pixel centre
};

}  // namespace km::synth
