#include "scan/reference_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// A straight line column = a + b * row, fitted by least squares.
struct RowLine {
  double a = 0, b = 0;
  double At(double row) const { return a + b * row; }
};

// Fewest rows a line is fitted to, and most rows taken from either stretch
// (the nearest to the corner).
constexpr int kMinFitRows = 2;
constexpr int kMaxFitRows = 40;
// Two lines cross only where their slopes differ by at least this many
// columns per row (a nearly vertical stretch moves by less than one column
// per row, the stretch below it by at least one). A crossing farther than
// kMaxCornerShift rows from the whole-row corner is not believed.
constexpr double kMinSlopeDifference = 0.5;
constexpr double kMaxCornerShift = 3;
// The whole-row corner lies up to about a row and a half from the true one,
// and the filter lists a stretch as starting a row late: the first fit
// leaves out the rows within kFirstMargin of the whole-row corner and the
// row above the next stretch. The later fits take every row that lies
// wholly on its stretch by the corners found so far.
constexpr double kFirstMargin = 1;
constexpr double kPixelHalf = 0.5;
constexpr int kFits = 3;

// The row where two lines cross; nothing when they are nearly parallel.
std::optional<double> Crossing(const RowLine& p, const RowLine& q) {
  const double slopes = p.b - q.b;
  if (std::abs(slopes) < kMinSlopeDifference) return std::nullopt;
  return (q.a - p.a) / slopes;
}

// The line through the rows top .. bottom of found that hold a stripe;
// nothing with fewer than kMinFitRows of them. A vertical line is their
// mean column.
std::optional<RowLine> FitRowLine(const StripeTable& found, int top, int bottom, bool vertical = false) {
  double n = 0, sr = 0, sc = 0;
  for (int r = top; r <= bottom; ++r) {
    if (found.column[r] < 0) continue;
    n += 1, sr += r, sc += found.column[r];
  }
  if (n < kMinFitRows) return std::nullopt;
  const double meanRow = sr / n, meanColumn = sc / n;
  if (vertical) return RowLine{meanColumn, 0};
  double srr = 0, src = 0;
  for (int r = top; r <= bottom; ++r) {
    if (found.column[r] < 0) continue;
    srr += (r - meanRow) * (r - meanRow);
    src += (r - meanRow) * (found.column[r] - meanColumn);
  }
  const double b = src / srr;
  return RowLine{meanColumn - b * meanRow, b};
}

// A corner between rows, and the line of its nearly vertical stretch.
struct SubRowCorner {
  double row = 0, column = 0;
  RowLine stretch;
};

// Where the nearly vertical stretch, rows top .. row (row: its lowest, as
// the filtered rows list it), meets the stretch below it, rows row + 1 ..
// below (below: the row above the next nearly vertical stretch, or the
// span's last row): the crossing of lines fitted to the sub-pixel columns
// of found, leaving out the two rows at the top of the stretch (where it
// turns from the one above) and the rows that the corner, or the next
// stretch (lowerStretch, when its line is known), shares with the stretch
// below. A stretch below that has fewer than two rows wholly its own takes
// the row it shares with the next stretch as well. Nothing where either
// fit has too few rows, the lines are nearly parallel or they cross far
// from row.
// The nearly vertical stretch's line is taken as vertical, at the mean of
// its columns: the solve's geometry holds the screen X of a point at one
// depth the same in every row, and a slope fitted to the 25 to 30 rows of a
// stretch in a 640 by 480 frame moves its end by 0.02 to 0.06 column of
// noise (measured on rendered frames: the Scan mode cylinder's median
// halved).
std::optional<SubRowCorner> CornerBetweenRows(const StripeTable& found, int top, int row, int below,
                                              const RowLine* lowerStretch) {
  double corner = row;
  std::optional<RowLine> upper, lower;
  for (int fit = 0; fit < kFits; ++fit) {
    const double margin = fit == 0 ? kFirstMargin : kPixelHalf;
    const int upperEnd = static_cast<int>(std::floor(corner - margin));
    const int lowerStart = static_cast<int>(std::ceil(corner + margin));
    int lowerEnd = below - 1;
    if (fit > 0 && lowerStretch) {
      if (const auto end = Crossing(*lower, *lowerStretch))
        lowerEnd = std::min(below, static_cast<int>(std::floor(*end - margin)));
    }
    upper = FitRowLine(found, std::max(top + 2, upperEnd - kMaxFitRows + 1), upperEnd, true);
    lower = FitRowLine(found, lowerStart, std::min(lowerEnd, lowerStart + kMaxFitRows - 1));
    if (!lower) lower = FitRowLine(found, lowerStart, std::min(below, lowerEnd + 1));
    if (!upper || !lower) return std::nullopt;
    const auto crossing = Crossing(*upper, *lower);
    if (!crossing || !(std::abs(*crossing - row) <= kMaxCornerShift)) return std::nullopt;
    corner = *crossing;
  }
  return SubRowCorner{corner, upper->At(corner), *upper};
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

  // With Sub-pixel a corner's row may lie between two rows.
  std::array<float, kMaxCornerRows> cornerRows;
  std::array<float, kMaxCornerRows> cornerColumns;
  int corners = 0;
  StripeTable found;  // the rows as detected, before gap filling and filter
  // Sub-pixel columns (the option, or the laser-line detector, whose
  // columns always are): the corners keep their fractions, as the scan's
  // rows do; truncated, the calibration would sit half a pixel off them.
  const bool fractional = settings.CheckBox5 || stripeSettings.laserLine;
  if (const auto span = FindStripeSpan(table, area)) {
    const int first = span->first, last = span->last;
    // With Sub-pixel a corner's screen X comes from the estimates as the
    // rows found them: the filter would mix in the row below the corner,
    // where the stripe has already jumped to the next stretch.
    if (fractional) found = table;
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
    int below = last;  // the lowest row of the stretch below the next corner
    RowLine lowerStretch;
    bool hasLowerStretch = false;
    for (int i = rows; i > 1; --i) {
      if (!flat(i) || corners >= kMaxCornerRows) continue;
      const int row = first + i;
      cornerRows[corners] = static_cast<float>(row);
      cornerColumns[corners++] = table.column[row];
      const Ext column = table.column[row];
      canvas.Ellipse(static_cast<int>(Trunc(column - kCornerRadius)), row - kCornerRadius,
                     static_cast<int>(Trunc(column + kCornerRadius)), row + kCornerRadius);
      while (i > 1 && flat(i)) --i;
      if (fractional) {
        // Where the stretch, rows first + i .. row, meets the one below it;
        // where that cannot be fitted, the whole row and the mean of the
        // stretch's own estimates, rows first + i + 1 .. row.
        const auto corner =
            CornerBetweenRows(found, first + i, row, below, hasLowerStretch ? &lowerStretch : nullptr);
        hasLowerStretch = corner.has_value();
        if (corner) {
          cornerRows[corners - 1] = static_cast<float>(corner->row);
          cornerColumns[corners - 1] = static_cast<float>(corner->column);
          lowerStretch = corner->stretch;
        } else if (const auto mean = StretchColumn(found, first + i + 1, row)) {
          cornerColumns[corners - 1] = *mean;
        }
      }
      below = first + i - 1;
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
  // Sub-pixel both keep their fractions for the solve; SAVE rounds them on
  // the point lines and keeps the fractions on a line of their own.
  for (int j = 0; j < std::min(corners, 5); ++j) {
    const float row = cornerRows[j];
    const float column = cornerColumns[j];
    settings.Edit(5 + 2 * j).text = fractional ? GeneralNumberText(column) : WholeNumberText(Trunc(column));
    settings.Edit(6 + 2 * j).text =
        fractional ? GeneralNumberText(row) : WholeNumberText(static_cast<int64_t>(row));
  }
  platform.SettingsChanged();
  SolveCalibration(settings, calib, platform);
  platform.RepaintNow();
  return ReferenceOutcome::Found;
}

}  // namespace km
