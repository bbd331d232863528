#include "scan/laser_line_detection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calib/settings_state.h"

namespace km {
namespace {

constexpr float kNoLine = -1.0f;

// A clipped core: a bright line clips the laser's channel, and as the
// sensor blooms it raises the others, often to white, so that the line's
// colour is washed out where its light is strongest. JPEG's ringing keeps
// such a core a little below the top of the scale: a core's laser channel
// is at kCoreLaser or above (the four top bits set).
constexpr int kCoreLaser = 240;
// A clipped pixel whose signal is at most this is washed out: the other
// channels have risen to within this many levels of the laser's. The
// line's coloured halo may be clipped too (the laser channel clips before
// the others bloom) and belongs around the core, not in it.
constexpr int kWashedSignal = 40;
// Pixels either side of a core where its halo, the line's colour around
// the washed-out core, is looked for.
constexpr int kHaloPixels = 4;
// A core is the line's top only where its halo is balanced: the line's
// skirt falls away alike on both sides of its centre. Through JPEG
// (ringing, colour shared by pixel pairs) the two sides of a clipped line
// differ by up to a quarter; a core whose halo is lopsided beyond
// kBalanceNum / kBalanceDen is a white streak beside the line (a specular
// rim, an edge lit from one side) or a line on a surface's edge, and the
// colour signal centres that line itself. Held to it on each side: the
// halo's top (the strongest two neighbouring pixels within kHaloPixels, a
// pair so that where the top falls between pixels does not tip the
// balance) and the coloured light summed over kGlowPixels, which counts a
// glow that goes on beyond the halo on one side (a lit surface, a streak).
constexpr int kBalanceNum = 13, kBalanceDen = 10;
constexpr int kGlowPixels = 10;
// Cores recorded per row.
constexpr int kMaxCores = 8;

// A clipped core of one row: its pixels (from the rectangle's left edge)
// and its centre, measured on the brightness.
struct CoreRun {
  int first = 0, last = 0;
  double centre = 0;
};

// A candidate stands above the row's level by at least kMinSignal levels
// of the signal and kNoiseFactor times the row's robust spread. The
// minimum keeps a clean, dark row (spread near zero) from reporting JPEG
// ringing; the spread keeps a textured row from reporting its texture.
constexpr int kMinSignal = 16;
// The row's level and spread are taken from every kLevelSampleStep-th
// column of the smoothed signal: its neighbours share most of their light.
constexpr int kLevelSampleStep = 4;
constexpr double kNoiseFactor = 6.0;
// Standard deviations per median absolute deviation of a normal distribution.
constexpr double kSigmaPerMad = 1.4826;
// Candidates lower than this part of the row's strongest are dropped.
constexpr int kWeakDivisor = 3;

// Continuity: a candidate continues a candidate up to kNeighbourRows rows
// above it when it lies within kContinuityPixels plus kSlopePixels per row
// of distance from it.
constexpr int kNeighbourRows = 3;
constexpr double kContinuityPixels = 2.0;
constexpr double kSlopePixels = 1.5;
// A row with several candidates keeps the one whose track is at least
// this many times as strong as any other's.
constexpr int64_t kTrackDominance = 2;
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

// Brightness of pixel i: the sum of its channels, less the laser-off
// frame's when there is one.
int Brightness(const uint8_t* pixels, const uint8_t* off, int i) {
  const uint8_t* p = pixels + 3 * i;
  if (!off) return p[0] + p[1] + p[2];
  const uint8_t* b = off + 3 * i;
  return std::max(0, p[0] - b[0]) + std::max(0, p[1] - b[1]) + std::max(0, p[2] - b[2]);
}

// The clipped cores of a row into cores; returns their number. A core is a
// run of clipped pixels no wider than a line whose colour is washed out
// (its weakest signal below half its halo's), with the line's colour on
// both sides within kHaloPixels (its halo: the strongest signal of each
// side, both at least kMinSignal and neither less than half the other),
// balanced (kBalanceNum / kBalanceDen) and brighter than that halo. A lit
// surface of a colour close to the laser's (yellow under a green laser)
// clips the laser channel too, but over runs wider than a line, or without
// a washed-out, brighter middle; a white glint off the line has no halo on
// both sides, a white streak beside it a lopsided one.
// The core's pixels take the largest signal there is (255): the laser's
// light there exceeds what the sensor measures, so the core is the line's
// top and not a hole between two lines. Its centre is the midpoint of the
// two places where the brightness crosses halfway from the halo's to the
// core's brightest pixel: the brightness keeps JPEG's full resolution,
// where the colour has half, and a clipped top has no shape of its own.
int FindCores(const uint8_t* pixels, const uint8_t* off, int W, const Channels& ch, int32_t* s,
              CoreRun* cores) {
  const auto isCore = [pixels, &ch, s](int i) {
    return pixels[3 * i + ch.laser] >= kCoreLaser && s[i] <= kWashedSignal;
  };
  const auto bright = [pixels, off](int i) { return Brightness(pixels, off, i); };
  int count = 0;
  for (int i = 0; i <= W && count < kMaxCores; ++i) {
    if (!isCore(i)) continue;
    const int first = i;
    while (i < W && isCore(i + 1)) ++i;
    const int last = i;
    if (last - first + 1 > kMaxLineWidth) continue;
    int left = -1, right = -1;
    for (int k = 1; k <= kHaloPixels; ++k) {
      if (first - k >= 0 && (left < 0 || s[first - k] > s[left])) left = first - k;
      if (last + k <= W && (right < 0 || s[last + k] > s[right])) right = last + k;
    }
    if (left < 0 || right < 0) continue;
    const int32_t halo = std::min(s[left], s[right]);
    int32_t lowest = s[first];
    int brightest = first;
    for (int j = first + 1; j <= last; ++j) {
      lowest = std::min(lowest, s[j]);
      if (bright(j) > bright(brightest)) brightest = j;
    }
    const int peak = bright(brightest), flank = std::max(bright(left), bright(right));
    if (halo < kMinSignal || 2 * halo < std::max(s[left], s[right]) || 2 * lowest >= halo || peak <= flank)
      continue;
    const auto balanced = [](int a, int b) {
      return kBalanceDen * std::max(a, b) <= kBalanceNum * std::min(a, b);
    };
    int topLeft = 0, topRight = 0;
    for (int k = 1; k <= kHaloPixels; ++k) {
      if (first - k - 1 >= 0) topLeft = std::max(topLeft, s[first - k] + s[first - k - 1]);
      if (last + k + 1 <= W) topRight = std::max(topRight, s[last + k] + s[last + k + 1]);
    }
    // A core's end pixel that is partly coloured (its signal above the
    // core's lowest) is partly halo: where the core's ends fall between
    // pixels does not tip the balance.
    int glowLeft = s[first] - lowest, glowRight = s[last] - lowest;
    for (int k = 1; k <= kGlowPixels; ++k) {
      if (first - k >= 0) glowLeft += std::max(0, s[first - k]);
      if (last + k <= W) glowRight += std::max(0, s[last + k]);
    }
    if (!balanced(topLeft, topRight) || !balanced(glowLeft, glowRight)) continue;
    // The halo's pixels are below half, so each walk stops inside it.
    const double half = 0.5 * (peak + flank);
    int a = brightest, b = brightest;
    while (bright(a - 1) >= half) --a;
    while (bright(b + 1) >= half) ++b;
    const double from = a - (bright(a) - half) / (bright(a) - bright(a - 1));
    const double to = b + (bright(b) - half) / (bright(b) - bright(b + 1));
    cores[count++] = {first, last, 0.5 * (from + to)};
    for (int j = first; j <= last; ++j) s[j] = 255;
  }
  return count;
}

// The signal of one row into s[0 .. W]; the clipped cores of a coloured
// laser's line into cores (FindCores), their number returned.
int RowSignal(const uint8_t* pixels, const uint8_t* off, int W, int laser, int32_t* s, CoreRun* cores) {
  // White: the mean of the three channels, (sum * 171) >> 9 (within a
  // level of sum / 3, without a division).
  if (laser == kLaserWhite && off) {
    for (int i = 0; i <= W; ++i) {
      int sum = 0;
      for (int c = 0; c < 3; ++c) sum += std::max(0, pixels[3 * i + c] - off[3 * i + c]);
      s[i] = (sum * 171) >> 9;
    }
    return 0;
  }
  if (laser == kLaserWhite) {
    for (int i = 0; i <= W; ++i) s[i] = ((pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2]) * 171) >> 9;
    return 0;
  }
  const Channels ch = ChannelsOf(laser);
  // Most rows have no core: whether any pixel is clipped and washed out
  // (the laser channel at kCoreLaser or above, the signal at most
  // kWashedSignal) is told in the same pass.
  static_assert(kCoreLaser == 0xF0 && kWashedSignal >= 0);
  bool washed = false;
  int i = 0;
  if (off) {
    for (; i <= W; ++i) {
      const uint8_t* p = pixels + 3 * i;
      const uint8_t* b = off + 3 * i;
      const int l = std::max(0, p[ch.laser] - b[ch.laser]);
      const int o = std::max({0, p[ch.other1] - b[ch.other1], p[ch.other2] - b[ch.other2]});
      s[i] = l - o;
      washed |= p[ch.laser] >= kCoreLaser && s[i] <= kWashedSignal;
    }
  } else {
#if defined(__SSE2__)
    // Five pixels a step: every byte of a 16-byte load is taken as the
    // start of a pixel, and the lanes 0, 3, 6, 9, 12 are the pixels'. The
    // loads end at byte 3i + 17, within the row's 3(W + 1) bytes.
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i washedSignal = _mm_set1_epi8(static_cast<char>(kWashedSignal));
    __m128i found = _mm_setzero_si128();
    alignas(16) uint8_t above[16], below[16];
    for (; i + 5 <= W; i += 5) {
      const uint8_t* p = pixels + 3 * i;
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ch.laser));
      const __m128i o = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ch.other1)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ch.other2)));
      const __m128i up = _mm_subs_epu8(l, o);
      _mm_store_si128(reinterpret_cast<__m128i*>(above), up);
      _mm_store_si128(reinterpret_cast<__m128i*>(below), _mm_subs_epu8(o, l));
      // Clipped: the laser channel's top four bits set; washed: the
      // signal's positive part at most kWashedSignal.
      found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(l, top), top),
                                                _mm_cmpeq_epi8(_mm_min_epu8(up, washedSignal), up)));
      for (int k = 0; k < 5; ++k) s[i + k] = above[3 * k] - below[3 * k];
    }
    // Lanes 0, 3, 6, 9 and 12 start a pixel.
    washed = (_mm_movemask_epi8(found) & 0x1249) != 0;
#endif
    for (; i <= W; ++i) {
      const uint8_t* p = pixels + 3 * i;
      s[i] = p[ch.laser] - std::max(p[ch.other1], p[ch.other2]);
      washed |= p[ch.laser] >= kCoreLaser && s[i] <= kWashedSignal;
    }
  }
  if (!washed) return 0;
  return FindCores(pixels, off, W, ch, s, cores);
}

// Median and median absolute deviation of every kLevelSampleStep-th value
// of v[0 .. W] / 4 (whole levels of
// the signal, -255 .. 255) for four times the signal in v. Both from one
// histogram: the deviation is the half-width of the smallest band around
// the median that holds half of the row. The deviation, unlike a quantile
// range, stays small on a row that is half dark and half a lit surface.
void LevelAndSpread(const int32_t* v, int W, std::array<uint16_t, 512>& histogram, int& median, int& mad) {
  histogram.fill(0);
  int n = 0;
  for (int i = 0; i <= W; i += kLevelSampleStep, ++n)
    ++histogram[static_cast<size_t>(std::clamp((v[i] >> 2) + 256, 0, 511))];
  constexpr int lo = 0, hi = 511;
  int seen = 0, m = lo;
  for (; m < hi; ++m) {
    seen += histogram[static_cast<size_t>(m)];
    if (2 * seen > n) break;
  }
  median = m - 256;
  int inside = histogram[static_cast<size_t>(m)];
  int d = 0;
  while (2 * inside < n) {
    ++d;
    const int below = m - d, above = m + d;
    if (below >= lo) inside += histogram[static_cast<size_t>(below)];
    if (above <= hi) inside += histogram[static_cast<size_t>(above)];
  }
  mad = d;
}

// Centre of the line whose half-height run is t[left .. right]: the
// centroid of the smoothed signal's excess over half the peak's height
// (half: the level halfway from the row's level to the peak).
// Half the height, not less: light scattered beneath the surface and the
// colour smear of JPEG's halved chroma give real lines long, one-sided
// skirts, which would pull a lower threshold's centroid off the core.
double LineCentre(const int32_t* t, int left, int right, double half) {
  double weight = 0, moment = 0;
  for (int i = left; i <= right; ++i) {
    const double w = t[i] - half;
    weight += w;
    moment += w * i;
  }
  return weight > 0 ? moment / weight : 0.5 * (left + right);
}

// Columns either side of a candidate's peak that its centre is taken
// over. A Gaussian line of up to four pixels' standard deviation keeps its
// whole half-height core within it.
constexpr int kCentreReach = 5;
// The top of a peak: a clipped core filled from its halo is flat within
// a few levels.
constexpr double kTopFraction = 0.95;

// Refinement on the brightness. JPEG keeps the brightness (luma) of every
// pixel but the colour of every 2 x 2 block only, so a row's colour signal
// mixes in the line of the row that shares its colour, and across the row
// the colour of each pixel pair: where the line slants, and above all
// where it crosses from a dark to a bright part of the surface, the colour
// centre lies towards the other row's line or the brighter pixel of a
// pair. The luma of the row itself shows where its own line lies, where it
// shows it cleanly: in a window of kLumaReach pixels either side of the
// colour centre, the luma (less the laser-off frame's) smoothed 1 2 1 must
// rise to a peak within kLumaNear pixels of the colour centre. The line's
// feet are where the luma stops falling on either side of it; the surface
// beneath the line is taken as the straight line through them, so that
// the edge of a print or a shadow beyond a foot does not tilt it. Above
// that, the peak must stand at least kLumaMinPeak levels and
// kLumaFeetFactor times the feet's difference high (a surface that steps
// under the line itself is not a straight line), and fall below half its
// height before each foot. Its centre is the centroid above half the
// peak, as for the colour.
constexpr int kLumaReach = 6;
constexpr int kLumaNear = 2;
constexpr int kLumaMinPeak = 16;
constexpr int kLumaFeetFactor = 2;
// The luma centre counts only within what sharing the colour with a
// neighbouring row can move it: kLumaSlack pixels plus kLumaSlopeShare of
// the line's movement from row to row, at most kLumaMaxShift. A luma peak
// further off is something else than the line (shading, a highlight, the
// edge of a print). Within that, the column is the mean of the two
// centres: the colour's errs with the colour that JPEG shares, the luma's
// with the surface beneath the line (texture, the edge of a print that
// the straight baseline does not follow), and the two do not err alike.
constexpr double kLumaSlack = 0.6;
constexpr double kLumaSlopeShare = 0.25;
constexpr double kLumaMaxShift = 0.75;

// Luma of pixel i of a blue-green-red row, 256 steps a level (0.299 R +
// 0.587 G + 0.114 B).
int Luma(const uint8_t* p, int i) { return 77 * p[3 * i + 2] + 150 * p[3 * i + 1] + 29 * p[3 * i]; }

// The centre of the line near `centre` (from the rectangle's left edge) on
// the luma of the row's pixels[0 .. W], or -1 when the luma does not show
// the line cleanly. In whole numbers: the smoothed luma less the baseline,
// both times the feet's distance, so that the baseline needs no division.
double LumaCentre(const uint8_t* pixels, const uint8_t* off, int W, double centre) {
  constexpr int n = 2 * kLumaReach;
  const int a = static_cast<int>(std::lround(centre)) - kLumaReach;
  if (a < 1 || a + n > W - 1) return -1;
  std::array<int32_t, n + 3> y;
  for (int k = 0; k < n + 3; ++k) {
    const int i = a - 1 + k;
    y[static_cast<size_t>(k)] = Luma(pixels, i) - (off ? Luma(off, i) : 0);
  }
  // Smoothed 1 2 1 at 256 steps a level: within +-4 * 255 * 256.
  std::array<int32_t, n + 1> e;
  for (size_t k = 0; k <= n; ++k) e[k] = y[k] + 2 * y[k + 1] + y[k + 2];
  size_t p = kLumaReach - kLumaNear;
  for (size_t k = p + 1; k <= kLumaReach + kLumaNear; ++k)
    if (e[k] > e[p]) p = k;
  size_t footLeft = p, footRight = p;
  while (footLeft > 0 && e[footLeft - 1] < e[footLeft]) --footLeft;
  while (footRight < n && e[footRight + 1] < e[footRight]) ++footRight;
  if (footLeft == p || footRight == p) return -1;
  // Heights above the baseline through the feet, times their distance d
  // (at most n: within 32 bits).
  const int32_t d = static_cast<int32_t>(footRight - footLeft);
  const int32_t rise = e[footRight] - e[footLeft];
  std::array<int32_t, n + 1> h{};
  for (size_t k = footLeft; k <= footRight; ++k)
    h[k] = d * (e[k] - e[footLeft]) - rise * static_cast<int32_t>(k - footLeft);
  const int32_t peak = h[p];
  // 1 2 1 smoothing and 256 steps a level: 1024 a level, times d.
  const int32_t level = 4 * 256 * d;
  if (peak < kLumaMinPeak * level || peak < kLumaFeetFactor * d * std::abs(rise)) return -1;
  // Above half the peak: 2 h >= peak.
  size_t l = p, r = p;
  while (l > footLeft && 2 * h[l - 1] >= peak) --l;
  while (r < footRight && 2 * h[r + 1] >= peak) ++r;
  if (l == footLeft || r == footRight) return -1;
  int64_t weight = 0, moment = 0;
  for (size_t k = l; k <= r; ++k) {
    const int32_t over = 2 * h[k] - peak;
    weight += over;
    moment += static_cast<int64_t>(over) * static_cast<int64_t>(k);
  }
  return weight > 0 ? a + static_cast<double>(moment) / static_cast<double>(weight) : -1;
}

// Candidates of one row into out (strongest first); returns their number.
int RowCandidates(const int32_t* s, int32_t* t, int W, std::array<uint16_t, 512>& histogram, int x1,
                  const CoreRun* cores, int coreCount, LineCandidate* out) {
  // Smoothed signal, four times the scale; its level and spread are those
  // of the smoothed row, since the smoothed row is what the bound is
  // applied to.
  t[0] = 4 * s[0];
  t[W] = 4 * s[W];
  int i = 1;
#if defined(__SSE2__)
  for (; i + 3 < W; i += 4) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
    const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(left, right), _mm_add_epi32(middle, middle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), sum);
  }
#endif
  for (; i < W; ++i) t[i] = s[i - 1] + 2 * s[i] + s[i + 1];
  int median = 0, mad = 0;
  LevelAndSpread(t, W, histogram, median, mad);
  const int32_t level = 4 * median;
  const double spread = mad * kSigmaPerMad;
  const int32_t bound =
      4 * static_cast<int32_t>(std::ceil(std::max<double>(kMinSignal, kNoiseFactor * spread)));

  LineCandidate found[kMaxLineCandidates + 1];
  int count = 0;
  const int32_t above = level + bound;
  for (int i = 0; i <= W; ++i) {
    // Sixteen columns at a time while none stands above the bound.
#if defined(__SSE2__)
    if ((i & 15) == 0 && i + 15 <= W) {
      const __m128i bound4 = _mm_set1_epi32(above);
      __m128i over = _mm_setzero_si128();
      for (int k = 0; k < 16; k += 4)
        over = _mm_or_si128(
            over, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + k)), bound4));
      if (_mm_movemask_epi8(over) == 0) {
        i += 15;
        continue;
      }
    }
#endif
    if (t[i] <= above) continue;
    int end = i;
    while (end < W && t[end + 1] > above) ++end;
    int p = i;
    for (int j = i + 1; j <= end; ++j)
      if (t[j] > t[p]) p = j;
    const int32_t peak = t[p] - level;
    const double half = level + 0.5 * peak;
    // The width at half the peak's height; a run that reaches a higher
    // peak on the way is the shoulder of that peak, which is a candidate
    // of its own.
    int left = p, right = p;
    bool shoulder = false;
    while (left > 0 && t[left - 1] >= half) shoulder |= t[--left] > t[p];
    while (right < W && t[right + 1] >= half) shoulder |= t[++right] > t[p];
    const int width = right - left + 1;
    if (!shoulder && width >= kMinLineWidth && width <= kMaxLineWidth + 2) {
      LineCandidate c;
      c.height = peak;
      // The centroid within kCentreReach of the middle of the peak's top
      // (the run around it above kTopFraction of its height): long skirts
      // and the weaker horn of a core whose laser channel clips stay out.
      const double top = level + kTopFraction * peak;
      int q = p, o = p;
      while (q < right && t[q + 1] >= top) ++q;
      while (o > left && t[o - 1] >= top) --o;
      const int middle = (o + q) / 2;
      c.column = static_cast<float>(x1 + LineCentre(t, std::max(left, middle - kCentreReach),
                                                    std::min(right, middle + kCentreReach), half));
      // A peak on a clipped core (or beside it, where the smoothing
      // reaches) is centred on the core.
      for (int k = 0; k < coreCount; ++k) {
        if (p >= cores[k].first - 1 && p <= cores[k].last + 1) {
          c.column = static_cast<float>(x1 + cores[k].centre);
          c.core = true;
        }
      }
      // Insert, strongest first, keeping kMaxLineCandidates.
      int k = count;
      while (k > 0 && found[k - 1].height < c.height) {
        found[k] = found[k - 1];
        --k;
      }
      found[k] = c;
      count = std::min(count + 1, kMaxLineCandidates);
    }
    i = end;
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
    CoreRun cores[kMaxCores];
    const int coreCount = RowSignal(frame.Row(y) + offset, background ? background->Row(y) + offset : nullptr,
                                    W, laser, buf.signal.data(), cores);
    LineCandidate* out = buf.candidates.data() + row * kMaxLineCandidates;
    const int count =
        RowCandidates(buf.signal.data(), buf.smooth.data(), W, buf.histogram, r.x1, cores, coreCount, out);
    buf.counts[row] = static_cast<uint8_t>(count);
    col[y] = count == 1 ? out[0].column : kNoLine;
  }

  // Tracks: each candidate continues the nearest candidate of the closest
  // row above (up to kNeighbourRows) that lies within kContinuityPixels
  // plus kSlopePixels per row of it and that no stronger candidate of its
  // own row continues already; otherwise it starts a track. A track's
  // strength is the sum of its candidates' heights, so a line that runs
  // long and strong outweighs a reflection or a glint that is strong only
  // in a few rows.
  buf.trackStrength.clear();
  for (int y = r.y1; y <= r.y2; ++y) {
    const size_t row = static_cast<size_t>(y - r.y1);
    LineCandidate* c = buf.candidates.data() + row * kMaxLineCandidates;
    std::array<std::array<bool, kMaxLineCandidates>, kNeighbourRows + 1> taken{};
    for (int k = 0; k < buf.counts[row]; ++k) {
      c[k].track = -1;
      for (int d = 1; d <= kNeighbourRows && c[k].track < 0 && y - d >= r.y1; ++d) {
        const size_t above = row - static_cast<size_t>(d);
        const LineCandidate* a = buf.candidates.data() + above * kMaxLineCandidates;
        double nearest = kContinuityPixels + kSlopePixels * d;
        int chosen = -1;
        for (int j = 0; j < buf.counts[above]; ++j) {
          const double distance = std::abs(a[j].column - c[k].column);
          if (!taken[static_cast<size_t>(d)][static_cast<size_t>(j)] && distance <= nearest) {
            nearest = distance;
            chosen = j;
          }
        }
        if (chosen >= 0) {
          taken[static_cast<size_t>(d)][static_cast<size_t>(chosen)] = true;
          c[k].track = a[chosen].track;
        }
      }
      if (c[k].track < 0) {
        c[k].track = static_cast<int32_t>(buf.trackStrength.size());
        buf.trackStrength.push_back(0);
      }
      buf.trackStrength[static_cast<size_t>(c[k].track)] += c[k].height;
    }
  }
  // Rows with several candidates: the one on the strongest track, when it
  // is clearly the strongest (kTrackDominance times the next); a row that
  // stays ambiguous gets no column.
  for (int y = r.y1; y <= r.y2; ++y) {
    const size_t row = static_cast<size_t>(y - r.y1);
    if (buf.counts[row] < 2) continue;
    const LineCandidate* c = buf.candidates.data() + row * kMaxLineCandidates;
    int best = -1;
    int64_t first = 0, second = 0;
    for (int k = 0; k < buf.counts[row]; ++k) {
      const int64_t strength = buf.trackStrength[static_cast<size_t>(c[k].track)];
      if (strength > first) {
        second = first;
        first = strength;
        best = k;
      } else {
        second = std::max(second, strength);
      }
    }
    if (best >= 0 && first >= kTrackDominance * second) col[y] = c[best].column;
  }
  // Rows that their tracks leave open: the candidate that continues the
  // line of the rows above, then of the rows below.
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

  // The luma centres (LumaCentre) of a coloured laser's line, where they
  // lie within what the shared colour can have moved the line: the line's
  // movement from row to row is taken from the colour centres of the rows
  // above and below. A clipped core is centred on its brightness already.
  if (laser == kLaserWhite) return;
  std::array<float, StripeTable::Rows> colour;
  std::copy(col + r.y1, col + r.y2 + 1, colour.begin() + r.y1);
  for (int y = r.y1; y <= r.y2; ++y) {
    if (colour[static_cast<size_t>(y)] == kNoLine) continue;
    const size_t row = static_cast<size_t>(y - r.y1);
    const LineCandidate* c = buf.candidates.data() + row * kMaxLineCandidates;
    int k = 0;
    while (k < buf.counts[row] && c[k].column != col[y]) ++k;
    if (k == buf.counts[row] || c[k].core) continue;
    double slope = 0;
    int neighbours = 0;
    for (const int n : {y - 1, y + 1}) {
      if (n >= r.y1 && n <= r.y2 && colour[static_cast<size_t>(n)] != kNoLine) {
        slope += std::abs(colour[static_cast<size_t>(n)] - col[y]);
        ++neighbours;
      }
    }
    if (neighbours == 0) continue;
    const size_t offset = static_cast<size_t>(r.x1) * 3;
    const double luma = LumaCentre(frame.Row(y) + offset, background ? background->Row(y) + offset : nullptr,
                                   W, col[y] - r.x1);
    if (luma < 0) continue;
    const double allowed = std::min(kLumaMaxShift, kLumaSlack + kLumaSlopeShare * slope / neighbours);
    if (std::abs(r.x1 + luma - col[y]) <= allowed) col[y] = static_cast<float>(0.5 * (r.x1 + luma + col[y]));
  }
}

void StoreLaserLine(StripeTable& table, int first, int last, bool filter, Canvas& canvas) {
  TraceStripe(table, first, last, canvas, kMaxFilledRows);
  auto& col = table.column;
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
