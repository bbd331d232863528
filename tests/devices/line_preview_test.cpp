// The Capture window's preview line: what the scan's chosen detector finds,
// on every second row, at the rows and columns of the whole frame.

#include "capture/line_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "calib/settings_state.h"
#include "synth/scene_files.h"
#include "synth/scene_look.h"
#include "synth/scene_renderer.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

struct PreviewCase {
  const char* name;
  std::optional<synth::LaserLight> light;  // the frame's laser; unset: the default grey-white
  int detector;
  int laserColour;
  bool found;  // whether the preview should find the line
};

TEST(LinePreview, FindsWhatTheScansDetectorFindsOnEverySecondRow) {
  synth::SceneOptions options;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  const PreviewCase cases[] = {
      {"standard", std::nullopt, kDetectorStandard, 0, true},
      {"laser line, red", synth::LaserLight::Red, kDetectorLaserLine, 0, true},
      {"laser line, green laser chosen on a red line", synth::LaserLight::Red, kDetectorLaserLine, 1, false},
  };
  auto preview = std::make_unique<capture::LinePreview>();
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    synth::SceneLook look;
    look.laser = c.light;
    const Raster frame = synth::RenderLookFrame(scene.Frame(3), look);
    SettingsState settings;
    synth::FillSceneSettings(scene, settings);
    settings.detector.index = c.detector;
    settings.laser.index = c.laserColour;

    // The scan's own detection of the whole frame in the scan rectangle.
    CalibrationBlock calib;
    calib.halfWidth = 320;
    const StripeSettings stripe = ReadStripeSettings(settings, calib);
    const PixelRect area = ClipDetectionRect(OrderedRect(scene.scanRect), frame);
    auto table = std::make_unique<StripeTable>();
    if (stripe.laserLine) {
      auto buffers = std::make_unique<LaserLineBuffers>();
      DetectLaserLineRows(frame, nullptr, area, *table, stripe.laser, *buffers);
    } else {
      DetectStripeRows(frame, area, *table, stripe);
    }
    int expected = 0;
    for (int y = area.y1; y <= area.y2; y += capture::LinePreview::kRowStep)
      expected += table->column[y] >= 0;

    const auto& points = preview->Detect(frame, scene.scanRect, settings);
    if (!c.found) {
      EXPECT_TRUE(points.empty()) << points.size() << " points";
      continue;
    }
    ASSERT_GT(expected, 50);
    EXPECT_GE(points.size(), static_cast<size_t>(0.9 * expected));
    for (const capture::PreviewPoint& p : points) {
      ASSERT_EQ((p.row - area.y1) % capture::LinePreview::kRowStep, 0) << p.row;
      ASSERT_GE(table->column[p.row], 0) << "row " << p.row;
      // The standard detector reads each row alone: the same column.
      EXPECT_NEAR(p.column, table->column[p.row], stripe.laserLine ? 1.0 : 0.0) << "row " << p.row;
    }
    // No rectangle: the whole frame is searched, the line found as well.
    EXPECT_GE(preview->Detect(frame, PixelRect{}, settings).size(), static_cast<size_t>(0.9 * expected));
  }
}

}  // namespace
}  // namespace km
