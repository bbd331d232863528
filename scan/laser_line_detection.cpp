#include "scan/laser_line_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calib/settings_state.h"
#include "scan/subpixel.h"

namespace km {
namespace {

constexpr float kNoLine = -1.0f;

// A laser channel at or above this value is clipped: the line's true
// colour there is unknown.
constexpr int kClipped = 250;
// Pixels either side of a clipped run whose signal stands for the run.
constexpr int kHaloPixels = 2;

// A candidate stands above the row's level by at least kMinSignal levels
// of the signal and kNoiseFactor times the row's robust spread. The
// minimum keeps a clean, dark row (spread near zero) from reporting JPEG
// ringing; the spread keeps a textured row from reporting its texture.
constexpr int kMinSignal = 16;
constexpr double kNoiseFactor = 5.0;
// Interquartile range of a normal distribution in standard deviations.
constexpr double kIqrPerSigma = 1.349;
// Candidates lower than this part of the row's strongest are dropped.
constexpr int kWeakDivisor = 3;

// Continuity: a row with several candidates looks up to kNeighbourRows
// rows up and down for a row whose column is known; a candidate continues
// that line when it lies within kContinuityPixels plus kSlopePixels per
// row of distance from it.
constexpr int kNeighbourRows = 3;
constexpr double kContinuityPixels = 2.0;
constexpr double kSlopePixels = 1.5;
// A detection needs another within kSupportRows rows, within
// kSupportPixels plus kSupportSlope per row (steep parts of a profile move
// the line by several pixels a row).
constexpr int kSupportRows = 2;
constexpr double kSupportPixels = 2.0;
constexpr double kSupportSlope = 4.0;

// Byte offsets of the channels in a blue-green-red pixel: the laser's and
// the two others.
struct Channels {
  int laser, other1, other2;
};
Channels ChannelsOf(int laser) {
  switch (laser) {
    case kLaserGreen:
      return {1, 0, 2};
    case kLaserBlue:
      return {0, 1, 2};
    default:
      return {2, 0, 1};
  }
}

// The signal of one row into s[0 .. W]; clipped runs of the laser channel
// take the largest signal of their halo.
void RowSignal(const uint8_t* pixels, const uint8_t* off, int W, int laser, int32_t* s) {
  if (laser == kLaserWhite) {
    for (int i = 0; i <= W; ++i) {
      int sum = 0;
      for (int c = 0; c < 3; ++c)
        sum += off ? std::max(0, pixels[3 * i + c] - off[3 * i + c]) : pixels[3 * i + c];
      s[i] = sum / 3;
    }
    return;
  }
  const Channels ch = ChannelsOf(laser);
  if (off) {
    for (int i = 0; i <= W; ++i) {
      const uint8_t* p = pixels + 3 * i;
      const uint8_t* b = off + 3 * i;
      const int l = std::max(0, p[ch.laser] - b[ch.laser]);
      const int o = std::max({0, p[ch.other1] - b[ch.other1], p[ch.other2] - b[ch.other2]});
      s[i] = l - o;
    }
  } else {
    for (int i = 0; i <= W; ++i) {
      const uint8_t* p = pixels + 3 * i;
      s[i] = p[ch.laser] - std::max(p[ch.other1], p[ch.other2]);
    }
  }
  // Clipped runs: a bright line's core is often white (every channel
  // clipped), so its own signal is near zero; its halo still shows the
  // laser's colour. A run wider than a line is a lit surface: left as it is.
  for (int i = 0; i <= W; ++i) {
    if (pixels[3 * i + ch.laser] < kClipped) continue;
    int end = i;
    while (end < W && pixels[3 * (end + 1) + ch.laser] >= kClipped) ++end;
    if (end - i + 1 <= kMaxLineWidth) {
      int32_t halo = 0;
      for (int k = 1; k <= kHaloPixels; ++k) {
        if (i - k >= 0) halo = std::max(halo, s[i - k]);
        if (end + k <= W) halo = std::max(halo, s[end + k]);
      }
      for (int j = i; j <= end; ++j) s[j] = std::max(s[j], halo);
    }
    i = end;
  }
}

// Median and interquartile range of s[0 .. W] (values -255 .. 255).
void LevelAndSpread(const int32_t* s, int W, std::array<uint16_t, 512>& histogram, int& median, int& iqr) {
  histogram.fill(0);
  int lo = 511, hi = 0;
  for (int i = 0; i <= W; ++i) {
    const int bin = std::clamp(s[i] + 256, 0, 511);
    ++histogram[static_cast<size_t>(bin)];
    lo = std::min(lo, bin);
    hi = std::max(hi, bin);
  }
  const int n = W + 1;
  const int q1 = n / 4, q2 = n / 2, q3 = (3 * n) / 4;  // ranks, 0-based
  int seen = 0, v1 = lo, v2 = lo, v3 = lo;
  bool has1 = false, has2 = false;
  for (int b = lo; b <= hi; ++b) {
    seen += histogram[static_cast<size_t>(b)];
    if (!has1 && seen > q1) v1 = b, has1 = true;
    if (!has2 && seen > q2) v2 = b, has2 = true;
    if (seen > q3) {
      v3 = b;
      break;
    }
  }
  median = v2 - 256;
  iqr = v3 - v1;
}

// Candidates of one row into out (strongest first); returns their number.
int RowCandidates(const int32_t* s, int32_t* t, int W, std::array<uint16_t, 512>& histogram, int x1,
                  LineCandidate* out) {
  int median = 0, iqr = 0;
  LevelAndSpread(s, W, histogram, median, iqr);
  // Smoothed signal, four times the scale, less the row's level.
  const int32_t level = 4 * median;
  t[0] = 4 * s[0] - level;
  t[W] = 4 * s[W] - level;
  for (int i = 1; i < W; ++i) t[i] = s[i - 1] + 2 * s[i] + s[i + 1] - level;
  const double spread = iqr / kIqrPerSigma;
  const int32_t bound =
      4 * static_cast<int32_t>(std::ceil(std::max<double>(kMinSignal, kNoiseFactor * spread)));

  LineCandidate found[kMaxLineCandidates + 1];
  int count = 0;
  for (int i = 0; i <= W; ++i) {
    if (t[i] <= bound) continue;
    int end = i;
    while (end < W && t[end + 1] > bound) ++end;
    int p = i;
    for (int j = i + 1; j <= end; ++j)
      if (t[j] > t[p]) p = j;
    const int32_t half = t[p] / 2;
    int left = p, right = p;
    while (left > 0 && t[left - 1] >= half) --left;
    while (right < W && t[right + 1] >= half) ++right;
    const int width = right - left + 1;
    if (width >= kMinLineWidth && width <= kMaxLineWidth + 2) {
      LineCandidate c;
      c.height = t[p];
      c.column = static_cast<float>(x1 + SlitStripeCentre(t, W, left, width));
      // Insert, strongest first, keeping kMaxLineCandidates.
      int k = count;
      while (k > 0 && found[k - 1].height < c.height) {
        found[k] = found[k - 1];
        --k;
      }
      found[k] = c;
      count = std::min(count + 1, kMaxLineCandidates);
    }
    i = std::max(end, right);
  }
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    if (found[k].height * kWeakDivisor < found[0].height) break;
    out[kept++] = found[k];
  }
  return kept;
}

// The one candidate of a row that lies near the known column of the row
// `distance` rows away; -1 when none or several do.
int ContinuingCandidate(const LineCandidate* c, int count, float known, int distance) {
  const double tolerance = kContinuityPixels + kSlopePixels * distance;
  int chosen = -1;
  for (int k = 0; k < count; ++k) {
    if (std::abs(c[k].column - known) > tolerance) continue;
    if (chosen >= 0) return -1;
    chosen = k;
  }
  return chosen;
}

}  // namespace

void DetectLaserLineRows(const Raster& frame, const Raster* background, const PixelRect& area,
                         StripeTable& table, int laser, LaserLineBuffers& buf) {
  const PixelRect r = ClipDetectionRect(area, frame);
  if (r.y1 > r.y2) return;
  const int W = r.x2 - r.x1;
  const int rows = r.y2 - r.y1 + 1;
  float* col = table.column.data();
  if (W < 2) {
    for (int y = r.y1; y <= r.y2; ++y) col[y] = kNoLine;
    return;
  }
  if (background && (background->width != frame.width || background->height != frame.height))
    background = nullptr;
  buf.candidates.resize(static_cast<size_t>(rows) * kMaxLineCandidates);
  buf.counts.assign(static_cast<size_t>(rows), 0);

  for (int y = r.y1; y <= r.y2; ++y) {
    const size_t row = static_cast<size_t>(y - r.y1);
    const size_t offset = static_cast<size_t>(r.x1) * 3;
    RowSignal(frame.Row(y) + offset, background ? background->Row(y) + offset : nullptr, W, laser,
              buf.signal.data());
    LineCandidate* out = buf.candidates.data() + row * kMaxLineCandidates;
    const int count = RowCandidates(buf.signal.data(), buf.smooth.data(), W, buf.histogram, r.x1, out);
    buf.counts[row] = static_cast<uint8_t>(count);
    col[y] = count == 1 ? out[0].column : kNoLine;
  }

  // Rows with several candidates: the one that continues the line of the
  // rows above, then of the rows below.
  auto resolve = [&](int y, int step) {
    const size_t row = static_cast<size_t>(y - r.y1);
    if (buf.counts[row] < 2 || col[y] != kNoLine) return;
    for (int d = 1; d <= kNeighbourRows; ++d) {
      const int n = y + step * d;
      if (n < r.y1 || n > r.y2 || col[n] == kNoLine) continue;
      const LineCandidate* c = buf.candidates.data() + row * kMaxLineCandidates;
      const int k = ContinuingCandidate(c, buf.counts[row], col[n], d);
      if (k >= 0) col[y] = c[k].column;
      return;
    }
  };
  for (int y = r.y1; y <= r.y2; ++y) resolve(y, -1);
  for (int y = r.y2; y >= r.y1; --y) resolve(y, 1);

  // A lone detection, with no other near it in the rows around, is a glint
  // or noise rather than a line. Decided on the columns before any is
  // removed, so that the result does not depend on the order of the rows.
  std::array<bool, StripeTable::Rows> lone{};
  for (int y = r.y1; y <= r.y2; ++y) {
    if (col[y] == kNoLine) continue;
    bool supported = false;
    for (int d = 1; d <= kSupportRows && !supported; ++d) {
      const double tolerance = kSupportPixels + kSupportSlope * d;
      for (const int n : {y - d, y + d}) {
        if (n >= r.y1 && n <= r.y2 && col[n] != kNoLine && std::abs(col[n] - col[y]) <= tolerance)
          supported = true;
      }
    }
    lone[static_cast<size_t>(y)] = !supported;
  }
  for (int y = r.y1; y <= r.y2; ++y)
    if (lone[static_cast<size_t>(y)]) col[y] = kNoLine;
}

void StoreLaserLine(StripeTable& table, int first, int last, bool filter, Canvas& canvas) {
  auto& col = table.column;
  canvas.SetPenMode(PenMode::Copy);
  canvas.MoveTo(static_cast<int>(col[first]), first);
  int r = first + 1;
  while (r <= last - 1) {
    if (col[r] != kNoLine) {
      canvas.SetPenColour(kTraceColour);
      canvas.LineTo(static_cast<int>(col[r]), r);
      ++r;
      continue;
    }
    int a = r + 1;
    while (col[a] == kNoLine) ++a;  // col[last] holds a line
    if (a - r > kMaxFilledRows) {
      canvas.MoveTo(static_cast<int>(col[a]), a);
      r = a + 1;
      continue;
    }
    const Ext before = col[r - 1], after = col[a];
    const Ext rows = a - r + 1;
    for (int j = r; j < a; ++j) col[j] = static_cast<float>(before + (j - r + 1) * (after - before) / rows);
    canvas.SetPenColour(kGapColour);
    canvas.LineTo(static_cast<int>(col[a - 1]), a - 1);
    r = a;
  }
  if (!filter) return;
  for (int a = first; a <= last;) {
    if (col[a] == kNoLine) {
      ++a;
      continue;
    }
    int b = a;
    while (b < last && col[b + 1] != kNoLine) ++b;
    if (b - a >= 2) FilterStripe(table, a, b);
    a = b + 1;
  }
}

}  // namespace km
