#include "app/window_commands.h"

#include <algorithm>
#include <string>
#include <thread>

#include "common/errors.h"
#include "frames/frame_prefetch.h"
#include "image_io/frame_formats.h"

namespace km {
namespace {

// Lower case for the ASCII letters only, as the sequence's extension is.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Threads that decode the window's frames, its own included. Beyond four the
// run's own work on each frame (the copy into the view, the detection, the
// repaint) sets the pace, and more threads would only hold more frames.
int WindowDecodeThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
}

}  // namespace

void ScanButtonCommand(Context& ctx) {
  WorkspaceState& ws = ctx.workspace;
  SequenceName& name = ws.sequenceName;
  const std::string chosenExtension = AsciiLower(name.extensionAsNamed);
  // Only a chosen frame file is decoded again (its extension is the four
  // characters after displayName, so the path is whole again); a CSV or no
  // LOAD at all leaves the run as it was. A frame file that LOAD could not
  // decode is refused: the picture still shown is an earlier frame, and the
  // run would take it for the chosen one.
  if (FindFrameFormat(chosenExtension) && !ws.scanRect.Empty()) {
    const std::string chosenPath = name.directory + name.displayName + name.extensionAsNamed;
    if (!ws.chosenFrameDecoded) throw FileError("フレーム '" + chosenPath + "' を読み込めません");
    name.extension = chosenExtension;
    if (!DecodeFrameFile(ctx, chosenPath, chosenExtension))
      throw FileError("フレーム '" + chosenPath + "' を読み込めません");
  }
  // The view shows every frame, so frames are decoded whole; the ones after
  // the frame the run works on are decoded meanwhile on the other
  // processors, into rasters that are reused. A frame is handed over and
  // shown exactly as LoadSequenceFrame would, so the run's results do not
  // change; a cancelled or finished run stops the decoding ahead.
  PrefetchOptions prefetch;
  prefetch.threads = WindowDecodeThreads();
  prefetch.frameBytes = static_cast<int64_t>(ws.workingRaster.pixels.size());
  FramePrefetcher prefetcher(name, prefetch);
  RunScan(ctx, [&prefetcher](WorkspaceState& workspace, Platform& platform, int k) {
    return prefetcher.LoadFrame(workspace, platform, k);
  });
}

std::optional<SavedModelFile> SaveButtonCommand(Context& ctx) {
  if (!ctx.workspace.profilesStored) {
    ctx.platform.ShowMessage(kNothingToSaveMessage);
    return std::nullopt;
  }
  return SaveModelCommand(ctx);
}

}  // namespace km
