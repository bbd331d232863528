#include "scan/scan_run.h"

#include <cmath>
#include <string>

#include "calib/calibration_solve.h"
#include "common/numbers.h"
#include "frames/background_frames.h"
#include "frames/frame_loading.h"
#include "scan/laser_line_detection.h"
#include "scan/reference_detection.h"
#include "scan/stripe_detection.h"

namespace km {
namespace {

constexpr double kPi = 3.14159265359;  // the turntable's value of pi, as calibrated
constexpr double kPerDegree = 1.0 / 180;
constexpr Ext kColumnScale = 0.75L;  // one pixel column is three quarters of a unit

struct RunGeometry {
  float XL, h, Z0, f, cx, cy, Xc;
};

RunGeometry ReadGeometry(const CalibrationBlock& c) {
  return {c.XL, c.h, c.Z0, c.f, c.halfWidth, c.halfHeight, c.centerX};
}

// Angle that turns the first stripe point of frame 0 to face the viewer.
float FaceFrontOffset(const RunGeometry& g, float firstColumn) {
  const float u0 = ToSingle((static_cast<Ext>(firstColumn) - g.cx) * kColumnScale);
  const Ext depth = Sub(g.XL, u0);
  const float B = ToSingle(g.Xc - (Div(static_cast<Ext>(g.XL) * g.h, depth) - g.h));
  const float D = ToSingle(Div(static_cast<Ext>(g.f) * g.h, depth) - g.Z0);
  const float c =
      ToSingle(Div(-static_cast<Ext>(D), Sqrt(static_cast<Ext>(B) * B + static_cast<Ext>(D) * D)));
  return ToSingle(ArcCos(c));
}

// Triangulates rows first .. last of the table into profile k and returns
// the number of points stored.
int TriangulateProfile(const CalibrationBlock& calib, PointCloudStore& store, const StripeTable& table,
                       int first, int last, int k, int mode, float sine, float cosine, float slide) {
  const RunGeometry g = ReadGeometry(calib);
  const Ext XLh = static_cast<Ext>(g.XL) * g.h;
  const Ext fh = static_cast<Ext>(g.f) * g.h;
  int n = 0;
  for (int r = first; r <= last; ++r) {
    if (table.column[r] == -1) continue;
    const float u = ToSingle((static_cast<Ext>(table.column[r]) - g.cx) * kColumnScale);
    const float v = ToSingle(static_cast<Ext>(g.cy) - r);
    const Ext depth = static_cast<Ext>(g.XL) - u;
    float& X = store.X(n, k);
    float& Y = store.Y(n, k);
    float& Z = store.Z(n, k);
    X = ToSingle(Div(XLh, depth) - g.h);
    Y = ToSingle(Div(static_cast<Ext>(v) * g.h, depth));
    Z = ToSingle(Div(fh, depth) - g.Z0);
    if (mode == kModeRotation) {
      const Ext x = X, z = Z;
      X = ToSingle(x * cosine - z * sine);
      Z = ToSingle(x * sine + z * cosine);
    } else if (mode == kModeSlide) {
      X = ToSingle(static_cast<Ext>(X) + slide);
    }
    ++n;
  }
  return n;
}

// The frame loop. Returns true after MaxFrames frames, false when the next
// frame could not be loaded.
bool ScanFrames(const ScanRecords& run, const PixelRect& runRect, int mode,
                const SequenceFrameLoader& loadFrame) {
  WorkspaceState& ws = run.workspace;
  Platform& platform = run.platform;
  StripeTable& table = run.scanTable;
  StripeRowBuffers buffers;
  LaserLineBuffers laserBuffers;
  BackgroundFrames background(run.settings.background);
  float frontOffset = 0;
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

    if (k == 0 && mode == kModeRotation && run.settings.CheckBox4 && span)
      frontOffset = FaceFrontOffset(ReadGeometry(run.calib), table.column[span->first]);

    float theta = ToSingle(ParseDecimal(run.settings.Edit(1).text) * k);
    theta = ToSingle(static_cast<Ext>(theta) * kPi * kPerDegree + frontOffset);
    const float sine = static_cast<float>(std::sin(static_cast<Ext>(theta)));
    const float cosine = static_cast<float>(std::cos(static_cast<Ext>(theta)));
    const float slide = ToSingle(ParseDecimal(run.settings.Edit(2).text) * k);

    // The frame's own reference body recalibrates it; the run's rectangle
    // and table are not touched.
    if (mode == kModeScan) DetectReference(ws, run.settings, run.calib, run.referenceTable, platform, off);

    const int points = span ? TriangulateProfile(run.calib, run.store, table, span->first, span->last, k,
                                                 mode, sine, cosine, slide)
                            : 0;
    canvas.SetPenMode(PenMode::Copy);
    run.store.lastIndex[k] = points - 1;
    platform.ProfileScanned(k);
    platform.RepaintNow();

    loadedPath.assign(ComposeFramePath(ws.sequenceName, k + 1));
    if (platform.ScanCancelRequested(k + 1, loadedPath)) return false;  // ends as at a missing frame
    if (!loadFrame(ws, platform, k + 1)) return false;                  // end of the sequence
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
    const int mode = run.settings.RadioGroup2.index;
    SolveCalibration(run.settings, run.calib, platform);
    ws.workingRect = OrderedRect(ws.workingRect);
    const PixelRect runRect = ws.workingRect;  // DetectReference may change workingRect
    platform.ViewCanvas().SetPenMode(PenMode::Copy);
    ws.profilesStored = true;
    allFrames = ScanFrames(run, runRect, mode, loadFrame);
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
