// kelmorph-batch scan, run as a user runs it, against the same steps taken
// through the core as the windows take them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/context.h"
#include "calib/settings_file.h"
#include "export/save_command.h"
#include "frames/frame_loading.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "scan/reference_detection.h"
#include "scan/scan_run.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tests/batch/batch_runner.h"
#include "tests/calib/default_settings_file.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::BatchRun;
using test::ReadAll;

// Runs kelmorph-batch in folder `cwd` with the arguments (no spaces in them).
BatchRun Batch(const test::TempDir& dir, const std::string& args) {
  return test::RunBatch(dir.path(), args, dir.File("stderr.txt"));
}

// 640 x 300 frames: a reference body on the left, the object's line on the
// right, moving one column per frame.
Raster Frame(int k, bool withBody = true) {
  Raster frame = test::DarkFrame(640, 300);
  if (withBody) test::DrawStaircase(frame, 10, 100, 5);
  test::DrawLine(frame, 20, 280, [k](int y) { return 480 + k + y / 16; });
  return frame;
}

struct ScanCommandTest : ::testing::Test {
  void WriteSequence(int frames, const std::string& extension) {
    for (int k = 0; k < frames; ++k) {
      const std::string path = dir.File("Obj000" + std::to_string(k + 1) + extension);
      if (extension == ".jpg")
        WriteJpegFile(path, Frame(k), 90);
      else
        WriteBmpFile(path, Frame(k));
    }
  }
  test::TempDir dir;
};

const std::regex kSummary(R"(frames: (\d+) points: (\d+) vertices: (\d+) faces: (\d+) seconds: \d+\.\d\d\n)");

TEST_F(ScanCommandTest, SequenceToCsvWithTheDefaultName) {
  WriteSequence(3, ".bmp");
  const BatchRun run = Batch(dir, "scan Obj0001.bmp --scan-rect 600,290,400,8 --format csv");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kelmorph-batch: scan ended after 3 frames: Obj0004.bmp does not exist\n")
      << "no progress when standard error is not a terminal, only why the run ended";
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, kSummary)) << run.out;
  EXPECT_EQ(m[1], "3");
  EXPECT_EQ(m[2], "783") << "261 rows in each of three frames";
  EXPECT_EQ(m[3], "783");
  EXPECT_EQ(m[4], "0");
  const std::string csv = ReadAll(dir.File("Obj0001.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 783);
  EXPECT_EQ(csv.substr(csv.size() - 10), ", 260, 2\r\n");
}

// The same steps a user takes in the windows: LOAD, drags, Ref_read, SCAN,
// Output mode and SAVE with its dialog.
std::string WindowSteps(const test::TempDir& dir, const std::string& first, int outputMode, bool refRead) {
  HeadlessPlatform platform;
  Context ctx(platform);
  platform.openAnswers.push_back(dir.File(first));
  LoadFrameCommand(ctx);
  ctx.workspace.scanRect = PixelRect{400, 8, 600, 290};
  ctx.workspace.referenceRect = PixelRect{330, 295, 80, 5};
  if (refRead) DetectReference(ctx);
  RunScan(ctx);
  ctx.settings.RadioGroup1.index = outputMode;
  const std::string path = dir.File("window.out");
  platform.saveAnswers.push_back(path);
  SaveModelCommand(ctx);
  return ReadAll(path);
}

TEST_F(ScanCommandTest, ByteIdenticalToTheWindowSteps) {
  WriteSequence(4, ".jpg");
  struct Case {
    const char* format;
    int outputMode;
    bool refRead;
  } cases[] = {{"csv", kOutputCsv, false}, {"dxf", kOutputDxf, true}, {"vrml2", kOutputVrml2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string window = WindowSteps(dir, "Obj0001.jpg", c.outputMode, c.refRead);
    ASSERT_FALSE(window.empty());
    const BatchRun run =
        Batch(dir, std::string("scan Obj0001.jpg --scan-rect 400,8,600,290 --ref-rect 330,295,80,5") +
                       (c.refRead ? " --ref-read" : "") + " --format " + c.format + " -o batch.out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadAll(dir.File("batch.out")) == window) << "files differ";
  }
}

TEST_F(ScanCommandTest, FailuresExitWithTwoAndTheMessage) {
  WriteSequence(3, ".bmp");
  WriteBmpFile(dir.File("Flat0001.bmp"), Frame(0, false));
  // A step angle whose product with the third frame's number (2) overflows.
  std::ofstream(dir.File("huge-step.cfg"), std::ios::binary)
      << std::regex_replace(std::string(test::kDefaultSettingsFile), std::regex(" 1\\.800000 "), " 3e38 ");
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"scan Absent0001.bmp --scan-rect 400,8,600,290", 2, "Absent0001.bmp"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --settings absent.cfg", 2, "absent.cfg"},
      {"scan Flat0001.bmp --scan-rect 400,8,600,290 --ref-rect 80,5,330,295 --ref-read", 2,
       "基準体検出に失敗しました"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --error-threshold x", 2,
       "'x' は浮動小数点数ではありません"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 -o no/folder/out.csv --format csv", 2, "out.csv"},
      {"scan Obj0001.bmp", 1, "--scan-rect is required"},
      {"scan Obj0001.bmp --scan-rect 400,8,400,290", 1, "--scan-rect is empty"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --format step", 1, "--format"},
      // The reference frame is loaded and read instead of the first frame,
      // whose body would be found.
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --ref-rect 80,5,330,295 --ref-frame Flat0001.bmp", 2,
       "基準体検出に失敗しました"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --ref-rect 80,5,330,295 --ref-frame Absent0001.bmp", 2,
       "Absent0001.bmp"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --ref-frame Obj0001.bmp", 1,
       "--ref-frame needs a non-empty --ref-rect"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --ref-rect 80,5,330,295 --ref-frame Obj0001.bmp "
       "--ref-read",
       1, "--ref-read and --ref-frame"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --settings huge-step.cfg", 2,
       "浮動小数点数のオーバーフロー: deg (step angle) '3E38' times 2 (frame 3) is beyond single precision"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --jobs 0", 1, "--jobs"},
      {"scan Obj0001.bmp --scan-rect 400,8,600,290 --jobs 2x", 1, "--jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const BatchRun run = Batch(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A small rendered turntable scene as a user's scan lies on disk: the
// frames, the reference frame and the settings file.
struct ScanCommandSceneTest : ::testing::Test {
  synth::SyntheticScene WriteScene(synth::FrameFormat format, int frames = 8) {
    synth::SceneOptions options;
    options.object = synth::SynthObjectKind::Vase;
    options.frames = frames;
    options.width = 640;
    options.height = 480;
    synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
    synth::WriteSyntheticScene(scene, dir.path(), format);
    return scene;
  }
  static std::string RectArg(const PixelRect& r) {
    return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
           std::to_string(r.y2);
  }
  // Cuts a frame file to half its length: the sequence ends before it.
  void Damage(const std::string& name) {
    std::filesystem::resize_file(dir.File(name), std::filesystem::file_size(dir.File(name)) / 2);
  }
  test::TempDir dir;
};

// The summary without its time, which differs from run to run.
std::string WithoutSeconds(const std::string& out) {
  return std::regex_replace(out, std::regex(R"(seconds: \d+\.\d\d)"), "seconds: -");
}

// Decoding ahead on one, two or three threads gives the same model, the
// same summary and the same messages, also when the sequence ends on a
// damaged frame with intact frames after it, and when the first frame's
// number is no number (the error comes after profile 0, as in the window).
TEST_F(ScanCommandSceneTest, AnyNumberOfJobsGivesTheSameModel) {
  const synth::SyntheticScene jpegScene = WriteScene(synth::FrameFormat::Jpeg);
  std::filesystem::copy_file(dir.File("Obj0001.jpg"), dir.File("ObjX001.jpg"));
  for (const char* name : {"Cut0001.jpg", "Cut0002.jpg", "Cut0003.jpg", "Cut0004.jpg", "Cut0005.jpg"})
    std::filesystem::copy_file(dir.File(std::string("Obj") + (name + 3)), dir.File(name));
  Damage("Cut0004.jpg");
  WriteScene(synth::FrameFormat::Bmp);
  Damage("Obj0003.bmp");
  const std::string rects =
      " --scan-rect " + RectArg(jpegScene.scanRect) + " --ref-rect " + RectArg(jpegScene.referenceRect);

  struct Case {
    const char* first;
    int status;
    const char* framesOrMessage;
  } cases[] = {
      {"Obj0001.jpg", 0, "frames: 8 "},
      {"Cut0001.jpg", 0, "frames: 3 "},
      {"Obj0001.bmp", 0, "frames: 2 "},
      {"ObjX001.jpg", 2, "'X001' は整数ではありません"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"csv", "dxf"}) {
      SCOPED_TRACE(std::string(c.first) + " " + format);
      std::string single;
      BatchRun singleRun;
      for (int jobs = 1; jobs <= 3; ++jobs) {
        SCOPED_TRACE("--jobs " + std::to_string(jobs));
        const std::string out = "out" + std::to_string(jobs);
        const BatchRun run = Batch(dir, "scan " + std::string(c.first) + rects +
                                            " --settings kelmorph.cfg --ref-frame Ref.jpg --format " +
                                            format + " --jobs " + std::to_string(jobs) + " -o " + out);
        ASSERT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((run.status == 0 ? run.out : run.err).find(c.framesOrMessage), std::string::npos)
            << run.out << run.err;
        const std::string model = ReadAll(dir.File(out));
        if (jobs == 1) {
          single = model;
          singleRun = run;
          continue;
        }
        EXPECT_TRUE(model == single) << "models differ";
        EXPECT_EQ(WithoutSeconds(run.out), WithoutSeconds(singleRun.out));
        // Beyond the processors the jobs are capped, which a note says.
        std::string err = run.err;
        const std::string note = "note: --jobs " + std::to_string(jobs) + " is more than the ";
        if (err.rfind(note, 0) == 0) err.erase(0, err.find('\n') + 1);
        EXPECT_EQ(err, singleRun.err);
      }
      if (c.status == 0) {
        EXPECT_GT(single.size(), 1000u);
      }
    }
  }
}

// --format decides, else the extension of -o as in the window's SAVE, else
// the settings' Output mode (DXF in the scene's settings file). The mesh
// formats say whether the model is a closed solid: eight frames of 45
// degrees make a full turn, but one with gaps too wide to close; three
// frames make no full turn.
TEST_F(ScanCommandSceneTest, FormatOptionElseExtensionElseOutputMode) {
  const synth::SyntheticScene scene = WriteScene(synth::FrameFormat::Jpeg);
  for (int k = 1; k <= 3; ++k)
    std::filesystem::copy_file(dir.File("Obj000" + std::to_string(k) + ".jpg"),
                               dir.File("Part000" + std::to_string(k) + ".jpg"));
  const std::string rects =
      " --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " + RectArg(scene.referenceRect);
  struct Case {
    const char* first;
    const char* options;
    const char* file;     // written
    const char* head;     // how the file starts
    const char* closure;  // the summary's second line, up to its number
  } cases[] = {
      {"Obj0001.jpg", "--format ply -o m.out", "m.out", "ply\nformat binary_little_endian",
       "open surface: no stripe "},
      {"Obj0001.jpg", "--format dxf -o m.ply", "m.ply", "0\r\nSECTION", ""},
      {"Obj0001.jpg", "-o m.wrl", "m.wrl", "#VRML V2.0 utf8", ""},
      {"Obj0001.jpg", "-o m.STL", "m.STL", "Kel-Morph model", "open surface: no stripe "},
      {"Obj0001.jpg", "-o m.obj", "m.obj", "# Kel-Morph model\nv ", "open surface: no stripe "},
      {"Obj0001.jpg", "-o m.txt", "m.txt", "0\r\nSECTION", ""},
      {"Obj0001.jpg", "--format glb", "Obj0001.glb", "glTF",
       "open surface: no stripe from 0 to 45 degrees\n"},
      {"Obj0001.jpg", "", "Obj0001.dxf", "0\r\nSECTION", ""},
      {"Part0001.jpg", "-o p.3mf", "p.3mf", "PK", "open surface\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.options);
    const BatchRun run = Batch(dir, "scan " + std::string(c.first) + rects +
                                        " --settings kelmorph.cfg --ref-frame Ref.jpg " + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(dir.File(c.file)).substr(0, std::strlen(c.head)), c.head);
    const std::string second = run.out.substr(run.out.find('\n') + 1);
    EXPECT_EQ(second.substr(0, std::strlen(c.closure)), c.closure) << run.out;
    if (*c.closure == 0) {
      EXPECT_EQ(second, "");
    }
  }
}

// A full turn becomes a closed solid only when no gap between the profiles
// that hold a stripe is wider than 20 degrees: 18 frames of 20 degrees
// close, the same turn with frames 2 to 9 dark is saved open and the
// summary names the gap.
TEST_F(ScanCommandSceneTest, FullTurnClosesOnlyWithoutWideGaps) {
  const synth::SyntheticScene scene = WriteScene(synth::FrameFormat::Jpeg, 18);
  const std::string scan = "scan Obj0001.jpg --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " +
                           RectArg(scene.referenceRect) +
                           " --settings kelmorph.cfg --ref-frame Ref.jpg -o m.ply";
  const BatchRun whole = Batch(dir, scan);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find("\nclosed solid volume: "), std::string::npos) << whole.out;
  for (int k = 2; k <= 9; ++k)
    WriteJpegFile(dir.File(synth::FrameFileName(k - 1, synth::FrameFormat::Jpeg)),
                  test::DarkFrame(scene.Width(), scene.Height()), 90);
  const BatchRun gap = Batch(dir, scan);
  ASSERT_EQ(gap.status, 0) << gap.err;
  EXPECT_NE(gap.out.find("\nopen surface: no stripe from 0 to 180 degrees\n"), std::string::npos) << gap.out;
}

// Whatever goes to standard output goes there alone, byte for byte the file
// written by name; the summary then goes to standard error. Both the model
// and the picture on standard output is a usage error.
TEST_F(ScanCommandSceneTest, StandardOutputCarriesOneFile) {
  const synth::SyntheticScene scene = WriteScene(synth::FrameFormat::Jpeg);
  const std::string scan = "scan Obj0001.jpg --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " +
                           RectArg(scene.referenceRect) + " --settings kelmorph.cfg --ref-frame Ref.jpg";
  const BatchRun named = Batch(dir, scan + " -o named.ply --preview named.png --preview-size 160x120");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.out.find("preview: named.png\n"), std::string::npos) << named.out;
  ASSERT_EQ(Batch(dir, scan + " -o named.wrl").status, 0);
  for (const std::string format : {"ply", "wrl"}) {
    SCOPED_TRACE(format);
    const BatchRun model = Batch(dir, scan + " --format " + (format == "ply" ? "ply" : "vrml2") +
                                          " -o - --preview p.png --preview-size 160x120");
    ASSERT_EQ(model.status, 0) << model.err;
    EXPECT_EQ(model.out, ReadAll(dir.File("named." + format)));
    EXPECT_NE(model.err.find("frames: "), std::string::npos) << model.err;
    EXPECT_NE(model.err.find("preview: p.png\n"), std::string::npos) << model.err;
  }
  const BatchRun picture = Batch(dir, scan + " -o q.ply --preview - --preview-size 160x120");
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_EQ(picture.out, ReadAll(dir.File("named.png")));
  EXPECT_NE(picture.err.find("open surface"), std::string::npos) << picture.err;
  const BatchRun both = Batch(dir, scan + " -o - --preview -");
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("standard output can carry only one of them"), std::string::npos) << both.err;
  EXPECT_EQ(both.out, "");
}

// One frame gives points but no face: said, and written only to a file
// asked for by name.
TEST_F(ScanCommandSceneTest, OneFrameMakesNoMesh) {
  const synth::SyntheticScene scene = WriteScene(synth::FrameFormat::Jpeg, 8);
  std::filesystem::copy_file(dir.File("Obj0001.jpg"), dir.File("One0001.jpg"));
  const std::string scan = "scan One0001.jpg --scan-rect " + RectArg(scene.scanRect) + " --ref-rect " +
                           RectArg(scene.referenceRect) +
                           " --settings kelmorph.cfg --ref-frame Ref.jpg --format ply";
  const BatchRun unnamed = Batch(dir, scan);
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("no faces: a mesh needs at least two profiles"), std::string::npos)
      << unnamed.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("One0001.ply")));
  const BatchRun named = Batch(dir, scan + " -o one.ply");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.err.find("warning: no faces: a mesh needs at least two profiles"), std::string::npos)
      << named.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("one.ply")));
}

// --ref-frame takes the steps a user takes in the windows: settings LOAD,
// LOAD of the reference frame, the reference drag, Ref_read, LOAD of the
// first frame, the scan drag, SCAN, SAVE.
TEST_F(ScanCommandSceneTest, RefFrameIsRefReadOnThatFrameThenTheScan) {
  const synth::SyntheticScene scene = WriteScene(synth::FrameFormat::Jpeg);
  HeadlessPlatform platform;
  Context ctx(platform);
  ReadSettingsFile(ctx, dir.File(synth::kSceneSettingsFileName));
  platform.openAnswers.push_back(dir.File("Ref.jpg"));
  LoadFrameCommand(ctx);
  ctx.workspace.referenceRect = scene.referenceRect;
  DetectReference(ctx);
  ASSERT_TRUE(platform.messages.empty()) << platform.messages.front();
  platform.openAnswers.push_back(dir.File("Obj0001.jpg"));
  LoadFrameCommand(ctx);
  ctx.workspace.scanRect = scene.scanRect;
  RunScan(ctx);
  ASSERT_EQ(ctx.workspace.frameCounter, 7);
  ctx.settings.RadioGroup1.index = kOutputDxf;
  platform.saveAnswers.push_back(dir.File("window.dxf"));
  SaveModelCommand(ctx);
  const std::string window = ReadAll(dir.File("window.dxf"));
  ASSERT_FALSE(window.empty());

  const BatchRun run = Batch(dir, "scan Obj0001.jpg --settings kelmorph.cfg --ref-frame Ref.jpg --ref-rect " +
                                      RectArg(scene.referenceRect) + " --scan-rect " +
                                      RectArg(scene.scanRect) + " --format dxf -o batch.dxf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadAll(dir.File("batch.dxf")) == window) << "files differ";
}

}  // namespace
}  // namespace km
