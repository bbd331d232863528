// Decoding a region of a JPEG against decoding it whole, over the kinds of
// JPEG a camera or a converter writes, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "image_io/frame_decoders.h"
#include "tests/app/frame_fixtures.h"

namespace km {
namespace {

using test::Bytes;

struct JpegKind {
  const char* name;
  int components;  // 1: greyscale
  int h, v;        // sampling of the first component (the others 1 x 1)
  bool progressive = false;
  int restartRows = 0;
  bool arithmetic = false;
};

const JpegKind kKinds[] = {
    {"4:4:4", 3, 1, 1},
    {"4:2:2", 3, 2, 1},
    {"4:2:0", 3, 2, 2},
    {"4:4:0", 3, 1, 2},
    {"4:1:1", 3, 4, 1},
    {"greyscale", 1, 1, 1},
    {"progressive 4:2:0", 3, 2, 2, true},
    {"restart intervals 4:2:2", 3, 2, 1, false, 1},
    {"arithmetic 4:2:0", 3, 2, 2, false, 0, true},
};

constexpr int kWidth = 211, kHeight = 173;

// Noise over sharp colour edges: the chroma smoothing at a crop's edge
// shows in every column.
Bytes Picture() {
  Bytes bgr(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &bgr[(static_cast<size_t>(y) * kWidth + x) * 3];
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int edge = ((x / 3 + y / 5 + c) % 4) * 60;
        p[c] = static_cast<uint8_t>(edge + (seed >> 26));
      }
    }
  return bgr;
}

Bytes Compress(const JpegKind& kind) {
  static const Bytes bgr = Picture();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  if (kind.components == 1) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, 85, TRUE);
  cinfo.comp_info[0].h_samp_factor = kind.h;
  cinfo.comp_info[0].v_samp_factor = kind.v;
  for (int c = 1; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (kind.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = kind.restartRows;
  cinfo.arith_code = kind.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&bgr[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

// Whether the region's pixels (clipped to the frame) are the same.
::testing::AssertionResult SameInRegion(const Raster& full, const Raster& part, const PixelRect& r) {
  if (part.width != full.width || part.height != full.height) return ::testing::AssertionFailure() << "size differs";
  const int x1 = std::max(r.x1, 0), x2 = std::min(r.x2, full.width - 1);
  for (int y = std::max(r.y1, 0); y <= std::min(r.y2, full.height - 1); ++y)
    for (int x = x1; x <= x2; ++x)
      for (int c = 0; c < 3; ++c)
        if (full.Row(y)[3 * x + c] != part.Row(y)[3 * x + c])
          return ::testing::AssertionFailure() << "differs at column " << x << ", row " << y;
  return ::testing::AssertionSuccess();
}

TEST(RegionDecodeTest, RegionPixelsEqualTheFullDecode) {
  const struct {
    const char* where;
    PixelRect rect;
  } regions[] = {
      {"from column 0", {0, 20, 40, 60}},
      {"to the right edge", {170, 30, 210, 50}},
      {"x1 a multiple of 16", {48, 10, 90, 30}},
      {"x2 odd", {33, 40, 77, 70}},
      {"one column", {100, 5, 100, 150}},
      {"two columns", {63, 5, 64, 40}},
      {"one row", {10, 88, 200, 88}},
      {"first rows", {20, 0, 61, 7}},
      {"last rows", {19, 160, 60, 172}},
      {"whole frame", {0, 0, kWidth - 1, kHeight - 1}},
      {"reaching beyond the frame", {150, 150, 400, 400}},
  };
  for (const JpegKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Bytes file = Compress(kind);
    Raster full;
    ASSERT_TRUE(DecodeJpegBytes(file.data(), file.size(), full));
    // One raster for every region, as a scan reuses it: what an earlier
    // region left must not matter.
    Raster part;
    for (const auto& region : regions) {
      SCOPED_TRACE(region.where);
      ASSERT_TRUE(DecodeJpegBytesInto(file.data(), file.size(), part, &region.rect));
      EXPECT_TRUE(SameInRegion(full, part, region.rect));
    }
  }
}

TEST(RegionDecodeTest, FramesOfOneSizeReuseTheRaster) {
  const Bytes a = Compress(kKinds[2]), b = Compress(kKinds[0]);
  const PixelRect region{10, 10, 50, 50};
  Raster raster;
  ASSERT_TRUE(DecodeJpegBytesInto(a.data(), a.size(), raster, &region));
  const uint8_t* memory = raster.pixels.data();
  ASSERT_TRUE(DecodeJpegBytesInto(b.data(), b.size(), raster, &region));
  ASSERT_TRUE(DecodeJpegBytesInto(a.data(), a.size(), raster, nullptr));
  EXPECT_EQ(raster.pixels.data(), memory);
  Raster full;
  ASSERT_TRUE(DecodeJpegBytes(a.data(), a.size(), full));
  EXPECT_EQ(raster, full);
}

// Where the entropy-coded data starts: after the first start-of-scan
// segment.
size_t ScanDataStart(const Bytes& file) {
  for (size_t i = 0; i + 3 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) return i + 2 + (size_t{file[i + 2]} << 8 | file[i + 3]);
  return file.size();
}

// Damage above, inside and below the region (rows 60 to 90 of 173, i.e.
// about 35 % to 52 % of the scan data of a sequential file): the region
// decode fails exactly when the full decode fails, and where both succeed
// their pixels agree.
TEST(RegionDecodeTest, DamageFailsTheRegionDecodeExactlyWhenItFailsTheFullDecode) {
  const PixelRect region{40, 60, 120, 90};
  const struct {
    const char* what;
    double at;  // position in the scan data, 0 to 1
    bool truncate;
  } damages[] = {
      {"cut above", 0.15, true},  {"cut inside", 0.45, true},   {"cut below", 0.80, true},
      {"cut near the end", 0.99, true}, {"zeroed above", 0.15, false}, {"zeroed below", 0.80, false},
      {"zeroed near the end", 0.97, false},
  };
  int fullFailures = 0;
  for (const JpegKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Bytes clean = Compress(kind);
    const size_t start = ScanDataStart(clean), length = clean.size() - 2 - start;
    for (const auto& damage : damages) {
      SCOPED_TRACE(damage.what);
      Bytes file = clean;
      const size_t at = start + static_cast<size_t>(damage.at * static_cast<double>(length));
      if (damage.truncate)
        file.resize(at);
      else
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 12), 0);
      Raster full, part;
      const bool fullOk = DecodeJpegBytes(file.data(), file.size(), full);
      const bool partOk = DecodeJpegBytesInto(file.data(), file.size(), part, &region);
      EXPECT_EQ(partOk, fullOk);
      if (damage.truncate) {
        EXPECT_FALSE(fullOk) << "a cut file never decodes";
      }
      if (fullOk && partOk) {
        EXPECT_TRUE(SameInRegion(full, part, region));
      }
      fullFailures += fullOk ? 0 : 1;
    }
  }
  EXPECT_GT(fullFailures, 0);
}

// BMP with a region reads only the region's rows and columns of a plain
// 24-bit file, and decodes any other whole: either way the region holds
// what the whole decode gives, and a file the whole decode refuses is
// refused.
TEST(RegionDecodeTest, BmpRegionEqualsTheWholeDecode) {
  constexpr int w = 37, h = 23;  // rows of 111 bytes, padded to 112
  auto pixels = [](int bytesPerPixel) {
    const size_t stride = (static_cast<size_t>(w) * bytesPerPixel + 3) / 4 * 4;
    Bytes b(stride * h);
    uint32_t seed = 99;
    for (uint8_t& byte : b) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
  };
  const struct {
    const char* name;
    test::BmpLayout layout;
    size_t cut;  // bytes cut off the end
  } files[] = {
      {"bottom-up", {w, h, 24, 0, 40, {}, {}, pixels(3)}, 0},
      {"top-down", {w, -h, 24, 0, 40, {}, {}, pixels(3)}, 0},
      {"V4 header", {w, h, 24, 0, 108, {}, {}, pixels(3)}, 0},
      {"V5 header", {w, -h, 24, 0, 124, {}, {}, pixels(3)}, 0},
      {"32 bits, decoded whole", {w, h, 32, 0, 40, {}, {}, pixels(4)}, 0},
      {"without the last row's padding", {w, h, 24, 0, 40, {}, {}, pixels(3)}, 1},
      {"cut in the middle", {w, h, 24, 0, 40, {}, {}, pixels(3)}, 112 * 12},
  };
  const PixelRect regions[] = {{3, 2, 20, 10}, {0, 0, w - 1, h - 1}, {w - 1, 5, w - 1, 5}, {30, 20, 90, 90}};
  QTemporaryDir dir;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    Bytes file = test::BuildBmp(f.layout);
    file.resize(file.size() - f.cut);
    const std::string path = dir.filePath("f.bmp").toStdString();
    test::WriteBytes(path, file);
    Raster whole, part;
    const bool wholeOk = DecodeBmpFile(path, whole);
    EXPECT_EQ(wholeOk, f.cut == 0);
    for (const PixelRect& region : regions) {
      ASSERT_EQ(DecodeBmpFileInto(path, part, &region), wholeOk);
      if (wholeOk) {
        EXPECT_TRUE(SameInRegion(whole, part, region));
      }
    }
  }
}

}  // namespace
}  // namespace km
