// PNG and TIFF frames: files of every common depth and colour type, written
// here through Qt's writers, decode to the pixels they hold, 16-bit
// channels rounded to 8.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "image_io/frame_decoders.h"
#include "image_io/frame_formats.h"
#include "image_io/image_writers.h"
#include "tests/app/frame_fixtures.h"

namespace km {
namespace {

struct DepthCase {
  const char* name;
  QImage::Format format;
  bool deep;  // 16 bits a channel in the file
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

// A value per pixel and channel that runs through the whole range, with
// odd steps so that neighbouring 16-bit values round to different bytes.
uint16_t Value16(int x, int y, int c) {
  return static_cast<uint16_t>((x * 7919 + y * 104729 + c * 31337) % 65536);
}

// The source picture, and the raster it should decode to.
QImage Source(const DepthCase& c, int width, int height) {
  QImage image(width, height, c.format);
  if (c.format == QImage::Format_Indexed8) {
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette << qRgb(i, (i * 37) % 256, 255 - i);
    image.setColorTable(palette);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint16_t r = Value16(x, y, 0), g = Value16(x, y, 1), b = Value16(x, y, 2), a = Value16(x, y, 3);
      switch (c.format) {
        case QImage::Format_Grayscale8:
          image.scanLine(y)[x] = static_cast<uchar>(g >> 8);
          break;
        case QImage::Format_Grayscale16:
          reinterpret_cast<uint16_t*>(image.scanLine(y))[x] = g;
          break;
        case QImage::Format_Indexed8:
          image.setPixel(x, y, static_cast<uint>(g >> 8));
          break;
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
          reinterpret_cast<QRgba64*>(image.scanLine(y))[x] =
              QRgba64::fromRgba64(r, g, b, c.format == QImage::Format_RGBA64 ? a : 0xffff);
          break;
        default:
          image.setPixel(x, y,
                         qRgba(r >> 8, g >> 8, b >> 8, c.format == QImage::Format_ARGB32 ? a >> 8 : 255));
          break;
      }
    }
  }
  return image;
}

uint8_t Rounded(uint16_t v) { return static_cast<uint8_t>(std::lround(v / 257.0)); }

Raster Expected(const QImage& source, bool deep) {
  Raster raster;
  raster.Resize(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      uint8_t* p = raster.Row(y) + 3 * x;
      if (deep) {
        const QRgba64 c = source.pixelColor(x, y).rgba64();
        p[0] = Rounded(c.blue());
        p[1] = Rounded(c.green());
        p[2] = Rounded(c.red());
      } else {
        const QRgb c = source.pixel(x, y);
        p[0] = static_cast<uint8_t>(qBlue(c));
        p[1] = static_cast<uint8_t>(qGreen(c));
        p[2] = static_cast<uint8_t>(qRed(c));
      }
    }
  }
  return raster;
}

class PngTiffDecoding : public testing::TestWithParam<DepthCase> {
 protected:
  QTemporaryDir dir_;
};

// Every depth in both formats: the file, the bytes and the decode into a
// kept raster (with a region, which these formats decode whole) all give
// the expected pixels; the 16-bit files really hold 16 bits.
TEST_P(PngTiffDecoding, GivesThePixelsTheFileHolds) {
  const DepthCase& c = GetParam();
  const QImage source = Source(c, 37, 23);  // odd sizes: no row is a multiple of anything
  const Raster expected = Expected(source, c.deep);
  for (const char* extension : {".png", ".tif", ".tiff"}) {
    SCOPED_TRACE(extension);
    // Qt writes an 8-bit TIFF's alpha premultiplied, losing the colour
    // where it is low: there is nothing exact to expect.
    if (c.format == QImage::Format_ARGB32 && extension[1] == 't') continue;
    const QString path = dir_.filePath(QString("frame") + extension);
    QImageWriter writer(path, extension[1] == 'p' ? "png" : "tiff");
    ASSERT_TRUE(writer.write(source)) << writer.errorString().toStdString();
    const QImage back(path);
    ASSERT_EQ(back.depth() > 32 || back.format() == QImage::Format_Grayscale16, c.deep)
        << "the writer did not keep the depth";

    const FrameFormatInfo* format = FindFrameFormat(extension);
    ASSERT_NE(format, nullptr);
    Raster fromFile, fromBytes, into = test::GradientRaster(50, 50);
    ASSERT_TRUE(format->decodeFile(path.toStdString(), fromFile, kMaxFramePixels));
    EXPECT_EQ(fromFile, expected);
    const test::Bytes bytes = test::ReadBytes(path.toStdString());
    ASSERT_TRUE(format->decodeBytes(bytes.data(), bytes.size(), fromBytes, kMaxFramePixels));
    EXPECT_EQ(fromBytes, expected);
    const PixelRect region{2, 3, 10, 12};
    ASSERT_TRUE(format->decodeFileInto(path.toStdString(), into, &region, kMaxFramePixels));
    EXPECT_EQ(into, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(DepthsAndColourTypes, PngTiffDecoding,
                         testing::Values(DepthCase{"colour_8", QImage::Format_RGB888, false},
                                         DepthCase{"colour_8_alpha", QImage::Format_ARGB32, false},
                                         DepthCase{"palette", QImage::Format_Indexed8, false},
                                         DepthCase{"grey_8", QImage::Format_Grayscale8, false},
                                         DepthCase{"colour_16", QImage::Format_RGBX64, true},
                                         DepthCase{"colour_16_alpha", QImage::Format_RGBA64, true},
                                         DepthCase{"grey_16", QImage::Format_Grayscale16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The writers the synthetic scenes use give back the raster exactly.
TEST(PngTiffWriters, WrittenFramesDecodeToTheSameRaster) {
  QTemporaryDir dir;
  const Raster frame = test::GradientRaster(41, 19);
  for (const FrameFormat f : {FrameFormat::Png, FrameFormat::Tiff}) {
    const FrameFormatInfo& format = FrameFormatOf(f);
    const std::string path = dir.filePath(QString::fromLatin1("w") + format.extension.data()).toStdString();
    format.writeFile(path, frame);
    Raster out;
    ASSERT_TRUE(format.decodeFile(path, out, kMaxFramePixels)) << path;
    EXPECT_EQ(out, frame) << path;
    EXPECT_FALSE(format.decodeFile(path, out, 41 * 19 - 1)) << "pixel limit, " << path;
  }
  EXPECT_THROW(WritePngFile(dir.filePath("none/x.png").toStdString(), frame), FileError);
}

}  // namespace
}  // namespace km
