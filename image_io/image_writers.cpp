/*
 * Writes rasters as image files: JPEG through libjpeg's compressor, into a file or into memory,
 * BMP by hand, and PNG and TIFF through Qt's image writers. Every failure becomes a FileError
 * naming the path (or "JPEG") and the reason. libjpeg's errors come back through JpegErrorExit's
 * longjmp to the setjmp each JPEG writer sets before it creates its compressor.
 */
#include "image_io/image_writers.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "image_io/jpeg_error.h"

namespace km {
namespace {

// The deleter of FilePtr, so that a throw between opening a file and CloseChecked still closes it.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForWriting(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) throw FileError(path + ": " + std::strerror(errno));
  return f;
}

// Single fwrite results are not checked; ferror catches any earlier failed write. fclose flushes
// what is buffered and can fail on its own. A failure that left errno at zero is reported as EIO.
void CloseChecked(FilePtr f, const std::string& path) {
  const bool bad = std::ferror(f.get()) != 0;
  const int rc = std::fclose(f.release());
  if (bad || rc != 0) throw FileError(path + ": " + std::strerror(errno ? errno : EIO));
}

// Writes the raster through Qt's writer of the named format.
void WriteWithQt(const std::string& path, const Raster& raster, const char* format) {
  // The raster's rows are blue, green, red without padding: a view of them.
  const QImage image(raster.Row(0), raster.width, raster.height, static_cast<qsizetype>(raster.width) * 3,
                     QImage::Format_BGR888);
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw FileError(path + ": " + file.errorString().toStdString());
  QImageWriter writer(&file, format);
  if (!writer.write(image)) throw FileError(path + ": " + writer.errorString().toStdString());
  // Errors of buffered writes only show on flush and close, so both are checked.
  if (!file.flush() || file.error() != QFileDevice::NoError)
    throw FileError(path + ": " + file.errorString().toStdString());
  file.close();
  if (file.error() != QFileDevice::NoError) throw FileError(path + ": " + file.errorString().toStdString());
}

// Compresses every row of raster (blue, green, red) at quality into the
// destination already set on cinfo.
void CompressRows(jpeg_compress_struct& cinfo, const Raster& raster, int quality) {
  cinfo.image_width = static_cast<JDIMENSION>(raster.width);
  cinfo.image_height = static_cast<JDIMENSION>(raster.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  // jpeg_set_defaults reads in_color_space to choose its defaults, so the colour space must be set
  // before it.
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantization tables within baseline JPEG's limits.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const; the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(raster.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
}

}  // namespace

void WritePngFile(const std::string& path, const Raster& raster) { WriteWithQt(path, raster, "png"); }

void WriteTiffFile(const std::string& path, const Raster& raster) { WriteWithQt(path, raster, "tiff"); }

void WriteJpegFile(const std::string& path, const Raster& raster, int quality) {
  FilePtr file = OpenForWriting(path);
  jpeg_compress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    throw FileError(path + ": " + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.get());
  CompressRows(cinfo, raster, quality);
  // jpeg_finish_compress has handed all the data to the FILE; CloseChecked then catches a write
  // that failed.
  jpeg_destroy_compress(&cinfo);
  CloseChecked(std::move(file), path);
}

void WriteBmpFile(const std::string& path, const Raster& raster) {
  // Each BMP row is padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to
  // 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(raster.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(raster.height);
  unsigned char header[54] = {};
  auto put16 = [&](int at, uint32_t v) {
    header[at] = v & 0xff;
    header[at + 1] = (v >> 8) & 0xff;
  };
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (v >> (8 * i)) & 0xff;
  };
  header[0] = 'B';
  header[1] = 'M';
  // File size, offset of the pixels (just after the 54-byte header) and size of the 40-byte info
  // header.
  put32(2, 54 + imageBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(raster.width));
  // A positive height marks rows stored bottom-up, the order the loop below writes them in.
  put32(22, static_cast<uint32_t>(raster.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageBytes);
  put32(38, 2835);
  put32(42, 2835);
  FilePtr file = OpenForWriting(path);
  std::fwrite(header, 1, sizeof header, file.get());
  // Zero-filled once, so the padding bytes after each row's pixels stay zero.
  std::vector<unsigned char> row(rowBytes, 0);
  for (int y = raster.height - 1; y >= 0; --y) {
    std::memcpy(row.data(), raster.Row(y), static_cast<size_t>(raster.width) * 3);
    std::fwrite(row.data(), 1, row.size(), file.get());
  }
  CloseChecked(std::move(file), path);
}

}  // namespace km

namespace km {

std::string EncodeJpeg(const Raster& raster, int quality) {
  jpeg_compress_struct cinfo;
  JpegErrorJump err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw FileError(std::string("JPEG: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows buffer itself and sets buffer and size. The buffer is released
  // with free, both after the copy and on the error path.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  CompressRows(cinfo, raster, quality);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

}  // namespace km
