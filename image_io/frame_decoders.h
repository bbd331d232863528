#pragma once
// Decoders of frame files into the working raster's layout: 24 bits per
// pixel, rows from the top, blue, green, red, no padding.
//
// Each returns false when the input cannot be read, is not a complete and
// valid image of its kind, or claims more than maxPixels pixels (refused
// from the header, before the pixel memory is allocated). Only regular
// files are opened: a FIFO, a device or a directory named like a frame is a
// frame that cannot be read, found without waiting on it.
//
// Running out of memory is not a file that cannot be read: the decoders
// raise FrameMemoryError then, so that a scan never takes it for the end of
// its sequence.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/pixel_rect.h"
#include "common/raster.h"

namespace km {

// 8192 x 8192 worth of pixels: far above any camera frame, and bounds what
// a damaged or hostile header can make the decoders allocate (about 200 MB
// for the raster).
inline constexpr int64_t kMaxFramePixels = int64_t{1} << 26;

// A frame whose pixels do not fit the memory left.
class FrameMemoryError : public KelError {
 public:
  explicit FrameMemoryError(const std::string& path);
};
inline constexpr const char* kFrameMemoryMessage = "メモリが不足しているためフレームを読み込めません";

// The decoders below leave out exactly as it was on false.
//
// JPEG through libjpeg: full scale, the library's default decompression
// settings, output asked for as blue, green, red (greyscale files become
// grey). Data that ends early or that libjpeg reports as corrupt is a
// failure, not a partly grey frame.
bool DecodeJpegFile(const std::string& path, Raster& out, int64_t maxPixels = kMaxFramePixels);
bool DecodeJpegBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels = kMaxFramePixels);

// BMP through Qt's BMP reader: bit depths 1, 4, 8, 16, 24 and 32, RLE4 and
// RLE8, bit-field masks, top-down and bottom-up rows, the OS/2 and V4/V5
// headers. The content must be a BMP whatever the file is called. Pixel
// data that ends before the image is complete is a failure; an alpha
// channel is dropped.
bool DecodeBmpFile(const std::string& path, Raster& out, int64_t maxPixels = kMaxFramePixels);
bool DecodeBmpBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels = kMaxFramePixels);

// PNG and TIFF through Qt's readers (TIFF through the image formats plugin,
// Debian's qt6-image-formats-plugins): 1 to 16 bits a channel, grey, grey
// with alpha, palette and colour, any compression the reader knows; a
// TIFF's first image. Channels of 16 bits (or floating point) are rounded
// to 8: v * 255 / 65535 to the nearest; an alpha channel is dropped. The
// content must be of the named format whatever the file is called. Data
// that ends before the image is complete, or that the reader finds
// damaged, is a failure.
bool DecodePngFile(const std::string& path, Raster& out, int64_t maxPixels = kMaxFramePixels);
bool DecodePngBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels = kMaxFramePixels);
bool DecodeTiffFile(const std::string& path, Raster& out, int64_t maxPixels = kMaxFramePixels);
bool DecodeTiffBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels = kMaxFramePixels);

// Whether Qt finds its TIFF reader (the plugin may be missing).
bool TiffReaderAvailable();

// Sets up what the Qt readers share across the process (their cap on one
// read's memory) so that decoders running on several threads after it
// only read it. Call before starting such threads.
void PrepareQtFrameReaders();

// Decoding into a raster the caller keeps from frame to frame: its memory
// is reused whenever the next frame is no larger, so a sequence of frames
// of one size allocates once. On true out has the frame's size. region
// (columns x1 .. x2, rows y1 .. y2, both corners inside, ordered; parts
// outside the frame are ignored) names the pixels the caller reads: only
// those are sure to hold the frame; the others are left unspecified. A
// null region asks for every pixel. On false out's size and pixels are
// unspecified.
//
// JPEG with a region decodes only the region's rows, and of them only the
// region's columns and two more on each side (libjpeg's smoothing of
// subsampled colour reaches that far), giving the pixels a full decode
// gives. The rows below the region are skipped up to the last one, which
// is read, and the data is read to its end: a damaged or cut file fails
// exactly as it does decoded in full.
bool DecodeJpegFileInto(const std::string& path, Raster& out, const PixelRect* region,
                        int64_t maxPixels = kMaxFramePixels);
bool DecodeJpegBytesInto(const uint8_t* data, size_t size, Raster& out, const PixelRect* region,
                         int64_t maxPixels = kMaxFramePixels);
// BMP with a region reads only the region's rows and columns when the file
// holds 24-bit uncompressed rows after a Windows header (plain, V4 or V5)
// and is long enough for all of them: the pixels a whole decode gives.
// Any other BMP is decoded whole.
bool DecodeBmpFileInto(const std::string& path, Raster& out, const PixelRect* region,
                       int64_t maxPixels = kMaxFramePixels);

// PNG and TIFF decode whole whatever the region (the formats' rows are
// compressed together or in strips): the region only says what is read.
bool DecodePngFileInto(const std::string& path, Raster& out, const PixelRect* region,
                       int64_t maxPixels = kMaxFramePixels);
bool DecodeTiffFileInto(const std::string& path, Raster& out, const PixelRect* region,
                        int64_t maxPixels = kMaxFramePixels);

// Hook for tests: when set, called before a decoder allocates a frame's
// pixels with the number of bytes; returning false makes that allocation
// fail as if the memory were exhausted.
using FrameAllocationHook = bool (*)(size_t bytes);
void SetFrameAllocationHook(FrameAllocationHook hook);

}  // namespace km
