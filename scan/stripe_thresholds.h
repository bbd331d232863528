#pragma once
// The stripe detector's thresholds, shared by its one-row and vector paths
// and by the sub-pixel estimate of the stripe's column.

#include "common/numbers.h"

namespace km {

// A row is normalised by its peak when the peak intensity (red + green +
// blue) exceeds kNormalisePeak and stands more than kNormaliseAboveMean
// above the row's mean.
inline constexpr int32_t kNormalisePeak = 270;
inline constexpr int32_t kNormaliseAboveMean = 90;
// Step lighting: a lit column lies above mean + (255 - mean) * kStepLitFraction.
inline constexpr Ext kStepLitFraction = 0.75L;
// Slit lighting: the stripe's rising edge lies above mean + (255 - mean) *
// kSlitBrightFraction (the double 0.6 widened, not 0.6 in extended
// precision), and it is narrow: rise to fall closer than centreX *
// kNarrowFraction columns.
inline constexpr Ext kSlitBrightFraction = static_cast<Ext>(0.6);
inline constexpr Ext kNarrowFraction = 0.03125L;

}  // namespace km
