#pragma once
// What a scan run reads of each frame after the loaded one.

#include <optional>

#include "calib/settings_state.h"
#include "common/pixel_rect.h"
#include "frames/workspace_state.h"

namespace km {

// The bounding box (ordered corners) of the rows and columns RunScan reads
// of a frame with the workspace's rectangles and the settings' mode: the
// scan rectangle as the run clips it and, in Scan mode, the reference
// rectangle as the reference detection clips it. The frame's own size
// clips it further. None when the run reads no pixel (an empty scan
// rectangle).
std::optional<PixelRect> FrameReadBox(const WorkspaceState& workspace, const SettingsState& settings);

}  // namespace km
