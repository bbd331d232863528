#pragma once
// What kelmorph-batch scan says on standard error about the frames of a run:
// why the sequence ended, frames the scan reads only in part, frames whose
// size differs from the first one's, and frames whose reference body was not
// found (Scan mode). The windows say none of this.

#include <cstdio>
#include <string>

#include "common/pixel_rect.h"
#include "common/raster.h"
#include "frames/workspace_state.h"
#include "scan/scan_run.h"

namespace km::batch {

// Why the frame file at path could not be loaded: "does not exist", "is not
// a regular file", or "cannot be decoded: <reason>".
std::string WhyFrameDidNotLoad(const std::string& path, const std::string& extension);

class ScanReport {
 public:
  // scanRect: the rectangle as given (any corner order).
  explicit ScanReport(const PixelRect& scanRect);

  // The first frame, as LOAD decoded it.
  void FirstFrame(const std::string& path, const Raster& frame);

  // loader with every frame it hands over looked at, and the frame that
  // ends the sequence remembered.
  SequenceFrameLoader Observe(SequenceFrameLoader loader);

  // A reference detection of the run that found no body.
  void ReferenceNotFound() { ++referenceMisses_; }
  int ReferenceMisses() const { return referenceMisses_; }

  // One line per kind of finding, then the line that says why the run
  // ended. frames: the frames scanned; limitReached: the run stopped at the
  // frame limit; nextPath: the frame after the last one scanned.
  void Print(std::FILE* out, int frames, bool limitReached, const std::string& nextPath) const;

 private:
  struct Finding {
    int count = 0;
    std::string first;  // the first frame's path and what is wrong with it
  };
  void Look(const std::string& path, const Raster& frame);

  PixelRect rect_;
  int firstWidth_ = 0, firstHeight_ = 0;
  Finding rowsCut_, columnsCut_, sizeDiffers_;
  int referenceMisses_ = 0;
  std::string endPath_, endReason_;
};

}  // namespace km::batch
