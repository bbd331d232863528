#pragma once
// Writing rasters as image files: JPEG through libjpeg's compressor, 24-bit
// bottom-up BMP, and 8-bit colour PNG and TIFF through Qt's writers. Used to
// make frames (synthetic scenes, test fixtures).

#include <string>

#include "common/raster.h"

namespace km {

// Throws FileError with the path and the reason when the file cannot be written.
void WriteJpegFile(const std::string& path, const Raster& raster, int quality = 90);
void WriteBmpFile(const std::string& path, const Raster& raster);
void WritePngFile(const std::string& path, const Raster& raster);
// Uncompressed, 8 bits a channel.
void WriteTiffFile(const std::string& path, const Raster& raster);

// The raster as the bytes of a JPEG file, for a saver that writes them whole.
std::string EncodeJpeg(const Raster& raster, int quality = 90);

}  // namespace km
