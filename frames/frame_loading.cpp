#include "frames/frame_loading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/numbers.h"
#include "image_io/frame_formats.h"

namespace km {
namespace {

constexpr char kSeparator = '/';

constexpr const char* kOpenFilter =
    "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|Raw CSVファイル|*.csv|全て|*.*";

// Lower case for the ASCII letters only: bytes of multi-byte characters
// stay as they are.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Decimal with at least four digits, zero-filled, the minus sign in front.
std::string FrameNumberText(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

}  // namespace

SequenceName SplitFramePath(const std::string& path) {
  SequenceName parts;
  const size_t slash = path.rfind(kSeparator);
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  const size_t length = name.size();

  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart) {
    parts.extensionAsNamed = path.substr(dot);
    parts.extension = AsciiLower(parts.extensionAsNamed);
  }

  // The last four characters are taken as the extension and the four before
  // them as the number, whatever they hold; a frame format's longer
  // extension (".tiff") is taken whole instead.
  const FrameFormatInfo* format = FindFrameFormat(parts.extension);
  const size_t tail = format && format->extension.size() > 4 ? format->extension.size() : 4;
  if (length >= tail + 4) {
    parts.numberText = name.substr(length - tail - 4, 4);
  } else {
    parts.numberText = name.substr(0, 4);
  }
  if (length > tail + 4) parts.baseName = name.substr(0, length - tail - 4);
  if (length > tail) parts.displayName = name.substr(0, length - tail);
  return parts;
}

std::string ComposeFramePath(const SequenceName& parts, int k) {
  const int64_t number = int64_t{ParseWhole(parts.numberText)} + k;
  const std::string stem = parts.directory + parts.baseName + FrameNumberText(number);
  std::string path = stem + parts.extension;
  // File names are case-sensitive here: a camera's IMG0001.JPG is followed
  // by IMG0002.JPG, not IMG0002.jpg. The spelling of the chosen file is
  // tried when the lower-case name does not exist (only while the
  // extension is still the chosen file's, not one that SAVE set).
  if (!parts.extensionAsNamed.empty() && parts.extensionAsNamed != parts.extension &&
      AsciiLower(parts.extensionAsNamed) == parts.extension) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
      std::string named = stem + parts.extensionAsNamed;
      if (::lstat(named.c_str(), &info) == 0) path = std::move(named);
    }
  }
  return path;
}

int CountSequenceFiles(const SequenceName& parts, int limit) {
  SequenceName chosen = parts;
  if (!chosen.extensionAsNamed.empty()) chosen.extension = AsciiLower(chosen.extensionAsNamed);
  int count = 0;
  try {
    for (struct stat info; count < limit && ::stat(ComposeFramePath(chosen, count).c_str(), &info) == 0;)
      ++count;
  } catch (const KelError&) {
    // A number text that is no integer: no sequence to count.
  }
  return count;
}

bool DecodeFrameFile(WorkspaceState& workspace, Platform& platform, const std::string& path,
                     const std::string& extension) {
  const FrameFormatInfo* format = FindFrameFormat(extension);
  if (!format) return true;
  // Decoded into the spare raster, so that a failure leaves the frame
  // before it in the working raster and on screen.
  if (!format->decodeFileInto(path, workspace.spareRaster, nullptr, kMaxFramePixels)) return false;
  std::swap(workspace.workingRaster, workspace.spareRaster);
  platform.ShowPicture(workspace.workingRaster);
  return true;
}

bool LoadSequenceFrame(WorkspaceState& workspace, Platform& platform, int k) {
  const std::string path = ComposeFramePath(workspace.sequenceName, k);
  // A sequence whose extension names no frame format (a CSV chosen in the
  // dialog, or the model extension left by SAVE) has no next frame: ending
  // it here keeps a scan from storing the shown frame again and again.
  const std::string& extension = workspace.sequenceName.extension;
  if (!FindFrameFormat(extension)) return false;
  return DecodeFrameFile(workspace, platform, path, extension);
}

void LoadFrameCommand(WorkspaceState& workspace, CalibrationBlock& calib, Platform& platform) {
  // Reset before the dialog, so also when it is cancelled.
  workspace.dragging = 0;
  workspace.workingRect = PixelRect{};
  FileDialogRequest request;
  request.filter = kOpenFilter;
  request.filterIndex = 1;
  request.initialDir = ".";
  const std::optional<std::string> chosen = platform.OpenFileDialog(request);
  if (!chosen) return;
  LoadFramePath(workspace, calib, platform, *chosen);
}

void LoadFramePath(WorkspaceState& workspace, CalibrationBlock& calib, Platform& platform,
                   const std::string& path) {
  workspace.sequenceName = SplitFramePath(path);
  workspace.chosenFrameDecoded = false;
  workspace.profilesStored = false;
  platform.SetScrollX(0);
  platform.SetScrollY(0);
  // The working raster always holds 24 bits per pixel; nothing to convert.
  const std::string& extension = workspace.sequenceName.extension;
  if (!FindFrameFormat(extension)) return;
  if (!DecodeFrameFile(workspace, platform, path, extension)) return;
  workspace.chosenFrameDecoded = true;
  const Raster& frame = workspace.workingRaster;
  calib.imageWidth = frame.width;
  calib.imageHeight = frame.height;
  // Halved in integer arithmetic before the conversion to float.
  calib.halfWidth = static_cast<float>(frame.width / 2);    // NOLINT(bugprone-integer-division)
  calib.halfHeight = static_cast<float>(frame.height / 2);  // NOLINT(bugprone-integer-division)
}

}  // namespace km
