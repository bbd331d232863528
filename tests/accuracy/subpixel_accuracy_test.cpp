// The "Sub-pixel" option against ground truth: every object in every mode,
// JPEG and BMP, calibrated with its own Ref_read and scanned with the option
// on and off from the same files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>

#include "app/context.h"
#include "headless/headless_platform.h"
#include "synth/accuracy.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

using namespace synth;

// Tolerances in pixel footprints (one column's real size at the farthest
// depth of the stripe on the object). With the scene's own calibration the
// distances measure the estimate alone; a column moves a point along the
// light sheet by 1.6 to 2.2 footprints at these scenes' depths. The frames
// integrate the stripe's light over each pixel, as a sensor does, so its
// position shows at every sub-pixel position (the phase test in tests/scan
// bounds the estimate's bias there to a few hundredths of a column). Every
// object keeps to a median of 0.05 and a 95th percentile of 0.15 footprints
// (the box, whose edges mix two depths in one pixel, to 0.35): measured at
// most 0.019 / 0.073 for the smooth objects (a vertical cylinder, which
// keeps one sub-pixel position in every row, 0.021 / 0.054) and 0.042 /
// 0.115 for the box. The standard detector, reporting the rising edge,
// lies 2 to 3.2 footprints off at the 95th percentile.
struct Tolerance {
  double median;
  double p95;
};
// In Scan mode every frame recalibrates from its own view of the staircase,
// with corners between rows, and every object, the box too, keeps to a
// median of 0.05 and a 95th percentile of 0.15 footprints (measured at most
// 0.026 / 0.115, JPEG; with whole corner rows 0.28 to 0.43 in the median).
Tolerance SubpixelTolerance(SynthObjectKind object, SynthMode mode) {
  return object == SynthObjectKind::Box && mode != SynthMode::Scan ? Tolerance{0.05, 0.35}
                                                                   : Tolerance{0.05, 0.15};
}
// The standard detector is not held to a ratio in Scan mode: there its own
// calibration from whole-row corners absorbs part of its edge offset.
constexpr double kBetterThanStandard = 5;

std::filesystem::path SceneFolder(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("subpixel_" + std::to_string(::getpid())) / name;
}

struct Scanned {
  ScanAccuracy accuracy;
  std::string failure;  // a message box, when there was one
  LightSectionCalibration solved;
};

// Scans the scene's frames with the scene's own calibration: the settings
// file's reference points replaced by the true corners, to the fraction of
// a pixel, so that the solve at the start of the scan finds the geometry the
// frames were rendered with and the distances measure the detector alone.
Scanned ScanFolder(const SyntheticScene& scene, const std::string& dir, FrameFormat format, bool subpixel) {
  HeadlessPlatform platform;
  Context ctx(platform);
  // The scene's settings file has no Sub-pixel line, so loading it leaves the box as set here.
  ctx.settings.CheckBox5 = subpixel;
  ReadSettingsFile(ctx, (std::filesystem::path(dir) / kSceneSettingsFileName).string());
  for (int j = 0; j < 5; ++j) {
    const ReferenceCorner& corner = scene.referenceCorners[static_cast<size_t>(j)];
    ctx.settings.Edit(5 + 2 * j).text = GeneralNumberText(corner.column);
    ctx.settings.Edit(6 + 2 * j).text = GeneralNumberText(corner.row);
  }
  LoadFramePath(ctx, (std::filesystem::path(dir) / FrameFileName(0, format)).string());
  ctx.workspace.scanRect = scene.scanRect;
  if (scene.options.mode == SynthMode::Scan) ctx.workspace.referenceRect = scene.referenceRect;
  RunScan(ctx);
  Scanned s;
  if (!platform.messages.empty()) {
    s.failure = platform.messages.front();
    return s;
  }
  EXPECT_EQ(ctx.workspace.frameCounter, scene.frames - 1);
  s.accuracy = MeasureScanAccuracy(scene, *ctx.store, ctx.workspace.frameCounter);
  s.solved = {ctx.calib.XL, ctx.calib.h, ctx.calib.Z0, ctx.calib.f};
  return s;
}

class SubpixelAccuracyCase
    : public testing::TestWithParam<std::tuple<SynthObjectKind, SynthMode, FrameFormat>> {};

TEST_P(SubpixelAccuracyCase, PointsLieWithinAFractionOfAPixelAndKeepEveryRow) {
  const auto [object, mode, format] = GetParam();
  SceneOptions options;
  options.object = object;
  options.mode = mode;
  options.frames = mode == SynthMode::Rotation ? 6 : 5;
  options.width = 640;
  options.height = 480;
  const SyntheticScene scene = MakeSyntheticScene(options);
  const std::filesystem::path dir = SceneFolder(std::string(ObjectKindName(object)) + "_" + ModeName(mode) +
                                                (format == FrameFormat::Jpeg ? "_jpeg" : "_bmp"));
  WriteSyntheticScene(scene, dir.string(), format);
  const Scanned on = ScanFolder(scene, dir.string(), format, true);
  const Scanned off = ScanFolder(scene, dir.string(), format, false);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(on.failure, "");
  ASSERT_EQ(off.failure, "");

  const ScanAccuracy& a = on.accuracy;
  const double footprint = PixelSizeAtDepth(scene.calibration, a.farthestDepth);
  RecordProperty("median_footprints", std::to_string(a.median / footprint));
  RecordProperty("p95_footprints", std::to_string(a.percentile95 / footprint));
  RecordProperty("off_p95_footprints", std::to_string(off.accuracy.percentile95 / footprint));
  SCOPED_TRACE(testing::Message() << "sub-pixel: median " << a.median << " 95% " << a.percentile95
                                  << " largest " << a.largest << " mm; standard: median "
                                  << off.accuracy.median << " 95% " << off.accuracy.percentile95
                                  << " mm; footprint " << footprint << " mm; rows " << a.rowsWithPoints
                                  << " / " << off.accuracy.rowsWithPoints << " of " << a.stripeRows
                                  << "; solved XL " << on.solved.XL << " h " << on.solved.h << " Z0 "
                                  << on.solved.Z0 << " f " << on.solved.f);
  const Tolerance tolerance = SubpixelTolerance(object, mode);
  EXPECT_LE(a.median, tolerance.median * footprint);
  EXPECT_LE(a.percentile95, tolerance.p95 * footprint);
  if (mode != SynthMode::Scan) {
    EXPECT_LE(kBetterThanStandard * a.percentile95, off.accuracy.percentile95);
  }
  // The detector's decisions do not change: the same rows keep a point.
  EXPECT_GE(a.rowsWithPoints, off.accuracy.rowsWithPoints);
  EXPECT_EQ(a.framesWithPoints, off.accuracy.framesWithPoints);
}

INSTANTIATE_TEST_SUITE_P(AllObjectsModesAndFormats, SubpixelAccuracyCase,
                         testing::Combine(testing::Values(SynthObjectKind::Cylinder, SynthObjectKind::Sphere,
                                                          SynthObjectKind::Vase, SynthObjectKind::Box),
                                          testing::Values(SynthMode::Rotation, SynthMode::Slide,
                                                          SynthMode::Scan),
                                          testing::Values(FrameFormat::Jpeg, FrameFormat::Bmp)),
                         [](const auto& info) {
                           return std::string(ObjectKindName(std::get<0>(info.param))) + "_" +
                                  ModeName(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) == FrameFormat::Jpeg ? "_jpeg" : "_bmp");
                         });

// Ref_read with Sub-pixel on the rendered staircase: every corner within
// 0.15 row and 0.15 column of the true corner, and the solve from those
// corners within half a percent of the geometry the frame was rendered
// with (measured at most 0.02 row, 0.04 column and 0.03 %; whole corner
// rows put the solve 8 % off at 640 by 480 and 3 % at 2048 by 1536).
class SubpixelReferenceCase : public testing::TestWithParam<std::tuple<int, FrameFormat>> {};

TEST_P(SubpixelReferenceCase, CornersBetweenRowsSolveToTheRenderedGeometry) {
  const auto [width, format] = GetParam();
  SceneOptions options;
  options.object = SynthObjectKind::Cylinder;
  options.frames = 1;
  options.width = width;
  options.height = width * 3 / 4;
  const SyntheticScene scene = MakeSyntheticScene(options);
  const std::filesystem::path dir =
      SceneFolder("ref_" + std::to_string(width) + (format == FrameFormat::Jpeg ? "_jpeg" : "_bmp"));
  WriteSyntheticScene(scene, dir.string(), format);

  HeadlessPlatform platform;
  Context ctx(platform);
  ctx.settings.CheckBox5 = true;
  ReadSettingsFile(ctx, (dir / kSceneSettingsFileName).string());
  LoadFramePath(ctx, (dir / ReferenceFileName(format)).string());
  std::filesystem::remove_all(dir);
  ctx.workspace.referenceRect = scene.referenceRect;
  ASSERT_EQ(DetectReference(ctx), ReferenceOutcome::Found);
  ASSERT_TRUE(platform.messages.empty());

  for (int j = 0; j < 5; ++j) {
    const ReferenceCorner& truth = scene.referenceCorners[static_cast<size_t>(j)];
    EXPECT_NEAR(std::stod(ctx.settings.Edit(5 + 2 * j).text), truth.column, 0.15) << "point " << j + 1;
    EXPECT_NEAR(std::stod(ctx.settings.Edit(6 + 2 * j).text), truth.row, 0.15) << "point " << j + 1;
  }
  const LightSectionCalibration& t = scene.calibration;
  const auto within = [](double solved, double truth) { return std::abs(solved - truth) <= 0.005 * truth; };
  EXPECT_PRED2(within, ctx.calib.XL, t.XL);
  EXPECT_PRED2(within, ctx.calib.h, t.h);
  EXPECT_PRED2(within, ctx.calib.Z0, t.Z0);
  EXPECT_PRED2(within, ctx.calib.f, t.f);
}

INSTANTIATE_TEST_SUITE_P(SizesJpegAndBmp, SubpixelReferenceCase,
                         testing::Combine(testing::Values(640, 2048),
                                          testing::Values(FrameFormat::Jpeg, FrameFormat::Bmp)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == FrameFormat::Jpeg ? "_jpeg" : "_bmp");
                         });

}  // namespace
}  // namespace km
