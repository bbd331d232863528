#include "capture/video_input.h"

#include <memory>
#include <optional>
#include <utility>

#include "devices/device_messages.h"

namespace km::capture {
namespace {

// LOAD's filter with the video files as a choice of their own.
constexpr const char* kFrameOrVideoFilter =
    "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|動画ファイル|*.mp4;*.avi;*.mkv;*.mov;*.webm|Raw "
    "CSVファイル|*.csv|全て|*.*";

}  // namespace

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

void LoadFrameOrVideoCommand(Context& ctx, std::string& video) {
  // As LoadFrameCommand: reset before the dialog, so also when it is cancelled.
  ctx.workspace.dragging = 0;
  ctx.workspace.workingRect = PixelRect{};
  FileDialogRequest request;
  request.filter = kFrameOrVideoFilter;
  request.filterIndex = 1;
  request.initialDir = ".";
  const std::optional<std::string> chosen = ctx.platform.OpenFileDialog(request);
  if (!chosen) return;
  video.clear();
  if (!devices::IsVideoFileName(*chosen)) {
    LoadFramePath(ctx, *chosen);
    return;
  }
  // Chosen even when it cannot be opened: SCAN then names it again rather
  // than scanning the frames loaded before.
  video = *chosen;
  ctx.workspace.sequenceName = VideoSequenceName(video);
  ctx.workspace.chosenFrameDecoded = false;
  ctx.workspace.profilesStored = false;
  const auto source = devices::OpenVideoFile(video);
  if (!LoadVideoFirstFrame(ctx, *source, video))
    throw FileError(devices::FillMessage(kVideoWithoutFrameMessage, video));
}

void ScanVideoCommand(Context& ctx, const std::string& video) {
  WorkspaceState& ws = ctx.workspace;
  if (ws.scanRect.Empty()) {
    RunScan(ctx);  // does nothing, as for frame files
    return;
  }
  // The video LOAD could not open is refused, as a frame LOAD could not decode.
  if (!ws.chosenFrameDecoded) throw FileError(devices::FillMessage(devices::kVideoOpenMessage, video));
  const std::unique_ptr<devices::FrameSource> source = devices::OpenVideoFile(video);
  devices::SourceFrame first;
  if (!source->Next(first)) throw FileError(devices::FillMessage(kVideoWithoutFrameMessage, video));
  std::swap(ws.workingRaster, first.raster);
  ctx.platform.ShowPicture(ws.workingRaster);
  RunScan(ctx, VideoFrameLoader(*source));
}

}  // namespace km::capture
