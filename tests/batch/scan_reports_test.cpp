// What kelmorph-batch scan says on standard error and how it ends: why the
// sequence ended, frames read in part or of another size, reference bodies
// not found, texts that do not convert, runs that stored no point, and the
// model on standard output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/context.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "tests/app/frame_fixtures.h"
#include "tests/batch/batch_runner.h"
#include "tests/calib/default_settings_file.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::BatchRun;

// 640 x 300: a reference body on the left (or none), a stripe on the right.
Raster Frame(int k, bool withBody = true) {
  // Every frame has the same size, so the size-differs report appears only in the test that writes
  // frames of other sizes.
  Raster frame = test::DarkFrame(640, 300);
  // Leaving withBody false keeps that part of the frame dark, which is how the reference-body test
  // makes frames with nothing for --ref-rect to find.
  if (withBody) test::DrawStaircase(frame, 10, 100, 5);
  // The lambda gives the stripe's column for row y and moves one column right per frame: for k = 2
  // and y = 160 it is 480 + 2 + 10 = 492, inside the 400..600 scan rectangle most tests use and
  // right of 330, where --ref-rect ends.
  test::DrawLine(frame, 20, 280, [k](int y) { return 480 + k + y / 16; });
  return frame;
}

struct ScanReports : ::testing::Test {
  // Each run is handed the test's own folder and a stderr.txt inside it, and the arguments name
  // frames and files relative to that folder.
  BatchRun Batch(const std::string& args) { return test::RunBatch(dir.path(), args, dir.File("stderr.txt")); }
  std::string Name(int k) const {
    char name[32];
    // k counts from zero and the names count from one, four digits wide: k = 0 gives Obj0001.bmp,
    // and k = 719 gives Obj0720.bmp, the first frame past the limit.
    std::snprintf(name, sizeof name, "Obj%04d.bmp", k + 1);
    return name;
  }
  void Write(int k, const Raster& frame) { WriteBmpFile(dir.File(Name(k)), frame); }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // Standard error without the note that caps --jobs at the processors.
  static std::string WithoutJobsNote(const std::string& err) {
    // rfind at position 0 only tests for the prefix, so text that does not open with the note
    // comes back whole; otherwise everything up to and including the note's line end is dropped.
    if (err.rfind("note: --jobs ", 0) != 0) return err;
    return err.substr(err.find('\n') + 1);
  }
  // gtest builds a new fixture for each test, so each test writes into its own folder and sees no
  // files from another test.
  test::TempDir dir;
};

TEST_F(ScanReports, WhyTheSequenceEndedWithAnyNumberOfJobs) {
  for (int k = 0; k < 3; ++k) Write(k, Frame(k));
  const std::string scan = "scan Obj0001.bmp --scan-rect 400,8,600,290 --format csv --jobs ";
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    // Each pass writes Obj0004.bmp again further down, so it is removed at the top of every pass
    // to start from three frames and a missing fourth.
    std::filesystem::remove(dir.File("Obj0004.bmp"));
    BatchRun run = Batch(scan + jobs);
    EXPECT_EQ(run.status, 0);
    // This is an exact match: once the jobs note is stripped, the end of the sequence is the only
    // thing said, and 3 counts the frames read before the missing name.
    EXPECT_EQ(WithoutJobsNote(run.err), "kelmorph-batch: scan ended after 3 frames: Obj0004.bmp does not exist\n");

    // Four bytes that start like a BMP but hold no full header still end the scan normally, with
    // status 0, because the three frames before them were read.
    test::WriteBytes(dir.File("Obj0004.bmp"), {'B', 'M', 0, 0});
    run = Batch(scan + jobs);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, "scan ended after 3 frames: Obj0004.bmp cannot be decoded")) << run.err;
    // When the first bytes are not a BMP's, the reason is added after the decode failure.
    test::WriteBytes(dir.File("Obj0004.bmp"), {'G', 'I', 'F', '8'});
    run = Batch(scan + jobs);
    EXPECT_TRUE(Has(run.err, "Obj0004.bmp cannot be decoded: not a BMP file")) << run.err;
  }
}

TEST_F(ScanReports, FrameLimitWithFurtherFramesIsSaid) {
  const Raster tiny = test::SolidRaster(8, 4, Rgb{});
  // 721 frames exist, two more than the 719-frame limit, so the scan stops with Obj0720.bmp (k =
  // 719) unread, and the message covers it and any frames after it.
  for (int k = 0; k < 721; ++k) Write(k, tiny);
  // The rectangle 0,0,7,3 spans the whole 8 x 4 frame.
  const BatchRun run = Batch("scan Obj0001.bmp --scan-rect 0,0,7,3 --format csv -o out.csv");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.err, "scan ended at the 719-frame limit; Obj0720.bmp and any frames after it")) << run.err;
}

TEST_F(ScanReports, FramesReadInPartOrOfAnotherSizeAreReportedOncePerKind) {
  // Each case writes two oversized frames and a 5 x 5 third one: 3002 rows pass the 3000-row reach
  // and 4002 columns pass the 4000-column reach, and each kind is reported once, with its count of
  // 2 and the first frame's name.
  struct Case {
    int width, height;
    const char* rect;
    std::string expected;
  } cases[] = {
      {8, 3002, "0,0,7,3001", "rows from 3000 on are not scanned in 2 frames, first Obj0001.bmp (3002 rows)"},
      {4002, 2, "0,0,4001,1", "columns past 4000 from the rectangle's left edge are not scanned in 2 frames, first "
                              "Obj0001.bmp (4002 columns)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    // The same three names are written for each case, so the second case's frames replace the
    // first's.
    Write(0, test::SolidRaster(c.width, c.height, Rgb{}));
    Write(1, test::SolidRaster(c.width, c.height, Rgb{}));
    Write(2, test::SolidRaster(5, 5, Rgb{}));
    // No fourth frame is ever written, so the sequence ends after Obj0003.bmp.
    std::filesystem::remove(dir.File("Obj0004.bmp"));
    const BatchRun run = Batch(std::string("scan Obj0001.bmp --format csv -o out.csv --scan-rect ") + c.rect);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, c.expected)) << run.err;
    // The size report quotes the first frame's size from the case and counts only the 5 x 5 frame.
    EXPECT_TRUE(Has(run.err, "size differs from the first frame's " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " in 1 frame, first Obj0003.bmp (5x5)"))
        << run.err;
  }
}

TEST_F(ScanReports, ReferenceBodyMissesAreCountedAndNoneFoundIsAnError) {
  HeadlessPlatform platform;
  Context ctx(platform);
  // Scan mode is put into a settings file that --settings then loads: the context's defaults are
  // changed and written out.
  ctx.settings.RadioGroup2.index = kModeScan;
  WriteSettingsFile(ctx, dir.File("scan-mode.cfg"));
  const std::string scan =
      "scan Obj0001.bmp --settings scan-mode.cfg --scan-rect 400,8,600,290 --ref-rect 80,5,330,295 --format csv -o out.csv";

  // k != 1 leaves only Obj0002.bmp without a body, so one miss in three frames is reported and the
  // model is still written.
  for (int k = 0; k < 3; ++k) Write(k, Frame(k, k != 1));
  BatchRun run = Batch(scan);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "reference body not found in 1 of 3 frames")) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.csv")));

  // The first run's output is removed so that its absence afterwards shows the second run wrote
  // nothing.
  std::filesystem::remove(dir.File("out.csv"));
  for (int k = 0; k < 3; ++k) Write(k, Frame(k, false));
  run = Batch(scan);
  // With no frame holding a body, the run fails with status 2 and writes no model.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Has(run.err, "reference body not found in 3 of 3 frames")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

TEST_F(ScanReports, TextsThatDoNotConvertNameTheirOptionOrFieldBeforeTheScan) {
  Write(0, Frame(0));
  // The step angle read as 1e+300: a number, but beyond single precision.
  std::string settings = test::kDefaultSettingsFile;
  // replace swaps exactly the 8 characters of the first 1.800000 in the default file.
  settings.replace(settings.find("1.800000"), 8, "1e300");
  test::WriteBytes(dir.File("huge-step.cfg"), test::Bytes(settings.begin(), settings.end()));
  struct Case {
    std::string options, message;
  } cases[] = {
      {"--max-polygon 3x", "--max-polygon: '3x' は整数ではありません"},
      {"--error-threshold abc", "--error-threshold: 'abc' は浮動小数点数ではありません"},
      {"--settings huge-step.cfg", "deg (step angle): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Each case is a run that would otherwise scan; status 2, no scan-ended note and no out.csv
    // together show the text was refused before any frame was read.
    const BatchRun run = Batch("scan Obj0001.bmp --scan-rect 400,8,600,290 -o out.csv " + c.options);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    EXPECT_FALSE(Has(run.err, "scan ended")) << "checked before the scan";
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
  }
}

TEST_F(ScanReports, SettingsFileThatIsNoSettingsFileOrStopsEarly) {
  Write(0, Frame(0));
  const std::string full = test::kDefaultSettingsFile;
  struct Case {
    std::string name, bytes;
    int status;
    std::string message;
  } cases[] = {
      {"empty.cfg", "", 2, "'empty.cfg' is empty"},
      {"binary.cfg", std::string("#KEL MORPH CONFIG FILE\0\x01\x02", 25), 2, "'binary.cfg' is not a text file"},
      {"headless.cfg", full.substr(full.find("\n") + 1), 2, "'headless.cfg' has no settings header"},
      {"short.cfg", full.substr(0, full.find(" 934")), 0,
       "warning: settings file 'short.cfg': reading stopped at line 4, the file ends there"},
      {"word.cfg", full.substr(0, full.find(" 1.800000")) + " one , 0.5 , 20 \r\n", 0,
       "warning: settings file 'word.cfg': reading stopped at line 8, at 'one , 0.5 , 20 '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir.File(c.name), test::Bytes(c.bytes.begin(), c.bytes.end()));
    const BatchRun run = Batch("scan Obj0001.bmp --scan-rect 400,8,600,290 --format csv -o out.csv --settings " + c.name);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
  }
  // The whole file: no warning.
  test::WriteBytes(dir.File("full.cfg"), test::Bytes(full.begin(), full.end()));
  // The complete file, for contrast, gives no settings-file warning at all.
  const BatchRun run = Batch("scan Obj0001.bmp --scan-rect 400,8,600,290 --format csv -o out.csv --settings full.cfg");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(Has(run.err, "settings file")) << run.err;
}

TEST_F(ScanReports, NoPointsStoredWritesTheEmptyModelOnlyWhenNamed) {
  for (int k = 0; k < 2; ++k) Write(k, Frame(k));
  // The rectangle lies right of the frames: no row has a stripe.
  BatchRun run = Batch("scan Obj0001.bmp --scan-rect 700,8,800,290 --format dxf");
  // Without -o no Obj0001.dxf is written; an empty result then counts as a failure, with status 2.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Has(run.err, "no points stored")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("Obj0001.dxf")));

  // Naming the output with -o asks for the model even when it is empty, so the same scan ends with
  // status 0 and writes empty.dxf, still with the note.
  run = Batch("scan Obj0001.bmp --scan-rect 700,8,800,290 --format dxf -o empty.dxf");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.err, "no points stored")) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("empty.dxf")));
}

TEST_F(ScanReports, DashSendsTheModelToStandardOutputAndTheSummaryAside) {
  for (int k = 0; k < 2; ++k) Write(k, Frame(k));
  const BatchRun toFile = Batch("scan Obj0001.bmp --scan-rect 400,8,600,290 --format csv -o model.csv");
  // -o - sends the model to standard output, whose bytes must equal the file the same scan writes,
  // while the frames and points summary goes to standard error.
  const BatchRun toStdout = Batch("scan Obj0001.bmp --scan-rect 400,8,600,290 --format csv -o -");
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, test::ReadAll(dir.File("model.csv")));
  EXPECT_TRUE(Has(toStdout.err, "frames: 2 points:")) << toStdout.err;
  // No file named - may appear in the folder.
  EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
}

}  // namespace
}  // namespace km
