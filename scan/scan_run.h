#pragma once
#include <functional>
#include <vector>

#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "common/platform.h"
#include "frames/workspace_state.h"
#include "scan/point_cloud_store.h"

namespace km {

// The records a scan run reads and writes.
struct ScanRecords {
  WorkspaceState& workspace;
  SettingsState& settings;
  CalibrationBlock& calib;
  PointCloudStore& store;
  StripeTable& scanTable;       // the run's stripe table
  StripeTable& referenceTable;  // the reference detection's, for Scan mode
  Platform& platform;
  // With a calibration file in Rotation mode: the platform's angle of each
  // frame (degrees; empty: k times the step angle).
  const std::vector<double>& frameAnglesDeg;
};

// The SCAN button: processes the loaded frame and the frames after it (at
// most PointCloudStore::MaxFrames) into profiles 0, 1, ... of the point
// cloud store. Does nothing for an empty scan rectangle. Ends silently when
// the next frame cannot be loaded or the platform asks to cancel
// (Platform::ScanCancelRequested; frameCounter: the last profile), with
// the message "Scan終了しました" after MaxFrames frames (frameCounter:
// MaxFrames - 1). A conversion or floating-point error ends the run with
// frameCounter at the frame in work and propagates; the cursor is the arrow
// again at every end but the empty rectangle.
void RunScan(const ScanRecords& run);

// Loads frame k of the sequence into the working raster and the view as
// LoadSequenceFrame(workspace, platform, k) does, with its result.
using SequenceFrameLoader = std::function<bool(WorkspaceState& workspace, Platform& platform, int k)>;

// RunScan with the frames after the loaded one taken from loadFrame instead
// of LoadSequenceFrame (the batch tool's decoding ahead). The run composes
// each frame's path for its caption before it asks for the frame, as above.
void RunScan(const ScanRecords& run, const SequenceFrameLoader& loadFrame);

inline constexpr const char* kScanFinishedMessage = "Scan終了しました";

}  // namespace km
