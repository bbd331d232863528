// The 3D view's software renderer on a full store: 719 profiles of 3000
// points of a smooth turntable surface. Each benchmark draws 60 frames of
// 800 x 600 while the camera turns 6 degrees a frame, as an orbiting drag
// does; the time per iteration is one frame, the argument the threads that
// draw. The geometry is built once before the loop, as the window builds it
// once per change.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/full_store.h"
#include "export/model_mesh.h"
#include "export/thinning.h"
#include "render/software_renderer.h"
#include "render/view_model.h"
#include "scan/point_cloud_store.h"

namespace {

using km::PointCloudStore;

constexpr int kFrameCounter = km::bench::kFullStoreFrameCounter;
constexpr int kWidth = 800, kHeight = 600, kFrames = 60;

using km::bench::FullStore;

// The model SAVE writes at the default thinning (Max polygon length 30,
// Error threshold 0.5), as a Rotation scan of 0.5 degree steps.
const km::ModelMesh& FullMesh() {
  static const km::ModelMesh mesh = km::BuildModelMesh(km::ThinProfiles(FullStore(), kFrameCounter, 30, 0.5f),
                                                       km::ScanLayout{true, 0.5, kFrameCounter});
  return mesh;
}

km::ViewCamera StartCamera(const km::ModelBounds& bounds) {
  km::ViewCamera camera;
  camera.SetDirection(km::ViewDirection::Iso);
  camera.Fit(bounds, kWidth, kHeight);
  return camera;
}

void BM_RenderModel(benchmark::State& state) {
  const km::ModelMesh& mesh = FullMesh();
  km::ViewCamera camera = StartCamera(km::MeshBounds(mesh));
  km::RenderFrame frame(kWidth, kHeight);
  frame.SetThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    frame.Clear();
    frame.DrawMesh(mesh, camera);
    camera.Orbit(12, 0);  // 6 degrees
    benchmark::DoNotOptimize(frame.Image().constBits());
  }
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
}
BENCHMARK(BM_RenderModel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

void BM_RenderStorePoints(benchmark::State& state) {
  const PointCloudStore& store = FullStore();
  const km::ModelBounds bounds = km::StoreBounds(store, kFrameCounter);
  km::ViewCamera camera = StartCamera(bounds);
  km::RenderFrame frame(kWidth, kHeight);
  frame.SetThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    frame.Clear();
    frame.DrawStorePoints(store, kFrameCounter, camera, bounds.radius);
    camera.Orbit(12, 0);
    benchmark::DoNotOptimize(frame.Image().constBits());
  }
  state.counters["points"] = static_cast<double>(km::StoredPointCount(store, kFrameCounter));
}
BENCHMARK(BM_RenderStorePoints)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

// The work once per change: the model of the whole store (Refresh, the end
// of a scan).
void BM_BuildViewModel(benchmark::State& state) {
  for (auto _ : state) {
    km::ModelMesh mesh = km::BuildModelMesh(km::ThinProfiles(FullStore(), kFrameCounter, 30, 0.5f),
                                            km::ScanLayout{true, 0.5, kFrameCounter});
    benchmark::DoNotOptimize(mesh);
  }
}
BENCHMARK(BM_BuildViewModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// The live model over a whole scan: every profile added as SCAN completes
// it (the total over 719 profiles, not per profile).
void BM_LiveModelWholeScan(benchmark::State& state) {
  for (auto _ : state) {
    km::LiveModel live;
    live.Reset(30, 0.5f);
    for (int p = 0; p <= kFrameCounter; ++p) live.AddProfile(FullStore(), p);
    benchmark::DoNotOptimize(live.Mesh().triangles.data());
  }
}
BENCHMARK(BM_LiveModelWholeScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the open 3D window adds to a whole scan, done as the window does it:
// after each profile the live model grows and its frame of 800 x 600 is
// drawn again (0), or only the new profile's points are added to the
// picture (1); either view is fitted again only when the scan outgrows the
// sphere it was fitted to, 1.25 times the profiles' own. The time is the
// whole scan's.
void BM_LiveScanWithView(benchmark::State& state) {
  const bool points = state.range(0) != 0;
  const PointCloudStore& store = FullStore();
  km::RenderFrame frame(kWidth, kHeight);
  int redraws = 0;
  for (auto _ : state) {
    km::LiveModel live;
    live.Reset(30, 0.5f);
    km::ModelBounds storeBounds, fitted;
    km::ViewCamera camera;
    redraws = 0;
    for (int p = 0; p <= kFrameCounter; ++p) {
      for (int k = 0; k < PointCloudStore::MaxPoints; ++k)
        storeBounds.Add(store.X(k, p), store.Y(k, p), -store.Z(k, p));
      storeBounds.Finish();
      if (!points) live.AddProfile(store, p);
      const km::ModelBounds& bounds = points ? storeBounds : live.Bounds();
      double offset = 0;
      for (int i = 0; i < 3; ++i) offset += std::pow(bounds.centre[i] - fitted.centre[i], 2);
      const bool refit = fitted.empty || std::sqrt(offset) + bounds.radius > fitted.radius;
      if (refit) {
        fitted = bounds;
        fitted.radius *= 1.25;
        camera = StartCamera(fitted);
      }
      if (points && !refit) {
        frame.DrawStorePoints(store, p, p, kFrameCounter, camera, fitted.radius);
      } else {
        ++redraws;
        frame.Clear();
        if (points)
          frame.DrawStorePoints(store, 0, p, kFrameCounter, camera, fitted.radius);
        else
          frame.DrawMesh(live.Mesh(), camera);
      }
      benchmark::DoNotOptimize(frame.Image().constBits());
    }
  }
  state.counters["profiles"] = kFrameCounter + 1;
  state.counters["full_redraws"] = redraws;
}
BENCHMARK(BM_LiveScanWithView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
