#pragma once
// Decoding the frames of a scan run ahead of it, on threads of their own.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/pixel_rect.h"
#include "common/platform.h"
#include "common/raster.h"
#include "common/thread_pool.h"
#include "frames/workspace_state.h"
#include "image_io/frame_formats.h"

namespace km {

// Decoded frames that may wait for the run at one time: 256 MiB.
inline constexpr int64_t kPrefetchByteBudget = int64_t{256} << 20;

struct PrefetchOptions {
  // Threads that decode, the caller's included (threads - 1 workers start,
  // fewer if the system refuses one). With 1 the caller decodes each frame
  // when the run asks for it.
  int threads = 1;
  // The columns and rows the run reads of each frame (ordered corners):
  // only they are decoded where the format allows (see
  // DecodeJpegFileInto). None: whole frames.
  std::optional<PixelRect> region;
  // Bytes of a decoded frame as far as known (the loaded frame's raster);
  // the largest frame decoded since then counts when it is larger.
  int64_t frameBytes = 0;
  // Frames decoded ahead hold at most this many bytes together; at least
  // one frame is always decoded ahead.
  int64_t byteBudget = kPrefetchByteBudget;
};

// The frames that follow the loaded one, decoded while the scan run works
// on the frame before them. LoadFrame hands them over in order, installed
// as LoadSequenceFrame installs a frame, with the same result within the
// region: the run's output does not depend on the number of threads.
//
// At most threads + 1 frames are in flight (queued, being decoded or
// waiting) ahead of the one the run works on, fewer when they would take
// more than the byte budget, and none after the first frame that does not
// decode. The thread that calls LoadFrame decodes too, whenever the frame it
// needs, or a later one within that bound, has not been started yet; only
// that thread touches the workspace and the platform. Rasters are reused:
// the one a frame handed over replaces goes back to decode a later frame.
// The destructor stops and joins the workers.
class FramePrefetcher {
 public:
  // Nothing is decoded by the prefetcher when the sequence's extension
  // names no frame format or its number text is not an integer: LoadFrame
  // is then LoadSequenceFrame.
  FramePrefetcher(const SequenceName& sequence, const PrefetchOptions& options);
  ~FramePrefetcher();
  FramePrefetcher(const FramePrefetcher&) = delete;
  FramePrefetcher& operator=(const FramePrefetcher&) = delete;

  // Frame k into the working raster and the view, as
  // LoadSequenceFrame(workspace, platform, k) does. The run asks for frames
  // 1, 2, 3, ...; asked for any other frame, the prefetcher stops and loads
  // it as LoadSequenceFrame does. An exception the decoder raised for frame
  // k (FrameMemoryError among them) is raised here.
  bool LoadFrame(WorkspaceState& workspace, Platform& platform, int k);

  // How many frame files have been opened for decoding so far.
  int FramesStarted() const;
  // The most frames that have been in flight at one time.
  int MostInFlight() const;

 private:
  enum class SlotState { Empty, Pending, Decoding, Done };
  struct Slot {
    int k = 0;
    SlotState state = SlotState::Empty;
    bool decoded = false;
    std::exception_ptr error;
    Raster raster;
  };

  Slot& SlotOf(int k) { return slots_[static_cast<size_t>(k) % slots_.size()]; }
  int Depth() const;
  Slot* FirstPending();
  void Queue();
  void Decode(Slot& slot, std::unique_lock<std::mutex>& lock);
  void Recycle(Raster raster);
  void Work();
  void Stop();

  const FrameFormatInfo* format_ = nullptr;
  std::optional<PixelRect> region_;
  int64_t byteBudget_ = kPrefetchByteBudget;
  int64_t frameBytes_ = 0;          // the largest frame known
  std::vector<std::string> paths_;  // of frames 0 to the last one a run loads
  std::vector<Slot> slots_;         // frame k in slot k mod size
  std::vector<Raster> spare_;       // rasters free for the next decode
  int next_ = 1;                    // the frame LoadFrame hands over next
  int queued_ = 0;                  // frames next_ to queued_ are in slots
  int failedAt_;                    // the first frame known not to decode
  int started_ = 0;
  int inFlight_ = 0;                // frames decoding or decoded, not handed over
  int mostInFlight_ = 0;
  bool active_ = false;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::condition_variable pending_;  // a frame to decode, or stop
  std::condition_variable done_;     // a frame decoded
  WorkerThreads workers_;
};

}  // namespace km
