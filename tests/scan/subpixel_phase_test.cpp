// The Slit estimate's bias as the stripe's centre moves across one pixel:
// on the synthetic frames' stripe (drawn by the renderer's own row
// function, noiseless, noisy and through JPEG) and on Gaussian lines of
// several widths, dim and saturated, on a flat and a sloped background.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scan/subpixel.h"
#include "synth/scene_renderer.h"
#include "tests/scan/stripe_phase.h"

namespace km {
namespace {

using namespace test;

const CentreEstimate kSlit = [](const int32_t* v, int W, int column, int maxWidth) {
  return SlitStripeCentre(v, W, column, maxWidth);
};

std::string Describe(const PhaseBias& b) {
  char text[160];
  std::snprintf(text, sizeof text,
                "largest bias %.3f, rms bias %.3f, scatter %.3f columns (%d of %d rows not detected)",
                b.largest, b.rms, b.scatter, b.missed, b.rows);
  return text;
}

// The synthetic frames' stripe: a flat core with sharp edges over a halo,
// integrated over each pixel as a sensor gathers light, then clipped. The
// estimate follows its centre within a few hundredths of a column at every
// sub-pixel position, and the detector finds it at every one when there is
// no noise (a vertical cylinder keeps one position in every row, so a bias
// at any position would show in its scan).
struct RenderedCase {
  const char* name;
  RowModel model;
  int rows;
  double scatter;
};

TEST(SubpixelPhase, RenderedStripeFollowsTheCentreAtEveryPosition) {
  const RowModel noisyOnObject = RenderedStripe(0.6, true);
  const RowModel noisyOnBackground = RenderedStripe(-2, true);
  const std::vector<RenderedCase> cases = {
      {"on a solid facing the camera", RenderedStripe(1, false), 1, 0},
      {"on a solid seen obliquely", RenderedStripe(0.3, false), 1, 0},
      {"on the background", RenderedStripe(-2, false), 1, 0},
      {"on a solid, noisy", noisyOnObject, 24, 0.025},
      {"on the background, noisy", noisyOnBackground, 24, 0.025},
      {"on a solid, JPEG", ThroughJpeg(noisyOnObject, 90), 24, 0.045},
      {"on the background, JPEG", ThroughJpeg(noisyOnBackground, 90), 24, 0.045},
  };
  for (const RenderedCase& c : cases) {
    const PhaseBias b = MeasurePhaseBias(c.model, kSlit, 40, c.rows);
    SCOPED_TRACE(std::string(c.name) + ": " + Describe(b));
    RecordProperty(c.name, Describe(b));
    EXPECT_LE(b.largest, 0.04);
    EXPECT_LE(b.scatter, c.scatter);
    if (c.rows == 1) {
      EXPECT_EQ(b.missed, 0);
    }
  }
}

// Gaussian lines of deviation sigma, integrated over each pixel: peak
// below the clip level (0.8 of the room above the background) or at two and
// four times it. A saturated narrow line keeps one partly lit pixel on each
// side of its flat top, whose brightness follows the line's edge far from
// linearly: that case keeps the largest bias.
struct GaussianCase {
  double sigma;
  double peak;  // times the clip level; below 1: that part of the room above the background
  bool sloped;
  double largestBias;
};

TEST(SubpixelPhase, GaussianLinesOfEveryWidthAndBrightness) {
  const auto flat = [](double) { return 60.0; };
  const auto sloped = [](double x) { return 20.0 + 3.0 * x; };  // 3 grey levels a column
  const std::vector<GaussianCase> cases = {
      {0.7, 0.8, false, 0.05}, {0.7, 2, false, 0.05},  {0.7, 4, false, 0.15},   {0.7, 0.8, true, 0.05},
      {0.7, 2, true, 0.05},    {0.7, 4, true, 0.15},   {1.5, 0.8, false, 0.04}, {1.5, 2, false, 0.04},
      {1.5, 4, false, 0.06},   {1.5, 0.8, true, 0.04}, {1.5, 2, true, 0.05},    {1.5, 4, true, 0.11},
      {3.0, 0.8, false, 0.03}, {3.0, 2, false, 0.04},  {3.0, 4, false, 0.04},   {3.0, 0.8, true, 0.04},
      {3.0, 2, true, 0.05},    {3.0, 4, true, 0.08},
  };
  for (const GaussianCase& c : cases) {
    const std::function<double(double)> background =
        c.sloped ? std::function<double(double)>(sloped) : std::function<double(double)>(flat);
    const double peak = c.peak < 1 ? c.peak * (765 - background(kPhaseRowCentre)) : c.peak * 765;
    const PhaseBias b = MeasurePhaseBias(GreyStripe(GaussianIntegral(c.sigma), peak, background), kSlit);
    char name[96];
    std::snprintf(name, sizeof name, "sigma %.1f, peak %.1f, %s background", c.sigma, c.peak,
                  c.sloped ? "sloped" : "flat");
    SCOPED_TRACE(std::string(name) + ": " + Describe(b));
    RecordProperty(name, Describe(b));
    EXPECT_LE(b.largest, c.largestBias);
  }
}

}  // namespace
}  // namespace km
