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

}  // namespace km::capture
