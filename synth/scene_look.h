#pragma once
// How a synthetic frame looks beyond its geometry, for scenes that resemble
// photographs: the laser's colour, the surfaces' colour and texture, ambient
// light that changes across the frame, a laser bright enough to saturate
// the sensor, a weaker second line (a reflection), and frames taken with
// the laser off. The default look is none of these: such frames are drawn
// by RenderFrame exactly as always.
//
// With a look, RenderLookFrame draws the frame and StripeTruth says, row by
// row, where the line's centre truly lies and whether it can be seen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/raster.h"
#include "synth/scene_renderer.h"

namespace km::synth {

enum class LaserLight { Red, Green, Blue, White };
enum class SurfaceTexture { None, Pattern, Noise };

struct SceneLook {
  // The laser's colour; unset: the default grey-white light.
  std::optional<LaserLight> laser;
  // The object's reflectance per channel (blue, green, red), 0 to 1.
  std::optional<std::array<double, 3>> albedo;
  // Printed pattern: a checkerboard on the object (turning with it) and on
  // the background (a printed sheet behind); noise: a speckled surface.
  SurfaceTexture texture = SurfaceTexture::None;
  // Ambient light (grey level on a white surface facing the camera) and its
  // change across the frame: the level at the left/top edge is
  // ambient * (1 - gradient), at the right/bottom ambient * (1 + gradient).
  std::optional<double> ambient;
  double ambientGradient = 0;
  // A laser bright enough to clip the line's core to white in every
  // channel, its halo keeping the laser's colour.
  bool saturated = false;
  // Strength (relative to the line) of a second line to the right of it,
  // 0: none.
  double reflection = 0;
  // Sensor noise (grey levels, per channel); unset: the default.
  std::optional<double> noise;
  // Whether laser-off frames (Off0001.jpg, ...) go with the frames.
  bool laserOffFrames = false;

  // True for the look of every scene before looks existed.
  bool IsDefault() const;
  // True when the frames themselves look as by default (laser-off frames
  // may be asked for).
  bool IsPlain() const;
};

// The frame with the given look; with laserOn false, the same view with the
// laser off (its own sensor noise). A plain look with the laser on gives
// RenderFrame's frame, with the laser off that frame's scene without the
// stripe.
Raster RenderLookFrame(const FrameScene& scene, const SceneLook& look, bool laserOn = true);

// What one row of a frame truly shows.
enum class RowLine {
  None,     // no laser light in the row
  Visible,  // the line, clearly above the sensor's noise
  Faint,    // the line, but too dim (on a dark surface) to ask a detector for,
            // or a row within two of the line's end, which its blur may reach
};
struct RowTruth {
  RowLine line = RowLine::None;
  double column = -1;  // the line's centre (image pixels, pixel centres at whole numbers)
};

// One entry per row of the frame.
std::vector<RowTruth> StripeTruth(const FrameScene& scene, const SceneLook& look);

// The truth as JSON, {"ROW": COLUMN, ...} with -1 for a row without line and
// "amb" for a faint one: the form that the stripe comparisons read.
std::string StripeTruthJson(const std::vector<RowTruth>& truth);

// The look's settings as text for scene.json, e.g. "laser green, texture
// pattern".
std::string LookDescription(const SceneLook& look);

const char* LaserLightName(LaserLight light);
const char* SurfaceTextureName(SurfaceTexture texture);

}  // namespace km::synth
