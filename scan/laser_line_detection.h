#pragma once
// The laser-line detector: finds a coloured laser line in photographs, where
// texture, printed patterns, shading and ambient light are brighter than the
// line in sum but not in the laser's own colour.
//
// Per row of the rectangle:
// - signal: the laser channel minus the brighter of the two others (white:
//   the mean of the three), after subtracting a laser-off frame when one is
//   given. A bright line's clipped core, its colour washed out between a
//   balanced coloured halo on both sides, takes the top of the scale, so
//   the core is part of the line and not a hole in it;
// - the signal smoothed over three columns (1 2 1), its level and spread
//   taken robustly from the row itself (median and median absolute
//   deviation);
// - candidates: runs that stand clearly above that level, whose width at
//   half their height is that of a laser line (kMinLineWidth ..
//   kMaxLineWidth, plus the two columns the smoothing adds); weak runs
//   beside a much stronger one are dropped;
// - a row with several candidates keeps the one that continues the line of
//   the rows above or below it; a row that stays ambiguous gets no column,
//   and so does a lone detection that no neighbouring row supports;
// - the column is the sub-pixel centre: the centroid of the smoothed
//   signal above half the peak's height, near the peak; on a clipped core,
//   the middle of the core's brightness at half its height. Where the
//   row's own brightness (luma, which JPEG keeps for every pixel while it
//   shares the colour between pixels and rows) shows the line cleanly, and
//   the same centroid on the luma lies within what the shared colour can
//   have moved the line, the mean of the two centres.
//
// Columns are image pixels with each pixel's centre at a whole number, -1
// for a row without line.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/pixel_rect.h"
#include "common/platform.h"
#include "common/raster.h"
#include "common/scan_limits.h"
#include "scan/point_cloud_store.h"
#include "scan/stripe_detection.h"

namespace km {

// Widths (pixels, at half the height above the row's level) of a laser
// line: a focused line is one to a few pixels wide; a bright line's clipped
// core with its halo and bloom reaches twenty to twenty-five on the frames
// of a camera of a few megapixels. Wider runs
// are lit surfaces of the laser's colour, not the line. Measured on the smoothed signal, which widens a line
// by up to two columns.
inline constexpr int kMinLineWidth = 1;
inline constexpr int kMaxLineWidth = 25;

// Candidates kept per row (the strongest).
inline constexpr int kMaxLineCandidates = 4;

// One run of the signal that may be the line.
struct LineCandidate {
  float column = -1;   // sub-pixel centre, image pixels
  int32_t height = 0;  // peak of the smoothed signal above the row's level
  int32_t track = -1;  // the line over rows that it belongs to
  bool core = false;   // centred on a clipped core
};

// Work memory of the detector, reused from frame to frame.
struct LaserLineBuffers {
  std::array<int32_t, kMaxRectColumns> signal;
  std::array<int32_t, kMaxRectColumns> smooth;
  std::array<uint16_t, 512> histogram;
  // kMaxLineCandidates per row of the area, strongest first; count per row.
  std::vector<LineCandidate> candidates;
  std::vector<uint8_t> counts;
  // Summed heights of each track's candidates.
  std::vector<int64_t> trackStrength;
};

// Writes table[y] for every row y1 .. y2 of area (from ClipDetectionRect):
// the line's sub-pixel column or -1. laser is a LaserColour. background,
// when given, is the laser-off frame of the same view; it is used only when
// it has the frame's size.
void DetectLaserLineRows(const Raster& frame, const Raster* background, const PixelRect& area,
                         StripeTable& table, int laser, LaserLineBuffers& buffers);

// Rows between two rows with a line where the stored line is interpolated;
// longer gaps stay without points.
inline constexpr int kMaxFilledRows = 2;

// The laser-line detector's stored line for rows first .. last (the span of
// FindStripeSpan): gaps of at most kMaxFilledRows rows are filled linearly,
// the trace is drawn (light blue segments to rows with a line, yellow over
// a filled gap, nothing over a longer gap; the segment into the last row is
// not drawn), and with filter the three-row average is applied to each row
// that has a line above and below it (each run of consecutive rows as
// FilterStripe does).
void StoreLaserLine(StripeTable& table, int first, int last, bool filter, Canvas& canvas);

}  // namespace km
