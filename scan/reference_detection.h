#pragma once
#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "common/platform.h"
#include "frames/workspace_state.h"
#include "scan/stripe_detection.h"

namespace km {

// The settings window's Ref_read: finds the stripe on the reference body in
// the reference rectangle, takes the lowest row of each nearly vertical
// stretch of it as a corner (lowest first), writes the first five corners
// into the screen edits of reference points 1 to 5 (whole number texts, the
// column truncated toward zero; with Sub-pixel or the laser-line detector,
// whose columns are sub-pixel estimates, general number texts of a corner
// between rows, where lines through the sub-pixel columns of the stretch and
// of the one below it cross, or of the whole row and the stretch's mean
// column where they cannot be fitted) and solves. Fewer than
// three corners: the message "基準体検出に失敗しました", nothing written.
// With three or four corners only those points are written; the edits of
// the others keep their texts. Raises ConversionError for a minimum
// difference that is not a number, and whatever the solve raises. table is
// the reference detection's own stripe table.
enum class ReferenceOutcome {
  NoRectangle,  // the reference rectangle is empty: nothing done
  NotFound,     // fewer than three corners: the failure message was shown
  Found,        // corners written and solved
};
// With the laser-line detector the rows are found by it, subtracting the
// settings' Background (the file as named).
ReferenceOutcome DetectReference(WorkspaceState& ws, SettingsState& settings, CalibrationBlock& calib,
                                 StripeTable& table, Platform& platform);
// The same with the laser-off frame given (null: none), as a scan run
// does for each of its frames.
ReferenceOutcome DetectReference(WorkspaceState& ws, SettingsState& settings, CalibrationBlock& calib,
                                 StripeTable& table, Platform& platform, const Raster* background);

// The reference body's variant of the per-row detector, writing table[y]
// for every row of area (from ClipDetectionRect): no normalisation,
// smoothing width by cx, Step lighting takes the first column that rises
// clearly out of the dark, Slit lighting the largest rise without a width
// test. With Sub-pixel each row found stores the sub-pixel estimate.
void DetectReferenceRows(const Raster& raster, const PixelRect& area, StripeTable& table,
                         const StripeSettings& settings, StripeRowBuffers& buffers);

inline constexpr const char* kReferenceFailedMessage = "基準体検出に失敗しました";
inline constexpr int kMaxCornerRows = 128;

}  // namespace km
