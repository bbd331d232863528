// The laser-line detector on small hand-made frames: a line of a known
// colour and centre over backgrounds that beat it in brightness.

#include "scan/laser_line_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "calib/settings_state.h"
#include "common/raster_canvas.h"

namespace km {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 48;
const PixelRect kArea{0, 0, kWidth - 1, kHeight - 1};

// Byte offset of a colour in a blue-green-red pixel.
int ChannelOf(int laser) { return laser == kLaserRed ? 2 : laser == kLaserGreen ? 1 : 0; }

Raster Filled(uint8_t b, uint8_t g, uint8_t r) {
  Raster raster;
  raster.Resize(kWidth, kHeight);
  for (size_t i = 0; i < raster.pixels.size(); i += 3) {
    raster.pixels[i] = b;
    raster.pixels[i + 1] = g;
    raster.pixels[i + 2] = r;
  }
  return raster;
}

// Adds a line of the given channel (all three for white): a Gaussian
// profile of the given height and width (standard deviation, pixels)
// centred at centre(y) in rows first .. last.
void AddLine(Raster& raster, int laser, double height, double sigma, const std::function<double(int)>& centre,
             int first = 0, int last = kHeight - 1) {
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double d = x - centre(y);
      const double v = height * std::exp(-0.5 * d * d / (sigma * sigma));
      for (int c = 0; c < 3; ++c) {
        if (laser != kLaserWhite && c != ChannelOf(laser)) continue;
        uint8_t& p = raster.Row(y)[3 * x + c];
        p = static_cast<uint8_t>(std::clamp<long>(std::lround(p + v), 0, 255));
      }
    }
  }
}

StripeTable Detect(const Raster& frame, int laser, const Raster* background = nullptr) {
  StripeTable table;
  table.column.fill(-2);
  LaserLineBuffers buffers;
  DetectLaserLineRows(frame, background, kArea, table, laser, buffers);
  return table;
}

// Rows of the table within tolerance of centre(y); -1 rows count as misses.
int RowsAt(const StripeTable& table, const std::function<double(int)>& centre, double tolerance) {
  int rows = 0;
  for (int y = 0; y < kHeight; ++y)
    if (table.column[y] >= 0 && std::abs(table.column[y] - centre(y)) <= tolerance) ++rows;
  return rows;
}

int RowsWithColumn(const StripeTable& table) {
  int rows = 0;
  for (int y = 0; y < kHeight; ++y) rows += table.column[y] >= 0;
  return rows;
}

const auto kSlanted = [](int y) { return 70.3 + 0.37 * y; };

// Each colour is found by its own colour at the sub-pixel centre, on a grey
// surface with bright grey printed bars that outshine it in sum; the other
// colours see no line in it.
TEST(LaserLineDetection, FindsItsOwnColourAndIgnoresGreyPatterns) {
  for (const int laser : {kLaserRed, kLaserGreen, kLaserBlue, kLaserWhite}) {
    SCOPED_TRACE(laser);
    Raster frame = Filled(90, 90, 90);
    // Printed pattern: grey bars, brighter than the line in red + green + blue.
    if (laser != kLaserWhite)
      for (const int bar : {20, 40, 120, 140})
        AddLine(frame, kLaserWhite, 150, 1.5, [bar](int) { return bar; });
    AddLine(frame, laser, 90, 1.3, kSlanted);
    EXPECT_EQ(RowsAt(Detect(frame, laser), kSlanted, 0.3), kHeight);
    if (laser == kLaserWhite) continue;
    for (const int other : {kLaserRed, kLaserGreen, kLaserBlue})
      if (other != laser) {
        EXPECT_EQ(RowsWithColumn(Detect(frame, other)), 0) << other;
      }
  }
}

// A bright line's core clips to white, with its colour only in the halo:
// the core is the line's centre, not a gap between two lines.
TEST(LaserLineDetection, ClippedWhiteCoreIsPartOfTheLine) {
  Raster frame = Filled(40, 40, 40);
  AddLine(frame, kLaserRed, 400, 3.0, kSlanted);    // red halo, clipped red core
  AddLine(frame, kLaserWhite, 600, 1.0, kSlanted);  // the core clipped in every channel
  const StripeTable table = Detect(frame, kLaserRed);
  EXPECT_EQ(RowsAt(table, kSlanted, 0.3), kHeight);
}

// A bright line as a sensor blooms and JPEG stores it: the light beyond
// the top of the scale spills into the other channels (bloom per channel,
// blue-green-red), and every channel stops at cap, short of 255, as JPEG's
// ringing leaves a clipped core. Its colour is washed out where its light
// is strongest, so the colour signal has a hole with a peak either side.
void AddBloomedLine(Raster& raster, int laser, double height, double sigma,
                    const std::array<double, 3>& bloom, int cap) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double d = x - kSlanted(y);
      const double light = height * std::exp(-0.5 * d * d / (sigma * sigma));
      uint8_t* p = raster.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        const double add =
            c == ChannelOf(laser) ? light : bloom[static_cast<size_t>(c)] * std::max(0.0, light - 255);
        p[c] = static_cast<uint8_t>(std::min<long>(std::lround(p[c] + add), cap));
      }
    }
}

// The clipped core is found below the top of the scale, also where the
// laser channel clips before the others bloom and where the surface keeps
// one channel low (a yellow surface under a green laser): the column is
// the core's centre, not one of the peaks beside it. A surface of that
// colour wider than a line, clipped too, is no line.
TEST(LaserLineDetection, ClippedCoreBelowTheTopOfTheScaleIsTheLinesCentre) {
  struct Case {
    const char* name;
    int laser;
    std::array<uint8_t, 3> surface;  // blue, green, red
    std::array<double, 3> bloom;
  };
  const Case cases[] = {
      {"white core on grey", kLaserRed, {40, 40, 40}, {1.0, 1.0, 0}},
      {"yellow surface, green laser", kLaserGreen, {30, 150, 170}, {0.25, 0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster frame = Filled(c.surface[0], c.surface[1], c.surface[2]);
    AddBloomedLine(frame, c.laser, 900, 2.5, c.bloom, 244);
    EXPECT_EQ(RowsAt(Detect(frame, c.laser), kSlanted, 0.3), kHeight);
  }
  Raster surface = Filled(30, 150, 170);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 60; x < 100; ++x) {
      uint8_t* p = surface.Row(y) + 3 * x;
      p[1] = 250;
      p[2] = 235;
    }
  EXPECT_EQ(RowsWithColumn(Detect(surface, kLaserGreen)), 0);

  // A white streak over one side of a line (a specular rim, an edge lit
  // from one side), clipped and washed out, with most of the line's colour
  // on its other side: its halo is lopsided, so it is no core, and the
  // column stays on the line's colour (which the streak hides in part),
  // not on the streak.
  Raster streak = Filled(40, 40, 40);
  AddLine(streak, kLaserGreen, 100, 3.0, kSlanted);
  const auto streakRight = [](int y) { return std::lround(kSlanted(y)) - 1; };
  for (int y = 0; y < kHeight; ++y) std::fill_n(streak.Row(y) + 3 * (streakRight(y) - 1), 6, uint8_t{245});
  const StripeTable table = Detect(streak, kLaserGreen);
  int onColour = 0;
  for (int y = 0; y < kHeight; ++y)
    onColour += table.column[y] > streakRight(y) + 0.5 && std::abs(table.column[y] - kSlanted(y)) <= 2.0;
  EXPECT_EQ(onColour, kHeight);
}

// A red printed line, as narrow as the laser, is in the laser-off frame
// too: subtracted, only the laser remains. Without it the rows are
// ambiguous or wrong, never the laser in every row.
TEST(LaserLineDetection, BackgroundFrameRemovesPrintedLinesOfTheLaserColour) {
  Raster off = Filled(60, 60, 60);
  AddLine(off, kLaserRed, 120, 1.5, [](int) { return 30.0; });
  Raster frame = off;
  AddLine(frame, kLaserRed, 120, 1.5, kSlanted);
  EXPECT_EQ(RowsAt(Detect(frame, kLaserRed, &off), kSlanted, 0.3), kHeight);
  EXPECT_LT(RowsAt(Detect(frame, kLaserRed), kSlanted, 0.3), kHeight);
  // A background of another size is not used.
  Raster small = off;
  small.Resize(kWidth - 1, kHeight);
  EXPECT_LT(RowsAt(Detect(frame, kLaserRed, &small), kSlanted, 0.3), kHeight);
}

// Rows without a line: a surface of the laser's colour wider than a line,
// noise, and a single glint get no column.
TEST(LaserLineDetection, NoColumnWithoutALine) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 6);
  Raster frame = Filled(80, 80, 80);
  for (auto& p : frame.pixels)
    p = static_cast<uint8_t>(std::clamp<long>(std::lround(p + noise(rng)), 0, 255));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 100; x < 130; ++x) frame.Row(y)[3 * x + 2] = 200;  // a red surface, 30 px wide
  AddLine(
      frame, kLaserRed, 120, 1.2, [](int) { return 50.0; }, 20, 20);  // a glint in one row
  EXPECT_EQ(RowsWithColumn(Detect(frame, kLaserRed)), 0);
}

// A weaker second line (a reflection) beside the laser: the rows keep the
// line that continues from the rows where the laser stands alone. Two
// equal lines with nothing to tell them apart leave every row without a
// column rather than a guess.
TEST(LaserLineDetection, SeveralCandidatesFollowTheLineOrStayEmpty) {
  Raster frame = Filled(50, 50, 50);
  AddLine(frame, kLaserRed, 140, 1.3, kSlanted);
  const auto reflection = [](int y) { return 120.0 - 0.2 * y; };
  AddLine(frame, kLaserRed, 80, 1.3, reflection, 10, kHeight - 1);
  const StripeTable table = Detect(frame, kLaserRed);
  EXPECT_EQ(RowsAt(table, kSlanted, 0.3), kHeight);

  Raster twins = Filled(50, 50, 50);
  AddLine(twins, kLaserRed, 140, 1.3, [](int) { return 40.0; });
  AddLine(twins, kLaserRed, 140, 1.3, [](int) { return 110.0; });
  EXPECT_EQ(RowsWithColumn(Detect(twins, kLaserRed)), 0);
}

// Stored line: gaps of up to two rows are interpolated, longer gaps stay
// empty (no fabricated surface), and the three-row average applies only
// to rows with a line above and below.
TEST(LaserLineDetection, StoredLineFillsShortGapsAndFiltersWithinRuns) {
  Raster picture = Filled(0, 0, 0);
  RasterCanvas canvas;
  canvas.SetTarget(&picture);
  StripeTable table;
  table.column.fill(-1);
  // Rows 0 .. 14: 10 at row 0, a one-row gap, a two-row gap, a three-row gap.
  const float rows[] = {10, -1, 12, 13, -1, -1, 16, 17, -1, -1, -1, 21, 22, 23, 24};
  for (int y = 0; y < 15; ++y) table.column[y] = rows[y];

  StripeTable unfiltered = table;
  StoreLaserLine(unfiltered, 0, 14, false, canvas);
  const float filled[] = {10, 11, 12, 13, 14, 15, 16, 17, -1, -1, -1, 21, 22, 23, 24};
  for (int y = 0; y < 15; ++y) EXPECT_FLOAT_EQ(unfiltered.column[y], filled[y]) << y;

  // The filter: in place down each run (rows 1 .. 6 and 12 .. 13); the
  // ends of each run (0, 7, 11, 14) keep their columns.
  StoreLaserLine(table, 0, 14, true, canvas);
  StripeTable expected = unfiltered;
  FilterStripe(expected, 0, 7);
  FilterStripe(expected, 11, 14);
  for (int y = 0; y < 15; ++y) EXPECT_FLOAT_EQ(table.column[y], expected.column[y]) << y;
  EXPECT_EQ(table.column[9], -1);
  // On a straight line the filter changes nothing.
  for (int y = 0; y < 15; ++y)
    if (filled[y] >= 0) {
      EXPECT_NEAR(table.column[y], filled[y], 1e-4) << y;
    }
}

}  // namespace
}  // namespace km
