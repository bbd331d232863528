// kelmorph-batch capture with the simulated board and the synthetic camera:
// a whole turn of a cylinder scanned as it is captured, and every fault the
// simulated board can inject ending the run as it must: the message, status
// 2, the lasers and the motor off, and the frames taken so far whole.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>

#include "calib/settings_file.h"
#include "calib/settings_state.h"
#include "image_io/frame_decoders.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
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

// The live scan reads what a later kelmorph-batch scan of the folder is
// given, and writes the same model: with the standard detector, and with
// the laser-line detector and the run's own laser-off frames; both
// triangulated with a calibration file at the run's angles (a step that
// angles.txt rounds, and once the board turning the other way).
TEST(CaptureCommand, LiveScanWritesWhatALaterScanOfTheFolderWrites) {
  test::TempDir dir;
  synth::SceneOptions sceneOptions;
  sceneOptions.width = 640;
  sceneOptions.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(sceneOptions);
  SettingsState settings;
  synth::FillSceneSettings(scene, settings);
  WriteSettingsFile(settings, dir.File("scene.cfg"));
  // A camera 300 mm from the turntable's axis, the laser plane through the
  // axis at 30 degrees to the view.
  std::ofstream(dir.File("cal.json"))
      << (R"({"kelmorph_scanner_calibration": 1, "units": "mm", "image_size": [640, 480],
                      "camera_matrix": [800, 800, 320, 240], "distortion": [0, 0, 0, 0, 0],
                      "laser_planes": [[0.8660254037844386, 0, 0.5, -150]],
                      "turntable": {"origin": [0, 40, 300], "axis": [0, -1, 0]}})");
  const PixelRect& r = scene.scanRect;
  const std::string scanRect = std::to_string(r.x1) + "," + std::to_string(r.y1) + "," +
                               std::to_string(r.x2) + "," + std::to_string(r.y2);
  const struct {
    const char* capture;
    const char* scan;
  } cases[] = {
      {"", ""},
      {" --detector laser --laser-colour white --direction cw",
       " --detector laser --laser white --background out/Off0001.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    const BatchRun live = Capture(
        dir, std::string("--frames 11 --step 32.72727 --force --settings scene.cfg --calibration cal.json "
                         "--format ply -o live.ply") +
                 c.capture);
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(ReadAll(dir.File("out/angles.txt")).substr(0, 16), "0\n32.727\n65.455\n");
    const BatchRun later =
        test::RunBatch(dir.path(),
                       "scan out/Obj0001.jpg --settings scene.cfg --scan-rect " + scanRect +
                           " --calibration cal.json --angles out/angles.txt --format ply "
                           "-o later.ply" +
                           c.scan,
                       dir.File("stderr.txt"));
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.out.rfind("frames: 11 ", 0), 0u) << later.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(live.out, m, std::regex("frames: 11 points: ([0-9]+) "))) << live.out;
    EXPECT_GT(std::stoi(m[1]), 11 * 200);
    const std::string model = ReadAll(dir.File("live.ply"));
    EXPECT_TRUE(model == ReadAll(dir.File("later.ply")));
  }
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
