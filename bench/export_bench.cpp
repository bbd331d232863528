// Model export on a full store: 719 profiles of 3000 points of a smooth
// turntable surface, thinned with Max polygon length 30 and Error
// threshold 0.5, then written as DXF, MQO and VRML.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>

#include "bench/full_store.h"
#include "export/dxf_writer.h"
#include "export/mqo_writer.h"
#include "export/thinning.h"
#include "export/vrml_writer.h"
#include "scan/point_cloud_store.h"

namespace {

using km::PointCloudStore;
using km::ThinnedProfiles;

// The last profile index, so the store holds kFrameCounter + 1 profiles, each counted in the
// figures below.
constexpr int kFrameCounter = km::bench::kFullStoreFrameCounter;

using km::bench::FullStore;

// Thinned once, on the first call, with the same parameters the thinning benchmark times; every
// writer benchmark and the face count share this one model.
const ThinnedProfiles& FullModel() {
  static const ThinnedProfiles model = km::ThinProfiles(FullStore(), kFrameCounter, 30, 0.5f);
  return model;
}

// Counts the bytes and drops them, so that the figures show the writer's
// own work.
class CountingBuf : public std::streambuf {
 public:
  long long bytes = 0;

 protected:
  // Reports every byte as written, so the stream never sees a short write and the writer runs as
  // it would on a file.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
  // Counts the single character and returns a value other than EOF, which keeps the stream from
  // treating the put as failed.
  int_type overflow(int_type ch) override {
    ++bytes;
    return traits_type::not_eof(ch);
  }
};

void BM_ThinProfiles(benchmark::State& state) {
  const PointCloudStore& store = FullStore();
  long long vertices = 0;
  for (auto _ : state) {
    ThinnedProfiles model = km::ThinProfiles(store, kFrameCounter, 30, 0.5f);
    vertices = model.vertexCount;
    benchmark::DoNotOptimize(model);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["faces"] = static_cast<double>(km::CountFaces(FullModel()));
  // Items are every point of every profile: (kFrameCounter + 1) times MaxPoints per iteration,
  // whatever the thinning keeps.
  state.SetItemsProcessed(state.iterations() * (kFrameCounter + 1) * PointCloudStore::MaxPoints);
}
BENCHMARK(BM_ThinProfiles)->Unit(benchmark::kMillisecond)->MinTime(2);

template <class Write>
void RunWriter(benchmark::State& state, Write write) {
  const ThinnedProfiles& model = FullModel();
  long long bytes = 0;
  for (auto _ : state) {
    // A fresh buffer and stream each iteration, so bytes ends as the size of one write, not a sum
    // over iterations.
    CountingBuf buf;
    std::ostream out(&buf);
    write(out, model);
    bytes = buf.bytes;
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_WriteDxf(benchmark::State& state) {
  RunWriter(state, [](std::ostream& out, const ThinnedProfiles& m) { km::WriteDxf(out, m); });
}
BENCHMARK(BM_WriteDxf)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WriteMqo(benchmark::State& state) {
  RunWriter(state, [](std::ostream& out, const ThinnedProfiles& m) { km::WriteMqo(out, m); });
}
BENCHMARK(BM_WriteMqo)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WriteVrml2(benchmark::State& state) {
  RunWriter(state, [](std::ostream& out, const ThinnedProfiles& m) { km::WriteVrml(out, m, 2); });
}
BENCHMARK(BM_WriteVrml2)->Unit(benchmark::kMillisecond)->MinTime(2);

// The whole path a save takes for DXF after the thinning: temporary file,
// flush to disk, rename.
void BM_SaveDxfFile(benchmark::State& state) {
  const ThinnedProfiles& model = FullModel();
  // mkdtemp replaces the X's in place, so the pattern must be a writable array rather than a
  // string literal.
  char pattern[] = "/tmp/kelmorph-bench-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string path = dir + "/model.dxf";
  // Each iteration writes the same path again; the size read after the loop is that of the last
  // file written.
  for (auto _ : state) km::WriteDxf(path, model);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long bytes = std::ftell(f);
  std::fclose(f);
  // The file goes first, because the directory can be removed only once empty.
  std::remove(path.c_str());
  std::remove(dir.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveDxfFile)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
