// kelmorph-batch calibrate, run as a user runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/context.h"
#include "calib/settings_file.h"
#include "common/numbers.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using CalibrateRun = test::BatchRun;

// Runs calibrate in the temporary folder, so relative names in args resolve there; standard error
// goes through stderr.txt in that same folder.
CalibrateRun Calibrate(const test::TempDir& dir, const std::string& args) {
  return test::RunBatch(dir.path(), "calibrate " + args, dir.File("stderr.txt"));
}

TEST(CalibrateCommand, PrintsTheFivePointsAndTheFitAndSavesThem) {
  test::TempDir dir;
  Raster frame = test::DarkFrame(640, 300);
  // lowest holds one value per stair; each of the five point lines must end with the whole-number
  // text of the matching value.
  const std::vector<int> lowest = test::DrawStaircase(frame, 10, 100, 5);
  WriteBmpFile(dir.File("Ref0001.bmp"), frame);
  const CalibrateRun run = Calibrate(dir, "Ref0001.bmp --ref-rect 80,5,330,295 --save-settings new.cfg");
  ASSERT_EQ(run.status, 0) << run.err;
  // A successful run writes nothing at all on standard error.
  EXPECT_EQ(run.err, "");

  std::istringstream lines(run.out);
  std::string line;
  for (int j = 1; j <= 5; ++j) {
    ASSERT_TRUE(std::getline(lines, line));
    const std::string head = "point " + std::to_string(j) + ": ";
    // rfind(head, 0) searches only from position 0, so comparing its result with 0 is a
    // starts-with test.
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    // The field after the last space is compared with the stair's lowest value, e.g. point 1 with
    // lowest[0].
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), WholeNumberText(lowest[j - 1])) << line;
  }
  // Exactly five fit lines follow the points, in this order, and the next check proves nothing
  // comes after them.
  for (const char* name : {"XL: ", "h: ", "Z0: ", "f: ", "centerX: "}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind(name, 0), 0u) << line;
  }
  EXPECT_FALSE(std::getline(lines, line));

  // A later scan that loads the saved file sees the new points.
  HeadlessPlatform platform;
  // A fresh context reading the saved file shows the points survive the round trip; edits 6 and 14
  // are expected to hold the first and fifth points.
  Context ctx(platform);
  ReadSettingsFile(ctx, dir.File("new.cfg"));
  EXPECT_EQ(ctx.settings.Edit(6).text, WholeNumberText(lowest[0]));
  EXPECT_EQ(ctx.settings.Edit(14).text, WholeNumberText(lowest[4]));
}

TEST(CalibrateCommand, StraightStripeFailsWithTheMessage) {
  test::TempDir dir;
  Raster frame = test::DarkFrame(640, 300);
  // A line at a constant 150 has no steps, so calibration fails: status 2, the message alone on
  // standard error, nothing on standard output and no file.
  test::DrawLine(frame, 10, 200, [](int) { return 150; });
  WriteBmpFile(dir.File("Ref0001.bmp"), frame);
  const CalibrateRun run = Calibrate(dir, "Ref0001.bmp --ref-rect 80,5,330,295 --save-settings new.cfg");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "基準体検出に失敗しました\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::ifstream(dir.File("new.cfg")).good()) << "nothing saved";

  // Without --ref-rect, or with a rectangle of zero width (x1 and x2 both 80), the run is a usage
  // error with status 1.
  EXPECT_EQ(Calibrate(dir, "Ref0001.bmp").status, 1);
  EXPECT_EQ(Calibrate(dir, "Ref0001.bmp --ref-rect 80,5,80,295").status, 1);
}

// With Sub-pixel the corners keep their fractions through the saved
// settings: the file solves to the texts calibrate printed.
TEST(CalibrateCommand, SubpixelCornersSolveTheSameFromTheSavedSettings) {
  test::TempDir dir;
  synth::SceneOptions options;
  options.frames = 1;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  synth::WriteSyntheticScene(scene, dir.path(), synth::FrameFormat::Jpeg);
  const PixelRect& r = scene.referenceRect;
  const std::string rect = std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) +
                           "," + std::to_string(r.y2);
  const CalibrateRun run =
      Calibrate(dir, synth::ReferenceFileName(synth::FrameFormat::Jpeg) + " --ref-rect " + rect +
                         " --settings kelmorph.cfg --subpixel --residuals --save-settings new.cfg");
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t fit = run.out.find("XL: ");
  ASSERT_NE(fit, std::string::npos) << run.out;
  // printed runs from "XL: " up to, not including, "centerX: ", so it covers the fit lines before
  // centerX.
  const std::string printed = run.out.substr(fit, run.out.find("centerX: ") - fit);
  double column = 0, row = 0;
  // Both numbers of the first point must parse as floating point for sscanf to return 2.
  ASSERT_EQ(std::sscanf(run.out.c_str(), "point 1: %lf %lf", &column, &row), 2) << run.out;
  EXPECT_NEAR(column, scene.referenceCorners[0].column, 0.15);
  EXPECT_NEAR(row, scene.referenceCorners[0].row, 0.15) << "a row between rows";
  // The fifth residual's text must begin with 0.0.
  EXPECT_NE(run.out.find("residual 5: 0.0"), std::string::npos) << run.out;

  // solve with only the saved settings must print the same fit text at the very start of its
  // output.
  const test::BatchRun solve =
      test::RunBatch(dir.path(), "solve --settings new.cfg --frame-size 640x480", dir.File("stderr.txt"));
  ASSERT_EQ(solve.status, 0) << solve.err;
  EXPECT_EQ(solve.out.substr(0, printed.size()), printed);
}

}  // namespace
}  // namespace km
