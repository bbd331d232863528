// Video files and cameras through the video module (video_module_api.h),
// loaded the first time one is opened.

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "devices/device_messages.h"
#include "devices/frame_source.h"
#include "devices/video_module_api.h"
#include "image_io/frame_decoders.h"

namespace km::devices {
namespace {

using Clock = std::chrono::steady_clock;

// Where the package puts the module beside the program: the program's
// folder's parent, then the library folder (/usr/bin/kelmorph ->
// /usr/lib/<arch>/kelmorph/libkelmorph_videoio.so), wherever it was
// installed.
std::string InstalledModulePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the program's own path cannot be read, the empty result is skipped by VideoApi.
  if (error) return {};
  // Two steps up from the program's folder: /usr/bin/kelmorph gives /usr, and the module's
  // relative path is added to that.
  return (program.parent_path().parent_path() / KELMORPH_VIDEO_MODULE_RELATIVE).string();
}

// The module: where the package installs it, else where the build made it.
const KmVideoApi* VideoApi() {
  static std::once_flag once;
  static const KmVideoApi* api = nullptr;
  // Loaded at most once per process and never unloaded. The first path whose entry point returns
  // the expected version wins, and a module that fails that test is closed again.
  std::call_once(once, [] {
    for (const std::string& path : {InstalledModulePath(), std::string(KELMORPH_VIDEO_MODULE_BUILT)}) {
      if (path.empty()) continue;
      // RTLD_NOW resolves every symbol at load, so a module with missing dependencies fails here
      // rather than in a later call; RTLD_LOCAL keeps its symbols away from other libraries.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) continue;
      using Entry = const KmVideoApi* (*)();
      const auto entry = reinterpret_cast<Entry>(dlsym(module, kKmVideoApiSymbol));
      const KmVideoApi* found = entry ? entry() : nullptr;
      if (found && found->version == kKmVideoApiVersion) {
        api = found;
        return;
      }
      dlclose(module);
    }
  });
  // When no module loaded, every call throws, since the loading is not tried again.
  if (api == nullptr) throw SourceError(kVideoModuleMessage);
  return api;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The module's frame into the source frame: JPEG bytes decoded here (and
// kept for saving; only kept without decode), pixels copied.
bool TakeFrame(const KmVideoFrame& in, SourceFrame& out, bool decode = true) {
  if (in.compressed) {
    out.jpeg.assign(reinterpret_cast<const char*>(in.data), in.size);
    // For saving, the JPEG bytes are kept and the raster is emptied; only an empty frame counts as
    // a failure.
    if (!decode) {
      out.raster = Raster();
      return in.size > 0;
    }
    return DecodeJpegBytesInto(in.data, in.size, out.raster, nullptr);
  }
  out.jpeg.clear();
  // The product is taken in 64 bits, so large sizes cannot overflow before the limit check.
  if (in.width <= 0 || in.height <= 0 || static_cast<int64_t>(in.width) * in.height > kMaxFramePixels)
    return false;
  out.raster.Reshape(in.width, in.height);
  for (int r = 0; r < in.height; ++r) {
    // Rows are found by the stride, which may be larger than the row's pixel bytes.
    const uint8_t* row = in.data + in.stride * static_cast<size_t>(r);
    uint8_t* dst = out.raster.Row(r);
    if (in.channels == 3) {
      std::memcpy(dst, row, static_cast<size_t>(in.width) * 3);
    } else {
      // Any count other than three channels is read as one gray channel, copied into blue, green
      // and red.
      for (int c = 0; c < in.width; ++c) dst[3 * c] = dst[3 * c + 1] = dst[3 * c + 2] = row[c];
    }
  }
  return true;
}

class VideoFile : public FrameSource {
 public:
  explicit VideoFile(const std::string& path) : path_(path), start_(Clock::now()) {
    // Only a regular file: a FIFO named like a video would block.
    struct stat info {};
    // Checked before loading the module, so a path that is not a regular file fails with the open
    // message.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw SourceError(FillMessage(kVideoOpenMessage, path));
    api_ = VideoApi();
    handle_ = api_->openFile(path.c_str());
    if (handle_ == nullptr) throw SourceError(FillMessage(kVideoOpenMessage, path));
  }
  ~VideoFile() override { api_->close(handle_); }
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  bool Next(SourceFrame& frame) override {
    KmVideoFrame in{};
    // The end of the file and an unreadable frame both return false, which ends the source.
    if (api_->read(handle_, &in) != 1 || !TakeFrame(in, frame)) return false;
    // Numbers count only the frames returned; seconds run from opening, not from the file's own
    // timestamps.
    frame.number = next_++;
    frame.seconds = SecondsSince(start_);
    return true;
  }
  std::string Name() const override { return path_; }
  bool Live() const override { return false; }

 private:
  std::string path_;
  const KmVideoApi* api_ = nullptr;
  void* handle_ = nullptr;
  int next_ = 0;
  Clock::time_point start_;
};

class Camera : public CameraSource {
 public:
  Camera(const std::string& device, const CameraSettings& settings) : device_(device), start_(Clock::now()) {
    api_ = VideoApi();
    const KmCameraRequest request{settings.width, settings.height, settings.exposure, settings.gain,
                                  settings.brightness};
    KmCameraReadback back{};
    handle_ = api_->openCamera(device.c_str(), &request, &back);
    if (handle_ == nullptr) throw SourceError(FillMessage(kCameraOpenMessage, device));
    // The settings the camera actually took, which may differ from the request.
    readback_ = {back.width, back.height, back.exposure, back.gain, back.brightness, back.mjpg != 0};
  }
  // Closing restores the camera's earlier settings.
  ~Camera() override { api_->close(handle_); }
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  bool Next(SourceFrame& frame) override { return Take(frame, true); }
  // Keeps the JPEG without decoding it.
  bool NextForSaving(SourceFrame& frame) override { return Take(frame, false); }
  bool Drop() override {
    // Unlike a file, a camera that fails throws instead of returning false.
    if (api_->grab(handle_) != 1) throw SourceError(FillMessage(kCameraFrameMessage, device_));
    // Dropped frames use up numbers too, so numbers count every frame taken from the camera.
    ++next_;
    return true;
  }
  std::string Name() const override { return device_; }
  bool Live() const override { return true; }
  CameraReadback Readback() const override { return readback_; }

 private:
  bool Take(SourceFrame& frame, bool decode) {
    KmVideoFrame in{};
    if (api_->read(handle_, &in) != 1 || !TakeFrame(in, frame, decode))
      throw SourceError(FillMessage(kCameraFrameMessage, device_));
    frame.number = next_++;
    frame.seconds = SecondsSince(start_);
    return true;
  }

  std::string device_;
  const KmVideoApi* api_ = nullptr;
  void* handle_ = nullptr;
  CameraReadback readback_;
  int next_ = 0;
  Clock::time_point start_;
};

std::string Lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

bool IsVideoFileName(const std::string& path) {
  const size_t dot = path.rfind('.');
  // The dot must come after the last slash: "clips.v2/scan" is not a video name, while
  // "clips/Scan.MKV" gives ".mkv" after lowering and matches.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string extension = Lower(std::string_view(path).substr(dot));
  for (const char* video : {".mp4", ".avi", ".mkv", ".mov", ".webm", ".m4v", ".mjpeg", ".mjpg"})
    if (extension == video) return true;
  return false;
}

std::unique_ptr<FrameSource> OpenVideoFile(const std::string& path) {
  return std::make_unique<VideoFile>(path);
}

std::unique_ptr<CameraSource> OpenCamera(const std::string& device, const CameraSettings& settings) {
  return std::make_unique<Camera>(device, settings);
}

std::unique_ptr<FrameSource> OpenFrameSource(const std::string& name, const CameraSettings& settings) {
  // Names under /dev/ are taken as cameras, then known video extensions as files; every other name
  // goes to numbered image files.
  if (name.rfind("/dev/", 0) == 0) return OpenCamera(name, settings);
  if (IsVideoFileName(name)) return OpenVideoFile(name);
  return OpenNumberedFiles(name);
}

}  // namespace km::devices
