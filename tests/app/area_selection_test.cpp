/*
 * Drives the area-selection handlers the way a mouse and timer would, against a HeadlessPlatform
 * that records the shown picture, pen mode, timer state, scroll position and caption. A press
 * starts the timer and a drag. Moves and timer ticks draw a rubber band by inverting the frame's
 * pixels. The release stores the dragged corners in scanRect or referenceRect, as the platform's
 * area choice says, and must leave the picture exactly as loaded. Positions are clamped to the
 * frame, and ticks with the pointer near the view's edges scroll it in steps of 16 pixels.
 */
#include "app/area_selection.h"

#include <gtest/gtest.h>

#include <random>

#include "frames/frame_loading.h"
#include "headless/headless_platform.h"
#include "app/context.h"

namespace km {
namespace {

// Seeded noise, so every run gets the same frame and any pixel a band leaves changed shows up in
// an exact comparison with frame_.
Raster NoiseRaster(int w, int h) {
  Raster r;
  r.Resize(w, h);
  std::mt19937 rng(11);
  for (auto& p : r.pixels) p = static_cast<uint8_t>(rng());
  return r;
}

// A frame of 300 x 200 on show, as LOAD leaves it. The view's outer size is
// large enough that drags inside the frame's first 150 x 150 pixels away
// from the top-left margins do not scroll.
class AreaSelection : public testing::Test {
 protected:
  // The working raster and the shown picture start as the same frame, so comparing
  // platform_.picture_ with frame_ proves a band was fully erased.
  AreaSelection() {
    ctx_.workspace.workingRaster = frame_;
    platform_.ShowPicture(frame_);
    ctx_.calib.imageWidth = frame_.width;
    ctx_.calib.imageHeight = frame_.height;
    ctx_.calib.viewWidth = 200;
    ctx_.calib.viewHeight = 200;
    platform_.visibleWidth = 176;
    platform_.visibleHeight = 176;
  }
  // Press, move, one tick, release: the order a user's drag produces, so the band is drawn once
  // and the release must remove it.
  void Drag(PixelPoint from, PixelPoint to) {
    Image1MouseDown(ctx_, from.x, from.y);
    Image1MouseMove(ctx_, to.x, to.y);
    Timer1Timer(ctx_);
    Image1MouseUp(ctx_, to.x, to.y);
  }

  HeadlessPlatform platform_;
  Context ctx_{platform_};
  const Raster frame_ = NoiseRaster(300, 200);
};

TEST_F(AreaSelection, BandOutlinesTheDraggedPixelsAndLeavesNothingBehind) {
  Image1MouseDown(ctx_, 70, 60);
  // A press starts the timer and marks a drag in progress until the release.
  EXPECT_TRUE(platform_.timerRunning_);
  EXPECT_EQ(ctx_.workspace.dragging, 1);
  Image1MouseMove(ctx_, 20, 30);
  Timer1Timer(ctx_);  // a tick redraws the same band

  // Exactly the outline of columns 20..70 and rows 30..60, inverted by the
  // black pen; nothing else touched.
  for (int y = 0; y < frame_.height; ++y) {
    for (int x = 0; x < frame_.width; ++x) {
      // Both corners are inclusive: the band from (70,60) to (20,30) spans 51 columns and 31 rows,
      // and only its border pixels change.
      const bool inside = x >= 20 && x <= 70 && y >= 30 && y <= 60;
      const bool outline = inside && (x == 20 || x == 70 || y == 30 || y == 60);
      const uint8_t* want = frame_.Row(y) + 3 * x;
      const uint8_t* got = platform_.picture_.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        // Inverting flips every bit, so each outline byte must differ from the frame's and every
        // other byte must equal it.
        ASSERT_EQ(got[c], outline ? static_cast<uint8_t>(~want[c]) : want[c]) << x << "," << y;
      }
    }
  }
  // Drawing the band leaves the canvas's pen mode at Copy for any later drawing.
  EXPECT_EQ(platform_.canvas_.Mode(), PenMode::Copy);

  Image1MouseUp(ctx_, 20, 30);
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{70, 60, 20, 30}));  // as dragged, not ordered
  EXPECT_EQ(ctx_.workspace.dragging, 0);
  EXPECT_FALSE(platform_.timerRunning_);
  // The release erases the band, leaving the shown picture byte for byte as loaded.
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST_F(AreaSelection, BandInTheColourLeftOnTheCanvasIsRemovedExactly) {
  // A coloured pen left on the canvas must not stop the band from being erased exactly.
  platform_.canvas_.SetPenColour(Rgb{12, 200, 7});
  Image1MouseDown(ctx_, 30, 40);
  // Moves in every direction from the press, one of them only a pixel away on each axis, must each
  // show a band after the tick.
  for (PixelPoint p : {PixelPoint{90, 100}, PixelPoint{35, 41}, PixelPoint{140, 20}, PixelPoint{29, 150}}) {
    Image1MouseMove(ctx_, p.x, p.y);
    Timer1Timer(ctx_);
    EXPECT_NE(platform_.picture_, frame_);
  }
  // A band with no width is no rectangle and shows nothing.
  Image1MouseMove(ctx_, 30, 90);
  // The move itself erases the previous band, with no tick needed.
  EXPECT_EQ(platform_.picture_, frame_);
  Image1MouseMove(ctx_, 60, 90);
  Image1MouseUp(ctx_, 60, 90);
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST_F(AreaSelection, AreaChoiceDecidesWhichRectangleTheReleaseSets) {
  // Area choice 0 sends the release to scanRect and 1 to referenceRect; each drag leaves the other
  // rectangle alone.
  platform_.areaChoice_ = 0;
  Drag({20, 20}, {50, 60});
  platform_.areaChoice_ = 1;
  Drag({100, 110}, {40, 30});
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{20, 20, 50, 60}));
  EXPECT_EQ(ctx_.workspace.referenceRect, (PixelRect{100, 110, 40, 30}));

  // A click replaces the rectangle with an empty one.
  Drag({33, 44}, {33, 44});
  EXPECT_EQ(ctx_.workspace.referenceRect, (PixelRect{33, 44, 33, 44}));
  EXPECT_TRUE(ctx_.workspace.referenceRect.Empty());
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{20, 20, 50, 60}));
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST_F(AreaSelection, ReleaseOutsideTheFrameStoresTheClampedCorner) {
  Image1MouseDown(ctx_, 50, 40);
  // Beyond the right edge and above the top: the tick clamps the corner to column 299, the width
  // minus one, and row 0.
  Image1MouseMove(ctx_, 450, -20);
  Timer1Timer(ctx_);
  EXPECT_EQ(ctx_.workspace.drawnCorner, (PixelPoint{299, 0}));
  Image1MouseUp(ctx_, 450, -20);
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{50, 40, 299, 0}));
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST_F(AreaSelection, ReleaseWithoutPressStoresTheRectangleAsItStands) {
  // No file chosen in the open dialog, so LoadFrameCommand is cancelled.
  platform_.openAnswers.push_back(std::nullopt);
  ctx_.workspace.workingRect = {5, 6, 7, 8};
  ctx_.workspace.dragging = 1;
  LoadFrameCommand(ctx_);  // cancelled: the drag is over, the rectangle zero
  // Set after the cancel, so the release must overwrite it with the zeroed working rectangle.
  ctx_.workspace.scanRect = {1, 2, 3, 4};
  Timer1Timer(ctx_);  // the timer still runs but does nothing now
  Image1MouseUp(ctx_, 80, 90);
  EXPECT_EQ(ctx_.workspace.scanRect, PixelRect{});
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST_F(AreaSelection, PointerMovesShowTheRawPositionInTheCaption) {
  // A move with no press only reports the position: no clamping, no timer, no band.
  Image1MouseMove(ctx_, 120, 45);
  EXPECT_EQ(platform_.Caption(), "X:120 Y:45");
  Image1MouseMove(ctx_, -3, 4000);
  EXPECT_EQ(platform_.Caption(), "X:-3 Y:4000");
  EXPECT_EQ(ctx_.workspace.pointerPos, (PixelPoint{-3, 4000}));
  EXPECT_FALSE(platform_.timerRunning_);
  EXPECT_EQ(platform_.picture_, frame_);
}

TEST(AreaSelectionWithoutFrame, EveryCornerBecomesMinusOne) {
  HeadlessPlatform platform;
  Context ctx(platform);
  // With no frame loaded any position clamps to (-1,-1), and a rectangle of such corners counts as
  // empty.
  EXPECT_EQ(ClampToImage(ctx, 10, -10), (PixelPoint{-1, -1}));
  Image1MouseDown(ctx, 30, 20);
  Image1MouseMove(ctx, 60, 70);
  Image1MouseUp(ctx, 60, 70);
  EXPECT_EQ(ctx.workspace.scanRect, (PixelRect{-1, -1, -1, -1}));
  EXPECT_TRUE(ctx.workspace.scanRect.Empty());
}

TEST_F(AreaSelection, ClampKeepsPositionsOnTheFrame) {
  // Each axis clamps on its own, to 0..299 and 0..199 for this 300 x 200 frame.
  EXPECT_EQ(ClampToImage(ctx_, -5, -1), (PixelPoint{0, 0}));
  EXPECT_EQ(ClampToImage(ctx_, 300, 200), (PixelPoint{299, 199}));
  EXPECT_EQ(ClampToImage(ctx_, 299, 0), (PixelPoint{299, 0}));
  EXPECT_EQ(ClampToImage(ctx_, 17, 250), (PixelPoint{17, 199}));
}

// ---------------------------------------------------------- auto-scroll ---

struct ScrollCase {
  const char* name;
  // Outer view width; the narrow_view case sets 30, less than the visible width of 100.
  int viewWidth;
  PixelPoint pointer;
  PixelPoint scrollAfter;
  PixelPoint cornerAfter;   // drawnCorner: the pointer clamped into the frame
  PixelPoint pointerAfter;  // moved on by the scroll step
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class AutoScroll : public AreaSelection, public testing::WithParamInterface<ScrollCase> {};

// The view shows columns 64.. and rows 32..; its outer size is W x 100.
TEST_P(AutoScroll, OneTick) {
  const ScrollCase& c = GetParam();
  ctx_.calib.viewWidth = c.viewWidth;
  ctx_.calib.viewHeight = 100;
  platform_.visibleWidth = 100;
  platform_.visibleHeight = 80;
  platform_.SetScrollX(64);
  platform_.SetScrollY(32);
  Image1MouseDown(ctx_, 100, 60);
  // Set directly, so only the tick acts on this pointer position, not a move handler.
  ctx_.workspace.pointerPos = c.pointer;
  Timer1Timer(ctx_);
  EXPECT_EQ(platform_.ScrollX(), c.scrollAfter.x);
  EXPECT_EQ(platform_.ScrollY(), c.scrollAfter.y);
  EXPECT_EQ(ctx_.workspace.drawnCorner, c.cornerAfter);
  EXPECT_EQ(ctx_.workspace.pointerPos, c.pointerAfter);
}

// Each margin case scrolls by 16 and moves the pointer 16 the same way. The step starts from the
// clamped corner, so in left_of_the_frame -40 becomes 0 and then -16.
INSTANTIATE_TEST_SUITE_P(
    Margins, AutoScroll,
    testing::Values(ScrollCase{"left", 120, {70, 60}, {48, 32}, {70, 60}, {54, 60}},
                    ScrollCase{"up", 120, {100, 40}, {64, 16}, {100, 40}, {100, 24}},
                    ScrollCase{"right", 120, {161, 60}, {80, 32}, {161, 60}, {177, 60}},
                    ScrollCase{"down", 120, {100, 109}, {64, 48}, {100, 109}, {100, 125}},
                    ScrollCase{"on_the_margins", 120, {80, 108}, {64, 32}, {80, 108}, {80, 108}},
                    ScrollCase{"left_of_the_frame", 120, {-40, 60}, {48, 32}, {0, 60}, {-16, 60}},
                    // Both horizontal checks apply; the second one stands.
                    ScrollCase{"narrow_view", 30, {70, 60}, {64, 32}, {70, 60}, {86, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AreaSelection, HoldingLeftOfTheViewScrollsEveryTickUntilColumnZero) {
  ctx_.calib.viewWidth = 120;
  ctx_.calib.viewHeight = 100;
  platform_.visibleWidth = 100;
  platform_.visibleHeight = 80;
  platform_.SetScrollX(64);
  platform_.SetScrollY(32);
  Image1MouseDown(ctx_, 100, 90);
  Image1MouseMove(ctx_, 50, 60);  // left of the view's left edge; a first step
  std::vector<int> scrolls = {platform_.ScrollX()}, corners = {ctx_.workspace.drawnCorner.x};
  for (int tick = 0; tick < 5; ++tick) {
    Timer1Timer(ctx_);
    scrolls.push_back(platform_.ScrollX());
    corners.push_back(ctx_.workspace.drawnCorner.x);
  }
  // The move already scrolled 64 to 48; each tick takes 16 more until 0 and then stops, while the
  // corner drops 16 per tick and 2 clamps to 0.
  EXPECT_EQ(scrolls, (std::vector<int>{48, 32, 16, 0, 0, 0}));
  EXPECT_EQ(corners, (std::vector<int>{50, 34, 18, 2, 0, 0}));
  Image1MouseUp(ctx_, -30, 60);
  // The release at -30 clamps to column 0.
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{100, 90, 0, 60}));
  EXPECT_EQ(platform_.picture_, frame_);
}

}  // namespace
}  // namespace km
