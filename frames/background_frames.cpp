/*
 * Provides the laser-off raster for each frame of a run. The constructor splits the background
 * path, and treats it as numbered only when its number text is four decimal digits. PathOf maps
 * frame k to a file. ForFrame decodes that file only when it differs from the one already held,
 * then checks its size against the frame on every call.
 */
#include "frames/background_frames.h"

#include <algorithm>

#include "common/errors.h"
#include "frames/frame_loading.h"
#include "image_io/frame_formats.h"

namespace km {
namespace {

std::string WithPath(const char* pattern, const std::string& path) {
  std::string text = pattern;
  // Replaces the first "%1" of the message with the path.
  text.replace(text.find("%1"), 2, path);
  return text;
}

}  // namespace

BackgroundFrames::BackgroundFrames(const std::string& path) : path_(path) {
  if (path_.empty()) return;
  name_ = SplitFramePath(path_);
  numbered_ = name_.numberText.size() == 4 && std::all_of(name_.numberText.begin(), name_.numberText.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
}

std::string BackgroundFrames::PathOf(int k) const {
  // Frame 0, or a name that is not numbered, uses the path as given. Otherwise the number is
  // raised by k, so Off0001.jpg with k = 2 gives Off0003.jpg.
  return numbered_ && k != 0 ? ComposeFramePath(name_, k) : path_;
}

const Raster* BackgroundFrames::ForFrame(int k, const Raster& frame) {
  if (path_.empty()) return nullptr;
  const std::string path = PathOf(k);
  if (path != loaded_) {
    // Cleared before decoding, so after a failed decode the next call decodes again instead of
    // reusing raster_.
    loaded_.clear();
    const FrameFormatInfo* format = FindFrameFormat(name_.extension);
    if (!format || !format->decodeFileInto(path, raster_, nullptr, kMaxFramePixels))
      throw FileError(WithPath(kBackgroundUnreadableMessage, path));
    loaded_ = path;
  }
  if (raster_.width != frame.width || raster_.height != frame.height)
    throw FileError(WithPath(kBackgroundSizeMessage, path));
  return &raster_;
}

}  // namespace km
