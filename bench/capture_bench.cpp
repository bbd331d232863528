// The live scan of a capture, per frame (ms_per_frame), on one thread: a
// 1280 x 720 frame as a camera sends it in MJPG (the JPEG bytes), with the
// standard detector and with the laser-line detector that a live scan of
// photographs uses (a red laser on the frames, the laser-off frame of each
// subtracted).
//
// BM_Frame: the frame decoded, its line detected and triangulated into the
// point cloud store (with the laser-line detector its laser-off file decoded
// too, as the scan reads it). BM_CaptureStep: the whole step of a capture
// through CaptureRun and CaptureAndScan: the laser switched off and on
// (a board that answers at once), the background frame and the frame taken
// from a camera that sends MJPG (the frame decoded as the camera source
// decodes it, the background frame only saved), both files and angles.txt
// saved whole, then the scan of the frame. BM_PreviewLine: the Capture
// window's line on one frame. A camera at 30
// frames a second leaves 33 ms a frame; the target is half of that. Run it
// on one core: taskset -c 1 build/bench/capture_bench.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "capture/capture_run.h"
#include "capture/line_preview.h"
#include "common/atomic_save.h"
#include "devices/frame_source.h"
#include "devices/scanner_board.h"
#include "frames/frame_loading.h"
#include "headless/headless_platform.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/scan_run.h"
#include "synth/scene_files.h"
#include "synth/scene_look.h"
#include "synth/scene_renderer.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

constexpr int kFrames = 36;

enum Detector { kStandard = 0, kLaser = 1 };

// A turn of the synthetic cylinder at 1280 x 720 as MJPG frames, with the
// default light (standard) and with a red laser; the laser-off frames.
struct Take {
  static const Take& Get() {
    static Take t;
    return t;
  }
  synth::SyntheticScene scene;
  std::vector<std::string> jpeg[2], off[2];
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
    synth::SceneLook red;
    red.laser = synth::LaserLight::Red;
    for (int k = 0; k < kFrames; ++k) {
      const synth::FrameScene frame = scene.Frame(k);
      jpeg[kStandard].push_back(EncodeJpeg(synth::RenderFrame(frame), 90));
      off[kStandard].push_back(EncodeJpeg(synth::RenderLookFrame(frame, {}, false), 90));
      jpeg[kLaser].push_back(EncodeJpeg(synth::RenderLookFrame(frame, red), 90));
      off[kLaser].push_back(EncodeJpeg(synth::RenderLookFrame(frame, red, false), 90));
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmorph-capturebench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
  }
};

bool Decode(const std::string& bytes, Raster& out) {
  return DecodeJpegBytesInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, nullptr);
}

void SetUpScan(Context& ctx, const Take& take, Detector detector) {
  synth::FillSceneSettings(take.scene, ctx.settings);
  ctx.settings.detector.index = detector == kLaser ? kDetectorLaserLine : kDetectorStandard;
  ctx.workspace.scanRect = take.scene.scanRect;
}

void CountFrames(benchmark::State& state) {
  state.counters["ms_per_frame"] = benchmark::Counter(
      kFrames / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One scan run over the take's frames, each decoded when the run asks for it.
void BM_Frame(benchmark::State& state) {
  const Take& take = Take::Get();
  const auto detector = static_cast<Detector>(state.range(0));
  const std::string dir = take.dir + (detector == kLaser ? "/frame-laser" : "/frame-standard");
  std::filesystem::create_directories(dir);
  for (int k = 0; k < kFrames; ++k)
    SaveFileAtomically(capture::BackgroundFramePath(dir, k), take.off[detector][k]);
  HeadlessPlatform platform;
  Context ctx(platform);
  SetUpScan(ctx, take, detector);
  if (detector == kLaser) ctx.settings.background = capture::BackgroundFramePath(dir, 0);
  for (auto _ : state) {
    ctx.workspace.sequenceName = SplitFramePath(dir + "/Obj0001.jpg");
    if (!Decode(take.jpeg[detector][0], ctx.workspace.workingRaster)) state.SkipWithError("decode");
    ctx.calib.imageWidth = 1280;
    ctx.calib.imageHeight = 720;
    ctx.calib.halfWidth = 640;
    ctx.calib.halfHeight = 360;
    RunScan(ctx, [&](WorkspaceState& ws, Platform&, int k) {
      if (k >= kFrames) return false;
      if (!Decode(take.jpeg[detector][static_cast<size_t>(k)], ws.spareRaster)) return false;
      std::swap(ws.spareRaster, ws.workingRaster);
      return true;
    });
    if (ctx.workspace.frameCounter != kFrames - 1) state.SkipWithError("the run ended early");
  }
  CountFrames(state);
}

// A board that answers every command at once: its banner after Ctrl-X, else
// "ok"; it keeps the laser's state and counts the moves.
class InstantBoardLink : public devices::BoardLink {
 public:
  void Write(std::string_view bytes) override {
    if (bytes == "\x18") {
      pending_ += "Horus 0.2 ['$' for help]\r\n";
      return;
    }
    if (bytes.rfind("M71", 0) == 0) laserOn = true;
    if (bytes.rfind("M70", 0) == 0) laserOn = false;
    if (bytes.rfind("G1X", 0) == 0) ++moves;
    pending_ += "ok\r\n";
  }
  std::string Read(std::chrono::milliseconds) override { return std::exchange(pending_, {}); }
  std::string PortName() const override { return "instant"; }
  int Baud() const override { return 115200; }

  bool laserOn = false;
  int moves = 0;

 private:
  std::string pending_;
};

// A camera that sends the take's MJPG frames of the platform's step, lit or
// not as the link's laser is, decoded as the camera source decodes them.
class MjpgCamera : public devices::FrameSource {
 public:
  MjpgCamera(const Take& take, Detector detector, const InstantBoardLink& link)
      : take_(take), detector_(detector), link_(link) {}
  bool Next(devices::SourceFrame& frame) override {
    frame.jpeg = Bytes();
    return Decode(frame.jpeg, frame.raster);
  }
  // As the camera source: a frame that is only saved is not decoded.
  bool NextForSaving(devices::SourceFrame& frame) override {
    frame.jpeg = Bytes();
    frame.raster = Raster();
    return true;
  }
  bool Drop() override { return true; }
  std::string Name() const override { return "mjpg"; }
  bool Live() const override { return true; }

 private:
  const std::string& Bytes() const {
    const size_t k = static_cast<size_t>(link_.moves % kFrames);
    return link_.laserOn ? take_.jpeg[detector_][k] : take_.off[detector_][k];
  }

  const Take& take_;
  Detector detector_;
  const InstantBoardLink& link_;
};

void BM_CaptureStep(benchmark::State& state) {
  const Take& take = Take::Get();
  const auto detector = static_cast<Detector>(state.range(0));
  HeadlessPlatform platform;
  Context ctx(platform);
  SetUpScan(ctx, take, detector);
  capture::CaptureOptions options;
  options.directory = take.dir + (detector == kLaser ? "/capture-laser" : "/capture-standard");
  options.frames = kFrames;
  options.stepDegrees = 360.0 / kFrames;
  options.force = true;
  for (auto _ : state) {
    auto link = std::make_unique<InstantBoardLink>();
    const InstantBoardLink& board = *link;
    MjpgCamera camera(take, detector, board);
    devices::BoardOptions boardOptions;
    boardOptions.motorOnPauseSeconds = 0;
    devices::ScannerBoard scanner(std::move(link), boardOptions);
    capture::CaptureRun run(camera, scanner, options);
    run.PrepareFolder();
    scanner.Connect();
    capture::CaptureAndScan(ctx, run, {});
    if (run.StepsDone() != kFrames || ctx.workspace.frameCounter != kFrames - 1)
      state.SkipWithError("the run ended early");
  }
  CountFrames(state);
}

// The Capture window's preview line of one frame (whole frame searched).
void BM_PreviewLine(benchmark::State& state) {
  const Take& take = Take::Get();
  const auto detector = static_cast<Detector>(state.range(0));
  SettingsState settings;
  synth::FillSceneSettings(take.scene, settings);
  settings.detector.index = detector == kLaser ? kDetectorLaserLine : kDetectorStandard;
  Raster frame;
  if (!Decode(take.jpeg[detector][0], frame)) state.SkipWithError("decode");
  capture::LinePreview preview;
  size_t points = 0;
  for (auto _ : state) points = preview.Detect(frame, PixelRect{}, settings).size();
  state.counters["points"] = static_cast<double>(points);
}

BENCHMARK(BM_Frame)
    ->Arg(kStandard)
    ->Arg(kLaser)
    ->ArgName("laser")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PreviewLine)->Arg(kStandard)->Arg(kLaser)->ArgName("laser")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureStep)
    ->Arg(kStandard)
    ->Arg(kLaser)
    ->ArgName("laser")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
