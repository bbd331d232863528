/*
 * Checks RunScan over a numbered sequence of BMP frames. Sequence writes the frames to a temporary
 * directory, loads the first and sets the scan rectangle; each test then runs the scan and reads
 * back each frame's profile through Profile. The HeadlessPlatform records the captions, repaints,
 * messages and cursor for the tests to check. The cases cover how a run ends (the next file is
 * missing, the platform cancels, the frame limit, a thrown error) and the Rotation, Slide and Scan
 * modes. They also cover face-front turning, reversed or empty rectangles and clipping to smaller
 * or taller frames.
 */
#include "scan/scan_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "frames/frame_loading.h"
#include "calib/calibration_solve.h"
#include "common/errors.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "scan/reference_detection.h"
#include "tests/scan/frame_fixtures.h"
#include "app/context.h"

namespace km {
namespace {

using test::DarkFrame;
using test::DrawLine;

// Defaulted equality lets EXPECT_EQ compare whole profiles point by point and exactly, with no
// tolerance.
struct Point {
  float x, y, z;
  bool operator==(const Point&) const = default;
};

// Reads profile k from index 0 through lastIndex[k] inclusive, so a lastIndex of -1 (a frame
// without a stripe) gives an empty vector.
std::vector<Point> Profile(const Context& ctx, int k) {
  std::vector<Point> points;
  for (int p = 0; p <= ctx.store->lastIndex[k]; ++p)
    points.push_back({ctx.store->X(p, k), ctx.store->Y(p, k), ctx.store->Z(p, k)});
  return points;
}

// A 640 x 64 frame (cx 320) with a vertical line at column 500 on rows
// 8 .. 55, or dark.
Raster LineFrame(bool withLine = true) {
  // Rows 8 to 55 hold 48 points, which is why a found line shows as lastIndex 47 in the tests
  // below.
  Raster frame = DarkFrame(640, 64);
  if (withLine) DrawLine(frame, 8, 55, [](int) { return 500; });
  return frame;
}

// Writes the frames as Obj0001.bmp, Obj0002.bmp, ... and LOADs the first.
struct Sequence {
  // Frame k is written to Path(k), so the scan's own step from one file number to the next finds
  // them. Face front is switched off by default, and only the tests that need it turn it on.
  explicit Sequence(const std::vector<Raster>& frames) : ctx(platform) {
    for (size_t i = 0; i < frames.size(); ++i) WriteBmpFile(Path(static_cast<int>(i)), frames[i]);
    LoadFramePath(ctx, Path(0));
    ctx.workspace.scanRect = PixelRect{300, 4, 600, 60};
    ctx.settings.CheckBox4 = false;
  }
  // Pads the one-based number to four digits: k = 0 gives Obj0001.bmp, and k = 719 gives
  // Obj0720.bmp.
  std::string Path(int k) const {
    const std::string number = std::to_string(1 + k);
    return dir.File("Obj" + std::string(4 - number.size(), '0') + number + ".bmp");
  }
  // Declared before ctx, and platform is too, because members are built in declaration order and
  // ctx is built from platform.
  test::TempDir dir;
  HeadlessPlatform platform;
  Context ctx;
};

TEST(ScanRun, SequenceEndsSilentlyAfterItsLastFile) {
  // The middle frame is dark, so its profile is empty while the run still goes on to the third
  // file.
  Sequence seq({LineFrame(), LineFrame(false), LineFrame()});
  Context& ctx = seq.ctx;
  // Profile 3 lies beyond the three frames; a value of 77 that survives the run shows that the
  // scan does not clear later slots.
  ctx.store->lastIndex[3] = 77;
  RunScan(ctx);
  EXPECT_EQ(ctx.workspace.frameCounter, 2);
  EXPECT_EQ(seq.platform.cursor_, CursorShape::Arrow);
  EXPECT_TRUE(seq.platform.messages.empty());
  // The first frame was loaded before the run, so it adds an empty caption. Each later frame adds
  // its own path.
  EXPECT_EQ(seq.platform.captions, (std::vector<std::string>{"", seq.Path(1), seq.Path(2)}));
  EXPECT_EQ(seq.platform.repaints, 3);
  EXPECT_EQ(ctx.workspace.workingRect, (PixelRect{300, 4, 600, 60}));
  EXPECT_EQ(ctx.store->lastIndex[0], 47) << "rows 8 .. 55";
  EXPECT_EQ(ctx.store->lastIndex[1], -1) << "a frame without stripe";
  EXPECT_EQ(ctx.store->lastIndex[2], 47);
  EXPECT_EQ(ctx.store->lastIndex[3], 77) << "profiles after the run are left alone";

  // Rotation mode: profile 2 is profile 0 turned by 2 x 1.8 degrees about
  // the vertical axis; Y is unchanged.
  const auto p0 = Profile(ctx, 0), p2 = Profile(ctx, 2);
  const double theta = 3.6 * 3.14159265359 / 180;
  // The tolerance scales with the point's distance from the axis, so far points are held to the
  // same relative accuracy as near ones.
  for (size_t i = 0; i < p0.size(); ++i) {
    const double r = std::hypot(p0[i].x, p0[i].z);
    EXPECT_NEAR(p2[i].x, p0[i].x * std::cos(theta) - p0[i].z * std::sin(theta), 1e-5 * r);
    EXPECT_NEAR(p2[i].z, p0[i].x * std::sin(theta) + p0[i].z * std::cos(theta), 1e-5 * r);
    EXPECT_EQ(p2[i].y, p0[i].y);
  }
  // Y grows upwards: row 8 lies above row 55.
  EXPECT_GT(p0.front().y, p0.back().y);
}

// A platform that answers "cancel" when asked before frame cancelAt.
class CancellingPlatform : public HeadlessPlatform {
 public:
  // Logs every query so the test can check which frames were asked about and in what order.
  bool ScanCancelRequested(int nextFrame, const std::string& nextPath) override {
    asked.emplace_back(nextFrame, nextPath);
    return nextFrame == cancelAt;
  }
  int cancelAt = -1;
  std::vector<std::pair<int, std::string>> asked;
};

TEST(ScanRun, CancelEndsTheRunAsIfTheNextFrameWereMissing) {
  test::TempDir dir;
  CancellingPlatform platform;
  Context ctx(platform);
  // A single digit after "Obj000" is enough because only four files are written.
  const auto path = [&](int k) { return dir.File("Obj000" + std::to_string(1 + k) + ".bmp"); };
  for (int k = 0; k < 4; ++k) WriteBmpFile(path(k), LineFrame());
  LoadFramePath(ctx, path(0));
  ctx.workspace.scanRect = PixelRect{300, 4, 600, 60};
  ctx.settings.CheckBox4 = false;
  ctx.store->lastIndex[2] = 77;
  // Cancelling at frame 2 lets frames 0 and 1 through. The preset lastIndex[2] of 77 then shows
  // that nothing was written for frame 2.
  platform.cancelAt = 2;
  RunScan(ctx);
  // Frames 0 and 1 are scanned and kept; frame 2 is never loaded.
  EXPECT_EQ(ctx.workspace.frameCounter, 1);
  EXPECT_EQ(ctx.store->lastIndex[0], 47);
  EXPECT_EQ(ctx.store->lastIndex[1], 47);
  EXPECT_EQ(ctx.store->lastIndex[2], 77);
  // The platform is asked before each frame after the first, and never again after it answers
  // cancel.
  EXPECT_EQ(platform.asked, (std::vector<std::pair<int, std::string>>{{1, path(1)}, {2, path(2)}}));
  EXPECT_EQ(platform.captions, (std::vector<std::string>{"", path(1)}));
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.cursor_, CursorShape::Arrow);
}

// The frame is scanned twice, with face front off and on; the second profile must be the first
// turned by one fixed offset angle.
TEST(ScanRun, FaceFrontTurnsProfileZeroTowardsTheViewer) {
  Sequence off({LineFrame()});
  RunScan(off.ctx);
  Sequence on({LineFrame()});
  on.ctx.settings.CheckBox4 = true;
  RunScan(on.ctx);
  const auto a = Profile(off.ctx, 0), b = Profile(on.ctx, 0);
  ASSERT_EQ(a.size(), b.size());
  // The offset is the angle between -Z and the first point as seen from
  // the rotation centre.
  const double B = off.ctx.calib.centerX - a[0].x, D = a[0].z;
  const double offset = std::acos(-D / std::sqrt(B * B + D * D));
  // Guards against a zero offset, in which case the rotation check below would pass trivially.
  ASSERT_GT(std::abs(offset), 0.01);
  for (size_t i = 0; i < a.size(); i += 7) {
    const double r = std::hypot(a[i].x, a[i].z);
    EXPECT_NEAR(b[i].x, a[i].x * std::cos(offset) - a[i].z * std::sin(offset), 1e-5 * r);
    EXPECT_NEAR(b[i].z, a[i].x * std::sin(offset) + a[i].z * std::cos(offset), 1e-5 * r);
  }
}

// Frame 0 has no stripe, so there is no first point to take the offset from. Frame 1 must then
// come out as with face front off.
TEST(ScanRun, FaceFrontWithoutStripeInFrameZeroKeepsOffsetZero) {
  Sequence off({LineFrame(false), LineFrame()});
  RunScan(off.ctx);
  Sequence on({LineFrame(false), LineFrame()});
  on.ctx.settings.CheckBox4 = true;
  RunScan(on.ctx);
  EXPECT_EQ(on.ctx.store->lastIndex[0], -1);
  EXPECT_EQ(Profile(on.ctx, 1), Profile(off.ctx, 1));
}

// Edit(2) holds the slide step, so profile k should be profile 0 moved 0.25 × k along X, for
// example by 0.5 for k = 2.
TEST(ScanRun, SlideShiftsProfileKByKSteps) {
  Sequence seq({LineFrame(), LineFrame(), LineFrame()});
  seq.ctx.settings.RadioGroup2.index = kModeSlide;
  seq.ctx.settings.Edit(2).text = "0.25";
  RunScan(seq.ctx);
  const auto p0 = Profile(seq.ctx, 0);
  for (int k = 1; k <= 2; ++k) {
    const auto pk = Profile(seq.ctx, k);
    ASSERT_EQ(pk.size(), p0.size());
    for (size_t i = 0; i < p0.size(); ++i) {
      // The expected X is summed in long double and then rounded to float, and EXPECT_EQ compares
      // that value exactly.
      EXPECT_EQ(pk[i].x, static_cast<float>(static_cast<long double>(p0[i].x) + 0.25f * k));
      EXPECT_EQ(pk[i].y, p0[i].y);
      EXPECT_EQ(pk[i].z, p0[i].z);
    }
  }
}

// Dragging from bottom right to top left must give the same normalized working rectangle and the
// same points.
TEST(ScanRun, ReverseDraggedRectangleGivesTheSameProfile) {
  Sequence a({LineFrame()});
  RunScan(a.ctx);
  Sequence b({LineFrame()});
  b.ctx.workspace.scanRect = PixelRect{600, 60, 300, 4};
  RunScan(b.ctx);
  EXPECT_EQ(Profile(a.ctx, 0), Profile(b.ctx, 0));
  EXPECT_EQ(b.ctx.workspace.workingRect, (PixelRect{300, 4, 600, 60}));
}

// Frames 640 x 300 with the reference body on the left and the object's
// line on the right.
Raster ScanModeFrame(bool withBody) {
  // The staircase starts at row 10 from column 100 with five stretches; the object line covers
  // rows 20 to 280, which gives 261 points.
  Raster frame = DarkFrame(640, 300);
  if (withBody) test::DrawStaircase(frame, 10, 100, 5);
  DrawLine(frame, 20, 280, [](int) { return 500; });
  return frame;
}

// Each frame is calibrated from the body inside referenceRect before its object line in scanRect
// is scanned.
TEST(ScanRun, ScanModeCalibratesEveryFrameFromItsReferenceBody) {
  Sequence seq({ScanModeFrame(true), ScanModeFrame(true)});
  Context& ctx = seq.ctx;
  ctx.workspace.scanRect = PixelRect{400, 8, 600, 290};
  ctx.workspace.referenceRect = PixelRect{80, 5, 330, 295};
  ctx.settings.RadioGroup2.index = kModeScan;
  ctx.settings.CheckBox4 = true;  // face front applies to Rotation only
  RunScan(ctx);
  EXPECT_TRUE(seq.platform.messages.empty());
  EXPECT_EQ(ctx.workspace.frameCounter, 1);
  // Scan mode leaves CheckBox1 set after the run.
  EXPECT_TRUE(ctx.settings.CheckBox1);
  EXPECT_EQ(ctx.settings.Edit(6).text, "219") << "lowest corner of the body";
  EXPECT_EQ(ctx.workspace.workingRect, (PixelRect{80, 5, 330, 295})) << "left by the reference detection";
  EXPECT_EQ(seq.platform.repaints, 2 + 2) << "one per frame and one per reference detection";
  const auto scanned = Profile(ctx, 1);
  ASSERT_EQ(scanned.size(), 261u);

  // The same frame in Rotation mode at angle 0 with the calibration the
  // reference body gave stores the same, untransformed points.
  ctx.settings.RadioGroup2.index = kModeRotation;
  // Edit(1) is the step angle, and 0 leaves the rotation as the identity, so the points must match
  // Scan mode's untransformed ones.
  ctx.settings.Edit(1).text = "0";
  ctx.settings.CheckBox4 = false;
  LoadFramePath(ctx, seq.Path(0));
  RunScan(ctx);
  EXPECT_EQ(Profile(ctx, 1), scanned);
}

// With no body in any frame, each frame shows the failure message, yet the run still goes through
// all three files.
TEST(ScanRun, ScanModeGoesOnWhenTheReferenceBodyIsNotFound) {
  Sequence seq({ScanModeFrame(false), ScanModeFrame(false), ScanModeFrame(false)});
  Context& ctx = seq.ctx;
  ctx.workspace.scanRect = PixelRect{400, 8, 600, 290};
  ctx.workspace.referenceRect = PixelRect{80, 5, 330, 295};
  ctx.settings.RadioGroup2.index = kModeScan;
  // The comma operator runs SolveCalibration on the default edits first and then reads XL, giving
  // the value that a failed detection must leave alone.
  const float XL = (SolveCalibration(ctx), ctx.calib.XL);
  RunScan(ctx);
  EXPECT_EQ(seq.platform.messages, std::vector<std::string>(3, kReferenceFailedMessage));
  EXPECT_EQ(ctx.workspace.frameCounter, 2);
  EXPECT_EQ(ctx.calib.XL, XL);
  EXPECT_EQ(ctx.store->lastIndex[2], 260);
}

TEST(ScanRun, EmptyRectangleDoesNothing) {
  Sequence seq({LineFrame()});
  Context& ctx = seq.ctx;
  // Top and bottom are both row 4, so the rectangle has no height.
  ctx.workspace.scanRect = PixelRect{300, 4, 600, 4};
  ctx.workspace.frameCounter = 5;
  seq.platform.cursor_ = CursorShape::Hourglass;
  RunScan(ctx);
  EXPECT_EQ(ctx.workspace.frameCounter, 5);
  // Zero is lastIndex's starting value; it is unchanged because nothing was scanned. The hourglass
  // cursor is also left as it was, so the early return touches nothing.
  EXPECT_EQ(ctx.store->lastIndex[0], 0);
  EXPECT_EQ(seq.platform.cursor_, CursorShape::Hourglass);
  EXPECT_TRUE(seq.platform.captions.empty());
  EXPECT_EQ(ctx.workspace.workingRect, (PixelRect{300, 4, 600, 4}));
}

// Each 24 x 4 frame has its Step edge at column 12, which gives four points per profile, so
// lastIndex is 3.
TEST(ScanRun, RunStopsAfter719FramesWithTheMessage) {
  // Tiny frames with a Step edge: 720 files, so that the 720th frame loads.
  std::vector<int> edge(24, 30);
  for (int i = 12; i < 24; ++i) edge[i] = 600;
  const Raster frame = test::RowsRaster({edge, edge, edge, edge});
  Sequence seq(std::vector<Raster>(720, frame));
  Context& ctx = seq.ctx;
  ctx.workspace.scanRect = PixelRect{0, 0, 23, 3};
  ctx.settings.RadioGroup3.index = kLightingStep;
  RunScan(ctx);
  EXPECT_EQ(seq.platform.messages, std::vector<std::string>{kScanFinishedMessage});
  // Frames 0 to 718 are scanned, which is 719 profiles. The 720th file exists, so the run reaches
  // the limit and shows the message instead of ending quietly.
  EXPECT_EQ(ctx.workspace.frameCounter, 718) << "the last profile, so that SAVE writes them all";
  EXPECT_EQ(seq.platform.captions.size(), 719u);
  EXPECT_EQ(ctx.store->lastIndex[718], 3);
  EXPECT_EQ(ctx.store->lastIndex[719], 0) << "profile 719 is never written";
  EXPECT_EQ(seq.platform.cursor_, CursorShape::Arrow);

  // With 719 files the load after the last frame fails: a silent end.
  std::filesystem::remove(seq.Path(719));
  seq.platform.messages.clear();
  LoadFramePath(ctx, seq.Path(0));
  RunScan(ctx);
  EXPECT_TRUE(seq.platform.messages.empty());
  EXPECT_EQ(ctx.workspace.frameCounter, 718);
}

TEST(ScanRun, ErrorsEndTheRunAtTheFrameInWork) {
  {  // number text that is not an integer: profile 0 is stored first
    Sequence seq({LineFrame()});
    // The frame number text is parsed only after frame 0's profile is stored, so lastIndex[0]
    // holds 47 when ConversionError is thrown.
    seq.ctx.workspace.sequenceName.numberText = "mage";
    EXPECT_THROW(RunScan(seq.ctx), ConversionError);
    EXPECT_EQ(seq.ctx.workspace.frameCounter, 0);
    EXPECT_EQ(seq.ctx.store->lastIndex[0], 47);
    EXPECT_EQ(seq.platform.cursor_, CursorShape::Arrow);
  }
  {  // a step angle that is not a number stops Slide mode too, at frame 0
    Sequence seq({LineFrame(), LineFrame()});
    seq.ctx.settings.RadioGroup2.index = kModeSlide;
    // A comma decimal fails to parse as a float. The preset value of 99 that survives shows the
    // error comes before profile 0 is written.
    seq.ctx.settings.Edit(1).text = "1,8";
    seq.ctx.store->lastIndex[0] = 99;
    try {
      RunScan(seq.ctx);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "'1,8' は浮動小数点数ではありません");
    }
    EXPECT_EQ(seq.ctx.workspace.frameCounter, 0);
    EXPECT_EQ(seq.ctx.store->lastIndex[0], 99);
    EXPECT_EQ(seq.platform.cursor_, CursorShape::Arrow);
  }
}

TEST(ScanRun, StripeColumnAtXLDividesByZero) {
  // Real Y values far off every fit leave XL = h = 9999; an image centre of
  // 15 - 13332 then puts the edge found in column 15 at u = 9999 = XL.
  HeadlessPlatform platform;
  Context ctx(platform);
  // Appending four zeros multiplies these Y edits by 10000, which throws every fit off.
  for (int n : {17, 19, 21, 23, 25}) ctx.settings.Edit(n).text += "0000";
  std::vector<int> edge(32, 30);
  for (int i = 12; i < 32; ++i) edge[i] = 600;
  ctx.workspace.workingRaster = test::RowsRaster({edge, edge});
  ctx.calib.halfWidth = 15 - 13332;
  ctx.calib.halfHeight = 1;
  ctx.settings.RadioGroup3.index = kLightingStep;
  SolveCalibration(ctx);
  ASSERT_EQ(ctx.calib.XL, 9999);
  // The directory does not exist, so no next frame could load. The FloatError must therefore come
  // from the current frame's computation.
  ctx.workspace.sequenceName = SequenceName{"/nonexistent/", "Obj", "0001", ".bmp", "Obj0001"};
  ctx.workspace.scanRect = PixelRect{0, 0, 31, 1};
  ctx.store->lastIndex[0] = 99;
  // Both face-front settings must raise the same error, leave profile 0 unwritten and restore the
  // arrow cursor.
  for (bool faceFront : {false, true}) {
    ctx.settings.CheckBox4 = faceFront;
    try {
      RunScan(ctx);
      ADD_FAILURE() << "no error";
    } catch (const FloatError& e) {
      EXPECT_STREQ(e.what(), kZeroDivideMessage);
    }
    EXPECT_EQ(ctx.store->lastIndex[0], 99);
    EXPECT_EQ(platform.cursor_, CursorShape::Arrow);
  }
}

// The scan rectangle from the first frame is kept for later frames, and each frame reads it only
// where its own raster has pixels.
TEST(ScanRun, RectangleAndLaterFramesAreClippedToTheirRasters) {
  {  // a later, smaller frame: only its own pixels are read
    Raster small = DarkFrame(320, 32);
    DrawLine(small, 0, 31, [](int) { return 310; });
    Sequence seq({LineFrame(), small});
    RunScan(seq.ctx);
    EXPECT_EQ(seq.ctx.workspace.frameCounter, 1);
    // The rectangle's rows 4 to 60 are clipped to the small frame's last row, 31, which leaves 28
    // points. The line at column 310 falls inside columns 300 to 319.
    EXPECT_EQ(seq.ctx.store->lastIndex[1], 27) << "rows 4 .. 31";
  }
  {  // rows beyond the table are left out: at most 3000 points
    HeadlessPlatform platform;
    Context ctx(platform);
    // Its 3100 rows are more than the profile table holds, so only the first 3000 rows are stored,
    // giving a lastIndex of 2999.
    Raster tall = DarkFrame(48, 3100);
    DrawLine(tall, 0, 3099, [](int) { return 30; });
    ctx.workspace.workingRaster = tall;
    ctx.calib.halfWidth = 1024;  // wide enough for the Slit width test
    ctx.calib.halfHeight = 1550;
    ctx.workspace.sequenceName = SequenceName{"/nonexistent/", "Obj", "0001", ".bmp", "Obj0001"};
    ctx.workspace.scanRect = PixelRect{0, 0, 47, 3099};
    RunScan(ctx);
    EXPECT_EQ(ctx.store->lastIndex[0], 2999);
  }
}

}  // namespace
}  // namespace km
