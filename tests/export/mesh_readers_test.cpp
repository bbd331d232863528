// The mesh formats opened by real readers (PrusaSlicer, ADMesh, Assimp and
// the Khronos glTF validator), on a rendered turntable scan of a cylinder:
// the full turn (a closed solid) and its first half (an open surface).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <regex>

#include "app/context.h"
#include "export/mesh_writers.h"
#include "export/save_command.h"
#include "export_fixtures.h"
#include "headless/headless_platform.h"
#include "synth/accuracy.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

namespace km {
namespace {

struct SavedModel {
  std::string path;
  ModelFileStats stats;
};

// Runs a shell command; its standard output and status.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool Installed(const std::string& program) { return RunCommand("command -v " + program).first == 0; }

// "key = value" or "Key : value" lines of a report; nullopt when absent.
std::optional<double> Field(const std::string& report, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(report, m, std::regex(pattern + R"(\s*[=:]\s*(-?[0-9.]+))"))) return std::nullopt;
  return std::stod(m[1]);
}

class MeshReaders : public testing::Test {
 protected:
  // One render and scan for the whole suite: 60 frames of 6 degrees.
  static void SetUpTestSuite() {
    synth::SceneOptions options;
    options.object = synth::SynthObjectKind::Cylinder;
    options.frames = 60;
    options.width = 640;
    options.height = 480;
    const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
    dir_ = new test::TempDir;
    synth::WriteSyntheticScene(scene, dir_->File("scene"), synth::FrameFormat::Jpeg);
    platform_ = new HeadlessPlatform;
    ctx_ = new Context(*platform_);
    scanned_ =
        synth::ScanSceneFolder(ctx_->ForScan(), scene, dir_->File("scene"), synth::FrameFormat::Jpeg) &&
        platform_->messages.empty() && ctx_->workspace.frameCounter == 59;
    if (!scanned_) return;
    for (const ModelFormatEntry& f : ModelFormats()) {
      if (!f.writeMesh) continue;
      for (const bool closed : {true, false}) {
        // The first half of the turn: profiles 0 to 29.
        ctx_->workspace.frameCounter = closed ? 59 : 29;
        const std::string path = dir_->File(std::string(closed ? "closed" : "open") + f.extension);
        models_[{f.format, closed}] = {path, WriteModelFile(*ctx_, path, f.format)};
      }
    }
    ctx_->workspace.frameCounter = 59;
  }
  static void TearDownTestSuite() {
    delete ctx_;
    delete platform_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(scanned_) << "the rendered scan failed"; }

  static const SavedModel& Model(ModelFormat format, bool closed) { return models_.at({format, closed}); }

  static test::TempDir* dir_;
  static HeadlessPlatform* platform_;
  static Context* ctx_;
  static bool scanned_;
  static std::map<std::pair<ModelFormat, bool>, SavedModel> models_;
};
test::TempDir* MeshReaders::dir_ = nullptr;
HeadlessPlatform* MeshReaders::platform_ = nullptr;
Context* MeshReaders::ctx_ = nullptr;
bool MeshReaders::scanned_ = false;
std::map<std::pair<ModelFormat, bool>, SavedModel> MeshReaders::models_;

TEST_F(MeshReaders, OursAreAClosedSolidAndAnOpenSurface) {
  for (const ModelFormatEntry& f : ModelFormats()) {
    if (!f.writeMesh) continue;
    EXPECT_TRUE(Model(f.format, true).stats.closed) << f.name;
    EXPECT_FALSE(Model(f.format, false).stats.closed) << f.name;
  }
}

// The standard detector finds the stripe's edge, so the scanned radius is
// a little small: the solid is held to the cylinder that the scanned points
// describe, radius their mean distance from the axis, height their range.
TEST_F(MeshReaders, ClosedSolidHoldsTheScannedCylindersVolume) {
  const PointCloudStore& store = *ctx_->store;
  double radiusSum = 0, low = INFINITY, high = -INFINITY;
  long long points = 0;
  for (int p = 0; p <= 59; ++p) {
    for (int k = 0; k <= store.lastIndex[p]; ++k) {
      radiusSum += std::hypot(store.X(k, p), store.Z(k, p));
      low = std::min<double>(low, store.Y(k, p));
      high = std::max<double>(high, store.Y(k, p));
      ++points;
    }
  }
  ASSERT_GT(points, 1000);
  const double r = radiusSum / static_cast<double>(points);
  const double expected = std::numbers::pi * r * r * (high - low);
  const double volume = Model(ModelFormat::Stl, true).stats.volume;
  RecordProperty("volume", std::to_string(volume));
  RecordProperty("scanned_cylinder", std::to_string(expected));
  EXPECT_NEAR(volume, expected, 0.01 * expected) << "r " << r << " H " << high - low;
}

// With Sub-pixel the stripe's centre is found, not its edge: the solid holds
// the true cylinder's volume (radius 12, from y -25 to 25), scanned with the
// geometry the frames were rendered with (the true reference corners typed
// in, as a careful calibration would give them).
TEST_F(MeshReaders, WithSubPixelTheSolidHoldsTheTrueCylindersVolume) {
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Cylinder;
  options.frames = 60;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  const std::string folder = dir_->File("scene");
  HeadlessPlatform platform;
  Context ctx(platform);
  ctx.settings.CheckBox5 = true;
  ReadSettingsFile(ctx, folder + "/" + synth::kSceneSettingsFileName);
  for (int j = 0; j < 5; ++j) {
    const synth::ReferenceCorner& corner = scene.referenceCorners[static_cast<size_t>(j)];
    ctx.settings.Edit(5 + 2 * j).text = GeneralNumberText(corner.column);
    ctx.settings.Edit(6 + 2 * j).text = GeneralNumberText(corner.row);
  }
  LoadFramePath(ctx, folder + "/" + synth::FrameFileName(0, synth::FrameFormat::Jpeg));
  ctx.workspace.scanRect = scene.scanRect;
  RunScan(ctx);
  ASSERT_TRUE(platform.messages.empty()) << platform.messages.front();
  ASSERT_EQ(ctx.workspace.frameCounter, 59);
  const ModelFileStats stats = WriteModelFile(ctx, dir_->File("subpixel.stl"), ModelFormat::Stl);
  ASSERT_TRUE(stats.closed);
  const double trueVolume = std::numbers::pi * 12 * 12 * 50;
  RecordProperty("subpixel_volume", std::to_string(stats.volume));
  EXPECT_NEAR(stats.volume, trueVolume, 0.01 * trueVolume);
}

TEST_F(MeshReaders, PrusaSlicerFindsTheSolidManifoldWithOurVolume) {
  if (!Installed("prusa-slicer")) GTEST_SKIP() << "prusa-slicer is not installed";
  for (const ModelFormat format : {ModelFormat::Stl, ModelFormat::Obj, ModelFormat::ThreeMf}) {
    for (const bool closed : {true, false}) {
      const SavedModel& m = Model(format, closed);
      SCOPED_TRACE(m.path);
      const auto [status, report] = RunCommand("prusa-slicer --info '" + m.path + "'");
      ASSERT_EQ(status, 0) << report;
      EXPECT_EQ(Field(report, "number_of_facets"), static_cast<double>(m.stats.faces)) << report;
      if (!closed) continue;
      EXPECT_NE(report.find("manifold = yes"), std::string::npos) << report;
      EXPECT_EQ(report.find("open_edges"), std::string::npos) << report;
      const auto volume = Field(report, "\nvolume");
      ASSERT_TRUE(volume) << report;
      EXPECT_NEAR(*volume, m.stats.volume, 0.001 * m.stats.volume);
    }
  }
}

TEST_F(MeshReaders, AdmeshFindsNoDisconnectedOrReversedFacetsInTheSolid) {
  if (!Installed("admesh")) GTEST_SKIP() << "admesh is not installed";
  const SavedModel& m = Model(ModelFormat::Stl, true);
  const auto [status, report] = RunCommand("admesh '" + m.path + "'");
  ASSERT_EQ(status, 0) << report;
  EXPECT_EQ(Field(report, "Number of facets"), static_cast<double>(m.stats.faces)) << report;
  for (const char* zero : {"Total disconnected facets", "Degenerate facets", "Facets reversed",
                           "Backwards edges", "Normals fixed", "Facets added", "Facets removed"})
    EXPECT_EQ(Field(report, zero), 0.0) << zero << "\n" << report;
  EXPECT_EQ(Field(report, "Number of parts"), 1.0) << report;
}

TEST_F(MeshReaders, AssimpCountsOurVerticesAndFaces) {
  if (!Installed("assimp")) GTEST_SKIP() << "assimp-utils is not installed";
  for (const ModelFormat format : {ModelFormat::Ply, ModelFormat::Obj, ModelFormat::Glb}) {
    for (const bool closed : {true, false}) {
      const SavedModel& m = Model(format, closed);
      SCOPED_TRACE(m.path);
      const auto [status, report] = RunCommand("assimp info '" + m.path + "'");
      ASSERT_EQ(status, 0) << report;
      EXPECT_EQ(Field(report, "\nVertices"), static_cast<double>(m.stats.vertices)) << report;
      EXPECT_EQ(Field(report, "\nFaces"), static_cast<double>(m.stats.faces)) << report;
    }
  }
}

// The validator comes from the npm registry into a folder of the build tree
// the first time; without the registry the test is skipped.
TEST_F(MeshReaders, GltfValidatorReportsNoErrors) {
  if (!Installed("node") || !Installed("npm")) GTEST_SKIP() << "node and npm are not installed";
  const std::string tools = KELMORPH_NPM_TOOLS;
  const std::string module = tools + "/node_modules/gltf-validator";
  if (!std::filesystem::exists(module + "/package.json") &&
      RunCommand("npm install --prefix '" + tools + "' --no-audit --no-fund gltf-validator").first != 0)
    GTEST_SKIP() << "the npm registry is not reachable";
  // The model of an empty scan too: a scene without nodes.
  const std::string empty = dir_->File("empty.glb");
  WriteGlb(empty, ModelMesh{});
  for (const std::string& path :
       {Model(ModelFormat::Glb, true).path, Model(ModelFormat::Glb, false).path, empty}) {
    const auto [status, report] = RunCommand(
        "node '" KELMORPH_SOURCE_DIR "/tests/export/gltf_validate.js' '" + module + "' '" + path + "'");
    EXPECT_EQ(status, 0) << path << "\n" << report;
    EXPECT_NE(report.find("errors: 0 "), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace km
