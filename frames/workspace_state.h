#pragma once
// The shell's record: the loaded frame, its name parts, the rectangles the
// user marked, the drag in progress and the scan run's frame counter.

#include <cstdint>
#include <string>

#include "common/pixel_rect.h"
#include "common/raster.h"

namespace km {

// Parts of the loaded frame's path, e.g. for /scan/Obj0001.JPG:
// directory "/scan/", baseName "Obj", numberText "0001", extension ".jpg",
// displayName "Obj0001".
struct SequenceName {
  std::string directory;
  std::string baseName;
  std::string numberText;
  std::string extension;
  std::string displayName;
  // The extension as the chosen file's name spells it (".JPG"), for a
  // sequence whose files all carry capitals; not one of the five parts.
  std::string extensionAsNamed{};
};

struct WorkspaceState {
  Raster workingRaster;
  // The next frame is decoded into this one and swapped with workingRaster
  // when it decoded: a failure leaves the frame before it in place, and
  // frames of one size reuse the same two blocks of memory.
  Raster spareRaster;
  SequenceName sequenceName;
  PixelRect workingRect;
  PixelPoint drawnCorner;
  PixelPoint pointerPos;
  PixelRect referenceRect;
  PixelRect scanRect;
  int32_t dragging = 0;
  int32_t frameCounter = 0;
  // Whether LOAD decoded the chosen file (reset when it did not), and
  // whether a scan run has stored profiles since (reset by every LOAD that
  // chose a file).
  bool chosenFrameDecoded = false;
  bool profilesStored = false;
};

}  // namespace km
