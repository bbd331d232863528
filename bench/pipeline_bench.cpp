// A scan of 100 rendered JPEG frames of 2048 x 1536 (a cylinder on the
// turntable, quality 90) three ways, against decoding the same files in
// full with libjpeg alone on one core:
//   window  - the window's SCAN (ScanButtonCommand): the loaded frame again,
//             then whole frames, each copied into the view, the next ones
//             decoded meanwhile on the other processors;
//   jobs1   - kelmorph-batch scan --jobs 1: only the rows and columns the
//             run reads are decoded, on the calling thread;
//   jobsN   - the same with the default jobs (one per processor);
//   jobs1laser - jobs1 with the laser-line detector (target: below 0.75 of
//             the bare decode, as the standard detector).
// Google Benchmark reports each on its own; then the four are timed in
// alternating rounds (--rounds=N, default 7; 0: none), and the medians'
// ratios to the bare decode are printed (--scene-rect: see BenchScanRect).
// --memory then prints the peak memory of a 719-frame scan each way.
// Alternating keeps a load that comes and goes on a shared machine from
// favouring one of them; the processor times show how much it took.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/context.h"
#include "app/window_commands.h"
#include "bench/bare_jpeg_decode.h"
#include "common/scan_limits.h"
#include "frames/frame_loading.h"
#include "frames/frame_prefetch.h"
#include "headless/headless_platform.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/frame_read_box.h"
#include "scan/scan_run.h"
#include "scan/stripe_detection.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

constexpr int kFrames = 100;

// The scan rectangle: 472 x 409 pixels (6 % of the frame) in the middle of
// the scene's own rectangle, where the stripe runs; --scene-rect takes the
// scene's whole rectangle (706 x 1021) instead.
bool sceneRect = false;
constexpr int kRectWidth = 472, kRectHeight = 409;

PixelRect BenchScanRect(const synth::SyntheticScene& scene) {
  const PixelRect r = OrderedRect(scene.scanRect);
  if (sceneRect) return r;
  const int x1 = (r.x1 + r.x2 + 1 - kRectWidth) / 2, y1 = (r.y1 + r.y2 + 1 - kRectHeight) / 2;
  return {x1, y1, x1 + kRectWidth - 1, y1 + kRectHeight - 1};
}

int DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// The scene, rendered once per process into a temporary folder (on every
// core: each frame depends on its number only).
class Sequence {
 public:
  static const Sequence& Get() {
    static Sequence s;
    return s;
  }
  std::string Path(int k) const { return dir_ + "/" + synth::FrameFileName(k, synth::FrameFormat::Jpeg); }
  const synth::SyntheticScene& Scene() const { return scene_; }
  ~Sequence() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  Sequence() : scene_(MakeScene()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmorph-pipebench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::atomic<int> next{0};
    const auto render = [&] {
      for (int k; (k = next++) < kFrames;) WriteJpegFile(Path(k), synth::RenderFrame(scene_.Frame(k)), 90);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < DefaultJobs(); ++i) pool.emplace_back(render);
    render();
    for (std::thread& t : pool) t.join();
  }
  static synth::SyntheticScene MakeScene() {
    synth::SceneOptions options;
    options.object = synth::SynthObjectKind::Cylinder;
    options.frames = kFrames;
    return synth::MakeSyntheticScene(options);
  }
  synth::SyntheticScene scene_;
  std::string dir_;
};

// libjpeg alone, the files one after the other on one core.
class BareDecode {
 public:
  void Run() {
    const Sequence& seq = Sequence::Get();
    for (int k = 0; k < kFrames; ++k) {
      FILE* file = std::fopen(seq.Path(k).c_str(), "rb");
      if (!file) std::abort();
      bench::DecodeStream(file, buffer_);
      std::fclose(file);
    }
    benchmark::DoNotOptimize(buffer_.data());
  }

 private:
  std::vector<uint8_t> buffer_;
};

// What kelmorph-batch scan runs on: no caption kept, and no view, so a
// frame shown is not copied into a picture.
class BatchLikePlatform : public HeadlessPlatform {
 public:
  void SetCaption(const std::string&) override {}
  void ShowPicture(const Raster&) override {
    canvas_.SetTarget(&picture_);
    canvas_.SetPenColour(Rgb{0, 0, 0});
    canvas_.SetPenMode(PenMode::Copy);
  }
};

// The window's platform as far as a scan costs: each frame shown is copied
// into the view's picture; the caption is kept as the window keeps it.
class WindowLikePlatform : public HeadlessPlatform {
 public:
  void SetCaption(const std::string& caption) override { caption_ = caption; }

 private:
  std::string caption_;
};

// LOAD of the first frame with the scene's settings and scan rectangle, then
// SCAN to the end of the sequence. jobs 0: the window's run; otherwise as
// kelmorph-batch scan --jobs does.
class ScanWay {
 public:
  // laserLine: the laser-line detector (white: the scene's stripe is white).
  explicit ScanWay(int jobs, bool laserLine = false)
      : ScanWay(jobs, Sequence::Get().Scene(), Sequence::Get().Path(0), kFrames) {
    if (laserLine) {
      ctx_.settings.detector.index = kDetectorLaserLine;
      ctx_.settings.laser.index = kLaserWhite;
    }
  }
  // The frames from firstPath on, `frames` of them, of the scene.
  ScanWay(int jobs, const synth::SyntheticScene& scene, std::string firstPath, int frames)
      : jobs_(jobs),
        frames_(frames),
        firstPath_(std::move(firstPath)),
        ctx_(jobs == 0 ? static_cast<Platform&>(window_) : batch_) {
    synth::FillSceneSettings(scene, ctx_.settings);
    ctx_.workspace.scanRect = BenchScanRect(scene);
  }
  // False when the run ended early.
  bool Run() {
    LoadFramePath(ctx_, firstPath_);
    if (jobs_ == 0) {
      ScanButtonCommand(ctx_);
    } else {
      PrefetchOptions options;
      options.threads = jobs_;
      options.region = FrameReadBox(ctx_.workspace, ctx_.settings);
      options.frameBytes = static_cast<int64_t>(ctx_.workspace.workingRaster.pixels.size());
      FramePrefetcher prefetcher(ctx_.workspace.sequenceName, options);
      RunScan(ctx_, [&prefetcher](WorkspaceState& ws, Platform& p, int k) {
        return prefetcher.LoadFrame(ws, p, k);
      });
    }
    return ctx_.workspace.frameCounter == frames_ - 1;
  }
  long long Points() const {
    long long points = 0;
    for (int k = 0; k < frames_; ++k) points += ctx_.store->lastIndex[k] + 1;
    return points;
  }

 private:
  int jobs_;
  int frames_;
  std::string firstPath_;
  WindowLikePlatform window_;
  BatchLikePlatform batch_;
  Context ctx_;
};

void BM_BareDecode(benchmark::State& state) {
  BareDecode bare;
  for (auto _ : state) bare.Run();
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Scan(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  ScanWay way(jobs);
  for (auto _ : state)
    if (!way.Run()) state.SkipWithError("run ended early");
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["points"] = static_cast<double>(way.Points());
}
BENCHMARK(BM_Scan)->Name("BM_Scan/window")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Scan)->Name("BM_Scan/jobs1")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The batch scan at --jobs 1 with the laser-line detector: below 0.75 of the
// bare full decode, as the standard detector's.
void BM_ScanLaserLine(benchmark::State& state) {
  ScanWay way(1, true);
  for (auto _ : state)
    if (!way.Run()) state.SkipWithError("run ended early");
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["points"] = static_cast<double>(way.Points());
}
BENCHMARK(BM_ScanLaserLine)
    ->Name("BM_Scan/jobs1laser")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_Scan)
    ->Name("BM_Scan/jobsN")
    ->Arg(DefaultJobs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// Processor time of the whole process (every thread), user and system.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall-clock and processor seconds of one call.
std::pair<double, double> Seconds(const std::function<void()>& run) {
  const double cpu = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessorSeconds() - cpu};
}

// The frame decoder alone into a reused raster, on one core: whole frames
// (what the window path decodes), whole frames each copied into a picture
// as well (what the window path's decoding and showing cost), or only the
// scan rectangle (the batch scan's region procedure).
class OwnDecode {
 public:
  // picture: each whole frame is then also copied into a second raster, as
  // the window's view takes its picture.
  explicit OwnDecode(bool region, bool picture = false) : region_(region), picture_(picture) {}
  void Run() {
    const Sequence& seq = Sequence::Get();
    const PixelRect region = BenchScanRect(seq.Scene());
    for (int k = 0; k < kFrames; ++k) {
      if (!DecodeJpegFileInto(seq.Path(k), raster_, region_ ? &region : nullptr)) std::abort();
      if (picture_) shown_ = raster_;
    }
    benchmark::DoNotOptimize(raster_.pixels.data());
    benchmark::DoNotOptimize(shown_.pixels.data());
  }

 private:
  bool region_, picture_;
  Raster raster_, shown_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The four timed in turn, rounds times; prints the medians and the ratios.
void AlternatingRounds(int rounds) {
  BareDecode bare;
  OwnDecode whole(false), region(true), wholeShown(false, true);
  ScanWay window(0), jobs1(1), jobsN(DefaultJobs()), jobs1Laser(1, true);
  struct Way {
    const char* name;
    std::function<bool()> run;
    std::vector<double> seconds, processor;
  } ways[] = {
      {"bare full decode",
       [&] {
         bare.Run();
         return true;
       },
       {},
       {}},
      {"window path", [&] { return window.Run(); }, {}, {}},
      {"batch --jobs 1", [&] { return jobs1.Run(); }, {}, {}},
      {"batch default jobs", [&] { return jobsN.Run(); }, {}, {}},
      {"batch -j1 laser line", [&] { return jobs1Laser.Run(); }, {}, {}},
      {"(decoder, whole)",
       [&] {
         whole.Run();
         return true;
       },
       {},
       {}},
      {"(decoder, region)",
       [&] {
         region.Run();
         return true;
       },
       {},
       {}},
      {"(whole + picture copy)",
       [&] {
         wholeShown.Run();
         return true;
       },
       {},
       {}},
  };
  for (Way& way : ways) way.run();  // warm the caches and the rasters
  for (int r = 0; r < rounds; ++r)
    for (Way& way : ways) {
      bool complete = true;
      const auto [wall, cpu] = Seconds([&] { complete = way.run(); });
      way.seconds.push_back(wall);
      way.processor.push_back(cpu);
      if (!complete) std::fprintf(stderr, "%s: run ended early\n", way.name);
    }
  const PixelRect rect = BenchScanRect(Sequence::Get().Scene());
  std::printf(
      "\n%d frames of 2048 x 1536, scan rectangle %d x %d; median of %d alternating rounds; "
      "processors: %u, default jobs: %d\n",
      kFrames, rect.x2 - rect.x1 + 1, rect.y2 - rect.y1 + 1, rounds, std::thread::hardware_concurrency(),
      DefaultJobs());
  std::printf("%-22s %9s %9s %9s %7s  %s\n", "", "median ms", "min ms", "max ms", "ratio",
              "processor ms (all threads), ratio");
  const double base = Median(ways[0].seconds), baseProcessor = Median(ways[0].processor);
  for (const Way& way : ways) {
    const double m = Median(way.seconds), p = Median(way.processor);
    std::printf("%-22s %9.1f %9.1f %9.1f %7.3f  %9.1f %7.3f\n", way.name, m * 1000,
                *std::min_element(way.seconds.begin(), way.seconds.end()) * 1000,
                *std::max_element(way.seconds.begin(), way.seconds.end()) * 1000, m / base, p * 1000,
                p / baseProcessor);
  }
}

// Peak memory of a scan of the longest sequence a run takes: 719 frames,
// the 100 rendered ones again and again (symbolic links), each way in a
// process of its own, so that nothing of this one counts.
constexpr int kMemoryFrames = kMaxScanFrames;

// The child: scans the linked sequence in `dir` one way and prints the
// largest resident set its memory had (VmHWM, kB); nothing when the run
// ended before the last frame. The figure is read inside the child: the
// kernel's ru_maxrss of a child also counts the parent it was forked from.
int MemoryChild(const std::string& way, const std::string& dir) {
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Cylinder;
  options.frames = kFrames;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  const int jobs = way == "window" ? 0 : std::atoi(way.c_str());
  ScanWay scan(jobs, scene, dir + "/" + synth::FrameFileName(0, synth::FrameFormat::Jpeg), kMemoryFrames);
  if (!scan.Run()) return 1;
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 1;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line + 6, stdout);
  std::fclose(status);
  return 0;
}

// Largest resident set of the child, in megabytes (10^6 bytes); negative
// when it failed.
double ChildPeakMegabytes(const char* self, const std::string& way, const std::string& dir) {
  const std::string command = std::string(self) + " --memory-child=" + way + " '" + dir + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  long kilobytes = -1;
  if (std::fscanf(child, "%ld", &kilobytes) != 1) kilobytes = -1;
  const int status = ::pclose(child);
  if (status != 0 || kilobytes < 0) return -1;
  return static_cast<double>(kilobytes) * 1024 / 1e6;
}

void PeakMemory(const char* self) {
  const Sequence& seq = Sequence::Get();
  const std::filesystem::path dir = std::filesystem::path(seq.Path(0)).parent_path() / "linked";
  std::filesystem::create_directories(dir);
  for (int k = 0; k < kMemoryFrames; ++k) {
    const std::filesystem::path link = dir / synth::FrameFileName(k, synth::FrameFormat::Jpeg);
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(seq.Path(k % kFrames), link);
  }
  std::printf("\npeak memory of a %d-frame scan of 2048 x 1536 frames (resident, MB):\n", kMemoryFrames);
  const std::pair<const char*, std::string> ways[] = {{"window path", "window"},
                                                      {"batch --jobs 1", "1"},
                                                      {"batch default jobs", std::to_string(DefaultJobs())}};
  for (const auto& [name, way] : ways) {
    const double mb = ChildPeakMegabytes(self, way, dir.string());
    if (mb < 0)
      std::printf("%-22s failed\n", name);
    else
      std::printf("%-22s %9.1f\n", name, mb);
  }
}

}  // namespace
}  // namespace km

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--memory-child=", 15) == 0)
    return km::MemoryChild(argv[1] + 15, argv[2]);
  int rounds = 7;
  bool memory = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scene-rect") == 0)
      km::sceneRect = true;
    else if (std::strcmp(argv[i], "--memory") == 0)
      memory = true;
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(0, std::atoi(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  km::Sequence::Get();  // rendered before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (rounds > 0) km::AlternatingRounds(rounds);
  if (memory) km::PeakMemory(std::filesystem::read_symlink("/proc/self/exe").c_str());
  return 0;
}
