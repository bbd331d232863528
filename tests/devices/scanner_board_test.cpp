// The board driven over a pseudo-terminal by the simulated board: the
// connection, moves and lasers, and every fault the simulated board can
// inject, each ending in a BoardError that names the command, with the
// lasers and the motor off afterwards.

#include "devices/scanner_board.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "capture/capture_run.h"
#include "devices/board_dialect.h"
#include "devices/simulated_board.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"

namespace km::devices {
namespace {

// The serial port, as in the programs, in a process with an application
// object.
int argc = 1;
char name[] = "devices_tests";
char* argv[] = {name, nullptr};
const QCoreApplication application(argc, argv);

// Short waits: the simulated board answers at once.
BoardOptions FastOptions() {
  BoardOptions o;
  o.speedDegreesPerSecond = 2000;
  o.bannerSeconds = 0.4;
  o.replyMarginSeconds = 0.4;
  o.motorOnPauseSeconds = 0;
  return o;
}

// Waits up to a second for a condition on the simulated board's state,
// which its thread changes after it has answered.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(ScannerBoard, DrivesTheSimulatedBoardAndSwitchesOffAtTheEnd) {
  SimulatedBoard sim;
  {
    ScannerBoard board(OpenSerialLink(sim.PortPath(), kDefaultBaud), FastOptions());
    board.Connect();
    EXPECT_EQ(board.Banner(), "Horus 0.2 ['$' for help]");
    EXPECT_TRUE(sim.MotorOn());
    board.SetLaser(1, true);
    board.SetLaser(2, true);
    board.MoveTo(90);
    EXPECT_DOUBLE_EQ(sim.Angle(), 90);
    EXPECT_TRUE(sim.LaserOn(1));
    EXPECT_TRUE(sim.LaserOn(2));
    EXPECT_EQ(sim.CommandCount(), 6);
  }
  EXPECT_TRUE(Eventually([&] { return !sim.LaserOn(1) && !sim.LaserOn(2) && !sim.MotorOn(); }));
}

TEST(ScannerBoard, PortThatCannotBeOpenedIsNamed) {
  try {
    OpenSerialLink("/nonexistent/ttyUSB9", kDefaultBaud);
    FAIL() << "opened";
  } catch (const BoardError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/ttyUSB9"), std::string::npos) << e.what();
  }
}

struct FaultCase {
  const char* fault;  // as ParseSimFault reads it
  std::string message;
  bool boardReachable;  // whether the lasers and motor can be seen off afterwards
};

// The session: G1F (1), G50 (2), M17 (3), M71T1 (4), G1X10 (5), M71T2 (6).
TEST(ScannerBoard, EveryFaultEndsWithItsMessageAndTheBoardSwitchedOff) {
  const std::string port = "%PORT%";
  const std::vector<FaultCase> cases = {
      {"no-banner", "%PORT% (115200 ボー) でスキャナーボードが応答しません", true},
      {"error@4", "スキャナーボードが 'M71T1' を拒否しました: error: Simulated fault", true},
      {"dropped-ok@4", "スキャナーボードが 'M71T1' に応答しません", true},
      {"late-reply@5", "スキャナーボードが 'G1X10' に応答しません", true},
      {"reset@5", "スキャナーボードが 'G1X10' の途中で再起動しました", true},
      {"garbage@5", "スキャナーボードが 'G1X10' に読めないバイトを返しました", true},
      {"link-closed@6", "スキャナーボード %PORT% との接続が切れました", false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    auto fault = ParseSimFault(c.fault);
    ASSERT_TRUE(fault);
    fault->lateSeconds = 0.7;
    SimulatedBoard sim(*fault);
    std::string message = c.message;
    if (const size_t at = message.find(port); at != std::string::npos)
      message.replace(at, port.size(), sim.PortPath());
    const auto start = std::chrono::steady_clock::now();
    try {
      ScannerBoard board(OpenSerialLink(sim.PortPath(), kDefaultBaud), FastOptions());
      board.Connect();
      board.SetLaser(1, true);
      board.MoveTo(10);
      board.SetLaser(2, true);
      board.MoveTo(20);
      FAIL() << "no error";
    } catch (const BoardError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    // Bounded: no wait is longer than the short timeouts above.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    if (c.boardReachable) {
      EXPECT_TRUE(Eventually([&] { return !sim.LaserOn(1) && !sim.LaserOn(2) && !sim.MotorOn(); }));
    }
  }
}

TEST(SimulatedBoard, FaultNames) {
  EXPECT_EQ(ParseSimFault("dropped-ok@12")->atCommand, 12);
  EXPECT_EQ(ParseSimFault("reset")->kind, SimFaultKind::Reset);
  for (const char* bad : {"", "reset@", "reset@0", "reset@x", "melt@3", "reset@1234567"})
    EXPECT_FALSE(ParseSimFault(bad)) << bad;
}

// A camera that sends JPEG: the run saves its bytes as sent, decodes the
// frame once (the camera's decoding is the frame's), and asks the
// background frame only for its file.
class JpegCamera : public FrameSource {
 public:
  explicit JpegCamera(const SimulatedBoard& sim) : sim_(sim) {}
  // The frame the board's state shows: lit or not, at the platform's angle.
  static std::string Bytes(double angle, bool lit) {
    Raster r;
    r.Reshape(64, 48);
    for (size_t i = 0; i < r.pixels.size(); ++i)
      r.pixels[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(angle) + (lit ? 128 : 0));
    return EncodeJpeg(r, 90);
  }
  bool Next(SourceFrame& frame) override {
    frame.jpeg = Bytes(sim_.Angle(), sim_.LaserOn(1));
    ++decoded;
    return DecodeJpegBytesInto(reinterpret_cast<const uint8_t*>(frame.jpeg.data()), frame.jpeg.size(),
                               frame.raster, nullptr);
  }
  bool NextForSaving(SourceFrame& frame) override {
    frame.jpeg = Bytes(sim_.Angle(), sim_.LaserOn(1));
    frame.raster = Raster();
    return true;
  }
  std::string Name() const override { return "jpeg"; }
  bool Live() const override { return true; }
  int decoded = 0;

 private:
  const SimulatedBoard& sim_;
};

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CaptureRun, CameraJpegIsSavedAsSentAndDecodedOnce) {
  const std::string dir = ::testing::TempDir() + "kelmorph-jpeg-camera";
  std::filesystem::remove_all(dir);
  SimulatedBoard sim;
  ScannerBoard board(OpenSerialLink(sim.PortPath(), kDefaultBaud), FastOptions());
  board.Connect();
  JpegCamera camera(sim);
  capture::CaptureOptions options;
  options.directory = dir;
  options.frames = 2;
  options.stepDegrees = 90;
  options.settle = 0;
  capture::CaptureRun run(camera, board, options);
  run.PrepareFolder();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    Raster frame;
    ASSERT_TRUE(run.TakeStep(k, frame));
    EXPECT_EQ(camera.decoded, k + 1);
    const std::string lit = ReadFileBytes(capture::CaptureFramePath(dir, k));
    EXPECT_TRUE(lit == JpegCamera::Bytes(90 * k, true));
    EXPECT_TRUE(ReadFileBytes(capture::BackgroundFramePath(dir, k)) == JpegCamera::Bytes(90 * k, false));
    Raster saved;
    ASSERT_TRUE(
        DecodeJpegBytesInto(reinterpret_cast<const uint8_t*>(lit.data()), lit.size(), saved, nullptr));
    EXPECT_EQ(frame.width, 64);
    EXPECT_TRUE(frame.pixels == saved.pixels);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km::devices
