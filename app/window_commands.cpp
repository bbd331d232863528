#include "app/window_commands.h"

#include <string>

#include "common/errors.h"
#include "image_io/frame_formats.h"

namespace km {
namespace {

// Lower case for the ASCII letters only, as the sequence's extension is.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

void ScanButtonCommand(Context& ctx) {
  WorkspaceState& ws = ctx.workspace;
  SequenceName& name = ws.sequenceName;
  const std::string chosenExtension = AsciiLower(name.extensionAsNamed);
  // Only a chosen frame file is decoded again (its extension is the four
  // characters after displayName, so the path is whole again); a CSV or no
  // LOAD at all leaves the run as it was.
  if (ws.chosenFrameDecoded && FindFrameFormat(chosenExtension) && !ws.scanRect.Empty()) {
    const std::string chosenPath = name.directory + name.displayName + name.extensionAsNamed;
    name.extension = chosenExtension;
    if (!DecodeFrameFile(ctx, chosenPath, chosenExtension))
      throw FileError("フレーム '" + chosenPath + "' を読み込めません");
  }
  RunScan(ctx);
}

std::optional<SavedModelFile> SaveButtonCommand(Context& ctx) {
  if (!ctx.workspace.profilesStored) {
    ctx.platform.ShowMessage(kNothingToSaveMessage);
    return std::nullopt;
  }
  return SaveModelCommand(ctx);
}

}  // namespace km
