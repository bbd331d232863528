#include "scan/subpixel.h"

#include <algorithm>
#include <cmath>

#include "scan/stripe_thresholds.h"

namespace km {
namespace {

// Pixels averaged for a background or level sample, and how far outside the
// core (or the edge's window) they start.
constexpr int kFlankPixels = 3;
constexpr int kFlankGap = 2;
// The five-pixel smoothing reaches two columns either side: the detected
// column lies up to that far from the raw edge.
constexpr int kSmoothingReach = 2;
// Step: the crossing is looked for from this many columns left of the
// detected one (the smoothed rise lags the raw edge) to kSmoothingReach + 1
// right of it.
constexpr int kStepLookBack = 6;

// Mean of intensity[from .. to] clipped to 0 .. W; nothing when the clipped
// range is empty.
bool MeanOf(const int32_t* v, int W, int from, int to, double& mean) {
  from = std::max(from, 0);
  to = std::min(to, W);
  if (from > to) return false;
  double sum = 0;
  for (int i = from; i <= to; ++i) sum += v[i];
  mean = sum / (to - from + 1);
  return true;
}

// Straight background line through two flank samples (at columns xl and xr).
struct Background {
  double xl = 0, levelL = 0, xr = 1, levelR = 0;
  double At(double x) const { return levelL + (levelR - levelL) * (x - xl) / (xr - xl); }
};

// v at a fractional column, interpolated linearly; 0 <= x <= W.
double ValueAt(const int32_t* v, int W, double x) {
  const int i = std::min(static_cast<int>(x), W - 1);
  return v[i] + (v[i + 1] - v[i]) * (x - i);
}

// Mean of up to kFlankPixels values of v, one pixel apart, the first at
// column `from` and the rest towards `step` (-1 or 1), leaving out those
// beyond 0 .. W; `at` is the mean of their columns. False when none is left.
bool FlankMean(const int32_t* v, int W, double from, int step, double& mean, double& at) {
  double sum = 0, columns = 0;
  int count = 0;
  for (int k = 0; k < kFlankPixels; ++k) {
    const double x = from + step * k;
    if (x < 0 || x > W) continue;
    sum += ValueAt(v, W, x);
    columns += x;
    ++count;
  }
  if (count == 0) return false;
  mean = sum / count;
  at = columns / count;
  return true;
}

// The run of pixels around peak p whose value exceeds the threshold at
// their column; [first, last].
template <typename Threshold>
void RunAbove(const int32_t* v, int W, int p, const Threshold& threshold, int& first, int& last) {
  first = last = p;
  while (first > 0 && v[first - 1] > threshold(first - 1)) --first;
  while (last < W && v[last + 1] > threshold(last + 1)) ++last;
}

}  // namespace

double SlitStripeCentre(const int32_t* v, int W, int column, int maxWidth) {
  const int lo = std::max(0, column - kSmoothingReach);
  const int hi = std::min(W, column + maxWidth + kSmoothingReach);
  int p = lo;
  for (int i = lo + 1; i <= hi; ++i)
    if (v[i] > v[p]) p = i;
  const double peak = v[p];

  // First guess of the core: above the middle between the darkest pixel
  // near the stripe and the peak.
  double darkest = peak;
  for (int i = std::max(0, lo - kFlankGap - kFlankPixels); i <= std::min(W, hi + kFlankGap + kFlankPixels); ++i)
    darkest = std::min<double>(darkest, v[i]);
  if (peak <= darkest) return column;  // a flat row: nothing to centre on
  int first = p, last = p;
  const double middle = 0.5 * (darkest + peak);
  RunAbove(v, W, p, [&](int) { return middle; }, first, last);

  // The background beside that core, left and right, sampled at the same
  // distance either side of the middle between the core's half-height
  // crossings and interpolated between pixels: the line then moves smoothly
  // with the stripe and stays symmetric about it, so that its slope does not
  // pull the centre one way at one sub-pixel position and the other way at
  // the next. The flanks start as far beyond the core as the core's half
  // width (at least kFlankGap), clear of a wide stripe's skirts.
  const auto crossing = [&](int i) { return i + (middle - v[i]) / (v[i + 1] - v[i]); };  // between i and i + 1
  const double left = first > 0 ? crossing(first - 1) : first - 0.5;
  const double right = last < W ? crossing(last) : last + 0.5;
  const double mid = 0.5 * (left + right);
  const double halfWidth = 0.5 * (right - left);
  const double reach = halfWidth + std::max<double>(kFlankGap, halfWidth) + 0.5;
  Background bg;
  const bool hasLeft = FlankMean(v, W, mid - reach, -1, bg.levelL, bg.xl);
  const bool hasRight = FlankMean(v, W, mid + reach, 1, bg.levelR, bg.xr);
  if (!hasLeft && !hasRight) bg.levelL = bg.levelR = darkest;
  if (!hasLeft) bg.levelL = bg.levelR, bg.xl = bg.xr - 1;
  if (!hasRight) bg.levelR = bg.levelL, bg.xr = bg.xl + 1;

  const double height = peak - bg.At(p);
  if (height <= 0) return column;
  const auto threshold = [&](int i) { return bg.At(i) + kCoreFraction * height; };
  RunAbove(v, W, p, threshold, first, last);
  double weight = 0, moment = 0;
  for (int i = first; i <= last; ++i) {
    const double w = v[i] - threshold(i);
    weight += w;
    moment += w * i;
  }
  return weight > 0 ? moment / weight : p;
}

double StepEdgeCrossing(const int32_t* v, int W, int column) {
  const int lo = std::max(0, column - kStepLookBack);
  const int hi = std::min(W, column + kSmoothingReach + 1);
  double dark = 0, lit = 0;
  if (!MeanOf(v, W, lo - kFlankPixels, lo - 1, dark)) dark = v[lo];
  if (!MeanOf(v, W, hi + 1, hi + kFlankPixels, lit)) lit = v[hi];
  if (lit <= dark) return column;
  const double half = 0.5 * (dark + lit);
  double best = column;
  double bestDistance = -1;
  for (int j = lo; j < hi; ++j) {
    if (!(v[j] <= half && v[j + 1] > half)) continue;
    const double x = j + (half - v[j]) / (v[j + 1] - v[j]);
    const double distance = std::abs(x - column);
    if (bestDistance < 0 || distance < bestDistance) best = x, bestDistance = distance;
  }
  return best;
}

void RefineStripeColumns(const Raster& raster, const PixelRect& area, StripeTable& table,
                         const StripeSettings& settings, StripeRowBuffers& buffers) {
  const int W = area.x2 - area.x1;
  if (W < 4) return;
  const int maxWidth = static_cast<int>(std::ceil(static_cast<Ext>(settings.centreX) * kNarrowFraction));
  int32_t* v = buffers.intensity.data();
  for (int y = area.y1; y <= area.y2; ++y) {
    const float detected = table.column[y];
    if (detected < 0) continue;  // -1: no stripe in this row
    const uint8_t* pixels = raster.Row(y) + static_cast<size_t>(area.x1) * 3;
    for (int i = 0; i <= W; ++i) v[i] = pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2];
    const int column = static_cast<int>(detected) - area.x1;
    const double offset = settings.stepLighting ? StepEdgeCrossing(v, W, column)
                                                : SlitStripeCentre(v, W, column, maxWidth);
    table.column[y] = static_cast<float>(area.x1 + offset);
  }
}

}  // namespace km
