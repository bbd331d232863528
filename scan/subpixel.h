#pragma once
// The sub-pixel estimate of the stripe's column ("Sub-pixel" option). The
// detector decides which rows have a stripe and where it lies to the whole
// column; the estimate then looks at the row's raw intensities (red + green
// + blue, neither normalised nor smoothed) near that column. Columns are in
// pixels with each pixel's centre at a whole number.

#include <cstddef>
#include <cstdint>

#include "common/pixel_rect.h"
#include "common/raster.h"
#include "scan/point_cloud_store.h"
#include "scan/stripe_detection.h"

namespace km {

// Slit lighting: the centre of the stripe's core. The peak is the brightest
// pixel from two columns left of the detected column (offset `column` of
// the row intensities v[0 .. W], the rising edge) to maxWidth + 2 columns
// right of it. The background under the stripe is a straight line through
// the mean levels of two flanks, taken at equal distances either side of
// the middle between the core's half-height crossings, half the core's
// width (at least two pixels) beyond it, and interpolated between pixels:
// a sloped background does not pull the centre, and the line moves smoothly
// with the stripe.
// The stripe is the run of pixels around the peak that stand more than
// kCoreFraction of the peak's height above that line, and the result is
// their centroid weighted by how far each of v stands above the threshold
// (a pixel just at the threshold weighs nothing, so the estimate moves
// smoothly with the stripe). Returns an offset into v.
double SlitStripeCentre(const int32_t* v, int W, int column, int maxWidth);

// Step lighting: where the brightness crosses halfway between the dark level
// left of the edge and the lit level right of it, interpolated linearly
// between the two pixels around the crossing; the crossing nearest the
// detected column wins. A row whose right side is not brighter than its left
// keeps the detected column. Returns an offset into v.
double StepEdgeCrossing(const int32_t* v, int W, int column);

// The part of the stripe's height above the background that a pixel must
// exceed to count. Low, so that the stripe's flanks count too: a bright
// stripe saturates its core, and then only the flanks still tell where its
// centre lies. Measured over sub-pixel positions with the harness of
// tests/scan/stripe_phase.h, against this centroid at 0.1:
// 0.05 and 0.15 do no better, squared weights, the median of the excess,
// mirror symmetry and averaged level crossings do worse on the rendered
// stripe or on saturated Gaussian lines; on the rendered frames a threshold
// at 0.6 of the height left 0.2 to 0.35 columns of error.
inline constexpr double kCoreFraction = 0.1;

// Replaces table[y] of every row y of area (from ClipDetectionRect) that
// holds a detected whole column by the sub-pixel estimate for the settings'
// lighting. The stripe's widest extent is the detector's width bound.
// Uses buffers.intensity as scratch.
void RefineStripeColumns(const Raster& raster, const PixelRect& area, StripeTable& table,
                         const StripeSettings& settings, StripeRowBuffers& buffers);

}  // namespace km
