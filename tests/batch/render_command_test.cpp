// kelmorph-batch render and scan --preview, run as a user runs them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

#include "export/mesh_writers.h"
#include "render/mesh_files.h"
#include "render/model_picture.h"
#include "render/software_renderer.h"
#include "render/view_model.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

using test::BatchRun;

BatchRun Batch(const test::TempDir& dir, const std::string& args) {
  return test::RunBatch(dir.path(), args, dir.File("stderr.txt"));
}

// Bounding box of the pixels that are not background.
QRect Silhouette(const QImage& picture) {
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) != kViewBackground) box |= QRect(x, y, 1, 1);
  return box;
}

// A closed cylinder of radius 10 and height 40 from a full-turn scan.
ModelMesh CylinderMesh() {
  auto store = std::make_unique<PointCloudStore>();
  for (int p = 0; p < 36; ++p) {
    const double angle = p * 10.0 * std::numbers::pi / 180;
    for (int k = 0; k <= 20; ++k) {
      store->X(k, p) = static_cast<float>(10 * std::cos(angle));
      store->Y(k, p) = static_cast<float>(40 - 2 * k);
      store->Z(k, p) = static_cast<float>(10 * std::sin(angle));
    }
    store->lastIndex[p] = 20;
  }
  return BuildModelMesh(ThinProfiles(*store, 35, 30, 0.5f), ScanLayout{true, 10.0, 35});
}

// Each format the program writes comes out as the cylinder seen from the
// front: a rectangle 2r wide and h tall at the picture's scale. The PLY and
// OBJ pictures, which keep the normals, are exactly the renderer's own.
TEST(RenderCommand, SavedModelsBecomeTheirPictures) {
  test::TempDir dir;
  const ModelMesh mesh = CylinderMesh();
  ASSERT_TRUE(mesh.closed);
  PictureOptions options;
  options.width = 300;
  options.height = 200;
  options.direction = ViewDirection::Front;
  const QImage expected = RenderModelPicture(mesh, options);
  const double scale = PictureCamera(MeshBounds(mesh), options).scale;
  WritePly(dir.File("cyl.ply"), mesh);
  WriteStl(dir.File("cyl.stl"), mesh);
  WriteObj(dir.File("cyl.obj"), mesh);
  WriteGlb(dir.File("cyl.glb"), mesh);
  Write3mf(dir.File("cyl.3mf"), mesh);
  for (const std::string format : {"ply", "stl", "obj", "glb", "3mf"}) {
    SCOPED_TRACE(format);
    const BatchRun run =
        Batch(dir, "render cyl." + format + " -o cyl-" + format + ".png --view front --size 300x200");
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage picture(QString::fromStdString(dir.File("cyl-" + format + ".png")));
    ASSERT_EQ(picture.size(), QSize(300, 200));
    const QRect box = Silhouette(picture);
    EXPECT_NEAR(box.width(), 20 * scale, 2.0);
    EXPECT_NEAR(box.height(), 40 * scale, 2.0);
    EXPECT_NEAR(box.center().x(), 150, 1.5);
    // STL and 3MF carry no normals: theirs are computed again.
    if (format != "stl" && format != "3mf") {
      EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB32) == expected);
    }
  }
  const BatchRun points = Batch(dir, "render cyl.ply -o top.png --view top --points --size 200x200");
  ASSERT_EQ(points.status, 0) << points.err;
  const QRect disc = Silhouette(QImage(QString::fromStdString(dir.File("top.png"))));
  EXPECT_NEAR(disc.width(), disc.height(), 2.0);
}

TEST(RenderCommand, BadArgumentsAndFiles) {
  test::TempDir dir;
  WritePly(dir.File("cyl.ply"), CylinderMesh());
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"render cyl.ply", 1, "-o PICTURE.png is required"},
      {"render -o x.png", 1, "MODEL is required"},
      {"render cyl.ply -o x.png --size 0x10", 1, "size must be WxH"},
      {"render cyl.ply -o x.png --size 20000x10", 1, "size must be WxH"},
      {"render cyl.ply -o x.png --view back", 1, "view must be front, side, top or iso"},
      {"render missing.ply -o x.png", 2, "missing.ply: cannot be opened: no such file"},
      {"render stderr.txt -o x.png", 2, "stderr.txt: not a model file"},
      {"render cyl.ply -o no/such/folder/x.png", 2, "no/such/folder/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const BatchRun run = Batch(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")));
  }
}

// With -o - the picture is standard output, byte for byte the file written
// by name, and the summary goes to standard error.
TEST(RenderCommand, PictureOnStandardOutputAlone) {
  test::TempDir dir;
  WritePly(dir.File("cyl.ply"), CylinderMesh());
  const BatchRun named = Batch(dir, "render cyl.ply -o named.png --size 120x90");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out.rfind("vertices: ", 0), 0u) << named.out;
  const BatchRun piped = Batch(dir, "render cyl.ply -o - --size 120x90");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, test::ReadAll(dir.File("named.png")));
  EXPECT_NE(piped.err.find("vertices: "), std::string::npos) << piped.err;
}

// Files that would hang the reader or take all memory are refused at once
// and by name, under a kill timeout and an address-space limit: a FIFO, a
// device, a sparse gigabyte of OBJ (zeros after its first lines), a PLY whose declared vertices fill its
// size but not the memory, and a picture larger than the memory left.
TEST(RenderCommand, HostileFilesFailFastWithinTheMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // The tool built with AddressSanitizer reserves terabytes of address space
  // for its shadow memory and cannot start under such a limit.
  GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
  test::TempDir dir;
  WritePly(dir.File("cyl.ply"), CylinderMesh());
  ASSERT_EQ(::mkfifo(dir.File("pipe.obj").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.ply"));
  {
    std::ofstream(dir.File("sparse.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::filesystem::resize_file(dir.File("sparse.obj"), 1ULL << 30);
    // 300 million vertices of one-byte coordinates: 900 MB, sparse.
    std::ofstream(dir.File("bytes.ply"))
        << "ply\nformat binary_little_endian 1.0\nelement vertex 300000000\n"
           "property uchar x\nproperty uchar y\nproperty uchar z\nend_header\n";
    std::filesystem::resize_file(dir.File("bytes.ply"),
                                 std::filesystem::file_size(dir.File("bytes.ply")) + 900000000);
  }
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"render pipe.obj -o x.png", "pipe.obj: not a regular file"},
      {"render zero.ply -o x.png", "zero.ply: not a regular file"},
      {"render sparse.obj -o x.png", "sparse.obj: not an OBJ file: binary data"},
      {"render bytes.ply -o x.png", "bytes.ply: too large for the memory left"},
      {"render cyl.ply -o x.png --size 16384x16384", "not enough memory for a 16384x16384 picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const BatchRun run =
        test::RunBatch(dir.path(), c.args, dir.File("stderr.txt"), "ulimit -v 2000000 && timeout -s KILL 30");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")));
  }
}

// scan --preview draws the model the scan saves: the picture of the saved
// PLY, pixel for pixel, whatever format the scan writes.
TEST(ScanPreview, IsThePictureOfTheSavedModel) {
  test::TempDir dir;
  synth::SceneOptions options;
  options.object = synth::SynthObjectKind::Vase;
  options.frames = 8;
  options.width = 640;
  options.height = 480;
  const synth::SyntheticScene scene = synth::MakeSyntheticScene(options);
  synth::WriteSyntheticScene(scene, dir.path(), synth::FrameFormat::Jpeg);
  const auto rect = [](const PixelRect& r) {
    return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
           std::to_string(r.y2);
  };
  const std::string scan = "scan Obj0001.jpg --scan-rect " + rect(scene.scanRect) + " --ref-rect " +
                           rect(scene.referenceRect) + " --settings kelmorph.cfg --ref-frame Ref.jpg";
  const BatchRun ply = Batch(dir, scan + " -o model.ply --preview a.png --preview-size 320x240");
  ASSERT_EQ(ply.status, 0) << ply.err;
  EXPECT_NE(ply.out.find("preview: a.png\n"), std::string::npos) << ply.out;
  const BatchRun dxf = Batch(dir, scan + " -o model.dxf --preview b.png --preview-size 320x240");
  ASSERT_EQ(dxf.status, 0) << dxf.err;

  PictureOptions picture;
  picture.width = 320;
  picture.height = 240;
  const QImage expected = RenderModelPicture(ReadMeshFile(dir.File("model.ply")), picture);
  const QImage a(QString::fromStdString(dir.File("a.png")));
  EXPECT_TRUE(a.convertToFormat(QImage::Format_RGB32) == expected);
  EXPECT_TRUE(QImage(QString::fromStdString(dir.File("b.png"))) == a);
  EXPECT_GT(Silhouette(a).width(), 50);

  const BatchRun lone = Batch(dir, scan + " -o model.ply --preview-view top");
  EXPECT_EQ(lone.status, 1);
  EXPECT_NE(lone.err.find("--preview-size and --preview-view need --preview"), std::string::npos);
}

}  // namespace
}  // namespace km
