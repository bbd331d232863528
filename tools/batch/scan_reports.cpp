/*
 * Gathers what a batch scan run must report on standard error and prints it once at the end.
 * FirstFrame fixes the reference size. Observe wraps the sequence loader so that Look checks each
 * loaded frame, and a failed load keeps its path and reason. ReferenceNotFound counts misses. Each
 * Finding holds a count and the first offending frame, so Print writes one line per kind.
 */
#include "tools/batch/scan_reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/scan_limits.h"
#include "frames/frame_loading.h"
#include "image_io/frame_decoders.h"
#include "scan/stripe_detection.h"

namespace km::batch {
namespace {

// Formats a size as width x height, e.g. 640 and 480 give "640x480".
std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// Probes the file after a load failed, cheapest checks first: stat, then size, then the first two
// bytes. Only the exact extensions .jpg and .bmp get a signature check. Any other extension, or a
// matching signature, falls through to the generic decode reason.
std::string WhyFrameDidNotLoad(const std::string& path, const std::string& extension) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "does not exist" : std::string("cannot be opened: ") + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_size == 0) return "cannot be decoded: the file is empty";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  unsigned char head[2] = {0, 0};
  // A short read leaves n below 2, which the signature tests below count as a mismatch.
  const ssize_t n = ::read(fd, head, 2);
  ::close(fd);
  if (extension == ".jpg" && (n < 2 || head[0] != 0xFF || head[1] != 0xD8))
    return "cannot be decoded: not a JPEG file (no start-of-image marker)";
  if (extension == ".bmp" && (n < 2 || head[0] != 'B' || head[1] != 'M'))
    return "cannot be decoded: not a BMP file (no BM signature)";
  return "cannot be decoded: damaged or incomplete image data, or more than " +
         std::to_string(kMaxFramePixels) + " pixels";
}

ScanReport::ScanReport(const PixelRect& scanRect) : rect_(OrderedRect(scanRect)) {}

void ScanReport::FirstFrame(const std::string& path, const Raster& frame) {
  firstWidth_ = frame.width;
  firstHeight_ = frame.height;
  Look(path, frame);
}

void ScanReport::Look(const std::string& path, const Raster& frame) {
  // Counts every occurrence but keeps only the first one's text, because the post-increment tests
  // the old count.
  const auto note = [&path](Finding& f, const std::string& what) {
    if (f.count++ == 0) f.first = path + " (" + what + ")";
  };
  // The scan reads rows 0 .. kMaxScanRows - 1 and kMaxRectColumns columns
  // from the rectangle's left edge: what the rectangle covers beyond that
  // on this frame is not scanned.
  const int lastRow = std::min(rect_.y2, frame.height - 1);
  // Example: rect y2 5000 on a 3000-row frame gives lastRow 2999, so the note fires only if row
  // 2999 is at or past kMaxScanRows.
  if (lastRow >= kMaxScanRows) note(rowsCut_, std::to_string(frame.height) + " rows");
  const int64_t lastColumn = std::min<int64_t>(rect_.x2, frame.width - 1);
  // This is the width covered on this frame, with the left edge clamped at 0 and the right edge
  // clamped to the frame. Example: x1 -10 and x2 4000 on a 3000-wide frame give 2999 - 0 + 1 =
  // 3000 columns.
  if (lastColumn - std::max(rect_.x1, 0) + 1 > kMaxRectColumns)
    note(columnsCut_, std::to_string(frame.width) + " columns");
  // Depends on FirstFrame having set the first size; until then both are 0 and every frame would
  // be noted.
  if (frame.width != firstWidth_ || frame.height != firstHeight_)
    note(sizeDiffers_, Size(frame.width, frame.height));
}

SequenceFrameLoader ScanReport::Observe(SequenceFrameLoader loader) {
  // The wrapper captures this, so the ScanReport must outlive the returned loader.
  return [this, loader = std::move(loader)](WorkspaceState& ws, Platform& platform, int k) {
    const bool loaded = loader(ws, platform, k);
    const std::string path = ComposeFramePath(ws.sequenceName, k);
    if (loaded) {
      // The frame after the limit is loaded but never scanned.
      if (k < kMaxScanFrames) Look(path, ws.workingRaster);
    } else {
      // A later failure overwrites these, so only the last failed frame is reported.
      endPath_ = path;
      endReason_ = WhyFrameDidNotLoad(path, ws.sequenceName.extension);
    }
    return loaded;
  };
}

void ScanReport::Print(std::FILE* out, int frames, bool limitReached, const std::string& nextPath) const {
  const auto line = [out](const Finding& f, const std::string& what) {
    if (f.count == 0) return;
    std::fprintf(out, "kelmorph-batch: %s in %d frame%s, first %s\n", what.c_str(), f.count,
                 f.count == 1 ? "" : "s", f.first.c_str());
  };
  line(rowsCut_, "rows from " + std::to_string(kMaxScanRows) + " on are not scanned");
  line(columnsCut_,
       "columns past " + std::to_string(kMaxRectColumns) + " from the rectangle's left edge are not scanned");
  line(sizeDiffers_, "size differs from the first frame's " + Size(firstWidth_, firstHeight_));
  if (referenceMisses_ > 0)
    std::fprintf(out, "kelmorph-batch: reference body not found in %d of %d frames\n", referenceMisses_,
                 frames);
  // The frame limit takes precedence, and a recorded failed load is then not printed.
  if (limitReached) {
    std::fprintf(
        out,
        "kelmorph-batch: scan ended at the %d-frame limit; %s and any frames after it were not scanned\n",
        kMaxScanFrames, nextPath.c_str());
  } else if (!endPath_.empty()) {
    std::fprintf(out, "kelmorph-batch: scan ended after %d frame%s: %s %s\n", frames, frames == 1 ? "" : "s",
                 endPath_.c_str(), endReason_.c_str());
  }
}

}  // namespace km::batch
