#include "image_io/frame_decoders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRgba64>
#include <QString>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <new>
#include <utility>

#include "image_io/jpeg_error.h"

extern "C" {
// After jpeglib.h: its configuration decides which messages jerror.h declares.
#include <jerror.h>
}

namespace km {

FrameMemoryError::FrameMemoryError(const std::string& path) : KelError(std::string(kFrameMemoryMessage) + ": " + path) {}

namespace {

std::atomic<FrameAllocationHook> allocationHook{nullptr};

// The frame's size for the raster, or false when the memory is not there.
bool ReshapeFrame(Raster& raster, int width, int height) {
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  const FrameAllocationHook hook = allocationHook.load();
  if (hook && bytes > raster.pixels.capacity() && !hook(bytes)) return false;
  try {
    raster.Reshape(width, height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Opens path for reading only when it is a regular file. A FIFO would block
// the open (and then the reads) until some writer comes; opened without
// waiting, its type is checked on the descriptor itself, so a file swapped
// after the first look is caught too. -1 when it is not a regular file or
// cannot be opened.
int OpenRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files never block; the flag is dropped for plain reads.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenRegularStream(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return FilePtr(file);
}

// ---------------------------------------------------------------- JPEG ---

// Warnings that mean the pixels are not what the file was meant to hold.
// libjpeg goes on after them (filling a missing tail with grey, say); we
// stop. Extra bytes just before the end-of-image marker are left out: every
// scan is complete by then, and some webcams write such padding.
bool IsDamageWarning(const jpeg_error_mgr& err) {
  switch (err.msg_code) {
    case JWRN_EXTRANEOUS_DATA:
      return err.msg_parm.i[1] != 0xD9;  // marker that follows the extra bytes
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

// Replaces libjpeg's message printer: nothing is printed, and warnings of
// damaged data end decoding like errors do (msg_level -1 is a warning,
// higher levels are trace messages).
void JpegEmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0 && IsDamageWarning(*cinfo->err)) JpegErrorExit(cinfo);
}

using JpegSourceSetup = void (*)(j_decompress_ptr cinfo, void* source);

enum class DecodeResult { Decoded, Failed, OutOfMemory };

// Columns libjpeg is asked for beyond each side of a region: its smoothing
// of subsampled colour takes them into account at the crop's edges.
constexpr int kCropMargin = 2;

// Reads the rows of the region (clipped to the frame) into decoded at their
// own places, then the last row, then the rest of the data.
void ReadJpegRegion(jpeg_decompress_struct& cinfo, Raster& decoded, const PixelRect& region) {
  const int width = decoded.width, height = decoded.height;
  int x1 = std::max(region.x1, 0), x2 = std::min(region.x2, width - 1);
  int y1 = std::max(region.y1, 0), y2 = std::min(region.y2, height - 1);
  if (x1 > x2 || y1 > y2) {
    // Nothing of the frame is wanted; its last row is still read below.
    x1 = x2 = 0;
    y1 = height;
    y2 = height - 1;
  }
  JDIMENSION cropX = static_cast<JDIMENSION>(std::max(x1 - kCropMargin, 0));
  JDIMENSION cropWidth = static_cast<JDIMENSION>(std::min(x2 + kCropMargin, width - 1) + 1) - cropX;
  // Widens the crop to whole blocks; the rows then start at column cropX.
  jpeg_crop_scanline(&cinfo, &cropX, &cropWidth);
  const size_t offset = static_cast<size_t>(cropX) * 3;
  auto readRow = [&](int y) {
    JSAMPROW row = decoded.Row(y) + offset;
    jpeg_read_scanlines(&cinfo, &row, 1);
  };
  if (y1 < height) {
    jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(y1));
    for (int y = y1; y <= y2; ++y) readRow(y);
  }
  // A skip that reaches the end decodes nothing; stopping one row short and
  // reading that row decodes the data up to the end of the last scan, so
  // damage below the region is found as a full decode finds it.
  if (static_cast<int>(cinfo.output_scanline) < height) {
    jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(height - 1) - cinfo.output_scanline);
    readRow(height - 1);
  }
}

// One decode into decoded; setup attaches the data source. The raster lives
// in the caller's frame: after a longjmp, locals of this frame that changed
// since setjmp have no reliable value, so none with a destructor is made here.
DecodeResult DecodeJpeg(JpegSourceSetup setup, void* source, Raster& decoded, const PixelRect* region,
                        int64_t maxPixels) {
  jpeg_decompress_struct cinfo{};
  JpegErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegEmitMessage;
  if (setjmp(err.jump)) {
    const bool outOfMemory = err.mgr.msg_code == JERR_OUT_OF_MEMORY;
    jpeg_destroy_decompress(&cinfo);
    return outOfMemory ? DecodeResult::OutOfMemory : DecodeResult::Failed;
  }
  jpeg_create_decompress(&cinfo);
  setup(&cinfo, source);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);
  const int64_t width = cinfo.output_width, height = cinfo.output_height;
  if (cinfo.output_components != 3 || width <= 0 || height <= 0 || width * height > maxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::Failed;
  }
  if (!ReshapeFrame(decoded, static_cast<int>(width), static_cast<int>(height))) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::OutOfMemory;
  }
  jpeg_start_decompress(&cinfo);
  if (region) {
    ReadJpegRegion(cinfo, decoded, *region);
  } else {
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = decoded.Row(static_cast<int>(cinfo.output_scanline));
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  }
  // Reads on to the end-of-image marker, so a file cut just after its last
  // scan still counts as cut.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return DecodeResult::Decoded;
}

bool Decoded(DecodeResult result, const std::string& what) {
  if (result == DecodeResult::OutOfMemory) throw FrameMemoryError(what);
  return result == DecodeResult::Decoded;
}

struct MemorySource {
  const uint8_t* data;
  size_t size;
};

bool DecodeJpegStream(FILE* file, Raster& out, const PixelRect* region, int64_t maxPixels, const std::string& path) {
  return Decoded(DecodeJpeg([](j_decompress_ptr cinfo, void* f) { jpeg_stdio_src(cinfo, static_cast<FILE*>(f)); },
                            file, out, region, maxPixels),
                 path);
}

bool DecodeJpegMemory(const uint8_t* data, size_t size, Raster& out, const PixelRect* region, int64_t maxPixels) {
  MemorySource memory{data, size};
  return Decoded(DecodeJpeg(
                     [](j_decompress_ptr cinfo, void* m) {
                       const auto* source = static_cast<MemorySource*>(m);
                       jpeg_mem_src(cinfo, source->data, static_cast<unsigned long>(source->size));
                     },
                     &memory, out, region, maxPixels),
                 "(memory)");
}

// ----------------------------------------------------------------- BMP ---

// Passes reads through to the real source and remembers whether one of them
// came back short. Qt's BMP reader takes a row that ends early as the end of
// the image and returns the rest of it uninitialised; a short read marks the
// file as incomplete instead.
class ShortReadWatch : public QIODevice {
 public:
  explicit ShortReadWatch(QIODevice& source) : source_(source) {}
  bool ShortRead() const { return shortRead_; }

  bool isSequential() const override { return false; }
  qint64 size() const override { return source_.size(); }
  bool seek(qint64 pos) override { return QIODevice::seek(pos) && source_.seek(pos); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 got = source_.read(data, maxSize);
    if (got < maxSize) shortRead_ = true;
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& source_;
  bool shortRead_ = false;
};

// Qt's cap on what one image read may allocate, raised so that every frame
// of at most kMaxFramePixels pixels passes, read as 16-bit or floating-point
// channels too (up to 16 bytes a pixel). The frame's size is checked against
// the pixel limit from the header before Qt allocates anything.
void RaiseQtAllocationLimit() {
  const int64_t neededMb = (kMaxFramePixels * 16 >> 20) + 1;
  if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb) {
    QImageReader::setAllocationLimit(static_cast<int>(neededMb));
  }
}

// 16 bits a channel to 8, rounded to the nearest: v * 255 / 65535.
uint8_t Narrow16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); }

// Copies a decoded image into out as blue, green, red; an alpha channel is
// dropped, channels wider than 8 bits are rounded to 8.
DecodeResult CopyImage(const QImage& image, Raster& out) {
  const bool deep = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
  // Non-premultiplied formats keep the colour channels as stored. The image
  // was read, so a null conversion is memory that is not there.
  const QImage converted = image.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
  if (converted.isNull()) return DecodeResult::OutOfMemory;
  if (!ReshapeFrame(out, converted.width(), converted.height())) return DecodeResult::OutOfMemory;
  for (int y = 0; y < converted.height(); ++y) {
    uint8_t* row = out.Row(y);
    if (deep) {
      const auto* in = reinterpret_cast<const QRgba64*>(converted.constScanLine(y));
      for (int x = 0; x < converted.width(); ++x) {
        row[3 * x] = Narrow16(in[x].blue());
        row[3 * x + 1] = Narrow16(in[x].green());
        row[3 * x + 2] = Narrow16(in[x].red());
      }
    } else {
      const auto* in = reinterpret_cast<const QRgb*>(converted.constScanLine(y));
      for (int x = 0; x < converted.width(); ++x) {
        row[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
        row[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
        row[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
      }
    }
  }
  return DecodeResult::Decoded;
}

// Decodes source with Qt's reader of the named format ("bmp", "png",
// "tiff") and no other, whatever the content looks like.
DecodeResult DecodeWithQt(QIODevice& source, const char* format, Raster& out, int64_t maxPixels) {
  ShortReadWatch device(source);
  if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return DecodeResult::Failed;
  QImageReader reader(&device, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);

  // The header's size, before any pixel memory exists. A top-down BMP
  // reports a negative height here.
  const QSize claimed = reader.size();
  const int64_t width = claimed.width(), height = std::llabs(claimed.height());
  if (width <= 0 || height <= 0 || width * height > maxPixels) return DecodeResult::Failed;
  RaiseQtAllocationLimit();

  QImage image;
  if (!reader.read(&image) || device.ShortRead() || image.isNull()) return DecodeResult::Failed;
  return CopyImage(image, out);
}

bool DecodeQtPath(const std::string& path, const char* format, Raster& out, int64_t maxPixels) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return Decoded(DecodeWithQt(file, format, out, maxPixels), path);
}

bool DecodeQtBytes(const uint8_t* data, size_t size, const char* format, Raster& out, int64_t maxPixels) {
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  return Decoded(DecodeWithQt(buffer, format, out, maxPixels), "(memory)");
}

// Little-endian fields of a BMP header.
uint32_t Le32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The layout of a BMP whose rows can be read straight into the raster: 24
// bits per pixel, uncompressed, the Windows header (plain, V4 or V5).
struct PlainBmp {
  int width = 0, height = 0;
  bool bottomUp = true;
  int64_t offset = 0, stride = 0;
};

std::optional<PlainBmp> PlainBmpLayout(int fd, int64_t fileSize, int64_t maxPixels) {
  uint8_t h[54];
  if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return std::nullopt;
  const uint32_t headerSize = Le32(h + 14);
  if (h[0] != 'B' || h[1] != 'M' || (headerSize != 40 && headerSize != 108 && headerSize != 124)) return std::nullopt;
  const auto width = static_cast<int32_t>(Le32(h + 18)), height = static_cast<int32_t>(Le32(h + 22));
  if (Le16(h + 26) != 1 || Le16(h + 28) != 24 || Le32(h + 30) != 0) return std::nullopt;
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  PlainBmp bmp;
  bmp.width = width;
  bmp.height = height < 0 ? -height : height;
  bmp.bottomUp = height > 0;
  bmp.offset = Le32(h + 10);
  bmp.stride = (int64_t{width} * 3 + 3) / 4 * 4;
  if (int64_t{bmp.width} * bmp.height > maxPixels) return std::nullopt;
  // Pixel data after the headers, complete to the last row; anything else
  // is left to the whole decode, which decides as it always has.
  if (bmp.offset < 14 + int64_t{headerSize} || bmp.offset + bmp.stride * bmp.height > fileSize) return std::nullopt;
  return bmp;
}

// Reads only the region's rows and columns of a plain BMP; false when the
// file is no plain BMP (nothing read into out then) or a read fails.
DecodeResult DecodePlainBmpRegion(int fd, Raster& out, const PixelRect& region, int64_t maxPixels, bool& plain) {
  struct stat st {};
  plain = false;
  if (::fstat(fd, &st) != 0) return DecodeResult::Failed;
  const std::optional<PlainBmp> bmp = PlainBmpLayout(fd, st.st_size, maxPixels);
  if (!bmp) return DecodeResult::Failed;
  plain = true;
  if (!ReshapeFrame(out, bmp->width, bmp->height)) return DecodeResult::OutOfMemory;
  const int x1 = std::max(region.x1, 0), x2 = std::min(region.x2, bmp->width - 1);
  const int y1 = std::max(region.y1, 0), y2 = std::min(region.y2, bmp->height - 1);
  if (x1 > x2) return DecodeResult::Decoded;
  const size_t bytes = static_cast<size_t>(x2 - x1 + 1) * 3;
  for (int y = y1; y <= y2; ++y) {
    const int fileRow = bmp->bottomUp ? bmp->height - 1 - y : y;
    const off_t at = static_cast<off_t>(bmp->offset + fileRow * bmp->stride + int64_t{x1} * 3);
    if (::pread(fd, out.Row(y) + static_cast<size_t>(x1) * 3, bytes, at) != static_cast<ssize_t>(bytes))
      return DecodeResult::Failed;
  }
  return DecodeResult::Decoded;
}

// The decoders that leave out as it was on failure decode into a raster of
// their own first.
template <typename Decode>
bool DecodeKeepingOnFailure(Raster& out, Decode decode) {
  Raster decoded;
  if (!decode(decoded)) return false;
  out = std::move(decoded);
  return true;
}

}  // namespace

void SetFrameAllocationHook(FrameAllocationHook hook) { allocationHook.store(hook); }

bool DecodeJpegFileInto(const std::string& path, Raster& out, const PixelRect* region, int64_t maxPixels) {
  const FilePtr file = OpenRegularStream(path);
  return file && DecodeJpegStream(file.get(), out, region, maxPixels, path);
}

bool DecodeJpegBytesInto(const uint8_t* data, size_t size, Raster& out, const PixelRect* region,
                         int64_t maxPixels) {
  return DecodeJpegMemory(data, size, out, region, maxPixels);
}

bool DecodeBmpFileInto(const std::string& path, Raster& out, const PixelRect* region, int64_t maxPixels) {
  if (region) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    bool plain = false;
    const DecodeResult result = DecodePlainBmpRegion(fd, out, *region, maxPixels, plain);
    ::close(fd);
    if (plain) return Decoded(result, path);
  }
  return DecodeQtPath(path, "bmp", out, maxPixels);
}

bool DecodeJpegFile(const std::string& path, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out, [&](Raster& r) { return DecodeJpegFileInto(path, r, nullptr, maxPixels); });
}

bool DecodeJpegBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out, [&](Raster& r) { return DecodeJpegMemory(data, size, r, nullptr, maxPixels); });
}

bool DecodeBmpFile(const std::string& path, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out, [&](Raster& r) { return DecodeQtPath(path, "bmp", r, maxPixels); });
}

bool DecodeBmpBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out,
                                [&](Raster& r) { return DecodeQtBytes(data, size, "bmp", r, maxPixels); });
}

bool DecodePngFile(const std::string& path, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out, [&](Raster& r) { return DecodeQtPath(path, "png", r, maxPixels); });
}

bool DecodePngBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out,
                                [&](Raster& r) { return DecodeQtBytes(data, size, "png", r, maxPixels); });
}

bool DecodePngFileInto(const std::string& path, Raster& out, const PixelRect* /*region*/, int64_t maxPixels) {
  return DecodeQtPath(path, "png", out, maxPixels);
}

bool DecodeTiffFile(const std::string& path, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out, [&](Raster& r) { return DecodeQtPath(path, "tiff", r, maxPixels); });
}

bool DecodeTiffBytes(const uint8_t* data, size_t size, Raster& out, int64_t maxPixels) {
  return DecodeKeepingOnFailure(out,
                                [&](Raster& r) { return DecodeQtBytes(data, size, "tiff", r, maxPixels); });
}

bool DecodeTiffFileInto(const std::string& path, Raster& out, const PixelRect* /*region*/,
                        int64_t maxPixels) {
  return DecodeQtPath(path, "tiff", out, maxPixels);
}

bool TiffReaderAvailable() { return QImageReader::supportedImageFormats().contains("tiff"); }

void PrepareQtFrameReaders() { RaiseQtAllocationLimit(); }

}  // namespace km
