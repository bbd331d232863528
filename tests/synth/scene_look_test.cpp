// Frames with a look: what they show agrees with the truth they come with,
// and the default look leaves the frames as they always were.

#include "synth/scene_look.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "synth/synthetic_scene.h"

namespace km::synth {
namespace {

SyntheticScene Vase() {
  SceneOptions options;
  options.object = SynthObjectKind::Vase;
  options.frames = 8;
  options.width = 640;
  options.height = 480;
  return MakeSyntheticScene(options);
}

int Channel(LaserLight light) { return light == LaserLight::Red ? 2 : light == LaserLight::Green ? 1 : 0; }

// Without noise, in every row with a visible line the light the laser adds
// (the lit frame less the laser-off frame, in the laser's channel) peaks at
// the true centre, and a reflection beside it stays below the line; in the
// laser-off frame the laser's channel stands out nowhere. A saturated line
// is white at its centre.
TEST(SceneLook, FramesShowTheLineWhereTheTruthSays) {
  const SyntheticScene scene = Vase();
  const FrameScene frame = scene.Frame(1);
  const std::pair<LaserLight, bool> lights[] = {
      {LaserLight::Red, false}, {LaserLight::Green, true}, {LaserLight::Blue, true}};
  for (const auto& [light, saturated] : lights) {
    {
      SCOPED_TRACE(std::string(LaserLightName(light)) + (saturated ? " saturated" : ""));
      SceneLook look;
      look.laser = light;
      look.ambient = 80;
      look.ambientGradient = 0.5;
      look.saturated = saturated;
      look.reflection = 0.4;
      look.noise = 0;
      const Raster on = RenderLookFrame(frame, look), off = RenderLookFrame(frame, look, false);
      const std::vector<RowTruth> truth = StripeTruth(frame, look);
      const int ch = Channel(light);
      const auto added = [&](int x, int y) { return on.Row(y)[3 * x + ch] - off.Row(y)[3 * x + ch]; };
      // The laser's channel over the brighter other one, laser off.
      const auto offSignal = [&](int x, int y) {
        const uint8_t* p = off.Row(y) + 3 * x;
        return p[ch] - std::max(p[(ch + 1) % 3], p[(ch + 2) % 3]);
      };
      int visible = 0;
      for (int y = 0; y < frame.height; ++y) {
        const RowTruth& t = truth[static_cast<size_t>(y)];
        int offPeak = -255;
        for (int x = 0; x < frame.width; ++x) offPeak = std::max(offPeak, offSignal(x, y));
        EXPECT_LT(offPeak, 12) << "row " << y;
        if (t.line != RowLine::Visible) continue;
        ++visible;
        const int centre = static_cast<int>(std::lround(t.column));
        int best = 0, bestX = -1, reflectionPeak = 0;
        for (int x = 0; x < frame.width; ++x) {
          const int a = added(x, y);
          if (std::abs(x - centre) <= 12 && a > best) best = a, bestX = x;
          if (std::abs(x - centre) > 12 && a > reflectionPeak) reflectionPeak = a;
        }
        ASSERT_NE(bestX, -1) << "row " << y;
        // A clipped line is flat on top (less the ambient light under it):
        // the middle of the pixels within two levels of the highest.
        int first = bestX, last = bestX;
        while (first > 0 && added(first - 1, y) >= best - 2) --first;
        while (last < frame.width - 1 && added(last + 1, y) >= best - 2) ++last;
        EXPECT_LE(std::abs((first + last) / 2.0 - t.column), 1.0) << "row " << y;
        EXPECT_LT(reflectionPeak, best) << "row " << y;
        if (saturated) {
          const uint8_t* core = on.Row(y) + 3 * centre;
          EXPECT_TRUE(core[0] == 255 && core[1] == 255 && core[2] == 255) << "row " << y;
        }
      }
      EXPECT_GT(visible, 250);
    }
  }
}

// The truth as the comparison tools read it: every row, -1 where the vase
// does not reach, a column where the line lies, "amb" at the line's ends.
TEST(SceneLook, TruthCoversEveryRow) {
  const SyntheticScene scene = Vase();
  SceneLook look;
  look.laser = LaserLight::Green;
  const std::vector<RowTruth> truth = StripeTruth(scene.Frame(0), look);
  const QJsonObject rows =
      QJsonDocument::fromJson(QByteArray::fromStdString(StripeTruthJson(truth))).object();
  ASSERT_EQ(rows.size(), scene.Height());
  EXPECT_EQ(rows.value("0").toInt(), -1);
  int lines = 0, ends = 0;
  for (int y = 0; y < scene.Height(); ++y) {
    const QJsonValue v = rows.value(QString::number(y));
    if (v.isString()) {
      EXPECT_EQ(v.toString(), "amb");
      ++ends;
    } else if (v.toDouble() >= 0) {
      EXPECT_NEAR(v.toDouble(), truth[static_cast<size_t>(y)].column, 1e-4);
      ++lines;
    }
  }
  EXPECT_GT(lines, 250);
  EXPECT_EQ(ends, 4);  // two rows beyond each end of the one line
}

// The default look draws the frame RenderFrame draws, byte for byte, and
// so does one that only asks for laser-off frames; its laser-off frame is
// that frame's scene without the stripe: the same away from the stripe
// but for noise, which is its own. Any other look draws something else.
TEST(SceneLook, PlainLooksAreTheRenderersFrames) {
  const SyntheticScene scene = Vase();
  const FrameScene frame = scene.Frame(2);
  const Raster plain = RenderFrame(frame);
  EXPECT_TRUE(SceneLook{}.IsDefault());
  EXPECT_EQ(RenderLookFrame(frame, SceneLook{}), plain);
  SceneLook offFrames;
  offFrames.laserOffFrames = true;
  EXPECT_FALSE(offFrames.IsDefault());
  EXPECT_EQ(RenderLookFrame(frame, offFrames), plain);
  const Raster off = RenderLookFrame(frame, offFrames, false);
  ASSERT_EQ(off.width, plain.width);
  const std::vector<RowTruth> truth = StripeTruth(frame, offFrames);
  int compared = 0, lit = 0;
  for (int y = 0; y < frame.height; ++y) {
    const RowTruth& t = truth[static_cast<size_t>(y)];
    for (int x = 0; x < frame.width; ++x) {
      const int difference = plain.Row(y)[3 * x + 2] - off.Row(y)[3 * x + 2];
      if (t.line == RowLine::None || std::abs(x - t.column) > 25) {
        EXPECT_LE(std::abs(difference), 14) << x << "," << y;  // two noise draws, 2 grey levels each
        ++compared;
      } else if (std::abs(x - t.column) < 1) {
        EXPECT_GT(difference, 150) << x << "," << y;
        ++lit;
      }
    }
  }
  EXPECT_GT(compared, 200000);
  EXPECT_GT(lit, 250);
  SceneLook white;
  white.laser = LaserLight::White;
  EXPECT_FALSE(white.IsDefault());
  EXPECT_NE(RenderLookFrame(frame, white), plain);
}

}  // namespace
}  // namespace km::synth
