// kelmorph-batch synth, run as a user runs it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// exitCode stays -1 unless the process ended normally, so a crash never reads as status 0, 1 or 2.
struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

RunResult RunBatch(const QStringList& args) {
  QProcess process;
  // KELMORPH_BATCH_EXE is a macro holding the program's path; the tests pass absolute folder paths
  // to it.
  process.start(QStringLiteral(KELMORPH_BATCH_EXE), args);
  // The wait is capped at 120000 ms, two minutes, and both streams are read only after the wait.
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

std::filesystem::path ScratchDir(const char* name) {
  // All folders of one test process sit under a parent named with the pid, and the tests delete
  // that parent rather than only their own folder.
  return std::filesystem::temp_directory_path() / ("synth_cmd_" + std::to_string(::getpid())) / name;
}

TEST(SynthCommand, RefusesImpossibleParametersWithStatusOne) {
  // The same folder is given to every refused case, and none may create it.
  const QString out = QString::fromStdString(ScratchDir("refused").string());
  struct Case {
    QStringList args;
    const char* message;
  };
  // Frames must lie in 1..719, so 0 and 720 are both refused; sizes fail in both directions, with
  // 3001 rows or 4001 columns too large and 320x240 too small.
  const Case cases[] = {
      {{"--object", "cylinder", "--frames", "0"}, "--frames must be 1 to 719"},
      {{"--object", "cylinder", "--frames", "720"}, "--frames must be 1 to 719"},
      {{"--object", "sphere", "--size", "2048x3001"}, "too large"},
      {{"--object", "sphere", "--size", "4001x1536"}, "too large"},
      {{"--object", "sphere", "--size", "320x240"}, "too small"},
      {{"--object", "vase", "--calib", "924.477,50.1518,30,1483.89"}, "does not fit in the camera's view"},
      {{"--object", "teapot"}, "--object must be"},
      {{"--mode", "rotation"}, "--object is required"},
      {{"--object", "box", "--mode", "spin"}, "--mode must be"},
      {{"--object", "box", "--format", "gif"}, "--format must be"},
      {{"--object", "box", "--step", "-2"}, "--step needs a positive number"},
      {{"--object", "box", "--step", "1e6"}, "the step must be less than 1000000"},
      {{"--object", "box", "--calib", "1,2,3"}, "--calib needs four numbers"},
      {{"--object", "box", "--laser", "purple"}, "--laser must be"},
      {{"--object", "box", "--albedo", "0.5,0.5"}, "--albedo needs three numbers"},
      {{"--object", "box", "--albedo", "0.5,0.5,1.5"}, "--albedo needs three numbers"},
      {{"--object", "box", "--texture", "wood"}, "--texture must be"},
      {{"--object", "box", "--ambient", "300"}, "--ambient needs LEVEL"},
      {{"--object", "box", "--reflection", "2"}, "--reflection needs a strength"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // The output folder comes first after synth, before the options.
    const RunResult r = RunBatch(QStringList{"synth", out} + c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // This is checked after all cases: no refused run created even the folder.
  EXPECT_FALSE(std::filesystem::exists(ScratchDir("refused"))) << "nothing is written for a refused scene";
  // Without the folder argument the run is refused with status 1 as well.
  const RunResult noDir = RunBatch({"synth", "--object", "box"});
  EXPECT_EQ(noDir.exitCode, 1);
  EXPECT_NE(noDir.err.find("OUTDIR is required"), std::string::npos);
}

TEST(SynthCommand, WritesTheSceneFolder) {
  const std::filesystem::path dir = ScratchDir("written");
  // Three scan frames at 640x480 are written in the default format, JPEG, as the checked names
  // show.
  const RunResult r = RunBatch({"synth", QString::fromStdString(dir.string()), "--object", "box", "--mode",
                                "scan", "--frames", "3", "--size", "640x480"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name :
       {"Obj0001.jpg", "Obj0002.jpg", "Obj0003.jpg", "Ref.jpg", "kelmorph.cfg", "scene.json"})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  // Only the requested count is written, so there is no fourth frame.
  EXPECT_FALSE(std::filesystem::exists(dir / "Obj0004.jpg"));
  // The summary on standard output gives the count, size, object and mode.
  EXPECT_NE(r.out.find("3 frames of 640x480, box scan"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scan rectangle: "), std::string::npos);
  std::filesystem::remove_all(dir.parent_path());
}

// A second scene into the same folder must not leave frames of the first
// that a scan would read with it.
// A scene with a look gets its laser-off frames and each frame's truth
// beside the frames, and scene.json says how it looks.
TEST(SynthCommand, LookOptionsWriteLaserOffFramesAndTruth) {
  const std::filesystem::path dir = ScratchDir("look");
  // --laser-off adds an Off frame for each Obj frame, two here, and each frame gets a truth JSON
  // under truth/.
  const RunResult r = RunBatch({"synth", QString::fromStdString(dir.string()), "--object", "vase", "--frames", "2",
                                "--size", "640x480", "--laser", "green", "--texture", "pattern", "--laser-off"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"Obj0002.jpg", "Off0001.jpg", "Off0002.jpg", "truth/Obj0001.json", "truth/Obj0002.json"})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "Off0003.jpg"));
  std::ifstream description(dir / "scene.json");
  const std::string json((std::istreambuf_iterator<char>(description)), std::istreambuf_iterator<char>());
  // scene.json records the look options in one string.
  EXPECT_NE(json.find("\"look\": \"laser green, texture pattern, laser-off frames\""), std::string::npos) << json;
  std::filesystem::remove_all(dir.parent_path());
}

TEST(SynthCommand, FramesOfAnEarlierSceneAreRefusedOrRemovedWithForce) {
  const std::filesystem::path dir = ScratchDir("again");
  const QString out = QString::fromStdString(dir.string());
  // small keeps every run to a 640x480 box scan, so only the frame count and format change between
  // runs.
  const QStringList small = {"--object", "box", "--mode", "scan", "--size", "640x480"};
  ASSERT_EQ(RunBatch(QStringList{"synth", out, "--frames", "4"} + small).exitCode, 0);
  // Objects.txt has no frame number, while Obj0009.TIFF and Obj0008.png are numbered frames with
  // an upper-case and a different extension.
  for (const char* extra : {"Objects.txt", "Obj0009.TIFF", "Obj0008.png"}) {
    std::FILE* note = std::fopen((dir / extra).string().c_str(), "w");
    ASSERT_NE(note, nullptr);
    std::fclose(note);
  }

  // Writing fewer frames in another format over four old ones is refused with status 2 and a hint
  // at --force; the old frames stay and nothing new is written.
  RunResult r = RunBatch(QStringList{"synth", out, "--frames", "2", "--format", "bmp"} + small);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "Obj0004.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Obj0001.bmp"));

  // With --force, every numbered Obj frame goes, whatever its extension or case; Objects.txt
  // stays, and only the two new BMP frames exist.
  r = RunBatch(QStringList{"synth", out, "--frames", "2", "--format", "bmp", "--force"} + small);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* gone : {"Obj0001.jpg", "Obj0003.jpg", "Obj0004.jpg", "Obj0009.TIFF", "Obj0008.png"})
    EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;
  for (const char* kept : {"Obj0001.bmp", "Obj0002.bmp", "Objects.txt"})
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
  EXPECT_FALSE(std::filesystem::exists(dir / "Obj0003.bmp"));

  // A third forced run with one TIFF frame also removes the second run's BMP frames, and Ref is
  // written in the new format.
  r = RunBatch(QStringList{"synth", out, "--frames", "1", "--format", "tif", "--force"} + small);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "Obj0001.tif"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Ref.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Obj0002.bmp"));
  std::filesystem::remove_all(dir.parent_path());
}

TEST(SynthCommand, UnwritableFolderIsAFailure) {
  // A plain file sits where the scene's parent folder must be, so creating the scene folder under
  // it fails with status 2 and a message.
  const std::filesystem::path file = ScratchDir("blocker");
  std::filesystem::create_directories(file.parent_path());
  std::FILE* blocker = std::fopen(file.string().c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  const RunResult r = RunBatch({"synth", QString::fromStdString((file / "scene").string()), "--object", "box",
                                "--frames", "1", "--size", "640x480"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(r.err.empty());
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace
