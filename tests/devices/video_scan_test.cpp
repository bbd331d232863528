// A video as the scan's input: a turn of the synthetic cylinder recorded as
// a video file and scanned with kelmorph-batch scan, frame k being the k-th
// decoded frame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <regex>
#include <string>

#include "calib/settings_file.h"
#include "calib/settings_state.h"
#include "capture/video_input.h"
#include "image_io/image_writers.h"
#include "synth/scene_files.h"
#include "synth/scene_renderer.h"
#include "synth/synthetic_scene.h"
#include "tests/batch/batch_runner.h"

namespace km {
namespace {

// Gives the rectangle as "x1,y1,x2,y2", the form passed to --ref-rect and --scan-rect.
std::string RectArg(const PixelRect& r) {
  return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
         std::to_string(r.y2);
}

TEST(VideoScan, VideoNameGivesCaptionsAndTheModelsName) {
  const SequenceName parts = capture::VideoSequenceName("/takes/turn.mp4");
  EXPECT_EQ(parts.displayName, "turn");
  // Joined together, the parts give the whole video path followed by " #0001".
  EXPECT_EQ(parts.directory + parts.baseName + parts.numberText + parts.extension, "/takes/turn.mp4 #0001");
}

TEST(VideoScan, CylinderTurnRecordedAsAVideoScansToItsVolume) {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is passed;
  // it returns null on failure.
  std::string dir = (std::filesystem::temp_directory_path() / "kelmorph-video-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  synth::SceneOptions options;
  options.width = 640;
  options.height = 480;
  // 36 frames of 10 degrees each make one full turn.
  options.frames = 36;
  options.step = 10;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  {
    cv::VideoWriter writer(dir + "/take.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(640, 480));
    ASSERT_TRUE(writer.isOpened());
    for (int k = 0; k < scene.frames; ++k) {
      Raster r = synth::RenderFrame(scene.Frame(k));
      // The Mat wraps the raster's bytes without copying them, as three bytes per pixel; r lives
      // until write has encoded the frame.
      writer.write(cv::Mat(r.height, r.width, CV_8UC3, r.pixels.data()));
    }
  }
  WriteJpegFile(dir + "/Ref.jpg", synth::RenderFrame(scene.ReferenceFrame()), 95);
  SettingsState settings;
  synth::FillSceneSettings(scene, settings);
  WriteSettingsFile(settings, dir + "/scene.cfg");

  const test::BatchRun run = test::RunBatch(
      dir,
      "scan take.avi --settings scene.cfg --ref-frame Ref.jpg --ref-rect " + RectArg(scene.referenceRect) +
          " --scan-rect " + RectArg(scene.scanRect) + " --format ply",
      dir + "/stderr.txt");
  // The folder is removed before the checks, so a failed assertion does not leave it behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind at position 0 checks that the output starts with the frame count.
  EXPECT_EQ(run.out.rfind("frames: 36 ", 0), 0u) << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex("closed solid volume: ([0-9.]+)"))) << run.out;
  // The cylinder has radius 12 and height 50, so its volume is pi * 144 * 50, about 22619; the
  // 1.5% tolerance allows about 339 either way.
  const double truth = std::numbers::pi * 12 * 12 * 50;
  EXPECT_NEAR(std::stod(m[1]), truth, 0.015 * truth);
}

}  // namespace
}  // namespace km
