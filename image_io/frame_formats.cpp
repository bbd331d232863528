#include "image_io/frame_formats.h"

#include <array>

#include "image_io/image_writers.h"

namespace km {
namespace {

// Frames are written at the quality the synthetic scenes and fixtures use.
void WriteJpegFrame(const std::string& path, const Raster& raster) { WriteJpegFile(path, raster, 90); }

// A format with two extensions has a row for each; the first is the one
// frames are written with.
constexpr std::array<FrameFormatInfo, 5> kFrameFormats = {{
    {FrameFormat::Jpeg, ".jpg", DecodeJpegFile, DecodeJpegBytes, DecodeJpegFileInto, WriteJpegFrame},
    {FrameFormat::Bmp, ".bmp", DecodeBmpFile, DecodeBmpBytes, DecodeBmpFileInto, WriteBmpFile},
    {FrameFormat::Png, ".png", DecodePngFile, DecodePngBytes, DecodePngFileInto, WritePngFile},
    {FrameFormat::Tiff, ".tif", DecodeTiffFile, DecodeTiffBytes, DecodeTiffFileInto, WriteTiffFile},
    {FrameFormat::Tiff, ".tiff", DecodeTiffFile, DecodeTiffBytes, DecodeTiffFileInto, WriteTiffFile},
}};

}  // namespace

const FrameFormatInfo* FindFrameFormat(std::string_view extension) {
  for (const FrameFormatInfo& row : kFrameFormats) {
    if (row.extension == extension) return &row;
  }
  return nullptr;
}

std::span<const FrameFormatInfo> FrameFormats() { return kFrameFormats; }

const FrameFormatInfo& FrameFormatOf(FrameFormat format) {
  for (const FrameFormatInfo& row : kFrameFormats) {
    if (row.format == format) return row;
  }
  return kFrameFormats[0];
}

bool DecodeFrameAs(std::string_view extension, const std::string& path, Raster& out, int64_t maxPixels) {
  const FrameFormatInfo* row = FindFrameFormat(extension);
  return row && row->decodeFile(path, out, maxPixels);
}

}  // namespace km
