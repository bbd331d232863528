#include "frames/frame_prefetch.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/scan_limits.h"
#include "frames/frame_loading.h"
#include "image_io/frame_decoders.h"

namespace km {

FramePrefetcher::FramePrefetcher(const SequenceName& sequence, const PrefetchOptions& options)
    : region_(options.region),
      byteBudget_(options.byteBudget),
      frameBytes_(options.frameBytes),
      failedAt_(std::numeric_limits<int>::max()) {
  format_ = FindFrameFormat(sequence.extension);
  if (!format_) return;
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
  const int threads = std::max(options.threads, 1);
  // Qt's readers share one process-wide cap on their memory, which the
  // decoders raise when it is too low: raised here, before any worker
  // exists, the workers only ever read it.
  if (format_->format != FrameFormat::Jpeg) PrepareQtFrameReaders();
  slots_.resize(static_cast<size_t>(threads) + 1);
  active_ = true;
  Queue();
  // The calling thread decodes what the workers do not, so fewer workers
  // than asked for change nothing but the speed.
  if (threads > 1) workers_.Start(threads - 1, [this](int) { Work(); });
}

FramePrefetcher::~FramePrefetcher() { Stop(); }

int FramePrefetcher::FramesStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

int FramePrefetcher::MostInFlight() const {
  std::lock_guard lock(mutex_);
  return mostInFlight_;
}

// How many frames may hold a raster ahead of the run: as many as the budget
// holds of the largest frame known, at least one, at most one per slot.
int FramePrefetcher::Depth() const {
  const int64_t slotCount = static_cast<int64_t>(slots_.size());
  if (frameBytes_ <= 0) return static_cast<int>(slotCount);
  return static_cast<int>(std::clamp<int64_t>(byteBudget_ / frameBytes_, 1, slotCount));
}

// The first frame queued and not yet started, when one more frame may be
// in flight. Frames start in order, so while the frame the run needs next
// waits, no later one holds a raster.
FramePrefetcher::Slot* FramePrefetcher::FirstPending() {
  if (inFlight_ >= Depth()) return nullptr;
  for (int k = next_; k <= queued_ && k < failedAt_; ++k) {
    Slot& slot = SlotOf(k);
    if (slot.state == SlotState::Pending) return &slot;
  }
  return nullptr;
}

// Fills the slots with the frames after the one handed over last, up to the
// slots, the end of the run's frames and the first frame that failed.
void FramePrefetcher::Queue() {
  const int last = static_cast<int>(paths_.size()) - 1;
  const int bound = next_ + static_cast<int>(slots_.size()) - 1;
  while (queued_ < last && queued_ < failedAt_ && queued_ < bound) {
    Slot& slot = SlotOf(++queued_);
    slot.k = queued_;
    slot.state = SlotState::Pending;
  }
}

// Decodes the slot's frame with the lock released into a raster from the
// spare ones; its path is not written after the constructor, and no other
// thread touches a slot being decoded.
void FramePrefetcher::Decode(Slot& slot, std::unique_lock<std::mutex>& lock) {
  slot.state = SlotState::Decoding;
  ++started_;
  mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
  Raster raster;
  if (!spare_.empty()) {
    raster = std::move(spare_.back());
    spare_.pop_back();
  }
  const std::string& path = paths_[static_cast<size_t>(slot.k)];
  const PixelRect* region = region_ ? &*region_ : nullptr;
  lock.unlock();
  bool decoded = false;
  std::exception_ptr error;
  try {
    decoded = format_->decodeFileInto(path, raster, region, kMaxFramePixels);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (decoded) frameBytes_ = std::max<int64_t>(frameBytes_, static_cast<int64_t>(raster.pixels.size()));
  slot.raster = std::move(raster);
  slot.decoded = decoded;
  slot.error = error;
  slot.state = SlotState::Done;
  if ((!decoded || error) && slot.k < failedAt_) failedAt_ = slot.k;
  done_.notify_all();
}

// Keeps a raster for a later frame while the rasters in flight and spare
// stay within the depth; frees it otherwise.
void FramePrefetcher::Recycle(Raster raster) {
  if (raster.pixels.capacity() > 0 && inFlight_ + static_cast<int>(spare_.size()) < Depth())
    spare_.push_back(std::move(raster));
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
  // As DecodeFrameFile installs a decoded frame; the raster it replaces
  // decodes a later frame.
  if (decoded && !error) std::swap(workspace.workingRaster, slot.raster);
  slot.state = SlotState::Empty;
  --inFlight_;
  Recycle(std::exchange(slot.raster, Raster{}));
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
