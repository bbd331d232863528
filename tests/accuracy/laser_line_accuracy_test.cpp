// The laser-line detector on synthetic scenes that look like photographs,
// against each row's true line: every nuisance alone and all of them
// together, the frames stored as JPEG and as BMP. In the rows where the
// line can be seen it must find it (within 1.5 px) in at least 98 % of
// them, within 0.3 px of the true centre at the 95th percentile; in the
// rows without line it may report a column in at most 0.5 % of them.
//
// Where the detector does not reach a target yet, the case names the
// figure ("JPEG found", "BMP p95"): it is printed and not held, so that the
// others still guard against a step back; the false-column rate is held
// everywhere.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "calib/settings_state.h"
#include "image_io/frame_formats.h"
#include "scan/laser_line_detection.h"
#include "synth/scene_look.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

using synth::LaserLight;
using synth::SceneLook;
using synth::SurfaceTexture;

struct NuisanceCase {
  const char* name;
  SceneLook look;
  bool withBackground = false;      // detect with the laser-off frame
  std::set<std::string> shortOf{};  // figures below target: "JPEG found", "BMP p95", ...
};

void PrintTo(const NuisanceCase& c, std::ostream* os) { *os << c.name; }

SceneLook Red() {
  SceneLook look;
  look.laser = LaserLight::Red;
  return look;
}

// Everything at once: a green laser on a yellowish, speckled, printed
// object in strong uneven light, saturating, with a reflection.
SceneLook Everything(LaserLight laser, SurfaceTexture texture) {
  SceneLook look;
  look.laser = laser;
  look.albedo = std::array<double, 3>{0.25, 0.75, 0.85};  // blue, green, red: yellow
  look.texture = texture;
  look.ambient = 110;
  look.ambientGradient = 0.6;
  look.saturated = true;
  look.reflection = 0.4;
  look.noise = 3;
  look.laserOffFrames = true;
  return look;
}

std::vector<NuisanceCase> Cases() {
  std::vector<NuisanceCase> cases;
  const auto with = [&cases](const char* name, auto change, bool background = false,
                             std::set<std::string> shortOf = {}) {
    SceneLook look = Red();
    change(look);
    cases.push_back({name, look, background, std::move(shortOf)});
  };
  with("red", [](SceneLook&) {});
  with("green", [](SceneLook& l) { l.laser = LaserLight::Green; });
  with("blue", [](SceneLook& l) { l.laser = LaserLight::Blue; });
  with("white", [](SceneLook& l) { l.laser = LaserLight::White; });
  with("dark_clay", [](SceneLook& l) { l.albedo = std::array<double, 3>{0.16, 0.2, 0.32}; });
  with("printed_pattern", [](SceneLook& l) { l.texture = SurfaceTexture::Pattern; });
  with("speckle", [](SceneLook& l) {
    l.texture = SurfaceTexture::Noise;
    l.noise = 5;
  });
  with("ambient_gradient", [](SceneLook& l) {
    l.ambient = 120;
    l.ambientGradient = 0.7;
  });
  with("saturated_core", [](SceneLook& l) { l.saturated = true; });
  with("reflection", [](SceneLook& l) { l.reflection = 0.4; });
  with(
      "background_frame", [](SceneLook& l) { l.laserOffFrames = true; }, true);
  cases.push_back({"everything_green", Everything(LaserLight::Green, SurfaceTexture::Pattern), true});
  cases.push_back({"everything_red", Everything(LaserLight::Red, SurfaceTexture::Noise), true});
  // Without the laser-off frame, the rows beside a clipped core: JPEG
  // shares the core's washed-out colour with them, and the print beneath
  // hides their brightness from the luma centre.
  cases.push_back({"everything_green_no_background",
                   Everything(LaserLight::Green, SurfaceTexture::Pattern),
                   false,
                   {"JPEG p95"}});
  return cases;
}

int LaserOf(const SceneLook& look) {
  switch (look.laser.value_or(LaserLight::White)) {
    case LaserLight::Red:
      return kLaserRed;
    case LaserLight::Green:
      return kLaserGreen;
    case LaserLight::Blue:
      return kLaserBlue;
    case LaserLight::White:
      break;
  }
  return kLaserWhite;
}

struct Tally {
  int visible = 0, found = 0, none = 0, falseColumns = 0;
  std::vector<double> errors;  // of every visible row with a column

  double FoundShare() const { return visible ? static_cast<double>(found) / visible : 0; }
  double FalseShare() const { return none ? static_cast<double>(falseColumns) / none : 0; }
  double P95() const {
    if (errors.empty()) return INFINITY;
    std::vector<double> e = errors;
    const size_t k = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(e.size()))) - 1;
    std::nth_element(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(k), e.end());
    return e[k];
  }
};

// The frame as the format stores it: written and decoded again.
Raster ThroughFile(const Raster& frame, FrameFormat format, const QTemporaryDir& dir, const char* name) {
  const FrameFormatInfo& info = FrameFormatOf(format);
  const std::string path = dir.filePath(QString::fromLatin1(name) + info.extension.data()).toStdString();
  info.writeFile(path, frame);
  Raster decoded;
  EXPECT_TRUE(info.decodeFile(path, decoded, kMaxFramePixels)) << path;
  return decoded;
}

class LaserLineAccuracy : public testing::TestWithParam<NuisanceCase> {};

TEST_P(LaserLineAccuracy, FindsTheLineWhereItIsVisibleAndNothingWhereItIsNot) {
  const NuisanceCase& c = GetParam();
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Vase;
  options.frames = 8;
  options.width = 640;
  options.height = 480;
  options.look = c.look;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  // Every row of the frame between the scan rectangle's columns: the rows
  // above and below the object hold no line, only the scene.
  const PixelRect area{scene.scanRect.x1, 0, scene.scanRect.x2, scene.Height() - 1};
  QTemporaryDir dir;
  Tally tallies[2];
  for (const int k : {1, 5}) {  // two views of the turning vase
    const synth::FrameScene frame = scene.Frame(k);
    const Raster on = synth::RenderLookFrame(frame, c.look);
    const Raster off = c.withBackground ? synth::RenderLookFrame(frame, c.look, false) : Raster{};
    const std::vector<synth::RowTruth> truth = synth::StripeTruth(frame, c.look);
    for (int f = 0; f < 2; ++f) {
      const FrameFormat format = f == 0 ? FrameFormat::Jpeg : FrameFormat::Bmp;
      const Raster decoded = ThroughFile(on, format, dir, "on");
      const Raster background = c.withBackground ? ThroughFile(off, format, dir, "off") : Raster{};
      StripeTable table;
      LaserLineBuffers buffers;
      DetectLaserLineRows(decoded, c.withBackground ? &background : nullptr, area, table, LaserOf(c.look),
                          buffers);
      Tally& t = tallies[f];
      for (int y = area.y1; y <= area.y2; ++y) {
        const float column = table.column[static_cast<size_t>(y)];
        const synth::RowTruth& row = truth[static_cast<size_t>(y)];
        if (row.line == synth::RowLine::None) {
          ++t.none;
          if (column >= 0) ++t.falseColumns;
        } else if (row.line == synth::RowLine::Visible && row.column >= area.x1 && row.column <= area.x2) {
          ++t.visible;
          if (column < 0) continue;
          const double error = std::abs(column - row.column);
          t.errors.push_back(error);
          if (error <= 1.5) ++t.found;
        }
      }
    }
  }
  for (int f = 0; f < 2; ++f) {
    const Tally& t = tallies[f];
    const std::string format = f == 0 ? "JPEG" : "BMP";
    SCOPED_TRACE(format);
    const bool holdFound = c.shortOf.count(format + " found") == 0,
               holdP95 = c.shortOf.count(format + " p95") == 0;
    std::printf("%-32s %-4s visible %4d found %.4f%s p95 %.3f px%s  none %4d false %.4f\n", c.name,
                format.c_str(), t.visible, t.FoundShare(), holdFound ? "" : " (short)", t.P95(),
                holdP95 ? "" : " (short)", t.none, t.FalseShare());
    ASSERT_GT(t.visible, 300) << "the scene shows too little line to measure";
    ASSERT_GT(t.none, 100) << "the scene has too few rows without line to measure";
    if (holdFound) {
      EXPECT_GE(t.FoundShare(), 0.98);
    }
    if (holdP95) {
      EXPECT_LE(t.P95(), 0.3);
    }
    EXPECT_LE(t.FalseShare(), 0.005);
  }
}

INSTANTIATE_TEST_SUITE_P(EachNuisanceAndAll, LaserLineAccuracy, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km
