// The picture the view shows against the working raster, over frames of
// both formats and changing sizes: after every frame shown the picture is
// the working raster byte for byte, the canvas draws on the picture only,
// and a frame that fails leaves both exactly as they were.

#include <gtest/gtest.h>

#include <string>

#include "app/context.h"
#include "headless/headless_platform.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "tests/app/frame_fixtures.h"

namespace km {
namespace {

// Pixels that differ from frame to frame in every row and column, so that
// a row left from an earlier frame shows.
Raster Pattern(int w, int h, int seed) {
  Raster r;
  r.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = r.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + seed * 31);
      p[1] = static_cast<uint8_t>(y * 5 + seed * 17);
      p[2] = static_cast<uint8_t>((x ^ y) + seed);
    }
  return r;
}

struct FrameFile {
  const char* name;
  int width, height;
  enum Kind { Bmp, Jpeg, GreyJpeg, ProgressiveJpeg, Rle8Bmp } kind;
};

// Larger and smaller frames in turn, so that rasters are both grown and
// reused with rows of an earlier, larger frame still in them.
const FrameFile kFrames[] = {
    {"Obj0001.bmp", 25, 17, FrameFile::Bmp},
    {"Obj0002.jpg", 65, 47, FrameFile::Jpeg},
    {"Obj0003.jpg", 40, 30, FrameFile::GreyJpeg},
    {"Obj0004.jpg", 70, 51, FrameFile::ProgressiveJpeg},
    {"Obj0005.bmp", 33, 9, FrameFile::Bmp},
    {"Obj0006.bmp", 3, 2, FrameFile::Rle8Bmp},
};

class ShownPicture : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Write(const FrameFile& f, int seed) {
    const std::string path = Path(f.name);
    const Raster pixels = Pattern(f.width, f.height, seed);
    switch (f.kind) {
      case FrameFile::Bmp:
        WriteBmpFile(path, pixels);
        break;
      case FrameFile::Jpeg:
      case FrameFile::GreyJpeg:
      case FrameFile::ProgressiveJpeg:
        test::WriteTestJpeg(path, pixels, f.kind == FrameFile::GreyJpeg, f.kind == FrameFile::ProgressiveJpeg);
        break;
      case FrameFile::Rle8Bmp: {
        test::BmpLayout l;
        l.width = 3;
        l.height = 2;
        l.bitCount = 8;
        l.compression = 1;
        l.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
        l.pixels = {3, 1, 0, 0, 3, 2, 0, 1};  // a run per row, end of line, end of image
        test::WriteBytes(path, test::BuildBmp(l));
        break;
      }
    }
    return path;
  }
  // The frame as the plain decoder of its kind gives it.
  static Raster Expected(const std::string& path) {
    Raster r;
    const bool ok = path.ends_with(".jpg") ? DecodeJpegFile(path, r) : DecodeBmpFile(path, r);
    EXPECT_TRUE(ok) << path;
    return r;
  }

  QTemporaryDir dir_;
};

// Through LOAD and the sequence's frames on the headless platform: after
// every frame shown, the picture is the working raster; the canvas draws
// on the picture only; a frame that fails leaves the picture (with what
// was drawn on it) and the working raster exactly as they were.
TEST_F(ShownPicture, EqualsTheWorkingRasterAndFailuresChangeNothing) {
  HeadlessPlatform platform;
  Context ctx(platform);
  int seed = 0;
  for (const FrameFile& f : kFrames) {
    SCOPED_TRACE(f.name);
    const std::string path = Write(f, ++seed);
    if (seed == 1)
      LoadFramePath(ctx, path);
    else
      ASSERT_TRUE(DecodeFrameFile(ctx, path, path.substr(path.size() - 4)));
    EXPECT_EQ(ctx.workspace.workingRaster, Expected(path));
    EXPECT_EQ(platform.picture_, ctx.workspace.workingRaster);
    // Drawn across the whole frame: the picture changes, the working
    // raster does not.
    const Raster working = ctx.workspace.workingRaster;
    Canvas& canvas = platform.ViewCanvas();
    canvas.SetPenColour(Rgb{255, 0, 255});
    canvas.MoveTo(0, 0);
    canvas.LineTo(working.width, working.height);
    EXPECT_EQ(ctx.workspace.workingRaster, working);
    EXPECT_NE(platform.picture_, working);
  }
  test::Bytes cut = test::ReadBytes(Path("Obj0004.jpg"));
  cut.resize(cut.size() / 2);
  test::WriteBytes(Path("Cut0001.jpg"), cut);
  WriteBmpFile(Path("Big0001.bmp"), Pattern(100, 80, 9));
  test::Bytes shortBmp = test::ReadBytes(Path("Big0001.bmp"));
  shortBmp.resize(shortBmp.size() - 500);
  test::WriteBytes(Path("Big0001.bmp"), shortBmp);
  for (const char* bad : {"Cut0001.jpg", "Big0001.bmp"}) {
    SCOPED_TRACE(bad);
    const Raster working = ctx.workspace.workingRaster, picture = platform.picture_;
    const std::string path = Path(bad);
    EXPECT_FALSE(DecodeFrameFile(ctx, path, path.substr(path.size() - 4)));
    EXPECT_EQ(ctx.workspace.workingRaster, working);
    EXPECT_EQ(platform.picture_, picture);
  }
}

}  // namespace
}  // namespace km
