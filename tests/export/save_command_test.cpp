/*
 * Tests SaveModelCommand, which checks the thinning texts, presets and shows a save dialog through
 * the platform, and then writes the model to the chosen path. The format comes from the chosen
 * extension where it names one, and from the Output mode otherwise. The headless platform plays
 * the dialog: the test queues answers in saveAnswers, and the platform records each request in
 * saveRequests and each message box in messages. Further cases drive WriteModelFile directly to
 * see that a failed write throws FileError with the path and the system reason, and that it leaves
 * any old file and no temporary file.
 */
#include "export/save_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/errors.h"
#include "headless/headless_platform.h"
#include "export_fixtures.h"
#include "app/context.h"

namespace km {
namespace {

using test::GoldenFile;
using test::ReadFile;

// The fixture gives each test the tiny store up to frame 2 and a sequence name as if frame
// Scan0001.jpg had been loaded, so a test can tell whether the command replaced the ".jpg"
// extension.
class SaveCommand : public testing::Test {
 protected:
  SaveCommand() : ctx(platform) {
    test::FillTinyStore(*ctx.store);
    ctx.workspace.frameCounter = 2;
    ctx.workspace.sequenceName = {"/scan/", "Scan", "0001", ".jpg", "Scan0001"};
  }
  // Lists every entry in the temporary folder, to prove that nothing or only the expected file was
  // left behind.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  test::TempDir dir;
  // platform is declared before ctx, so it is constructed first and ctx's constructor can take it
  // by reference.
  HeadlessPlatform platform;
  Context ctx;
};

TEST_F(SaveCommand, AsksForTheFileAndWritesTheOutputModeToTheChosenPath) {
  struct Case {
    int mode;
    const char* extension;
    int filterIndex;
    const char* golden;
  };
  // Both VRML modes share filter 1 because they share the .wrl extension.
  const Case cases[] = {{kOutputVrml1, ".wrl", 1, "tiny_vrml1.wrl"},
                        {kOutputVrml2, ".wrl", 1, "tiny_vrml2.wrl"},
                        {kOutputDxf, ".dxf", 2, "tiny.dxf"},
                        {kOutputMqo, ".mqo", 3, "tiny.mqo"},
                        {kOutputCsv, ".csv", 4, "tiny.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // RadioGroup1's index is the selected Output mode.
    ctx.settings.RadioGroup1.index = c.mode;
    const std::string path = dir.File(std::string("model") + std::to_string(c.mode) + c.extension);
    // The headless dialog returns this queued path, as if the user had chosen it.
    platform.saveAnswers.push_back(path);
    SaveModelCommand(ctx);

    ASSERT_FALSE(platform.saveRequests.empty());
    const FileDialogRequest& request = platform.saveRequests.back();
    EXPECT_EQ(request.filter,
              "VRML File|*.wrl|DXF File|*.dxf|メタセコイアFile|*.mqo|CSV File|*.csv|"
              "PLY|*.ply|STL|*.stl|OBJ|*.obj|glTF binary|*.glb|3MF|*.3mf|全てのファイル|*.*");
    EXPECT_EQ(request.filterIndex, c.filterIndex);
    // The proposed name is the loaded frame's display name with the mode's extension.
    EXPECT_EQ(request.fileName, std::string("Scan0001") + c.extension);
    EXPECT_TRUE(request.overwritePrompt);
    // The command stores the mode's extension back into the sequence name, while the base and
    // display names stay as they were.
    EXPECT_EQ(ctx.workspace.sequenceName.extension, c.extension);
    EXPECT_EQ(ctx.workspace.sequenceName.displayName, "Scan0001");
    EXPECT_EQ(ctx.workspace.sequenceName.baseName, "Scan");
    EXPECT_EQ(ReadFile(path), GoldenFile(c.golden));
  }
  EXPECT_TRUE(platform.messages.empty());
}

// The chosen name's extension decides the format where it names one; the
// Output mode decides otherwise and still presets the dialog.
TEST_F(SaveCommand, TheChosenExtensionDecidesTheFormat) {
  struct Case {
    int mode;
    const char* name;
    const char* golden;
  };
  // Extensions match without regard to case (".WRL", ".Stl"). A .wrl name keeps VRML 1 when the
  // mode is VRML 1 and gives VRML 2 from any other mode. An unknown extension, none at all, or a
  // dot only in a folder name falls back to the Output mode.
  const Case cases[] = {
      {kOutputDxf, "typed.wrl", "tiny_vrml2.wrl"},  {kOutputVrml1, "typed.WRL", "tiny_vrml1.wrl"},
      {kOutputVrml2, "typed.wrl", "tiny_vrml2.wrl"}, {kOutputCsv, "typed.mqo", "tiny.mqo"},
      {kOutputVrml1, "typed.dxf", "tiny.dxf"},       {kOutputMqo, "typed.csv", "tiny.csv"},
      {kOutputDxf, "typed.ply", "tiny.ply"},         {kOutputVrml1, "typed.Stl", "tiny.stl"},
      {kOutputMqo, "typed.obj", "tiny.obj"},         {kOutputCsv, "typed.glb", "tiny.glb"},
      {kOutputDxf, "typed.3mf", "tiny.3mf"},         {kOutputMqo, "typed.txt", "tiny.mqo"},
      {kOutputDxf, "no_extension", "tiny.dxf"},      {kOutputVrml1, "dotted.folder/typed", "tiny_vrml1.wrl"},
  };
  // The folder must exist so that "dotted.folder/typed" can be written; its dot is in the folder
  // name, not the file name.
  std::filesystem::create_directory(dir.File("dotted.folder"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with Output mode " + std::to_string(c.mode));
    ctx.settings.RadioGroup1.index = c.mode;
    const std::string path = dir.File(c.name);
    platform.saveAnswers.push_back(path);
    SaveModelCommand(ctx);
    // Whatever name is typed, the dialog's preset and the stored extension still follow the mode.
    EXPECT_EQ(platform.saveRequests.back().filterIndex, OutputFilterIndex(c.mode));
    EXPECT_EQ(ctx.workspace.sequenceName.extension, OutputExtension(c.mode));
    EXPECT_TRUE(ReadFile(path) == GoldenFile(c.golden)) << "not " << c.golden;
  }
}

TEST_F(SaveCommand, CancelWritesNothingButKeepsTheExtension) {
  ctx.settings.RadioGroup1.index = kOutputMqo;
  SaveModelCommand(ctx);  // no answer queued: Cancel
  EXPECT_EQ(platform.saveRequests.size(), 1u);
  // The extension is replaced even though the dialog was cancelled.
  EXPECT_EQ(ctx.workspace.sequenceName.extension, ".mqo");
  EXPECT_TRUE(FilesInDir().empty());
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(SaveCommand, WithoutALoadedFrameTheProposedNameIsTheExtension) {
  // An empty sequence name stands for no loaded frame, so the proposed name is the bare extension.
  ctx.workspace.sequenceName = {};
  ctx.settings.RadioGroup1.index = kOutputDxf;
  SaveModelCommand(ctx);
  ASSERT_EQ(platform.saveRequests.size(), 1u);
  EXPECT_EQ(platform.saveRequests[0].fileName, ".dxf");
}

TEST_F(SaveCommand, BadTextsEndTheCommandBeforeTheDialogInEveryMode) {
  struct Case {
    const char* maxPolygonLength;
    const char* errorThreshold;
    const char* message;
  };
  const Case cases[] = {
      {"30.0", "0.5", "'30.0' は整数ではありません"},
      {"30", "abc", "'abc' は浮動小数点数ではありません"},
      {"", "x", "'' は整数ではありません"},  // the whole number is converted first
  };
  // The texts are checked in both the DXF mode and the CSV mode.
  for (int mode : {kOutputDxf, kOutputCsv}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << mode << " " << c.message);
      ctx.settings.RadioGroup1.index = mode;
      // Edit(4) holds the maximum polygon length, read as a whole number, and Edit(3) holds the
      // error threshold, read as a floating-point number.
      ctx.settings.Edit(4).text = c.maxPolygonLength;
      ctx.settings.Edit(3).text = c.errorThreshold;
      // If the command wrongly reached the dialog, this answer would be written; clearing it after
      // each case keeps it from serving the next case.
      platform.saveAnswers.push_back(dir.File("never.dxf"));
      try {
        SaveModelCommand(ctx);
        ADD_FAILURE() << "no error";
      } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      platform.saveAnswers.clear();
    }
  }
  // The error came before any dialog, any change of extension and any write.
  EXPECT_TRUE(platform.saveRequests.empty());
  EXPECT_EQ(ctx.workspace.sequenceName.extension, ".jpg");
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(SaveCommand, NoOutputModeSelectedShowsAMessageAndWritesNothing) {
  // An index of -1 means that no Output mode is selected.
  ctx.settings.RadioGroup1.index = -1;
  platform.saveAnswers.push_back(dir.File("never.wrl"));
  SaveModelCommand(ctx);
  EXPECT_EQ(platform.messages, std::vector<std::string>{kNoOutputModeMessage});
  EXPECT_TRUE(platform.saveRequests.empty());
  EXPECT_EQ(ctx.workspace.sequenceName.extension, ".jpg");
  // Without an explicit format, WriteModelFile takes the format from the Output mode, so it throws
  // here too.
  EXPECT_THROW(WriteModelFile(ctx, dir.File("never.wrl")), KelError);
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(SaveCommand, ReplacingAFileKeepsItsPermissions) {
  const std::string path = dir.File("model.dxf");
  { std::ofstream(path) << "old"; }
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ctx.settings.RadioGroup1.index = kOutputDxf;
  platform.saveAnswers.push_back(path);
  SaveModelCommand(ctx);
  EXPECT_EQ(ReadFile(path), GoldenFile("tiny.dxf"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the target remains, so the replacement left no temporary file.
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"model.dxf"});
}

// Runs save and expects a FileError whose text is the path, ": " and the system reason. It records
// a non-fatal failure if nothing is thrown, and lets any other exception type pass through.
void ExpectFileError(const std::function<void()>& save, const std::string& path, const std::string& reason) {
  try {
    save();
    ADD_FAILURE() << "no error for " << path;
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": " + reason);
  }
}

TEST_F(SaveCommand, FailedSaveIsAnErrorAndLeavesTheOldFileWhole) {
  ctx.settings.RadioGroup1.index = kOutputDxf;

  // A folder that does not exist: reported through SAVE, no message of success.
  const std::string missing = dir.File("no-such-folder/model.dxf");
  platform.saveAnswers.push_back(missing);
  ExpectFileError([&] { SaveModelCommand(ctx); }, missing, "No such file or directory");
  EXPECT_TRUE(platform.messages.empty());

  // A full disk, simulated by a file size limit below the model's size.
  const std::string path = dir.File("model.dxf");
  { std::ofstream(path) << "old model"; }
  // The file-size limit is lowered to 1000 bytes, so writing the model fails with "File too
  // large". SIGXFSZ is ignored because its default action would end the test process. Both the
  // limit and the handler are put back afterwards, and ExpectFileError uses non-fatal failures, so
  // a mismatch still reaches that restoring code.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectFileError([&] { WriteModelFile(ctx, path); }, path, "File too large");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  // The failed write did not touch the old contents.
  EXPECT_EQ(ReadFile(path), "old model");
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"model.dxf"});  // no temporary file left

  // A folder in the way of the target: the rename fails, the folder stays.
  const std::string folder = dir.File("taken.dxf");
  std::filesystem::create_directory(folder);
  // Renaming the written file onto a directory fails with "Is a directory", and the directory is
  // kept.
  ExpectFileError([&] { WriteModelFile(ctx, folder); }, folder, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // Root ignores permission bits, so this case would not fail for root.
  if (::geteuid() != 0) {  // permissions do not stop root
    const std::string locked = dir.File("locked");
    // Mode 0555 removes write permission, so no file can be created inside; mode 0755 is given
    // back after the check.
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    ExpectFileError([&] { WriteModelFile(ctx, locked + "/model.dxf"); }, locked + "/model.dxf",
                    "Permission denied");
    ::chmod(locked.c_str(), 0755);
  }
}

}  // namespace
}  // namespace km
