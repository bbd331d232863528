// The live scan of a capture, per frame (ms_per_frame), on one core: a 1280 x 720 frame
// as a camera sends it in MJPG (the JPEG bytes) decoded, its stripe
// detected and triangulated into the point cloud store; and the same with
// the frame's file saved whole first, as the capture saves it. A camera at
// 30 frames a second leaves 33 ms a frame; the target is half of that.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"
#include "common/atomic_save.h"
#include "frames/frame_loading.h"
#include "headless/headless_platform.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/scan_run.h"
#include "synth/scene_files.h"
#include "synth/scene_renderer.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

constexpr int kFrames = 36;

// A turn of the synthetic cylinder at 1280 x 720, as MJPG frames.
struct Take {
  static const Take& Get() {
    static Take t;
    return t;
  }
  synth::SyntheticScene scene;
  std::vector<std::string> jpeg;
  std::string dir;

  ~Take() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

 private:
  Take() {
    synth::SceneOptions options;
    options.width = 1280;
    options.height = 720;
    options.frames = kFrames;
    options.step = 360.0 / kFrames;
    scene = synth::MakeSyntheticScene(options);
    for (int k = 0; k < kFrames; ++k) jpeg.push_back(EncodeJpeg(synth::RenderFrame(scene.Frame(k)), 90));
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmorph-capturebench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
  }
};

bool Decode(const std::string& bytes, Raster& out) {
  return DecodeJpegBytesInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, nullptr);
}

// One scan run over the take's frames, each decoded (and saved) when the
// run asks for it.
void LiveScan(benchmark::State& state, bool save) {
  const Take& take = Take::Get();
  HeadlessPlatform platform;
  Context ctx(platform);
  synth::FillSceneSettings(take.scene, ctx.settings);
  for (auto _ : state) {
    ctx.workspace.sequenceName = SplitFramePath(take.dir + "/Obj0001.jpg");
    if (!Decode(take.jpeg[0], ctx.workspace.workingRaster)) state.SkipWithError("decode");
    ctx.calib.imageWidth = 1280;
    ctx.calib.imageHeight = 720;
    ctx.calib.halfWidth = 640;
    ctx.calib.halfHeight = 360;
    ctx.workspace.scanRect = take.scene.scanRect;
    RunScan(ctx, [&](WorkspaceState& ws, Platform&, int k) {
      if (k >= kFrames) return false;
      const std::string& bytes = take.jpeg[static_cast<size_t>(k)];
      if (save) SaveFileAtomically(take.dir + "/Obj" + std::to_string(1000 + k) + ".jpg", bytes);
      if (!Decode(bytes, ws.spareRaster)) return false;
      std::swap(ws.spareRaster, ws.workingRaster);
      return true;
    });
    if (ctx.workspace.frameCounter != kFrames - 1) state.SkipWithError("the run ended early");
  }
  state.counters["ms_per_frame"] = benchmark::Counter(
      kFrames / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LiveFrame(benchmark::State& state) { LiveScan(state, false); }
void BM_LiveFrameSaved(benchmark::State& state) { LiveScan(state, true); }

BENCHMARK(BM_LiveFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveFrameSaved)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
