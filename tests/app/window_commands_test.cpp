// The main window's SCAN and SAVE: a run always starts from the frame chosen
// with LOAD, and SAVE with nothing scanned writes nothing.

#include "app/window_commands.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <vector>

#include "common/errors.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "tests/app/frame_fixtures.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

class WindowCommands : public testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  // Frame k: a stripe at column 400 + 20 k, so each profile tells its frame.
  static Raster Frame(int k) {
    Raster frame = test::DarkFrame(640, 64);
    test::DrawLine(frame, 8, 55, [k](int) { return 400 + 20 * k; });
    return frame;
  }
  void WriteSequence(const std::string& base, int frames) {
    for (int k = 0; k < frames; ++k)
      WriteBmpFile(Path(base + "000" + std::to_string(k + 1) + ".bmp"), Frame(k));
  }
  void Load(const std::string& name) {
    platform_.openAnswers.push_back(Path(name));
    LoadFrameCommand(ctx_);
  }
  std::vector<float> Profile(int k) const {
    std::vector<float> x;
    for (int n = 0; n <= ctx_.store->lastIndex[k]; ++n) x.push_back(ctx_.store->X(n, k));
    return x;
  }

  QTemporaryDir dir_;
  HeadlessPlatform platform_;
  Context ctx_{platform_};
};

TEST_F(WindowCommands, EveryScanStartsFromTheChosenFrame) {
  WriteSequence("Obj", 3);
  Load("Obj0001.bmp");
  ctx_.workspace.scanRect = PixelRect{300, 4, 600, 60};
  ScanButtonCommand(ctx_);
  ASSERT_EQ(ctx_.workspace.frameCounter, 2);
  const std::vector<float> first = Profile(0), last = Profile(2);
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, last);

  // Again at once (the view shows the last frame), and again after a SAVE
  // that gave the sequence the model's extension: the same three profiles.
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "after SAVE" : "at once");
    if (save) {
      platform_.saveAnswers.push_back(Path("model.dxf"));
      SaveButtonCommand(ctx_);
      ASSERT_TRUE(std::filesystem::exists(Path("model.dxf")));
      ASSERT_EQ(ctx_.workspace.sequenceName.extension, ".dxf");
    }
    ScanButtonCommand(ctx_);
    EXPECT_EQ(ctx_.workspace.frameCounter, 2);
    EXPECT_EQ(Profile(0), first);
    EXPECT_EQ(Profile(2), last);
  }
}

TEST_F(WindowCommands, ChosenFrameGoneOrDamagedScansNothing) {
  WriteSequence("Obj", 2);
  Load("Obj0001.bmp");
  ctx_.workspace.scanRect = PixelRect{300, 4, 600, 60};
  ScanButtonCommand(ctx_);
  const std::vector<float> before = Profile(0);
  ASSERT_EQ(ctx_.workspace.frameCounter, 1);

  for (bool remove : {false, true}) {
    if (remove)
      std::filesystem::remove(Path("Obj0001.bmp"));
    else
      test::WriteBytes(Path("Obj0001.bmp"), {'B', 'M', 0, 0});
    try {
      ScanButtonCommand(ctx_);
      ADD_FAILURE() << "scanned";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(Path("Obj0001.bmp")), std::string::npos) << e.what();
    }
    EXPECT_EQ(ctx_.workspace.frameCounter, 1);
    EXPECT_EQ(Profile(0), before);
  }
}

// A LOAD that could not decode its file leaves the earlier frame on view:
// SCAN refuses it with the chosen file's name instead of scanning that frame.
TEST_F(WindowCommands, ScanAfterAFailedLoadRefusesInsteadOfScanningTheFrameBefore) {
  WriteSequence("Obj", 2);
  test::WriteBytes(Path("Bad0001.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'});
  Load("Obj0002.bmp");
  ctx_.workspace.scanRect = PixelRect{300, 4, 600, 60};
  Load("Bad0001.bmp");
  ASSERT_FALSE(ctx_.workspace.chosenFrameDecoded);
  ASSERT_FALSE(ctx_.workspace.workingRaster.Empty());  // the frame before, still shown
  ctx_.store->lastIndex[0] = -1;
  try {
    ScanButtonCommand(ctx_);
    ADD_FAILURE() << "scanned the frame before";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "フレーム '" + Path("Bad0001.bmp") + "' を読み込めません");
  }
  EXPECT_EQ(ctx_.store->lastIndex[0], -1);
  EXPECT_FALSE(ctx_.workspace.profilesStored);

  // A good LOAD afterwards scans again.
  Load("Obj0001.bmp");
  ScanButtonCommand(ctx_);
  EXPECT_EQ(ctx_.workspace.frameCounter, 1);
  EXPECT_FALSE(Profile(0).empty());
}

// Where the stripe of a shown frame lies (Frame(k) puts it at 400 + 20 k).
int StripeColumn(const Raster& raster) {
  const uint8_t* row = raster.Row(30);
  for (int x = 0; x < raster.width; ++x)
    if (row[3 * x] > 200) return x;
  return -1;
}

// Records every frame the view is given, and ends the run before frame
// cancelAt as the progress dialog's Cancel does.
class RecordingPlatform : public HeadlessPlatform {
 public:
  void ShowPicture(const Raster& raster) override {
    HeadlessPlatform::ShowPicture(raster);
    shownColumns.push_back(StripeColumn(raster));
  }
  bool ScanCancelRequested(int nextFrame, const std::string&) override { return nextFrame == cancelAt; }
  std::vector<int> shownColumns;
  int cancelAt = -1;
};

// SCAN decodes the frames after the current one while it works on it; the
// view and the store still get every frame in order, a damaged frame ends
// the run with the frame before it shown, and Cancel ends it where asked.
TEST_F(WindowCommands, FramesDecodedAheadAreShownAndStoredInOrder) {
  WriteSequence("Obj", 8);
  test::WriteBytes(Path("Obj0006.bmp"), {'B', 'M', 0, 0});  // frame 5
  struct Case {
    int cancelAt;
    int lastFrame;
  } cases[] = {{-1, 4}, {3, 2}, {1, 0}};
  // The profiles of a run that decodes each frame when it needs it.
  const auto profiles = [](const Context& ctx) {
    std::vector<std::vector<float>> all;
    for (int k = 0; k <= ctx.workspace.frameCounter; ++k) {
      std::vector<float> x;
      for (int n = 0; n <= ctx.store->lastIndex[k]; ++n) x.push_back(ctx.store->X(n, k));
      all.push_back(x);
    }
    return all;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cancel before frame " + std::to_string(c.cancelAt));
    std::vector<std::vector<float>> stored[2];
    for (bool window : {false, true}) {
      RecordingPlatform platform;
      platform.cancelAt = c.cancelAt;
      Context ctx(platform);
      platform.openAnswers.push_back(Path("Obj0001.bmp"));
      LoadFrameCommand(ctx);
      ctx.workspace.scanRect = PixelRect{300, 4, 600, 60};
      platform.shownColumns.clear();
      if (window) {
        ScanButtonCommand(ctx);
      } else {
        RunScan(ctx, [](WorkspaceState& ws, Platform& p, int k) { return LoadSequenceFrame(ws, p, k); });
        platform.shownColumns.insert(platform.shownColumns.begin(), 400);  // SCAN's own reload
      }
      ASSERT_EQ(ctx.workspace.frameCounter, c.lastFrame);
      std::vector<int> expected;
      for (int k = 0; k <= c.lastFrame; ++k) expected.push_back(400 + 20 * k);
      EXPECT_EQ(platform.shownColumns, expected);
      EXPECT_EQ(StripeColumn(ctx.workspace.workingRaster), 400 + 20 * c.lastFrame);
      stored[window] = profiles(ctx);
    }
    EXPECT_EQ(stored[true], stored[false]);
    for (const std::vector<float>& profile : stored[true]) EXPECT_FALSE(profile.empty());
  }
}

TEST_F(WindowCommands, SaveWithNothingScannedSaysSoAndWritesNothing) {
  WriteSequence("Obj", 2);
  const auto expectNothingSaved = [&](const char* when) {
    SCOPED_TRACE(when);
    platform_.messages.clear();
    platform_.saveRequests.clear();
    platform_.saveAnswers.push_back(Path("model.dxf"));
    SaveButtonCommand(ctx_);
    EXPECT_EQ(platform_.messages, std::vector<std::string>{kNothingToSaveMessage});
    EXPECT_TRUE(platform_.saveRequests.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("model.dxf")));
    platform_.saveAnswers.clear();
  };
  expectNothingSaved("at start-up");
  Load("Obj0001.bmp");
  expectNothingSaved("after LOAD");

  ctx_.workspace.scanRect = PixelRect{300, 4, 600, 60};
  ScanButtonCommand(ctx_);
  platform_.saveAnswers.push_back(Path("model.dxf"));
  SaveButtonCommand(ctx_);
  EXPECT_TRUE(std::filesystem::exists(Path("model.dxf")));
  std::filesystem::remove(Path("model.dxf"));

  Load("Obj0002.bmp");
  expectNothingSaved("after the next LOAD");
}

}  // namespace
}  // namespace km
