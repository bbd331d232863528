#include "scan/scan_run.h"

#include <cmath>
#include <memory>
#include <string>

#include "calib/calibration_solve.h"
#include "camera/scanner_calibration.h"
#include "common/numbers.h"
#include "frames/background_frames.h"
#include "frames/frame_loading.h"
#include "scan/laser_line_detection.h"
#include "scan/profile_geometry.h"
#include "scan/reference_detection.h"
#include "scan/stripe_detection.h"

namespace km {
namespace {

// Triangulates rows first .. last of the table into profile k and returns
// the number of points stored.
int TriangulateProfile(const ProfileGeometry& geometry, PointCloudStore& store, const StripeTable& table,
                       int first, int last, int k) {
  int n = 0;
  for (int r = first; r <= last; ++r) {
    if (table.column[r] == -1) continue;
    if (geometry.Point(r, table.column[r], store.X(n, k), store.Y(n, k), store.Z(n, k))) ++n;
  }
  return n;
}

// The frame loop. Returns true after MaxFrames frames, false when the next
// frame could not be loaded.
bool ScanFrames(const ScanRecords& run, const PixelRect& runRect, ProfileGeometry& geometry,
                const SequenceFrameLoader& loadFrame) {
  WorkspaceState& ws = run.workspace;
  Platform& platform = run.platform;
  StripeTable& table = run.scanTable;
  StripeRowBuffers buffers;
  LaserLineBuffers laserBuffers;
  BackgroundFrames background(run.settings.background);
  // Reused for every frame's path: a small allocation kept between frames
  // would split the memory that the previous frame's raster freed.
  std::string loadedPath;
  loadedPath.reserve(512);

  for (int k = 0; k < PointCloudStore::MaxFrames; ++k) {
    ws.frameCounter = k;
    platform.SetCaption(loadedPath);
    Canvas& canvas = platform.ViewCanvas();  // the canvas of the picture now shown

    // Each frame is clipped to its own raster: a later, smaller frame is
    // never read outside its pixels.
    const PixelRect area = ClipDetectionRect(runRect, ws.workingRaster);
    const StripeSettings settings = ReadStripeSettings(run.settings, run.calib);
    // The laser-off frame of this frame, for the stripe and the reference body.
    const Raster* off = settings.laserLine ? background.ForFrame(k, ws.workingRaster) : nullptr;
    if (area.y1 <= area.y2) {
      if (settings.laserLine)
        DetectLaserLineRows(ws.workingRaster, off, area, table, settings.laser, laserBuffers);
      else
        DetectStripeRows(ws.workingRaster, area, table, settings, buffers);
    }
    const auto span = FindStripeSpan(table, area);
    if (span && settings.laserLine) {
      StoreLaserLine(table, span->first, span->last, run.settings.CheckBox3, canvas);
    } else if (span) {
      TraceStripe(table, span->first, span->last, canvas);
      if (run.settings.CheckBox3) FilterStripe(table, span->first, span->last);
    }

    geometry.BeginFrame(k, span ? table.column[span->first] : std::nanf(""));

    // The frame's own reference body recalibrates it; the run's rectangle
    // and table are not touched.
    if (geometry.ReadsReferenceEachFrame())
      DetectReference(ws, run.settings, run.calib, run.referenceTable, platform, off);

    const int points = span ? TriangulateProfile(geometry, run.store, table, span->first, span->last, k) : 0;
    canvas.SetPenMode(PenMode::Copy);
    run.store.lastIndex[k] = points - 1;
    platform.ProfileScanned(k);
    platform.RepaintNow();

    loadedPath.assign(ComposeFramePath(ws.sequenceName, k + 1));
    if (platform.ScanCancelRequested(k + 1, loadedPath)) return false;  // ends as at a missing frame
    if (!geometry.KnowsFrame(k + 1)) return false;      // no angle measured for it: as at a missing frame
    if (!loadFrame(ws, platform, k + 1)) return false;  // end of the sequence
  }
  return true;
}

}  // namespace

void RunScan(const ScanRecords& run) { RunScan(run, LoadSequenceFrame); }

void RunScan(const ScanRecords& run, const SequenceFrameLoader& loadFrame) {
  WorkspaceState& ws = run.workspace;
  ws.workingRect = ws.scanRect;
  if (ws.workingRect.Empty()) return;

  Platform& platform = run.platform;
  platform.SetViewCursor(CursorShape::Hourglass);
  bool allFrames = false;
  try {
    std::unique_ptr<ProfileGeometry> geometry;
    if (run.settings.calibrationFile.empty()) {
      SolveCalibration(run.settings, run.calib, platform);
      geometry = MakeReferenceBodyGeometry(run.settings, run.calib);
    } else {
      geometry = MakeCalibratedGeometry(ReadScannerCalibrationFile(run.settings.calibrationFile),
                                        run.settings.calibrationFile, run.settings, run.frameAnglesDeg);
    }
    ws.workingRect = OrderedRect(ws.workingRect);
    const PixelRect runRect = ws.workingRect;  // DetectReference may change workingRect
    platform.ViewCanvas().SetPenMode(PenMode::Copy);
    ws.profilesStored = true;
    allFrames = ScanFrames(run, runRect, *geometry, loadFrame);
  } catch (...) {
    platform.SetViewCursor(CursorShape::Arrow);
    throw;
  }
  platform.SetViewCursor(CursorShape::Arrow);
  if (allFrames) {
    // The last profile's index, so that SAVE exports every profile of the run.
    ws.frameCounter = PointCloudStore::MaxFrames - 1;
    platform.ShowMessage(kScanFinishedMessage);
  }
}

}  // namespace km
