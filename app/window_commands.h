#pragma once
// The main window's SCAN and SAVE buttons, on top of the core's RunScan and
// SaveModelCommand.

#include "app/context.h"

namespace km {

// Shown by the window's SAVE when no scan has stored profiles since start-up
// or since the last LOAD.
inline constexpr const char* kNothingToSaveMessage = "保存するデータがありません";

// The window's SCAN: a run always starts from the frame chosen with LOAD.
// That file is decoded again as frame 0 (after a finished run the view
// holds the sequence's last frame) and the sequence's extension is the
// chosen file's again (SAVE replaces it with the model's). When the file
// can no longer be decoded, FileError names it and nothing is scanned.
// Before any frame was decoded by LOAD, the run works on the raster as it
// is.
void ScanButtonCommand(Context& ctx);

// The window's SAVE: with nothing stored since start-up or the last LOAD,
// a message box says so and nothing is asked or written; otherwise
// SaveModelCommand.
// Returns the file written and its figures, nullopt when nothing was written.
std::optional<SavedModelFile> SaveButtonCommand(Context& ctx);

}  // namespace km
