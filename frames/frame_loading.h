#pragma once
#include <string>

#include "calib/calibration_block.h"
#include "common/platform.h"
#include "frames/workspace_state.h"

namespace km {

// Splits a frame file's full path into its five name parts.
SequenceName SplitFramePath(const std::string& path);

// Path of the frame k numbers above the one chosen with LOAD. Raises
// ConversionError when numberText is not an integer.
std::string ComposeFramePath(const SequenceName& parts, int k);

// How many frames of the chosen file's sequence lie on disk, counted from
// the chosen one up to the first number without a file (at most limit): a
// look at the names only, nothing decoded, for a progress bar. The chosen
// file's own extension counts even after SAVE gave the sequence another.
int CountSequenceFiles(const SequenceName& parts, int limit);

// Decodes the file into the working raster and shows it in the image view;
// the extension picks the decoder from the frame-format table. On failure the raster
// and the view keep the previous frame and false is returned. Running out of
// memory raises FrameMemoryError instead: it is no frame that cannot be read.
bool DecodeFrameFile(WorkspaceState& workspace, Platform& platform, const std::string& path,
                     const std::string& extension);

// ComposeFramePath(k) then DecodeFrameFile; false at the end of a sequence.
bool LoadSequenceFrame(WorkspaceState& workspace, Platform& platform, int k);

// The main window's LOAD: dialog, then LoadFramePath.
void LoadFrameCommand(WorkspaceState& workspace, CalibrationBlock& calib, Platform& platform);

// LOAD's steps after the dialog, for a chosen path (also used by the batch
// tool): name parts, scroll to 0,0, decode, frame size into the calibration.
void LoadFramePath(WorkspaceState& workspace, CalibrationBlock& calib, Platform& platform,
                   const std::string& path);

}  // namespace km
