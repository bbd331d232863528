#include "scan/reference_detection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "calib/calibration_solve.h"
#include "frames/background_frames.h"
#include "scan/laser_line_detection.h"
#include "scan/subpixel.h"

namespace km {
namespace {

constexpr Rgb kSlopeColour{0, 255, 0};  // lime
constexpr int kSlopeGraphOffset = 64;   // graph columns left of the rectangle
constexpr int kCornerRadius = 5;

// Column offset of the stripe in one row (-1: none); W >= 4.
int DetectReferenceRow(const uint8_t* pixels, int W, const StripeSettings& s, StripeRowBuffers& buf) {
  int32_t* in = buf.intensity.data();
  int32_t* diff = buf.diff.data();
  for (int i = 0; i <= W; ++i) in[i] = pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2];

  // Smoothing in place over 2 .. W - 2, its width set by the frame width;
  // max and mean are taken over the smoothed positions only.
  int32_t max = 0;
  int64_t sum = 0;
  for (int i = 2; i <= W - 2; ++i) {
    int32_t v;
    if (s.centreX > 800)
      v = (in[i - 2] + in[i - 1] + in[i] + in[i + 1] + in[i + 2]) / 5;
    else if (s.centreX > 400)
      v = (in[i - 1] + in[i] + in[i + 1]) / 3;
    else
      v = (in[i - 1] + in[i]) / 2;
    in[i] = v;
    max = std::max(max, v);
    sum += v;
  }
  const Ext mean = SingleMean(sum, W - 3);

  int risePos = 0;
  int32_t runMax = 0;
  diff[0] = diff[1] = 0;
  for (int i = 2; i <= W; ++i) {
    diff[i] = in[i] - in[i - 2];
    if (diff[i] > runMax) risePos = i, runMax = diff[i];
  }

  if (s.stepLighting) {
    // The first column that stands clearly above the mean after two dark ones.
    const Ext bound = mean + (max - mean) * static_cast<Ext>(0.1);
    for (int i = 3; i <= W; ++i) {
      if (in[i - 3] < mean && in[i - 2] < mean && in[i] > bound) return i;
    }
    return -1;
  }
  const Ext bright = mean + (max - mean) * 0.5L;
  if (diff[risePos] > s.minDiff && in[risePos] > bright && max > 270) return risePos;
  return -1;
}

// Mean column of the rows top .. bottom that have a stripe of their own,
// leaving out the two rows at either end of a stretch long enough to spare
// them (where the stripe turns onto the next stretch); nothing without rows.
std::optional<float> StretchColumn(const StripeTable& found, int top, int bottom) {
  if (bottom - top >= 6) top += 2, bottom -= 2;
  double sum = 0;
  int rows = 0;
  for (int r = top; r <= bottom; ++r) {
    if (found.column[r] < 0) continue;
    sum += found.column[r];
    ++rows;
  }
  if (rows == 0) return std::nullopt;
  return static_cast<float>(sum / rows);
}

}  // namespace

void DetectReferenceRows(const Raster& raster, const PixelRect& area, StripeTable& table,
                         const StripeSettings& settings, StripeRowBuffers& buffers) {
  const PixelRect r = ClipDetectionRect(area, raster);
  const int W = r.x2 - r.x1;
  for (int y = r.y1; y <= r.y2; ++y) {
    table.column[y] = -1;
    if (W < 4) continue;  // no samples for the mean
    const int i = DetectReferenceRow(raster.Row(y) + static_cast<size_t>(r.x1) * 3, W, settings, buffers);
    if (i >= 0) table.column[y] = static_cast<float>(r.x1 + i);
  }
  if (settings.subpixel) RefineStripeColumns(raster, r, table, settings, buffers);
}

ReferenceOutcome DetectReference(WorkspaceState& ws, SettingsState& settings, CalibrationBlock& calib,
                                 StripeTable& table, Platform& platform) {
  if (settings.detector.index != kDetectorLaserLine || settings.background.empty() ||
      ws.referenceRect.Empty())
    return DetectReference(ws, settings, calib, table, platform, nullptr);
  BackgroundFrames background(settings.background);
  return DetectReference(ws, settings, calib, table, platform, background.ForFrame(0, ws.workingRaster));
}

ReferenceOutcome DetectReference(WorkspaceState& ws, SettingsState& settings, CalibrationBlock& calib,
                                 StripeTable& table, Platform& platform, const Raster* background) {
  ws.workingRect = ws.referenceRect;
  if (ws.workingRect.Empty()) return ReferenceOutcome::NoRectangle;
  ws.workingRect = OrderedRect(ws.workingRect);
  Canvas& canvas = platform.ViewCanvas();
  canvas.SetPenMode(PenMode::Copy);

  const PixelRect area = ClipDetectionRect(ws.workingRect, ws.workingRaster);
  StripeSettings stripeSettings;
  if (area.y1 <= area.y2) {
    stripeSettings = ReadStripeSettings(settings, calib);
    if (stripeSettings.laserLine) {
      LaserLineBuffers buffers;
      DetectLaserLineRows(ws.workingRaster, background, area, table, stripeSettings.laser, buffers);
    } else {
      StripeRowBuffers buffers;
      DetectReferenceRows(ws.workingRaster, area, table, stripeSettings, buffers);
    }
  }

  std::array<int, kMaxCornerRows> cornerRows;
  std::array<float, kMaxCornerRows> cornerColumns;
  int corners = 0;
  StripeTable found;  // the rows as detected, before gap filling and filter
  if (const auto span = FindStripeSpan(table, area)) {
    const int first = span->first, last = span->last;
    // With Sub-pixel a corner's screen X comes from the estimates as the
    // rows found them: the filter would mix in the row below the corner,
    // where the stripe has already jumped to the next stretch.
    if (stripeSettings.subpixel) found = table;
    TraceStripe(table, first, last, canvas);
    FilterStripe(table, first, last);

    // slope[i] < 4 in magnitude: the column moves by less than a pixel from
    // row first + i - 1 to row first + i. Entry 1 stays 0 by design.
    std::array<int32_t, StripeTable::Rows + 1> slope;
    const int rows = last - first;
    slope[0] = slope[1] = 0;
    for (int i = 2; i <= rows; ++i) {
      const Ext step = static_cast<Ext>(table.column[first + i]) - table.column[first + i - 1];
      slope[i] = static_cast<int32_t>(Trunc(4 * step));
    }

    canvas.SetPenColour(kSlopeColour);
    canvas.MoveTo(area.x1 - kSlopeGraphOffset - slope[0], first);
    for (int i = 1; i <= rows; ++i) canvas.LineTo(area.x1 - kSlopeGraphOffset - slope[i], first + i);

    // From the bottom up: each run of nearly vertical rows gives its lowest row.
    auto flat = [&](int i) { return std::abs(slope[i]) < 4; };
    for (int i = rows; i > 1; --i) {
      if (!flat(i) || corners >= kMaxCornerRows) continue;
      const int row = first + i;
      cornerRows[corners] = row;
      cornerColumns[corners++] = table.column[row];
      const Ext column = table.column[row];
      canvas.Ellipse(static_cast<int>(Trunc(column - kCornerRadius)), row - kCornerRadius,
                     static_cast<int>(Trunc(column + kCornerRadius)), row + kCornerRadius);
      while (i > 1 && flat(i)) --i;
      if (stripeSettings.subpixel) {
        // The mean of the stretch's own estimates, rows first + i + 1 .. row.
        if (const auto mean = StretchColumn(found, first + i + 1, row)) cornerColumns[corners - 1] = *mean;
      }
    }
  }

  if (corners < 3) {
    platform.ShowMessage(kReferenceFailedMessage);
    return ReferenceOutcome::NotFound;
  }
  // Points 1 to 5 are Edit5/Edit6 .. Edit13/Edit14; with three or four
  // corners the edits of the missing points keep their texts. Both texts
  // are whole numbers (the filtered column truncated toward zero): the
  // settings file holds screen coordinates as integers, so a fractional
  // text would make the settings SAVE fail right after Ref_read. With
  // Sub-pixel the screen X keeps its fraction for the solve, and SAVE
  // rounds it.
  for (int j = 0; j < std::min(corners, 5); ++j) {
    const int row = cornerRows[j];
    const float column = cornerColumns[j];
    settings.Edit(5 + 2 * j).text =
        settings.CheckBox5 ? GeneralNumberText(column) : WholeNumberText(Trunc(column));
    settings.Edit(6 + 2 * j).text = WholeNumberText(row);
  }
  platform.SettingsChanged();
  SolveCalibration(settings, calib, platform);
  platform.RepaintNow();
  return ReferenceOutcome::Found;
}

}  // namespace km
