/*
 * Detect copies every kRowStep-th row of the clipped search area into rows_, runs the stripe or
 * laser-line detector on that shorter frame, and maps each row's found column back to its frame
 * row. The buffers, table and point list are kept between calls so each frame reuses them, and the
 * returned reference stays valid until the next Detect.
 */
#include "capture/line_preview.h"

#include <cstring>

#include "calib/calibration_block.h"
#include "common/errors.h"

namespace km::capture {

LinePreview::LinePreview()
    : stripeBuffers_(std::make_unique<StripeRowBuffers>()),
      laserBuffers_(std::make_unique<LaserLineBuffers>()) {}

const std::vector<PreviewPoint>& LinePreview::Detect(const Raster& frame, const PixelRect& scanRect,
                                                     const SettingsState& settings) {
  points_.clear();
  if (frame.Empty()) return points_;
  const PixelRect whole{0, 0, frame.width - 1, frame.height - 1};
  const PixelRect area = ClipDetectionRect(scanRect.Empty() ? whole : OrderedRect(scanRect), frame);
  // Clipping can leave nothing, for example when the scan rectangle lies outside the frame.
  if (area.y1 > area.y2 || area.x1 > area.x2) return points_;

  CalibrationBlock calib;
  calib.halfWidth = static_cast<float>(frame.width / 2);  // NOLINT(bugprone-integer-division)
  StripeSettings stripe;
  try {
    stripe = ReadStripeSettings(settings, calib);
  } catch (const KelError&) {
    return points_;
  }

  // The searched rows, every kRowStep-th, one below the other: the
  // detectors see a frame of half the height.
  const int rows = (area.y2 - area.y1) / kRowStep + 1;
  // For example, rows 0 to 719 give 360 searched rows; more rows than the table holds yields no
  // points.
  if (rows > StripeTable::Rows) return points_;
  rows_.Reshape(frame.width, rows);
  const size_t rowBytes = static_cast<size_t>(frame.width) * 3;
  for (int i = 0; i < rows; ++i) std::memcpy(rows_.Row(i), frame.Row(area.y1 + i * kRowStep), rowBytes);
  const PixelRect searched{area.x1, 0, area.x2, rows - 1};
  if (stripe.laserLine)
    DetectLaserLineRows(rows_, nullptr, searched, table_, stripe.laser, *laserBuffers_);
  else
    DetectStripeRows(rows_, searched, table_, stripe, *stripeBuffers_);
  for (int i = 0; i < rows; ++i) {
    if (table_.column[i] >= 0) points_.push_back({table_.column[i], area.y1 + i * kRowStep});
  }
  return points_;
}

}  // namespace km::capture
