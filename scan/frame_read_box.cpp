#include "scan/frame_read_box.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "scan/stripe_detection.h"

namespace km {
namespace {

// The rectangle as ClipDetectionRect leaves it on a frame as large as any.
PixelRect ClipOnAnyFrame(const PixelRect& rect) {
  Raster anySize;  // only its size is read
  anySize.width = INT_MAX;
  anySize.height = INT_MAX;
  return ClipDetectionRect(OrderedRect(rect), anySize);
}

}  // namespace

std::optional<PixelRect> FrameReadBox(const WorkspaceState& workspace, const SettingsState& settings) {
  if (workspace.scanRect.Empty()) return std::nullopt;
  PixelRect box = ClipOnAnyFrame(workspace.scanRect);
  if (settings.RadioGroup2.index == kModeScan && !workspace.referenceRect.Empty()) {
    const PixelRect reference = ClipOnAnyFrame(workspace.referenceRect);
    box.x1 = std::min(box.x1, reference.x1);
    box.y1 = std::min(box.y1, reference.y1);
    box.x2 = std::max(box.x2, reference.x2);
    box.y2 = std::max(box.y2, reference.y2);
  }
  return box;
}

}  // namespace km
