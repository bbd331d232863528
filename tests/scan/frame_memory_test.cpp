// Memory of a scan's frames: frames decoded ahead stay within their byte
// budget, and a frame whose pixels find no memory fails the run instead of
// ending it as if the sequence had ended, in the window's run and in the
// batch tool's decoding ahead.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/context.h"
#include "frames/frame_prefetch.h"
#include "headless/headless_platform.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/frame_read_box.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

std::atomic<bool> memoryExhausted{false};
bool Allocate(size_t) { return !memoryExhausted; }

// frames JPEG frames of 640 x 64 with a vertical line at column 500 on rows
// 8 .. 55, Obj0001.jpg first, loaded.
struct Sequence {
  explicit Sequence(int frames) : ctx(platform) {
    Raster frame = test::DarkFrame(640, 64);
    test::DrawLine(frame, 8, 55, [](int) { return 500; });
    for (int k = 0; k < frames; ++k) WriteJpegFile(dir.File("Obj000" + std::to_string(k + 1) + ".jpg"), frame, 90);
    LoadFramePath(ctx, dir.File("Obj0001.jpg"));
    ctx.workspace.scanRect = PixelRect{300, 4, 600, 60};
    ctx.settings.CheckBox4 = false;
  }
  void RunWith(FramePrefetcher& prefetcher) {
    RunScan(ctx, [&prefetcher](WorkspaceState& ws, Platform& p, int k) { return prefetcher.LoadFrame(ws, p, k); });
  }
  PrefetchOptions Options(int threads, int64_t budget) {
    return {threads, FrameReadBox(ctx.workspace, ctx.settings),
            static_cast<int64_t>(ctx.workspace.workingRaster.pixels.size()), budget};
  }
  test::TempDir dir;
  HeadlessPlatform platform;
  Context ctx;
};

TEST(FrameMemory, FramesAheadStayWithinTheByteBudgetAndOneIsAlwaysAhead) {
  const int64_t frameBytes = 640 * 64 * 3;
  const struct {
    int64_t budget;
    int mostInFlight;
  } cases[] = {{frameBytes * 5 / 2, 2}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    Sequence seq(8);
    FramePrefetcher prefetcher(seq.ctx.workspace.sequenceName, seq.Options(4, c.budget));
    seq.RunWith(prefetcher);
    EXPECT_EQ(seq.ctx.workspace.frameCounter, 7);
    EXPECT_EQ(seq.ctx.store->lastIndex[7], 47);
    EXPECT_GE(prefetcher.MostInFlight(), 1);
    EXPECT_LE(prefetcher.MostInFlight(), c.mostInFlight);
  }
}

TEST(FrameMemory, AllocationFailureFailsTheRunAtTheFrame) {
  SetFrameAllocationHook(Allocate);
  for (int threads : {0, 1, 2}) {
    SCOPED_TRACE(threads == 0 ? "the window's run" : "decoded ahead on " + std::to_string(threads));
    Sequence seq(4);
    memoryExhausted = true;
    if (threads == 0) {
      EXPECT_THROW(RunScan(seq.ctx), FrameMemoryError);
    } else {
      FramePrefetcher prefetcher(seq.ctx.workspace.sequenceName, seq.Options(threads, kPrefetchByteBudget));
      EXPECT_THROW(seq.RunWith(prefetcher), FrameMemoryError);
    }
    memoryExhausted = false;
    EXPECT_EQ(seq.ctx.workspace.frameCounter, 0);
    EXPECT_EQ(seq.ctx.store->lastIndex[0], 47);
    EXPECT_EQ(seq.platform.cursor_, CursorShape::Arrow);
  }
  SetFrameAllocationHook(nullptr);
}

}  // namespace
}  // namespace km
