// kelmorph-batch reading frames: a scan decodes only what it reads yet
// gives the model of whole frames, and neither a FIFO named like a frame
// nor a frame too large for the memory left ends a run as if the sequence
// had ended.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::BatchRun;
using test::ReadAll;

// Runs kelmorph-batch in dir, killed after 60 seconds (status -1 then);
// prefix goes before the tool in the shell command (a ulimit, say).
BatchRun Batch(const test::TempDir& dir, const std::string& args, const std::string& prefix = "") {
  return test::RunBatch(dir.path(), args, dir.File("stderr.txt"), prefix + " timeout -s KILL 60");
}

std::string RectArg(const PixelRect& r) {
  return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," + std::to_string(r.y2);
}

synth::SyntheticScene WriteScene(const test::TempDir& dir, synth::SynthMode mode, int frames) {
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Vase;
  options.mode = mode;
  options.frames = frames;
  options.width = 640;
  options.height = 480;
  synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  synth::WriteSyntheticScene(scene, dir.path(), synth::FrameFormat::Jpeg);
  return scene;
}

std::string ScanArgs(const synth::SyntheticScene& scene, const std::string& first) {
  return "scan " + first + " --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " +
         RectArg(scene.referenceRect) + " --settings kelmorph.cfg --ref-frame Ref.jpg --format csv";
}

// The JPEG frames decode only the scan's rows and columns (and in Scan mode
// the reference rectangle's). The same frames converted by libjpeg's djpeg
// to BMP (plain 24-bit rows: only the region's are read too) and to OS/2
// BMP (decoded whole by Qt) give the same model to the byte, on one thread
// and on two.
TEST(FrameReadingTest, JpegScanEqualsTheScanOfTheFramesConvertedToBmp) {
  for (const synth::SynthMode mode : {synth::SynthMode::Rotation, synth::SynthMode::Scan}) {
    SCOPED_TRACE(mode == synth::SynthMode::Scan ? "Scan mode" : "Rotation mode");
    test::TempDir dir;
    const synth::SyntheticScene scene = WriteScene(dir, mode, 6);
    const struct {
      const char* base;
      const char* option;
    } conversions[] = {{"Obj", "-bmp"}, {"Os2", "-os2"}};
    for (int k = 0; k < 6; ++k) {
      const std::string name = synth::FrameFileName(k, synth::FrameFormat::Jpeg);
      for (const auto& c : conversions) {
        const std::string bmp = dir.File(c.base + name.substr(3, name.size() - 7) + ".bmp");
        const std::string command = std::string("djpeg ") + c.option + " -outfile '" + bmp + "' '" + dir.File(name) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
      }
    }
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string("--jobs ") + jobs);
      const std::string first = synth::FrameFileName(0, synth::FrameFormat::Jpeg);
      const BatchRun jpeg = Batch(dir, ScanArgs(scene, first) + " --jobs " + jobs + " -o jpeg.csv");
      ASSERT_EQ(jpeg.status, 0) << jpeg.err;
      EXPECT_NE(jpeg.out.find("frames: 6 "), std::string::npos) << jpeg.out;
      const std::string model = ReadAll(dir.File("jpeg.csv"));
      EXPECT_GT(model.size(), 1000u);
      for (const auto& c : conversions) {
        SCOPED_TRACE(c.option);
        const std::string bmpFirst = c.base + first.substr(3, first.size() - 7) + ".bmp";
        const BatchRun bmp = Batch(dir, ScanArgs(scene, bmpFirst) + " --jobs " + jobs + " -o bmp.csv");
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        EXPECT_EQ(bmp.out.substr(0, 10), jpeg.out.substr(0, 10));
        EXPECT_TRUE(model == ReadAll(dir.File("bmp.csv"))) << "models differ";
      }
    }
  }
}

// The same frames as PNG (8 and 16 bits a channel) and TIFF (.tif, and
// .TIFF with its five-letter extension) give the BMP sequence's model to the
// byte, on one thread and on two.
TEST(FrameReadingTest, PngAndTiffScansEqualTheBmpScan) {
  test::TempDir dir;
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Vase;
  options.frames = 4;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  synth::WriteSyntheticScene(scene, dir.path(), synth::FrameFormat::Bmp);
  const std::string args = "scan Obj0001.bmp --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " +
                           RectArg(scene.referenceRect) +
                           " --settings kelmorph.cfg --ref-frame Ref.bmp --format csv";
  const BatchRun bmp = Batch(dir, args + " -o bmp.csv");
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  ASSERT_NE(bmp.out.find("frames: 4 "), std::string::npos) << bmp.out;
  const std::string model = ReadAll(dir.File("bmp.csv"));
  ASSERT_GT(model.size(), 1000u);

  for (int k = 0; k < 4; ++k) {
    Raster frame;
    ASSERT_TRUE(DecodeBmpFile(dir.File(synth::FrameFileName(k, synth::FrameFormat::Bmp)), frame));
    const std::string number = std::to_string(k + 1);
    WritePngFile(dir.File("Png000" + number + ".png"), frame);
    WriteTiffFile(dir.File("Tif000" + number + ".TIFF"), frame);
    // 16 bits a channel: v * 257 rounds back to v.
    QImage deep(frame.width, frame.height, QImage::Format_RGBX64);
    for (int y = 0; y < frame.height; ++y) {
      auto* out = reinterpret_cast<QRgba64*>(deep.scanLine(y));
      const uint8_t* in = frame.Row(y);
      for (int x = 0; x < frame.width; ++x)
        out[x] = QRgba64::fromRgba64(in[3 * x + 2] * 257, in[3 * x + 1] * 257, in[3 * x] * 257, 0xffff);
    }
    ASSERT_TRUE(deep.save(QString::fromStdString(dir.File("Deep000" + number + ".png")), "png"));
  }
  for (const char* first : {"Png0001.png", "Tif0001.TIFF", "Deep0001.png"}) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(first) + " --jobs " + jobs);
      std::string run = args;
      run.replace(run.find("Obj0001.bmp"), 11, first);
      const BatchRun other = Batch(dir, run + " --jobs " + jobs + " -o other.csv");
      ASSERT_EQ(other.status, 0) << other.err;
      EXPECT_NE(other.out.find("frames: 4 "), std::string::npos) << other.out;
      EXPECT_TRUE(model == ReadAll(dir.File("other.csv"))) << "models differ";
    }
  }
}

// A FIFO named like the first or the next frame is a frame that cannot be
// read: nothing waits for a writer that never comes.
TEST(FrameReadingTest, FifoNamedLikeAFrameNeverBlocks) {
  test::TempDir dir;
  const synth::SyntheticScene scene = WriteScene(dir, synth::SynthMode::Rotation, 3);
  const std::string first = synth::FrameFileName(0, synth::FrameFormat::Jpeg);
  const std::string second = synth::FrameFileName(1, synth::FrameFormat::Jpeg);
  std::filesystem::remove(dir.File(second));
  ASSERT_EQ(::mkfifo(dir.File(second).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.File("Pipe0001.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.File("Pipe0001.bmp").c_str(), 0600), 0);

  const BatchRun frames = Batch(dir, "frames " + first);
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_NE(frames.out.find("\n1 frames\n"), std::string::npos) << frames.out;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const BatchRun scan = Batch(dir, ScanArgs(scene, first) + " --jobs " + jobs + " -o out.csv");
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("frames: 1 "), std::string::npos) << scan.out;
  }
  for (const char* pipe : {"Pipe0001.jpg", "Pipe0001.bmp"}) {
    SCOPED_TRACE(pipe);
    EXPECT_NE(Batch(dir, "frames " + std::string(pipe)).status, -1) << "frames did not end";
    const BatchRun scan = Batch(dir, ScanArgs(scene, pipe));
    EXPECT_EQ(scan.status, 2);
    EXPECT_NE(scan.err.find(pipe), std::string::npos) << scan.err;
  }
}

// Under an address-space limit that admits a run over small frames but not
// the large frame that follows them, the run fails with status 2 and says
// why, instead of ending there as if the sequence had ended.
TEST(FrameReadingTest, FrameTooLargeForTheMemoryLeftFailsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  // The tool built with AddressSanitizer reserves terabytes of address space
  // for its shadow memory and cannot start under such a limit; the in-process
  // allocation tests cover this build.
  GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
  test::TempDir dir;
  const synth::SyntheticScene scene = WriteScene(dir, synth::SynthMode::Rotation, 3);
  for (int k = 0; k < 3; ++k) {
    const std::string name = synth::FrameFileName(k, synth::FrameFormat::Jpeg);
    std::filesystem::copy_file(dir.File(name), dir.File("Big" + name.substr(name.size() - 8)));
  }
  // 6000 x 6000: 108 MB decoded, a few hundred bytes as a uniform JPEG.
  WriteJpegFile(dir.File("Big0004.jpg"), test::DarkFrame(6000, 6000), 90);
  const std::string small = ScanArgs(scene, "Obj0001.jpg") + " -o small.csv";
  const std::string big = ScanArgs(scene, "Big0001.jpg") + " -o big.csv";

  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // The smallest limit (in KiB, to 4 MiB) under which the small run works.
    auto runsWithin = [&](long kib) {
      return Batch(dir, small + " --jobs " + jobs, "ulimit -v " + std::to_string(kib) + " &&").status == 0;
    };
    long low = 16 << 10, high = 4 << 20;
    ASSERT_TRUE(runsWithin(high));
    while (high - low > (4 << 10)) {
      const long mid = (low + high) / 2;
      (runsWithin(mid) ? high : low) = mid;
    }
    const std::string limit = "ulimit -v " + std::to_string(high + (32 << 10)) + " &&";
    const BatchRun run = Batch(dir, big + " --jobs " + std::string(jobs), limit);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("Big0004.jpg"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.csv")));
  }
}

}  // namespace
}  // namespace km
