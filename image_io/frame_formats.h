#pragma once
// The frame file formats: one row per format, naming its extension, its
// decoder and its writer. Every caller that decodes or writes a frame by
// its extension goes through this table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/raster.h"
#include "image_io/frame_decoders.h"

namespace km {

enum class FrameFormat { Jpeg, Bmp, Png, Tiff };

struct FrameFormatInfo {
  FrameFormat format;
  std::string_view extension;  // lower case, with the dot: ".jpg"
  bool (*decodeFile)(const std::string& path, Raster& out, int64_t maxPixels);
  bool (*decodeBytes)(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels);
  // Into the caller's raster, reusing its memory; only region's pixels
  // (null: all) are sure to be decoded (see DecodeJpegFileInto).
  bool (*decodeFileInto)(const std::string& path, Raster& out, const PixelRect* region, int64_t maxPixels);
  void (*writeFile)(const std::string& path, const Raster& raster);
};

// Every row: .jpg, .bmp, .png, .tif, .tiff.
std::span<const FrameFormatInfo> FrameFormats();

// The row of a lower-case extension (".jpg", ".bmp", ".png", ".tif",
// ".tiff"); nullptr for an extension that names no frame format.
const FrameFormatInfo* FindFrameFormat(std::string_view extension);

// The row of a format (of TIFF: ".tif").
const FrameFormatInfo& FrameFormatOf(FrameFormat format);

// Decodes path with the decoder of the format the extension names. False
// when the extension names no frame format or the decoder fails; out is
// then left as it was.
bool DecodeFrameAs(std::string_view extension, const std::string& path, Raster& out,
                   int64_t maxPixels = kMaxFramePixels);

}  // namespace km
