#include "capture/video_input.h"

#include <memory>
#include <utility>

namespace km::capture {

SequenceName VideoSequenceName(const std::string& path) {
  SequenceName parts;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  parts.baseName = name + " #";
  parts.numberText = "0001";
  const size_t dot = name.rfind('.');
  parts.displayName = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return parts;
}

bool LoadVideoFirstFrame(Context& ctx, devices::FrameSource& source, const std::string& path) {
  WorkspaceState& ws = ctx.workspace;
  ws.sequenceName = VideoSequenceName(path);
  ws.chosenFrameDecoded = false;
  ws.profilesStored = false;
  ctx.platform.SetScrollX(0);
  ctx.platform.SetScrollY(0);
  devices::SourceFrame frame;
  if (!source.Next(frame)) return false;
  std::swap(ws.workingRaster, frame.raster);
  ctx.platform.ShowPicture(ws.workingRaster);
  ws.chosenFrameDecoded = true;
  const Raster& r = ws.workingRaster;
  ctx.calib.imageWidth = r.width;
  ctx.calib.imageHeight = r.height;
  // Halved in integer arithmetic before the conversion to float, as LOAD does.
  ctx.calib.halfWidth = static_cast<float>(r.width / 2);    // NOLINT(bugprone-integer-division)
  ctx.calib.halfHeight = static_cast<float>(r.height / 2);  // NOLINT(bugprone-integer-division)
  return true;
}

SequenceFrameLoader VideoFrameLoader(devices::FrameSource& source) {
  auto frame = std::make_shared<devices::SourceFrame>();
  return [&source, frame](WorkspaceState& ws, Platform& platform, int) {
    if (!source.Next(*frame)) return false;
    std::swap(ws.workingRaster, frame->raster);
    platform.ShowPicture(ws.workingRaster);
    return true;
  };
}

}  // namespace km::capture
