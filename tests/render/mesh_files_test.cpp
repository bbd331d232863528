// Models read back for pictures: the program's own files in every format,
// and hostile files, each read right or refused with a message that names
// the problem.

#include "render/mesh_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/errors.h"
#include "export/mesh_writers.h"
#include "export/vrml_writer.h"
#include "render/model_picture.h"
#include "render/software_renderer.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/mesh_fixtures.h"

namespace km {
namespace {

// Pairs the thinned profiles with the mesh built from them, so the VRML tests (written from the
// profiles) and the other formats (written from the mesh) describe the same solid.
struct SavedMesh {
  ThinnedProfiles model;
  ModelMesh mesh;
};

// A vase-like solid of a full turn in 10 degree steps: closed, with caps.
const SavedMesh& Solid() {
  // Built once by an immediately called lambda and kept in a function-local static, so every test
  // in the file reads the same solid. The radius 8 + 2 sin(y / 4) swings between 6 and 10, which
  // gives the vase-like outline.
  static const SavedMesh saved = [] {
    auto store = std::make_unique<PointCloudStore>();
    test::FillTurntableStore(
        *store, 36, 10.0, [](double y) { return 8 + 2 * std::sin(y / 4); }, 0, 30, 7);
    SavedMesh s;
    s.model = ThinProfiles(*store, 35, 30, 0.5f);
    // The round-trip test requires this mesh to come out closed.
    s.mesh = BuildModelMesh(s.model, ScanLayout{true, 10.0, 35});
    return s;
  }();
  return saved;
}

// Runs any mesh writer into memory and returns its bytes, so ParseMeshBytes can read them back
// without touching the disk.
std::string Written(void (*write)(std::ostream&, const ModelMesh&), const ModelMesh& mesh) {
  std::ostringstream out;
  write(out, mesh);
  return out.str();
}

// Writes from the thinned profiles rather than from the mesh; version is 1 or 2.
std::string WrittenVrml(int version) {
  std::ostringstream out;
  WriteVrml(out, Solid().model, version);
  return out.str();
}

using Corners = std::array<std::array<float, 3>, 3>;
// Resolves each face's indices to the positions they name. Two meshes then compare equal when
// their faces hold the same corners in the same order, even if their vertices are numbered
// differently.
std::vector<Corners> TriangleCorners(const ModelMesh& mesh) {
  std::vector<Corners> corners;
  for (const auto& t : mesh.triangles)
    corners.push_back({mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]});
  return corners;
}

// One writer and reader pair for the parameterized round trip. A precision of 0 marks the formats
// whose coordinates come back bit for bit.
struct FormatCase {
  const char* name;
  MeshFileFormat format;
  void (*write)(std::ostream&, const ModelMesh&);
  double precision = 0;  // of the coordinates a text format writes
};

class MeshFileRoundTrip : public testing::TestWithParam<FormatCase> {};

// Every format gives back the faces where they were written, the vertices
// SAVE wrote (an STL's unshared corners welded again) and their normals, so
// that a picture of any of them is the picture of the PLY.
TEST_P(MeshFileRoundTrip, GivesBackTheSavedMesh) {
  const ModelMesh& saved = Solid().mesh;
  ASSERT_TRUE(saved.closed);
  // The name passed to ParseMeshBytes is the prefix of any error message, as ExpectOutcome checks
  // below.
  const ModelMesh read = ParseMeshBytes(Written(GetParam().write, saved), GetParam().format, "model");
  // Exact corner equality is only asked of formats that store floats unchanged: binary PLY, STL
  // and glTF binary. OBJ and 3MF write text and get 1e-5 instead.
  if (GetParam().precision == 0) {
    EXPECT_EQ(TriangleCorners(read), TriangleCorners(saved));
  }
  // An STL stores three unshared corners per facet, so this count matches only if the reader welds
  // equal corners back into shared vertices.
  EXPECT_EQ(read.positions.size(), saved.positions.size());
  ASSERT_EQ(read.normals.size(), read.positions.size());
  ASSERT_EQ(read.triangles.size(), saved.triangles.size());
  // Normals are always compared with a tolerance, even where positions are exact: 2e-6 for the
  // exact formats and 1e-4 for the text ones.
  const double normalTolerance = GetParam().precision == 0 ? 2e-6 : 1e-4;
  for (size_t t = 0; t < read.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) {
        // Compares face by face and corner by corner through each mesh's own indices. Face order
        // and corner order must therefore survive the round trip, while vertex numbering need not.
        ASSERT_NEAR(read.positions[read.triangles[t][k]][c], saved.positions[saved.triangles[t][k]][c],
                    GetParam().precision)
            << t;
        ASSERT_NEAR(read.normals[read.triangles[t][k]][c], saved.normals[saved.triangles[t][k]][c],
                    normalTolerance)
            << t;
      }
    }
  }
}

// The name lambda gives each instance a suffix, such as .../obj, in the test names.
INSTANTIATE_TEST_SUITE_P(Formats, MeshFileRoundTrip,
                         testing::Values(FormatCase{"ply", MeshFileFormat::Ply, WritePly},
                                         FormatCase{"stl", MeshFileFormat::Stl, WriteStl},
                                         FormatCase{"obj", MeshFileFormat::Obj, WriteObj, 1e-5},
                                         FormatCase{"glb", MeshFileFormat::Glb, WriteGlb},
                                         FormatCase{"threemf", MeshFileFormat::ThreeMf, Write3mf, 1e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty model, as SAVE writes it after a scan without points, reads as
// an empty mesh in every format.
TEST(MeshFiles, EmptyModelsReadEmpty) {
  // The precision stays at its default, since only the face count is checked here.
  for (const FormatCase& f :
       {FormatCase{"ply", MeshFileFormat::Ply, WritePly}, FormatCase{"stl", MeshFileFormat::Stl, WriteStl},
        FormatCase{"obj", MeshFileFormat::Obj, WriteObj}, FormatCase{"glb", MeshFileFormat::Glb, WriteGlb}}) {
    SCOPED_TRACE(f.name);
    const ModelMesh read = ParseMeshBytes(Written(f.write, ModelMesh{}), f.format, "empty");
    EXPECT_TRUE(read.triangles.empty());
  }
}

// VRML 1.0 and 2.0 hold the thinned vertices (Z mirrored) and the walk's
// faces.
TEST(MeshFiles, VrmlHoldsTheThinnedModel) {
  const ThinnedProfiles& model = Solid().model;
  for (int version : {1, 2}) {
    // The file name ending in .wrl only labels messages; the format comes from the MeshFileFormat
    // argument.
    const ModelMesh read = ParseMeshBytes(WrittenVrml(version), MeshFileFormat::Vrml, "model.wrl");
    ASSERT_EQ(read.positions.size(), static_cast<size_t>(model.vertexCount)) << version;
    // The file holds four decimals.
    for (int32_t v = 0; v < model.vertexCount; ++v) {
      // The writer negates Z, so the expected vertex is the thinned one with Z negated.
      const std::array<float, 3> expected{model.x[v], model.y[v], -model.z[v]};
      // Four decimals round by at most 5e-5; the extra 1e-5 leaves room for float error.
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(read.positions[v][c], expected[c], 6e-5) << v;
    }
    // CountFaces gives the number of faces the writer walks, and every one of them must come back
    // as a triangle.
    EXPECT_EQ(static_cast<int64_t>(read.triangles.size()), CountFaces(model)) << version;
  }
}

// A file the test writes, then reads: faces read (>= 0) or the message.
struct HostileCase {
  std::string what;
  MeshFileFormat format;
  std::string bytes;
  // -1 means the file must be refused. Any other value is the exact triangle count the read must
  // give.
  int faces;            // -1: refused
  std::string message;  // part of the refusal
};

// Passes only when the outcome matches the row. A read that succeeds on a -1 row fails the count
// check, and a refusal on a row that expects faces fails the -1 check. Exceptions other than
// FileError escape and fail the test.
void ExpectOutcome(const HostileCase& c) {
  SCOPED_TRACE(c.what);
  try {
    const ModelMesh mesh = ParseMeshBytes(c.bytes, c.format, "hostile.file");
    EXPECT_EQ(static_cast<int>(mesh.triangles.size()), c.faces);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    // Even when the file's normals are NaN, every normal handed back must be finite.
    for (const auto& n : mesh.normals)
      for (float x : n) EXPECT_TRUE(std::isfinite(x));
  } catch (const FileError& e) {
    EXPECT_EQ(c.faces, -1) << e.what();
    // rfind with position 0 acts as a starts-with test: the message must open with the file name
    // and ": ".
    EXPECT_EQ(std::string(e.what()).rfind("hostile.file: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// Builds a minimal PLY header; format is "ascii", "binary_little_endian" or "binary_big_endian",
// and elements holds the element and property lines.
std::string PlyHeader(const std::string& format, const std::string& elements) {
  return "ply\nformat " + format + " 1.0\n" + elements + "end_header\n";
}
const std::string kVertexXyz = "property float x\nproperty float y\nproperty float z\n";
const std::string kFaceList = "property list uchar int vertex_indices\n";
// The four corners of a unit square in z = 0. A face over all four reads as two triangles.
const std::string kQuad = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

// An ASCII STL facet around the given vertex lines. The facet line can be replaced to build
// malformed or upper-case text.
std::string StlFacet(const std::string& corners, const std::string& facet = "facet normal 0 0 1\n") {
  return facet + "outer loop\n" + corners + "endloop\nendfacet\n";
}
const std::string kCorners = "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";

// The declared count is written apart from the facets actually appended, so the two can disagree.
// Each facet is 12 floats (normal 0 0 1, then three corners) plus 2 attribute bytes, 50 bytes in
// all. Two facets give 80 + 4 + 100 = 184 bytes, which matches the expected message; three
// declared give 234.
std::string BinaryStl(const std::string& header, uint32_t declared, uint32_t facets) {
  std::string bytes = header;
  // The header is padded with spaces, or cut, to exactly 80 bytes. A header starting with "solid"
  // checks that the reader goes by size rather than by the first word.
  bytes.resize(80, ' ');
  // The count is appended in the host's byte order.
  bytes.append(reinterpret_cast<const char*>(&declared), 4);
  for (uint32_t f = 0; f < facets; ++f) {
    const float v[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    bytes.append(reinterpret_cast<const char*>(v), sizeof v);
    bytes.append(2, '\0');
  }
  return bytes;
}

// A FIFO no writer opens: reading it would block for ever.
std::string Fifo() {
  // The folder and path are static, so the FIFO is made once and lasts for the whole run.
  static const test::TempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("blocking.mtl");
    ::mkfifo(p.c_str(), 0600);
    return p;
  }();
  return path;
}

// In the glTF binary header, bytes 4 to 7 hold the version and bytes 8 to 11 the total length,
// both little-endian. glbLong raises the declared length by one, and glbV1 claims version 1.
TEST(MeshFiles, HostileFilesAreReadRightOrRefused) {
  const std::string glb = Written(WriteGlb, Solid().mesh);
  std::string glbLong = glb, glbV1 = glb;
  glbLong[8] = static_cast<char>(glbLong[8] + 1);
  glbV1[4] = 1;
  // A 3MF is a ZIP archive. Dropping its last 30 bytes cuts into the end-of-central-directory
  // record, whose minimum size is 22 bytes.
  std::string pk = Written(Write3mf, Solid().mesh);
  // Each row gives a name, a format, the bytes, the expected triangle count (or -1) and a piece of
  // the expected message. For example, the PLY face with texture coordinates after its four
  // corners still yields 2 triangles. A count written as 1e9 is refused as not a whole number.
  const HostileCase cases[] = {
      // PLY
      {"texture coordinates after the corners", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 4\n" + kVertexXyz + "element face 1\n" + kFaceList +
                              "property list uchar float texcoord\n") +
           kQuad + "4 0 1 2 3 8 0 0 1 0 1 1 0 1\n",
       2, ""},
      {"comment holding end_header", MeshFileFormat::Ply,
       "ply\nformat ascii 1.0\ncomment not the end_header\nelement vertex 4\n" + kVertexXyz +
           "element face 1\n" + kFaceList + "end_header\n" + kQuad + "3 0 1 2\n",
       1, ""},
      {"count 1e9", MeshFileFormat::Ply, PlyHeader("ascii", "element vertex 1e9\n" + kVertexXyz) + kQuad, -1,
       "whole number"},
      {"count past 2^32", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 4294967296\n" + kVertexXyz) + kQuad, -1, "more than 2^32"},
      {"huge count, small file", MeshFileFormat::Ply,
       PlyHeader("binary_little_endian", "element vertex 100000000\n" + kVertexXyz) + std::string(120, '\0'),
       -1, "declares 100000000 vertices"},
      {"NaN normals", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz +
                              "property float nx\nproperty float ny\nproperty float nz\nelement face 1\n" +
                              kFaceList) +
           "0 0 0 nan nan nan\n1 0 0 nan 0 0\n0 1 0 0 0 0\n3 0 1 2\n",
       1, ""},
      {"NaN coordinate", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
           "0 0 nan\n1 0 0\n0 1 0\n3 0 1 2\n",
       -1, "not a finite number"},
      {"word for a number", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
           "0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n",
       -1, "'zero' is not a number"},
      {"corner past the vertices", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
           "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
       -1, "refers to vertex 7; the file has 3 vertices"},
      {"data ends early", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 2\n" + kFaceList) +
           "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       -1, "ends early, in face 1 of 2"},
      {"big-endian", MeshFileFormat::Ply,
       PlyHeader("binary_big_endian", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
           std::string(12, '\0') + std::string("\x3f\x80\0\0\0\0\0\0\0\0\0\0", 12) +
           std::string("\0\0\0\0\x3f\x80\0\0\0\0\0\0", 12) +
           std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02", 13),
       1, ""},
      {"no end_header", MeshFileFormat::Ply, "ply\nformat ascii 1.0\nelement vertex 0\n", -1,
       "without end_header"},
      {"odd header line", MeshFileFormat::Ply, "ply\nformat ascii 1.0\nvertices 3\nend_header\n", -1,
       "bad PLY header line"},
      {"not PLY", MeshFileFormat::Ply, "solid x\nendsolid x\n", -1, "not a PLY file"},
      {"coordinates near the float limit", MeshFileFormat::Ply,
       PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
           "-3.4e38 -3.4e38 0\n3.4e38 -3.4e38 0\n0 3.4e38 0\n3 0 1 2\n",
       1, ""},
      // STL
      {"binary whose header says solid", MeshFileFormat::Stl, BinaryStl("solid made by a CAD program", 2, 2),
       2, ""},
      {"binary with a byte more", MeshFileFormat::Stl, BinaryStl("binary", 2, 2) + "x", -1,
       "a binary STL of 2 faces is 184 bytes; the file has 185"},
      {"binary cut short", MeshFileFormat::Stl, BinaryStl("binary", 3, 2), -1, "of 3 faces is 234 bytes"},
      {"binary saying solid, cut short", MeshFileFormat::Stl, BinaryStl("solid part", 3, 2), -1,
       "of 3 faces is 234 bytes"},
      {"upper-case text", MeshFileFormat::Stl,
       "SOLID CUBE\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 "
       "0\nENDLOOP\nENDFACET\n"
       "ENDSOLID CUBE\n",
       1, ""},
      {"facet of two corners", MeshFileFormat::Stl,
       "solid x\n" + StlFacet("vertex 0 0 0\nvertex 1 0 0\n") + StlFacet(kCorners) + "endsolid x\n", -1,
       "facet 1 has 2 corners"},
      {"facet of four corners", MeshFileFormat::Stl,
       "solid x\n" + StlFacet(kCorners) + StlFacet(kCorners + "vertex 1 1 0\n") + "endsolid x\n", -1,
       "facet 2 has 4 corners"},
      {"text cut short", MeshFileFormat::Stl,
       "solid x\n" + StlFacet(kCorners) + "facet normal 0 0 1\nouter loop\n", -1, "ends early, in facet 2"},
      {"text without endsolid", MeshFileFormat::Stl, "solid x\n" + StlFacet(kCorners), -1, "no endsolid"},
      {"word for a number", MeshFileFormat::Stl,
       "solid x\n" + StlFacet("vertex 0 0 0\nvertex 1 O 0\nvertex 0 1 0\n") + "endsolid\n", -1,
       "'O' is not a number"},
      {"not STL", MeshFileFormat::Stl, "hello", -1, "not an STL file"},
      // OBJ
      {"binary garbage", MeshFileFormat::Obj,
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10) +
           std::string(500, '\x90'),
       -1, "binary data"},
      {"texture index without texture coordinates", MeshFileFormat::Obj,
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2/3 2/2/3 3/2/3\n", 1, ""},
      {"quad and negative indices", MeshFileFormat::Obj,
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf -4 -3 -2 -1\n", 2, ""},
      {"corner past the vertices", MeshFileFormat::Obj, "v 0 0 0\nv 1 0 0\nf 1 2 3\n", -1, "out of range"},
      {"corner index zero", MeshFileFormat::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", -1,
       "'0' is not a corner"},
      {"word for a coordinate", MeshFileFormat::Obj, "v 0 0 zero\n", -1, "'zero' is not a number"},
      {"prose", MeshFileFormat::Obj, "Dear reader,\nthis is a letter.\n", -1,
       "'Dear' is not an OBJ statement"},
      {"comments only", MeshFileFormat::Obj, "# nothing here\n", 0, ""},
      // Other files a model names are not opened (this one would block).
      {"material library on a FIFO", MeshFileFormat::Obj,
       "mtllib " + Fifo() + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n", 1, ""},
      // glTF binary and 3MF
      {"glTF length off by one", MeshFileFormat::Glb, glbLong, -1, "bytes; the file has"},
      {"glTF version 1", MeshFileFormat::Glb, glbV1, -1, "version 1"},
      {"glTF garbage", MeshFileFormat::Glb, std::string(100, 'g'), -1, "not a glTF binary file"},
      {"3MF not a ZIP", MeshFileFormat::ThreeMf, "PK\x05\x06 nothing", -1, "not a 3MF file"},
      {"3MF without its end", MeshFileFormat::ThreeMf, pk.substr(0, pk.size() - 30), -1, "central directory"},
      // VRML
      {"two shapes", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] "
       "}\n"
       "coordIndex [ 0 1 2 -1 ] } }\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 5 5 5, 6 5 "
       "5, "
       "5 6 5, 6 6 5 ] }\ncoordIndex [ 0 1 2 -1 1 3 2 -1 ] } }\n",
       3, ""},
      {"coordIndex before coord, no blanks at brackets", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape{geometry IndexedFaceSet{coordIndex[0,1,2,3,-1]coord Coordinate{point[0 0 0,1 "
       "0 0,"
       "1 1 0,0 1 0]}}}\n",
       2, ""},
      {"points and lines are no faces", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry PointSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } } }\n"
       "Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 "
       "1 2 -1 ] "
       "} }\n",
       0, ""},
      {"shared coordinates", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0 1 0 0 0 1 "
       "0 1 1 0 ] "
       "} coordIndex [ 0 1 2 ] } }\nShape { geometry IndexedFaceSet { coord USE C coordIndex [ 1 3 2 ] } }\n",
       2, ""},
      {"VRML 1.0 separators", MeshFileFormat::Vrml,
       "#VRML V1.0 ascii\nSeparator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { "
       "coordIndex [ 0, "
       "1, 2, -1 ] } }\nSeparator { Coordinate3 { point [ 0 0 1, 1 0 1, 0 1 1, 1 1 1 ] } IndexedFaceSet { "
       "coordIndex [ 0, 1, 3, 2, -1 ] } }\n",
       3, ""},
      {"index too long for any number", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } coordIndex [ "
       "0 0 99999999999999999999999 ] } }\n",
       -1, "out of range"},
      {"index past the points", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] } "
       "coordIndex "
       "[ 0 1 2 -1 ] } }\n",
       -1, "coordIndex 2 refers to a missing vertex"},
      {"faces without coordinates", MeshFileFormat::Vrml,
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }\n", -1,
       "without coordinates"},
      {"cut short", MeshFileFormat::Vrml, WrittenVrml(2).substr(0, WrittenVrml(2).size() / 2), -1,
       "ends early"},
      {"a word among the points", MeshFileFormat::Vrml,
       "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 zero ] }\n", -1,
       "'zero' in a point list is not a number"},
      {"not VRML", MeshFileFormat::Vrml, "hello", -1, "not a VRML 1.0 or 2.0 file"},
  };
  // All rows are checked, even after one fails, so a single run reports every mismatch.
  for (const HostileCase& c : cases) ExpectOutcome(c);
}

// Every file the program writes, cut anywhere, is refused, or (where the
// cut took only what follows the last face) read whole; an OBJ, which
// declares nothing, may also give the faces before the cut.
TEST(MeshFiles, FilesCutAnywhereAreRefused) {
  const ModelMesh& mesh = Solid().mesh;
  // Coordinates go out at the stream's default six significant digits. That is fine here, because
  // this test counts faces and never compares positions.
  std::ostringstream asciiPly;
  {
    // The PLY writer writes binary; a text PLY of the same mesh.
    asciiPly << PlyHeader("ascii", "element vertex " + std::to_string(mesh.positions.size()) + "\n" +
                                       kVertexXyz + "element face " + std::to_string(mesh.triangles.size()) +
                                       "\n" + kFaceList);
    for (const auto& p : mesh.positions) asciiPly << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const auto& t : mesh.triangles) asciiPly << "3 " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
  }
  // std::to_string writes six fixed decimals, so this text STL is close to the mesh but not exact;
  // only face counts are compared.
  std::string asciiStl = "solid m\n";
  for (const auto& t : mesh.triangles) {
    std::string corners;
    for (uint32_t v : t)
      corners += "vertex " + std::to_string(mesh.positions[v][0]) + " " +
                 std::to_string(mesh.positions[v][1]) + " " + std::to_string(mesh.positions[v][2]) + "\n";
    asciiStl += StlFacet(corners);
  }
  asciiStl += "endsolid m\n";
  const struct {
    const char* what;
    MeshFileFormat format;
    std::string bytes;
  } files[] = {
      {"binary PLY", MeshFileFormat::Ply, Written(WritePly, mesh)},
      {"text PLY", MeshFileFormat::Ply, asciiPly.str()},
      {"binary STL", MeshFileFormat::Stl, Written(WriteStl, mesh)},
      {"text STL", MeshFileFormat::Stl, asciiStl},
      {"OBJ", MeshFileFormat::Obj, Written(WriteObj, mesh)},
      {"glTF binary", MeshFileFormat::Glb, Written(WriteGlb, mesh)},
      {"3MF", MeshFileFormat::ThreeMf, Written(Write3mf, mesh)},
      {"VRML 1.0", MeshFileFormat::Vrml, WrittenVrml(1)},
      {"VRML 2.0", MeshFileFormat::Vrml, WrittenVrml(2)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    // The whole file must read, and its triangle count is the reference for every cut.
    const size_t whole = ParseMeshBytes(file.bytes, file.format, "cut").triangles.size();
    // More than 100 faces means most cuts land inside the face data rather than in a header.
    ASSERT_GT(whole, 100u);
    // Every byte of the first and last 128, some 200 cuts between.
    const size_t size = file.bytes.size();
    // Steps by 1 over the first and last 128 bytes and by size / 200 (at least 1) between them.
    // For a 20000-byte file that is a step of 100, about 200 cuts in the middle. Cut 0 tries the
    // empty input.
    for (size_t cut = 0; cut < size;
         cut += (cut < 128 || cut + 128 > size) ? 1 : std::max<size_t>(1, size / 200)) {
      try {
        const size_t faces = ParseMeshBytes(file.bytes.substr(0, cut), file.format, "cut").triangles.size();
        // OBJ statements stand alone, so a cut may simply lose the faces after it, but it can
        // never add any.
        if (file.format == MeshFileFormat::Obj)
          EXPECT_LE(faces, whole) << "cut at " << cut;
        else
          EXPECT_EQ(faces, whole) << "cut at " << cut << " read as a whole model";
      } catch (const FileError& e) {
        // Each refusal must name the input with the "cut: " prefix.
        EXPECT_EQ(std::string(e.what()).rfind("cut: ", 0), 0u) << e.what();
      }
    }
  }
}

// What the file is decides before anything is read: folders, FIFOs and
// devices are refused at once, empty files and unknown extensions too.
TEST(MeshFiles, FilesThatAreNoModels) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("pipe.obj").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.ply"));
  std::ofstream(dir.File("empty.stl")).close();
  std::ofstream(dir.File("notes.txt")) << "v 0 0 0\n";
  // A link to a device that never ends must be refused by what the file is, before any byte is
  // read.
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.ply"));
  const struct {
    std::string path, message;
  } cases[] = {
      {dir.File("pipe.obj"), "not a regular file"}, {dir.File("zero.ply"), "not a regular file"},
      {dir.File("folder.ply"), "is a folder"},      {dir.File("empty.stl"), "the file is empty"},
      {dir.File("notes.txt"), "not a model file"},  {dir.File("missing.ply"), "no such file"},
  };
  // ReadMeshFile throws for every case here. Reaching the next line is itself a failure.
  for (const auto& c : cases) {
    try {
      // notes.txt holds a valid OBJ line but is still refused, so the extension decides the format
      // before the content is read.
      ReadMeshFile(c.path);
      ADD_FAILURE() << c.path << ": read";
    } catch (const FileError& e) {
      // Checks that the message is exactly the path, ": ", and then the rest.
      EXPECT_EQ(std::string(e.what()), c.path + ": " + std::string(e.what()).substr(c.path.size() + 2));
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A model whose coordinates reach the float limit fills the picture like
// any other.
TEST(MeshFiles, HugeCoordinatesFillThePicture) {
  // The corners sit near the float limit of about 3.4e38, so the model's width, 6.8e38, is beyond
  // what a float can hold.
  const ModelMesh mesh =
      ParseMeshBytes(PlyHeader("ascii", "element vertex 3\n" + kVertexXyz + "element face 1\n" + kFaceList) +
                         "-3.4e38 -3.4e38 0\n3.4e38 -3.4e38 0\n0 3.4e38 0\n3 0 1 2\n",
                     MeshFileFormat::Ply, "huge.ply");
  PictureOptions options;
  options.width = 64;
  options.height = 64;
  options.direction = ViewDirection::Front;
  const QImage picture = RenderModelPicture(mesh, options);
  int drawn = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) drawn += picture.pixel(x, y) != kViewBackground ? 1 : 0;
  // More than a tenth of the picture, that is more than 409 of its 4096 pixels, must differ from
  // the background.
  EXPECT_GT(drawn, 64 * 64 / 10);
}

}  // namespace
}  // namespace km
