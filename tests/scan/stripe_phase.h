#pragma once
// How a stripe-centre estimate errs with the stripe's sub-pixel position:
// rows of a known stripe swept across one pixel, the estimate's mean error
// at each position (its bias) and its scatter between rows.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/raster.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/stripe_detection.h"
#include "synth/scene_renderer.h"

namespace km::test {

// Rows of a frame with a stripe whose true centre in row y is centres[y].
struct StripeRows {
  Raster raster;
  std::vector<double> centres;
};

// Renders `rows` rows with the stripe near column `centre` (its fraction is
// the phase studied; a model may move whole rows by whole columns); seed
// picks the noise.
using RowModel = std::function<StripeRows(double centre, int rows, uint32_t seed)>;

// An estimate as SlitStripeCentre takes it: row intensities v[0 .. W], the
// detector's whole column, the stripe's widest extent.
using CentreEstimate = std::function<double(const int32_t* v, int W, int column, int maxWidth)>;

inline constexpr int kPhaseRowWidth = 96;
inline constexpr double kPhaseRowCentre = 44;
// The widest extent of a 640-column frame's stripe (the scenes' size).
inline constexpr int kPhaseMaxWidth = 10;

// Whole columns by which row y of a model's rows moves the stripe: 0 .. 7,
// so that a JPEG's 8 x 8 blocks meet the stripe at every offset.
inline int RowShift(int y) { return y % 8; }

// The renderer's stripe as the synthetic frames draw it, over a solid
// facing the camera at the given cosine, or over the background (facing
// below -1); noise as in the frames when noisy.
inline RowModel RenderedStripe(double facing, bool noisy) {
  return [facing, noisy](double centre, int rows, uint32_t seed) {
    StripeRows s;
    s.raster.Resize(kPhaseRowWidth, rows);
    const std::array<double, 3> grey = facing < -1 ? synth::BackgroundGrey() : synth::SolidGrey(facing);
    const std::vector<std::array<double, 3>> under(kPhaseRowWidth, grey);
    std::mt19937 rng(seed);
    for (int y = 0; y < rows; ++y) {
      s.centres.push_back(centre + RowShift(y));
      synth::DrawStripeRow(under, s.centres.back(), noisy ? &rng : nullptr, s.raster.Row(y));
    }
    return s;
  };
}

// A grey stripe of intensity (red + green + blue) background(x) + peak *
// profile, the profile integrated over each pixel (`integral(a, b)`: its
// integral from a to b pixels off the centre), every channel clipped at 255.
inline RowModel GreyStripe(std::function<double(double, double)> integral, double peak,
                           std::function<double(double)> background) {
  return [integral, peak, background](double centre, int rows, uint32_t) {
    StripeRows s;
    s.raster.Resize(kPhaseRowWidth, rows);
    for (int y = 0; y < rows; ++y) {
      s.centres.push_back(centre + RowShift(y));
      uint8_t* out = s.raster.Row(y);
      for (int i = 0; i < kPhaseRowWidth; ++i) {
        const double a = i - 0.5 - s.centres.back();
        const double value = (background(i) + peak * integral(a, a + 1)) / 3;
        const auto byte = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = byte;
      }
    }
    return s;
  };
}

// A Gaussian profile of the given deviation (height 1), integrated.
inline std::function<double(double, double)> GaussianIntegral(double sigma) {
  return [sigma](double a, double b) {
    const double k = sigma * std::sqrt(M_PI / 2);
    return k * (std::erf(b / (sigma * std::sqrt(2.0))) - std::erf(a / (sigma * std::sqrt(2.0))));
  };
}

// The model's rows after a round trip through a JPEG file of the given
// quality.
inline RowModel ThroughJpeg(RowModel model, int quality) {
  return [model, quality](double centre, int rows, uint32_t seed) {
    StripeRows s = model(centre, rows, seed);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("stripe_phase_" + std::to_string(::getpid()) + ".jpg");
    WriteJpegFile(path.string(), s.raster, quality);
    const bool decoded = DecodeJpegFile(path.string(), s.raster);
    std::filesystem::remove(path);
    if (!decoded) s.centres.clear();
    return s;
  };
}

struct PhaseBias {
  double largest = 0;  // largest |mean error| over the phases, columns
  double rms = 0;      // root mean square of the mean errors over the phases
  double scatter = 0;  // root mean square of the rows' errors about their phase's mean
  int missed = 0;      // rows that the standard detector did not find (estimated from near the centre)
  int rows = 0;
};

// Sweeps the stripe's centre over `phases` positions across one pixel and
// measures the estimate on each row, from the column the standard Slit
// detector finds (or, where it finds none, from two columns left of the
// centre, where the rising edge lies).
inline PhaseBias MeasurePhaseBias(const RowModel& model, const CentreEstimate& estimate, int phases = 40,
                                  int rows = 1) {
  PhaseBias b;
  double sumSquares = 0, scatterSquares = 0;
  std::vector<int32_t> v(kPhaseRowWidth);
  for (int k = 0; k < phases; ++k) {
    const StripeRows s = model(kPhaseRowCentre + static_cast<double>(k) / phases, rows, 1000 + k);
    if (s.centres.empty()) return PhaseBias{1e9, 1e9, 1e9, rows, rows};
    StripeTable table;
    DetectStripeRows(s.raster, PixelRect{0, 0, kPhaseRowWidth - 1, rows - 1}, table,
                     StripeSettings{false, 20, 320.0F});
    std::vector<double> errors;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* p = s.raster.Row(y);
      for (int i = 0; i < kPhaseRowWidth; ++i) v[i] = p[3 * i] + p[3 * i + 1] + p[3 * i + 2];
      int column = static_cast<int>(table.column[y]);
      if (table.column[y] < 0) {
        ++b.missed;
        column = static_cast<int>(std::lround(s.centres[y])) - 2;
      }
      errors.push_back(estimate(v.data(), kPhaseRowWidth - 1, column, kPhaseMaxWidth) - s.centres[y]);
    }
    double mean = 0;
    for (double e : errors) mean += e;
    mean /= rows;
    for (double e : errors) scatterSquares += (e - mean) * (e - mean);
    b.largest = std::max(b.largest, std::abs(mean));
    sumSquares += mean * mean;
  }
  b.rms = std::sqrt(sumSquares / phases);
  b.scatter = std::sqrt(scatterSquares / (phases * rows));
  b.rows = phases * rows;
  return b;
}

}  // namespace km::test
