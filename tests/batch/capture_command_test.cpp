// kelmorph-batch capture with the simulated board and the synthetic camera:
// a whole turn of a cylinder scanned as it is captured, and every fault the
// simulated board can inject ending the run as it must: the message, status
// 2, the lasers and the motor off, and the frames taken so far whole.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>

#include "image_io/frame_decoders.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::BatchRun;
using test::ReadAll;

BatchRun Capture(const test::TempDir& dir, const std::string& args,
                 const std::string& camera = "sim:cylinder") {
  return test::RunBatch(dir.path(),
                        "capture --camera " + camera + " --board sim --out out --size 640x480 " + args,
                        dir.File("stderr.txt"), "KELMORPH_LANG=en timeout -s KILL 120");
}

int CountFiles(const std::string& dir, const std::string& pattern) {
  const std::regex re(pattern);
  int n = 0;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(dir, error))
    if (std::regex_match(e.path().filename().string(), re)) ++n;
  return n;
}

// Every frame and background frame of the k first steps decodes whole, and
// angles.txt lists exactly their angles.
void ExpectWholeSteps(const std::string& out, int steps, double step) {
  EXPECT_EQ(CountFiles(out, "Obj[0-9]{4}\\.jpg"), steps);
  EXPECT_EQ(CountFiles(out, "Off[0-9]{4}\\.jpg"), steps);
  std::string angles;
  for (int k = 0; k < steps; ++k) {
    char name[32];
    for (const char* base : {"Obj", "Off"}) {
      std::snprintf(name, sizeof name, "/%s%04d.jpg", base, k + 1);
      Raster r;
      EXPECT_TRUE(DecodeJpegFile(out + name, r)) << name;
      EXPECT_EQ(r.width, 640);
    }
    angles += std::to_string(static_cast<int>(std::lround(step * k))) + "\n";
  }
  EXPECT_EQ(ReadAll(out + "/angles.txt"), angles);
}

TEST(CaptureCommand, CylinderTurnGivesAClosedSolidOfItsTrueVolume) {
  test::TempDir dir;
  const BatchRun run = Capture(dir, "--frames 72 --speed 5000 --format ply");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("captured: 72 frames in out\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("simulated board: laser 1 off, laser 2 off, motor off\n"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex("closed solid volume: ([0-9.]+)"))) << run.out;
  const double truth = std::numbers::pi * 12 * 12 * 50;  // the scene's cylinder: radius 12, height 50
  EXPECT_NEAR(std::stod(m[1]), truth, 0.01 * truth);
  ExpectWholeSteps(dir.File("out"), 72, 5);
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Obj0001.ply")));

  // A second run into the same folder replaces nothing without --force.
  const std::string first = ReadAll(dir.File("out/Obj0001.jpg"));
  const BatchRun again = Capture(dir, "--frames 2");
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.File("out/Obj0001.jpg")), first);
  // With --force the earlier sequence goes as a whole.
  const BatchRun forced = Capture(dir, "--frames 2 --force --format ply");
  ASSERT_EQ(forced.status, 0) << forced.err;
  ExpectWholeSteps(dir.File("out"), 2, 180);
}

struct FaultCase {
  const char* fault;
  const char* message;  // the start of the error line on standard error
  int steps;            // complete before the fault
  const char* boardAfter;
};

// The commands: G1F (1), G50 (2), M17 (3); step 0: M70T1 (4), M71T1 (5);
// step 1: G1X60 (6), M70T1 (7), M71T1 (8); step 2: G1X120 (9), ...
TEST(CaptureCommand, EveryFaultEndsTheRunWithItsMessageAndTheFramesSoFar) {
  const char* off = "laser 1 off, laser 2 off, motor off";
  const FaultCase cases[] = {
      {"no-banner", "No scanner board answers on /dev/pts/", 0, off},
      {"error@9", "The scanner board refused 'G1X120': error: Simulated fault", 2, off},
      {"dropped-ok@8", "The scanner board did not answer 'M71T1'", 1, off},
      {"late-reply@9", "The scanner board did not answer 'G1X120'", 2, off},
      {"reset@7", "The scanner board restarted during 'M70T1'", 1, off},
      {"garbage@5", "The scanner board answered 'M71T1' with unreadable bytes", 0, off},
      // The board cannot be told anything more: the simulated one keeps its
      // laser on, as a real one would until its own time-out.
      {"link-closed@9", "The link to the scanner board on /dev/pts/", 2, "laser 1 on, laser 2 off, motor on"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    test::TempDir dir;
    const BatchRun run = Capture(dir, std::string("--frames 6 --reply-timeout 0.3 --sim-fault ") + c.fault);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_NE(run.out.find("captured: " + std::to_string(c.steps) + " frames in out\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("simulated board: ") + c.boardAfter + "\n"), std::string::npos)
        << run.out;
    ExpectWholeSteps(dir.File("out"), c.steps, 60);
    EXPECT_EQ(CountFiles(dir.File("out"), ".*\\.ply"), 0);  // no model of a run that failed
  }
}

TEST(CaptureCommand, UsageErrors) {
  test::TempDir dir;
  for (const char* args : {"--frames 0", "--settle -1", "--direction up", "--sim-fault melt@2", "--laser 3",
                           "--step 0", "--board sim"}) {
    SCOPED_TRACE(args);
    const BatchRun run = Capture(dir, args);
    EXPECT_EQ(run.status, 1) << run.err;
  }
  EXPECT_EQ(Capture(dir, "", "sim:teapot").status, 1);
  // A camera needs the scan rectangle that a synthetic scene brings along.
  EXPECT_EQ(Capture(dir, "", "/dev/video99").status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

}  // namespace
}  // namespace km
