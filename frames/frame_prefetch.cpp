#include "frames/frame_prefetch.h"

#include <QImageReader>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/scan_limits.h"
#include "frames/frame_loading.h"
#include "image_io/frame_decoders.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace km {
namespace {

// Qt's cap on what one image read may allocate is a single process-wide
// value, which the BMP decoder raises when it first meets a frame above it.
// Raised here before any worker exists, the decoders only ever read it.
void RaiseBmpAllocationLimit() {
  const int64_t neededMb = (kMaxFramePixels * 4 >> 20) + 1;
  if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
    QImageReader::setAllocationLimit(static_cast<int>(neededMb));
}

// The decoders give every frame a raster of its own, and here it is freed on
// another thread than the one that allocated it. glibc's adaptive limits do
// not settle on that pattern: each frame then gets freshly mapped pages
// (a page fault every 4 KiB, and a cross-processor TLB flush when they are
// unmapped), which costs more than decoding the frame. Fixed limits keep
// the freed memory of a frame (up to 32 MiB: 4000 x 2700 pixels) for the
// next one.
void KeepFreedFrameMemory() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest allowed value
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
#endif
}

}  // namespace

FramePrefetcher::FramePrefetcher(const SequenceName& sequence, int threads)
    : failedAt_(std::numeric_limits<int>::max()) {
  format_ = FindFrameFormat(sequence.extension);
  if (threads < 2 || !format_) return;
  // A run loads frames 1 to MaxFrames at most. The paths are fixed for the
  // run: nothing changes the sequence's name parts while it works.
  try {
    paths_.resize(kMaxScanFrames + 1);
    for (int k = 1; k <= kMaxScanFrames; ++k) paths_[k] = ComposeFramePath(sequence, k);
  } catch (const ConversionError&) {
    // The run raises this itself when it names frame 1, after frame 0.
    paths_.clear();
    return;
  }
  if (format_->format == FrameFormat::Bmp) RaiseBmpAllocationLimit();
  KeepFreedFrameMemory();
  slots_.resize(static_cast<size_t>(threads) + 1);
  active_ = true;
  Queue();
  // The calling thread decodes what the workers do not, so fewer workers
  // than asked for change nothing but the speed.
  workers_.Start(threads - 1, [this](int) { Work(); });
}

FramePrefetcher::~FramePrefetcher() { Stop(); }

int FramePrefetcher::FramesStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

FramePrefetcher::Slot* FramePrefetcher::FirstPending() {
  for (int k = next_; k <= queued_ && k < failedAt_; ++k) {
    Slot& slot = SlotOf(k);
    if (slot.state == SlotState::Pending) return &slot;
  }
  return nullptr;
}

// Fills the slots with the frames after the one handed over last, up to the
// bound, the end of the run's frames and the first frame that failed.
void FramePrefetcher::Queue() {
  const int last = static_cast<int>(paths_.size()) - 1;
  const int bound = next_ + static_cast<int>(slots_.size()) - 1;
  while (queued_ < last && queued_ < failedAt_ && queued_ < bound) {
    Slot& slot = SlotOf(++queued_);
    slot.k = queued_;
    slot.state = SlotState::Pending;
  }
}

// Decodes the slot's frame with the lock released; its path is not written
// after the constructor, and no other thread touches a slot being decoded.
void FramePrefetcher::Decode(Slot& slot, std::unique_lock<std::mutex>& lock) {
  slot.state = SlotState::Decoding;
  ++started_;
  const std::string& path = paths_[static_cast<size_t>(slot.k)];
  lock.unlock();
  Raster raster;
  bool decoded = false;
  std::exception_ptr error;
  try {
    decoded = format_->decodeFile(path, raster, kMaxFramePixels);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  slot.raster = std::move(raster);
  slot.decoded = decoded;
  slot.error = error;
  slot.state = SlotState::Done;
  if ((!decoded || error) && slot.k < failedAt_) failedAt_ = slot.k;
  done_.notify_all();
}

void FramePrefetcher::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Slot* slot = nullptr;
    pending_.wait(lock, [&] { return stop_ || (slot = FirstPending()) != nullptr; });
    if (stop_) return;
    Decode(*slot, lock);
  }
}

bool FramePrefetcher::LoadFrame(WorkspaceState& workspace, Platform& platform, int k) {
  if (!active_) return LoadSequenceFrame(workspace, platform, k);
  std::unique_lock lock(mutex_);
  if (k != next_ || k > queued_) {
    lock.unlock();
    Stop();
    return LoadSequenceFrame(workspace, platform, k);
  }
  Slot& slot = SlotOf(k);
  // Rather than wait for a worker, decode the first frame nobody has taken.
  while (slot.state != SlotState::Done) {
    if (Slot* pending = FirstPending())
      Decode(*pending, lock);
    else
      done_.wait(lock);
  }
  const bool decoded = slot.decoded;
  const std::exception_ptr error = std::exchange(slot.error, nullptr);
  Raster frame = std::exchange(slot.raster, Raster{});
  slot.state = SlotState::Empty;
  next_ = k + 1;
  Queue();
  lock.unlock();
  pending_.notify_all();

  if (error) {
    Stop();
    std::rethrow_exception(error);
  }
  if (!decoded) {
    Stop();  // the end of the sequence
    return false;
  }
  // As DecodeFrameFile installs a decoded frame.
  workspace.workingRaster = std::move(frame);
  platform.ShowPicture(workspace.workingRaster);
  return true;
}

void FramePrefetcher::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  pending_.notify_all();
  workers_.Join();
  active_ = false;
}

}  // namespace km
