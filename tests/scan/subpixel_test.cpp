// The sub-pixel estimate against rows whose stripe centre is known: the
// detector finds the row, the estimate must land on the centre.

#include "scan/subpixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::RowsRaster;

// A row of n pixels: background(x) plus peak * profile(x - centre), each
// pixel the mean of its profile over eight points across it (as a sensor
// integrates), clipped at 765 (every channel saturated).
std::vector<int> RenderRow(int n, double centre, double peak, const std::function<double(double)>& profile,
                           const std::function<double(double)>& background) {
  std::vector<int> row(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int k = 0; k < 8; ++k) sum += profile(i + (k + 0.5) / 8 - 0.5 - centre);
    row[static_cast<size_t>(i)] = static_cast<int>(std::clamp(std::lround(background(i) + peak * sum / 8), 0L, 765L));
  }
  return row;
}

double Gauss(double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); }
// A line of light as a lens images it: a flat core over a scatter halo
// that starts at a fifth of the peak at the core's edges (without the halo
// the five-pixel smoothing leaves a narrow line below the detector's
// brightness bound).
double Line(double x, double halfWidth) {
  const double a = std::abs(x);
  return a <= halfWidth ? 1.0 : 0.2 * std::exp(-(a - halfWidth) / 4.5);
}

struct SubpixelCase {
  const char* name;
  double centre;  // true centre (Slit) or edge (Step), pixel centres at whole numbers
  double peak;
  std::function<double(double)> profile;
  std::function<double(double)> background;
  bool step;
  double tolerance;  // columns: a twentieth at most, a tenth for the step edges and the two-pixel line
};

class SubpixelRow : public ::testing::TestWithParam<SubpixelCase> {};

TEST_P(SubpixelRow, EstimateLandsOnTheKnownCentre) {
  const SubpixelCase& c = GetParam();
  constexpr int n = 96;
  const std::vector<int> row = RenderRow(n, c.centre, c.peak, c.profile, c.background);
  const Raster raster = RowsRaster({row, row, row});
  StripeSettings settings{c.step, 20, 1024};
  StripeTable whole, refined;
  DetectStripeRows(raster, PixelRect{0, 0, n - 1, 2}, whole, settings);
  settings.subpixel = true;
  DetectStripeRows(raster, PixelRect{0, 0, n - 1, 2}, refined, settings);
  ASSERT_GE(whole.column[1], 0) << "the detector finds the row";
  ASSERT_GE(refined.column[1], 0) << "and still finds it with Sub-pixel";
  EXPECT_NEAR(refined.column[1], c.centre, c.tolerance) << "whole column " << whole.column[1];
  // The same estimate on the reference detector's row.
  StripeTable reference;
  StripeRowBuffers buffers;
  DetectReferenceRows(raster, PixelRect{0, 0, n - 1, 2}, reference, settings, buffers);
  if (reference.column[1] >= 0) {
    EXPECT_NEAR(reference.column[1], c.centre, c.tolerance) << "Ref_read's row";
  }
}

const auto kFlat = [](double) { return 60.0; };
const auto kSloped = [](double x) { return 20.0 + 3.0 * x; };  // 3 grey levels a column, 305 at the right end

INSTANTIATE_TEST_SUITE_P(
    Subpixel, SubpixelRow,
    ::testing::Values(
        SubpixelCase{"CentredOnAPixel", 40.0, 500, [](double x) { return Line(x, 1.5); }, kFlat, false, 0.05},
        SubpixelCase{"BetweenTwoPixels", 40.5, 500, [](double x) { return Line(x, 1.5); }, kFlat, false, 0.05},
        SubpixelCase{"ThirdOfAPixel", 40.33, 500, [](double x) { return Line(x, 1.5); }, kFlat, false, 0.05},
        SubpixelCase{"GaussianLine", 40.3, 600, [](double x) { return Gauss(x, 2.5); }, kFlat, false, 0.02},
        SubpixelCase{"Saturated", 40.3, 1200, [](double x) { return Line(x, 1.5); }, kFlat, false, 0.05},
        SubpixelCase{"SaturatedGaussian", 40.3, 1000, [](double x) { return Gauss(x, 2.5); }, kFlat, false, 0.03},
        SubpixelCase{"TwoPixelsWide", 40.25, 600, [](double x) { return 0.6 * Line(x, 1.0) + 0.4 * Gauss(x, 3.0); }, kFlat, false, 0.1},
        SubpixelCase{"TenPixelsWide", 40.4, 500, [](double x) { return Line(x, 5.0); }, kFlat, false, 0.05},
        SubpixelCase{"OnASlopedBackground", 40.2, 400, [](double x) { return Line(x, 1.5); }, kSloped, false,
                     0.05},
        // Wide stripes whose skirts reach past the flanks next to the core:
        // flanks taken at whole columns beside the core's run tilted the
        // background line and put these 0.08 columns off.
        SubpixelCase{"WideGaussianOffPhase", 40.4, 560, [](double x) { return Gauss(x, 3.0); }, kFlat, false, 0.03},
        SubpixelCase{"WideGaussianOnASlope", 40.6, 490, [](double x) { return Gauss(x, 3.0); }, kSloped, false,
                     0.03},
        SubpixelCase{"NearTheRowsStart", 4.3, 500, [](double x) { return Line(x, 1.5); }, kFlat, false, 0.05},
        SubpixelCase{"BesideABrightEdge", 40.3, 500, [](double x) { return Line(x, 1.5); },
                     [](double x) { return x < 49.5 ? 60.0 : 250.0; }, false, 0.05},
        SubpixelCase{"StepEdgeOnAPixel", 40.0, 500, [](double x) { return x >= 0 ? 1.0 : 0.0; }, kFlat, true,
                     0.1},
        SubpixelCase{"StepEdgeBetweenPixels", 40.5, 500, [](double x) { return x >= 0 ? 1.0 : 0.0; }, kFlat, true,
                     0.1},
        SubpixelCase{"BlurredStepEdge", 40.3, 500,
                     [](double x) { return 0.5 * (1 + std::erf(x / (1.5 * std::sqrt(2.0)))); }, kFlat, true, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Subpixel, OffLeavesTheWholeColumnsAndRowsWithoutStripe) {
  std::vector<int> row = RenderRow(64, 30.4, 500, [](double x) { return Line(x, 1.5); }, kFlat);
  const Raster raster = RowsRaster({row, std::vector<int>(64, 60), row});
  StripeSettings settings{false, 20, 1024};
  StripeTable off, on;
  DetectStripeRows(raster, PixelRect{0, 0, 63, 2}, off, settings);
  settings.subpixel = true;
  DetectStripeRows(raster, PixelRect{0, 0, 63, 2}, on, settings);
  EXPECT_EQ(off.column[0], std::floor(off.column[0])) << "whole columns without the option";
  EXPECT_NE(on.column[0], off.column[0]);
  EXPECT_EQ(on.column[1], -1) << "a row without stripe stays without";
  EXPECT_EQ(off.column[1], -1);
}

}  // namespace
}  // namespace km
