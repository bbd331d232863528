/*
 * Reads a numbered frame sequence one file at a time. The first call loads the chosen file itself,
 * and later calls compose the path from its split name and the count next_. The sequence stops at
 * the first file that is missing or fails to decode. Also defines FrameSource's default Drop.
 */
#include <chrono>

#include "devices/frame_source.h"
#include "frames/frame_loading.h"
#include "image_io/frame_formats.h"

namespace km::devices {

bool FrameSource::Drop() {
  // This default decodes the whole frame; only a source that overrides Drop avoids the decoding.
  SourceFrame dropped;
  return Next(dropped);
}

namespace {

class NumberedFiles : public FrameSource {
 public:
  explicit NumberedFiles(const std::string& firstFrame)
      : first_(firstFrame), parts_(SplitFramePath(firstFrame)), start_(std::chrono::steady_clock::now()) {}

  bool Next(SourceFrame& frame) override {
    // An extension with no entry in the format table ends the sequence before any decode is tried.
    if (!FindFrameFormat(parts_.extension)) return false;
    const std::string path = next_ == 0 ? first_ : ComposeFramePath(parts_, next_);
    if (!DecodeFrameAs(parts_.extension, path, frame.raster)) return false;
    frame.jpeg.clear();
    // next_ advances only after a successful decode, so a failed path is tried again on the next
    // call.
    frame.number = next_++;
    frame.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return true;
  }
  std::string Name() const override { return first_; }
  bool Live() const override { return false; }

 private:
  std::string first_;
  SequenceName parts_;
  int next_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenNumberedFiles(const std::string& firstFrame) {
  return std::make_unique<NumberedFiles>(firstFrame);
}

}  // namespace km::devices
