#pragma once
// The line of a live preview: what the scan's chosen detector (the standard
// one, or the laser-line detector with its laser colour) finds in a frame,
// in the scan rectangle or the whole frame, on every second row so that it
// keeps up with the camera. No laser-off frame is subtracted: the preview
// has none.

#include <memory>
#include <vector>

#include "calib/settings_state.h"
#include "common/pixel_rect.h"
#include "common/raster.h"
#include "scan/laser_line_detection.h"
#include "scan/point_cloud_store.h"
#include "scan/stripe_detection.h"

namespace km::capture {

struct PreviewPoint {
  float column = 0;  // sub-pixel where the detector gives it
  int row = 0;
};

class LinePreview {
 public:
  static constexpr int kRowStep = 2;

  LinePreview();

  // The line's points in frame, top to bottom. scanRect (corners in any
  // order) limits the search; an empty one searches the whole frame. Nothing
  // when the settings' minimum difference is not a number.
  const std::vector<PreviewPoint>& Detect(const Raster& frame, const PixelRect& scanRect,
                                          const SettingsState& settings);

 private:
  Raster rows_;  // every kRowStep-th row of the searched rows
  StripeTable table_;
  std::unique_ptr<StripeRowBuffers> stripeBuffers_;
  std::unique_ptr<LaserLineBuffers> laserBuffers_;
  std::vector<PreviewPoint> points_;
};

}  // namespace km::capture
