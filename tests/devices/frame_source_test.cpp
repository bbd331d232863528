// Frame sources: a video written here read back frame by frame, numbered
// files, the synthetic camera's buffered frames; the real camera only when
// KELMORPH_TEST_CAMERA names one.

#include "devices/frame_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <string>

#include "devices/synthetic_camera.h"
#include "image_io/image_writers.h"
#include "tests/scan/frame_fixtures.h"

namespace km::devices {
namespace {

using test::TempDir;

// Frame k: a grey level that grows with k and a white bar at column 16 k.
cv::Mat TestFrame(int k) {
  // Each channel starts at 20, 30 or 40 and rises by 8 per frame, so neighbouring frames differ by
  // 8 in every background byte; frame 11, the last one written, has channels 108, 118 and 128.
  cv::Mat m(240, 320, CV_8UC3, cv::Scalar(20 + 8 * k, 30 + 8 * k, 40 + 8 * k));
  // The bar is 8 columns wide and moves 16 columns per frame, so neighbouring bars never overlap;
  // frame 11 puts it at columns 176 to 183, well inside the 320 columns.
  m(cv::Rect(16 * k, 0, 8, 240)).setTo(cv::Scalar(255, 255, 255));
  return m;
}

// Mean absolute difference per byte between a decoded raster and the frame it came from; both are
// read as three interleaved bytes per pixel, and the sum is divided by 320 * 240 * 3 = 230400 for
// these frames.
double MeanDifference(const Raster& raster, const cv::Mat& expected) {
  double sum = 0;
  for (int r = 0; r < raster.height; ++r)
    for (int c = 0; c < raster.width * 3; ++c)
      sum += std::abs(raster.Row(r)[c] - expected.ptr<uint8_t>(r)[c]);
  return sum / (static_cast<double>(raster.width) * raster.height * 3);
}

TEST(FrameSource, VideoFileGivesEveryFrameInOrder) {
  TempDir dir;
  struct Container {
    const char* name;
    int fourcc;
  };
  // Both containers are written and read back the same way; only the MP4 may be skipped when its
  // writer cannot open.
  for (const Container& c : {Container{"take.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G')},
                             Container{"take.mp4", cv::VideoWriter::fourcc('m', 'p', '4', 'v')}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    constexpr int kFrames = 12;
    {
      cv::VideoWriter writer(path, c.fourcc, 30, cv::Size(320, 240));
      if (!writer.isOpened()) {
        // MJPG in AVI is OpenCV's own; MP4 needs its FFmpeg backend.
        ASSERT_STRNE(c.name, "take.avi");
        continue;
      }
      for (int k = 0; k < kFrames; ++k) writer.write(TestFrame(k));
    }
    ASSERT_TRUE(IsVideoFileName(path));
    // The file name alone picks the video reader here; the options are left empty.
    auto source = OpenFrameSource(path, {});
    EXPECT_FALSE(source->Live());
    SourceFrame frame;
    int count = 0;
    // Next returns false after the last frame, so the count also catches a reader that gives
    // frames beyond the twelve written.
    while (source->Next(frame)) {
      ASSERT_LT(count, kFrames);
      EXPECT_EQ(frame.number, count);
      ASSERT_EQ(frame.raster.width, 320);
      ASSERT_EQ(frame.raster.height, 240);
      // Within the codec's loss of its own frame, and far from its neighbours'.
      EXPECT_LT(MeanDifference(frame.raster, TestFrame(count)), 4.0) << "frame " << count;
      if (count + 1 < kFrames) {
        // Against the next frame, the background differs by 8 in about 95% of bytes and the two
        // bars differ by over 200 in about 5%, which puts the mean near 19, well above 8.
        EXPECT_GT(MeanDifference(frame.raster, TestFrame(count + 1)), 8.0);
      }
      ++count;
    }
    EXPECT_EQ(count, kFrames);
  }
  // A missing file is an error when opened, not an empty source.
  EXPECT_THROW(OpenVideoFile(dir.File("missing.mp4")), SourceError);
}

TEST(FrameSource, NumberedFilesEndAtTheFirstMissing) {
  TempDir dir;
  Raster r;
  r.Resize(64, 48);
  for (int k = 0; k < 3; ++k) {
    // Files 1 to 3 hold the single byte values 10, 60 and 110, and that value identifies each file
    // on reading.
    r.pixels.assign(r.pixels.size(), static_cast<uint8_t>(50 * k + 10));
    WriteBmpFile(dir.File("Obj000" + std::to_string(k + 1) + ".bmp"), r);
  }
  WriteBmpFile(dir.File("Obj0005.bmp"), r);  // after a gap: not part of the sequence
  // The sequence is found from its first file, and frame numbers count from 0.
  auto source = OpenFrameSource(dir.File("Obj0001.bmp"), {});
  SourceFrame frame;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(source->Next(frame));
    EXPECT_EQ(frame.number, k);
    EXPECT_EQ(frame.raster.pixels[0], 50 * k + 10);
  }
  // Obj0004 is missing, so the sequence stops after three frames and Obj0005 is never read.
  EXPECT_FALSE(source->Next(frame));
}

TEST(FrameSource, SyntheticCameraShowsAChangeOnlyAfterItsBufferedFrames) {
  synth::SceneOptions options;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  ScenePose pose;
  SyntheticCamera camera(
      scene, [&] { return pose; }, 2);
  SourceFrame dark, frame;
  ASSERT_TRUE(camera.Next(dark));
  pose.laserOn = true;
  const auto brightest = [](const Raster& r) {
    int best = 0;
    for (const uint8_t v : r.pixels) best = std::max(best, static_cast<int>(v));
    return best;
  };
  // The two frames that follow were buffered before the laser was switched on, so both stay dark.
  ASSERT_TRUE(camera.Next(frame));
  EXPECT_LT(brightest(frame.raster), 200);  // still the frame of before the switch
  ASSERT_TRUE(camera.Next(frame));
  EXPECT_LT(brightest(frame.raster), 200);
  ASSERT_TRUE(camera.Next(frame));
  EXPECT_GT(brightest(frame.raster), 240);  // the stripe
  // Every frame taken is numbered, the dark first one included, so the lit frame is number 3.
  EXPECT_EQ(frame.number, 3);
}

// Only with a camera attached: KELMORPH_TEST_CAMERA=/dev/video0.
TEST(FrameSource, RealCameraSetsAndRestoresItsSettings) {
  const char* device = std::getenv("KELMORPH_TEST_CAMERA");
  if (device == nullptr || *device == '\0') GTEST_SKIP() << "KELMORPH_TEST_CAMERA not set";
  CameraReadback before;
  {
    // This first opening, with -1 for the last three settings, records the values that the last
    // block expects to find again.
    auto camera = OpenCamera(device, CameraSettings{640, 480, -1, -1, -1});
    before = camera->Readback();
  }
  {
    // Exposure and brightness are each raised by one from what was read, and the gain is kept.
    CameraSettings settings{640, 480, before.exposure + 1, before.gain, before.brightness + 1};
    auto camera = OpenCamera(device, settings);
    const CameraReadback set = camera->Readback();
    EXPECT_EQ(set.width, 640);
    EXPECT_EQ(set.height, 480);
    EXPECT_DOUBLE_EQ(set.brightness, settings.brightness);
    SourceFrame frame;
    ASSERT_TRUE(camera->Next(frame));
    EXPECT_EQ(frame.raster.width, set.width);
    EXPECT_EQ(frame.raster.height, set.height);
  }
  // The camera of the previous block is gone by now, so a fresh opening must find the brightness
  // and exposure that were there before it.
  auto again = OpenCamera(device, CameraSettings{640, 480, -1, -1, -1});
  EXPECT_DOUBLE_EQ(again->Readback().brightness, before.brightness);
  EXPECT_DOUBLE_EQ(again->Readback().exposure, before.exposure);
}

}  // namespace
}  // namespace km::devices
