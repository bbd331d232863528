#pragma once
// The one instance of each shared record, handed to every command of the
// windows and the batch tool. The application makes one at start-up; a test
// makes a fresh one in one line:
//   HeadlessPlatform platform; Context ctx(platform);
//
// The operations below this folder take only the records they need; the
// overloads here hand them the Context's records, so that the windows, the
// batch tool and the tests call every command the same way.

#include <memory>
#include <string>
#include <vector>

#include "calib/calibration_block.h"
#include "calib/calibration_solve.h"
#include "calib/settings_file.h"
#include "calib/settings_state.h"
#include "common/platform.h"
#include "export/save_command.h"
#include "frames/frame_loading.h"
#include "frames/workspace_state.h"
#include "scan/point_cloud_store.h"
#include "scan/reference_detection.h"
#include "scan/scan_run.h"

namespace km {

struct Context {
  explicit Context(Platform& p) : platform(p), store(std::make_unique<PointCloudStore>()) {}

  Platform& platform;
  WorkspaceState workspace;
  CalibrationBlock calib;
  SettingsState settings;
  std::unique_ptr<PointCloudStore> store;  // large: allocated once on the heap
  StripeTable scanTable;                   // the scan run's stripe table
  StripeTable referenceTable;              // the reference detection's own table
  std::vector<double> frameAnglesDeg;      // measured turntable angles of the frames (empty: the step angle)

  ScanRecords ForScan() {
    return {workspace, settings, calib, *store, scanTable, referenceTable, platform, frameAnglesDeg};
  }
};

// --- calibration and the settings file ---
inline void SolveCalibration(Context& ctx) { SolveCalibration(ctx.settings, ctx.calib, ctx.platform); }
inline void OptionButton1Click(Context& ctx) { OptionButton1Click(ctx.settings, ctx.calib, ctx.platform); }
inline void SetModeIndex(Context& ctx, int index) { SetModeIndex(ctx.settings, ctx.calib, ctx.platform, index); }
inline void SaveSettingsFile(Context& ctx) { SaveSettingsFile(ctx.settings, ctx.platform); }
inline void LoadSettingsFile(Context& ctx) { LoadSettingsFile(ctx.settings, ctx.calib, ctx.platform); }
inline void WriteSettingsFile(const Context& ctx, const std::string& path) { WriteSettingsFile(ctx.settings, path); }
inline void ReadSettingsFile(Context& ctx, const std::string& path) {
  ReadSettingsFile(ctx.settings, ctx.calib, ctx.platform, path);
}

// --- frames ---
inline std::string ComposeFramePath(const Context& ctx, int k) {
  return ComposeFramePath(ctx.workspace.sequenceName, k);
}
inline bool DecodeFrameFile(Context& ctx, const std::string& path, const std::string& extension) {
  return DecodeFrameFile(ctx.workspace, ctx.platform, path, extension);
}
inline bool LoadSequenceFrame(Context& ctx, int k) { return LoadSequenceFrame(ctx.workspace, ctx.platform, k); }
inline void LoadFrameCommand(Context& ctx) { LoadFrameCommand(ctx.workspace, ctx.calib, ctx.platform); }
inline void LoadFramePath(Context& ctx, const std::string& path) {
  LoadFramePath(ctx.workspace, ctx.calib, ctx.platform, path);
}

// --- scanning ---
inline ReferenceOutcome DetectReference(Context& ctx) {
  return DetectReference(ctx.workspace, ctx.settings, ctx.calib, ctx.referenceTable, ctx.platform);
}
inline void RunScan(Context& ctx) { RunScan(ctx.ForScan()); }
inline void RunScan(Context& ctx, const SequenceFrameLoader& loadFrame) { RunScan(ctx.ForScan(), loadFrame); }

// --- export ---
inline std::optional<SavedModelFile> SaveModelCommand(Context& ctx) {
  return SaveModelCommand(ctx.workspace, ctx.settings, *ctx.store, ctx.platform);
}
inline ModelFileStats WriteModelFile(const Context& ctx, const std::string& path) {
  return WriteModelFile(ctx.settings, *ctx.store, ctx.workspace.frameCounter, path);
}
inline ModelFileStats WriteModelFile(const Context& ctx, const std::string& path, ModelFormat format) {
  return WriteModelFile(ctx.settings, *ctx.store, ctx.workspace.frameCounter, path, format);
}
inline ScanLayout CurrentScanLayout(const Context& ctx) {
  return CurrentScanLayout(ctx.settings, ctx.workspace.frameCounter);
}

}  // namespace km
