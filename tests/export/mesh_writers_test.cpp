/*
 * Checks the mesh formats (PLY, STL, OBJ, GLB and 3MF) against golden files for the tiny fixture
 * model. It checks both the file path through WriteModelFile and the stream writer of each format
 * entry. It also checks that an empty mesh still gives each format's header or signature.
 */
#include "app/context.h"
#include "export/mesh_writers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "headless/headless_platform.h"
#include "export/save_command.h"
#include "export_fixtures.h"

namespace km {
namespace {

using test::GoldenFile;

// Each case pairs a format with its golden file, whose name is also used for the file written in
// the temporary folder.
struct MeshGolden {
  ModelFormat format;
  const char* golden;
};
const MeshGolden kMeshGoldens[] = {
    {ModelFormat::Ply, "tiny.ply"}, {ModelFormat::Stl, "tiny.stl"},     {ModelFormat::Obj, "tiny.obj"},
    {ModelFormat::Glb, "tiny.glb"}, {ModelFormat::ThreeMf, "tiny.3mf"},
};

// The three-profile model of the other golden files, saved after a
// Rotation scan of three frames: an open surface.
TEST(MeshWriters, TinyModelMatchesTheGoldenFileInEveryMeshFormat) {
  test::TempDir dir;
  HeadlessPlatform platform;
  Context ctx(platform);
  test::FillTinyStore(*ctx.store);
  ctx.workspace.frameCounter = 2;
  // This mesh is built by hand with the same last frame (2) and thinning arguments as
  // WriteModelFile takes from ctx, so that the stream overload at the end of the loop can match
  // the same golden bytes.
  const ModelMesh mesh =
      BuildModelMesh(ThinProfiles(*ctx.store, 2, 30, 0.5f), CurrentScanLayout(ctx));
  for (const MeshGolden& c : kMeshGoldens) {
    SCOPED_TRACE(c.golden);
    const std::string path = dir.File(c.golden);
    const ModelFileStats stats = WriteModelFile(ctx, path, c.format);
    const std::string golden = GoldenFile(c.golden);
    ASSERT_FALSE(golden.empty());
    // EXPECT_TRUE on == keeps gtest from printing the binary contents on a mismatch, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(test::ReadFile(path) == golden) << "differs from the golden file";
    EXPECT_EQ(stats.vertices, 9);
    EXPECT_EQ(stats.faces, 7);
    EXPECT_TRUE(stats.mesh);
    EXPECT_FALSE(stats.closed);
    std::ostringstream stream;
    FormatEntry(c.format).writeMesh(stream, mesh);
    EXPECT_TRUE(stream.str() == golden) << "the stream overload differs";
  }
}

TEST(MeshWriters, EmptyModelGivesFilesWithoutGeometry) {
  const ModelMesh empty;
  std::ostringstream ply, stl, obj;
  WritePly(ply, empty);
  WriteStl(stl, empty);
  WriteObj(obj, empty);
  EXPECT_NE(ply.str().find("element vertex 0\n"), std::string::npos);
  EXPECT_NE(ply.str().find("element face 0\n"), std::string::npos);
  // A binary STL is an 80-byte header plus a 4-byte triangle count, so 84 bytes means no triangle
  // records follow.
  EXPECT_EQ(stl.str().size(), 84u);
  EXPECT_EQ(obj.str(), "# Kel-Morph model\n");
  std::ostringstream glb, threemf;
  EXPECT_NO_THROW(WriteGlb(glb, empty));
  EXPECT_NO_THROW(Write3mf(threemf, empty));
  // "glTF" is the GLB magic, and "PK" starts the ZIP archive that a 3MF package is.
  EXPECT_EQ(glb.str().substr(0, 4), "glTF");
  EXPECT_EQ(threemf.str().substr(0, 2), "PK");
}

}  // namespace
}  // namespace km
