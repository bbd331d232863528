#pragma once
// A video file as a scan's input: LOAD of a video takes its first decoded
// frame as the loaded frame, and SCAN its following frames in order (frame
// k is the k-th decoded frame), as a numbered sequence would give them.

#include <string>

#include "app/context.h"
#include "devices/frame_source.h"
#include "scan/scan_run.h"

namespace km::capture {

// The sequence name of a video: "take.mp4 #0001", "take.mp4 #0002", ... in
// captions; "take" as the model's name.
SequenceName VideoSequenceName(const std::string& path);

// LOAD of the video's first frame from the source just opened: the
// sequence name, the frame in the working raster and the view, the frame's
// size in the calibration. False when the video has no frame.
bool LoadVideoFirstFrame(Context& ctx, devices::FrameSource& source, const std::string& path);

// The loader of the scan's next frames from the same source.
SequenceFrameLoader VideoFrameLoader(devices::FrameSource& source);

// The main window's LOAD, with videos among the files it offers: a video
// becomes `video` (its path) and its first frame the loaded frame; any other
// file is loaded as LoadFrameCommand loads it and closes the video
// (`video` empty). A cancelled dialog changes nothing.
void LoadFrameOrVideoCommand(Context& ctx, std::string& video);

// The main window's SCAN of the video LOAD chose: the video opened again,
// its first frame the run's frame 0 (as SCAN decodes a chosen frame file
// again), then its following frames in order, as kelmorph-batch scan takes
// them.
void ScanVideoCommand(Context& ctx, const std::string& video);

inline constexpr const char* kVideoWithoutFrameMessage = "動画 '%1' に読めるフレームがありません";

}  // namespace km::capture
