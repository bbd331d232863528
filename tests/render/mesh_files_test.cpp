// The model files the program writes, read back for pictures.

#include "render/mesh_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "common/errors.h"
#include "export/mesh_writers.h"
#include "export/vrml_writer.h"
#include "tests/export/export_fixtures.h"

namespace km {
namespace {

struct SavedMesh {
  ThinnedProfiles model;
  ModelMesh mesh;
};

const SavedMesh& Tiny() {
  static const SavedMesh saved = [] {
    auto store = std::make_unique<PointCloudStore>();
    test::FillTinyStore(*store);
    SavedMesh s;
    s.model = ThinProfiles(*store, 2, 30, 0.5f);
    s.mesh = BuildModelMesh(s.model, ScanLayout{});
    return s;
  }();
  return saved;
}

using Corners = std::array<std::array<float, 3>, 3>;
std::vector<Corners> TriangleCorners(const ModelMesh& mesh) {
  std::vector<Corners> corners;
  for (const auto& t : mesh.triangles)
    corners.push_back({mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]});
  return corners;
}

struct FormatCase {
  const char* name;
  void (*write)(std::ostream&, const ModelMesh&);
  ModelMesh (*parse)(const std::string&, const std::string&);
};

class MeshFileRoundTrip : public testing::TestWithParam<FormatCase> {};

// Every corner of every face comes back where it was written, and the
// normals are unit vectors.
TEST_P(MeshFileRoundTrip, FacesComeBackInPlace) {
  std::ostringstream out;
  GetParam().write(out, Tiny().mesh);
  const ModelMesh read = GetParam().parse(out.str(), "model");
  ASSERT_FALSE(Tiny().mesh.triangles.empty());
  EXPECT_EQ(TriangleCorners(read), TriangleCorners(Tiny().mesh));
  ASSERT_EQ(read.normals.size(), read.positions.size());
  for (const auto& n : read.normals) EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Formats, MeshFileRoundTrip,
                         testing::Values(FormatCase{"ply", WritePly, ParsePly},
                                         FormatCase{"stl", WriteStl, ParseStl},
                                         FormatCase{"obj", WriteObj, ParseObj}),
                         [](const auto& info) { return std::string(info.param.name); });

// VRML 1.0 and 2.0 hold the thinned vertices (Z mirrored) and the walk's
// faces.
TEST(MeshFiles, VrmlHoldsTheThinnedModel) {
  for (int version : {1, 2}) {
    std::ostringstream out;
    WriteVrml(out, Tiny().model, version);
    const ModelMesh read = ParseVrml(out.str(), "model.wrl");
    ASSERT_EQ(read.positions.size(), static_cast<size_t>(Tiny().model.vertexCount)) << version;
    for (int32_t v = 0; v < Tiny().model.vertexCount; ++v)
      EXPECT_EQ(read.positions[v],
                (std::array<float, 3>{Tiny().model.x[v], Tiny().model.y[v], -Tiny().model.z[v]}));
    EXPECT_EQ(static_cast<int64_t>(read.triangles.size()), CountFaces(Tiny().model)) << version;
  }
}

// Broken files are errors naming the file, never a crash or a picture of
// garbage.
TEST(MeshFiles, BrokenFilesAreFileErrors) {
  std::ostringstream ply;
  WritePly(ply, Tiny().mesh);
  const std::string bytes = ply.str();
  struct Case {
    const char* what;
    ModelMesh (*parse)(const std::string&, const std::string&);
    std::string bytes;
  } cases[] = {
      {"truncated PLY", ParsePly, bytes.substr(0, bytes.size() - 5)},
      {"PLY without header end", ParsePly, "ply\nformat ascii 1.0\n"},
      {"big-endian PLY", ParsePly, "ply\nformat binary_big_endian 1.0\nend_header\n"},
      // Counts that read nothing would otherwise make up vertices (or run for ever).
      {"PLY vertices without properties", ParsePly,
       "ply\nformat binary_little_endian 1.0\nelement vertex 99\nend_header\n"},
      {"PLY vertices without z", ParsePly,
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n"},
      {"PLY element without properties", ParsePly,
       "ply\nformat ascii 1.0\nelement vertex 0\nelement extra 9000000000000000000\nend_header\n"},
      {"PLY index of NaN", ParsePly,
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar float vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 "
       "nan\n"},
      {"OBJ face past the vertices", ParseObj, "v 0 0 0\nv 1 0 0\nf 1 2 3\n"},
      {"OBJ face index zero", ParseObj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"},
      {"VRML index past the points", ParseVrml,
       "#VRML V2.0 utf8\npoint [ 0 0 0, 1 0 0 ]\ncoordIndex [ 0,1,2,-1 ]\n"},
      {"not VRML", ParseVrml, "hello"},
      {"not STL", ParseStl, "hello"},
  };
  for (const Case& c : cases) {
    try {
      c.parse(c.bytes, "broken.file");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("broken.file: ", 0), 0u) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(ReadMeshFile("/nonexistent/model.ply"), FileError);
}

}  // namespace
}  // namespace km
