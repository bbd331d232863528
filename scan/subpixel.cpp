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

  // The background beside that core, left and right.
  Background bg;
  const bool hasLeft = MeanOf(v, W, first - kFlankGap - kFlankPixels, first - kFlankGap - 1, bg.levelL);
  const bool hasRight = MeanOf(v, W, last + kFlankGap + 1, last + kFlankGap + kFlankPixels, bg.levelR);
  bg.xl = first - kFlankGap - 0.5 * (kFlankPixels + 1);
  bg.xr = last + kFlankGap + 0.5 * (kFlankPixels + 1);
  if (!hasLeft && !hasRight) bg.levelL = bg.levelR = darkest;
  if (!hasLeft) bg.levelL = bg.levelR;
  if (!hasRight) bg.levelR = bg.levelL;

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
