// Video files and Video4Linux cameras through OpenCV's videoio: the only
// file of the devices that includes OpenCV. Frames leave it as rasters
// (OpenCV's 8-bit BGR is the raster's own byte order) or, from a camera
// that sends MJPG, as the JPEG bytes it sent, decoded by our own decoder.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>
#include <string_view>

#include "devices/device_messages.h"
#include "devices/frame_source.h"
#include "image_io/frame_decoders.h"

namespace km::devices {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An 8-bit picture of one or three channels into the raster.
bool MatToRaster(const cv::Mat& mat, Raster& out) {
  if (mat.empty() || mat.depth() != CV_8U || (mat.channels() != 3 && mat.channels() != 1)) return false;
  out.Reshape(mat.cols, mat.rows);
  for (int r = 0; r < mat.rows; ++r) {
    const uint8_t* in = mat.ptr<uint8_t>(r);
    uint8_t* row = out.Row(r);
    if (mat.channels() == 3) {
      std::memcpy(row, in, static_cast<size_t>(mat.cols) * 3);
    } else {
      for (int c = 0; c < mat.cols; ++c) row[3 * c] = row[3 * c + 1] = row[3 * c + 2] = in[c];
    }
  }
  return true;
}

class VideoFile : public FrameSource {
 public:
  explicit VideoFile(const std::string& path) : path_(path), start_(Clock::now()) {
    // Only a regular file (a FIFO named like a video would block), and
    // OpenCV's own warnings kept off the user's terminal: a file that
    // cannot be read is reported once, by name.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw SourceError(FillMessage(kVideoOpenMessage, path));
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    if (!capture_.open(path, cv::CAP_ANY) || !capture_.isOpened())
      throw SourceError(FillMessage(kVideoOpenMessage, path));
  }
  bool Next(SourceFrame& frame) override {
    if (!capture_.read(mat_) || !MatToRaster(mat_, frame.raster)) return false;
    frame.jpeg.clear();
    frame.number = next_++;
    frame.seconds = SecondsSince(start_);
    return true;
  }
  std::string Name() const override { return path_; }
  bool Live() const override { return false; }

 private:
  std::string path_;
  cv::VideoCapture capture_;
  cv::Mat mat_;
  int next_ = 0;
  Clock::time_point start_;
};

// Properties restored on close, in this order (the exposure mode first, so
// that a manual exposure value is accepted).
constexpr std::array<int, 4> kRestored = {cv::CAP_PROP_AUTO_EXPOSURE, cv::CAP_PROP_EXPOSURE,
                                          cv::CAP_PROP_GAIN, cv::CAP_PROP_BRIGHTNESS};
// Video4Linux's exposure modes as OpenCV's V4L2 backend passes them on.
constexpr double kV4l2ManualExposure = 1;

class Camera : public CameraSource {
 public:
  Camera(const std::string& device, const CameraSettings& settings) : device_(device), start_(Clock::now()) {
    if (!capture_.open(device, cv::CAP_V4L2) || !capture_.isOpened())
      throw SourceError(FillMessage(kCameraOpenMessage, device));
    for (size_t i = 0; i < kRestored.size(); ++i) previous_[i] = capture_.get(kRestored[i]);
    capture_.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    capture_.set(cv::CAP_PROP_FRAME_WIDTH, settings.width);
    capture_.set(cv::CAP_PROP_FRAME_HEIGHT, settings.height);
    capture_.set(cv::CAP_PROP_BUFFERSIZE, 1);
    if (settings.exposure >= 0) {
      capture_.set(cv::CAP_PROP_AUTO_EXPOSURE, kV4l2ManualExposure);
      capture_.set(cv::CAP_PROP_EXPOSURE, settings.exposure);
    }
    if (settings.gain >= 0) capture_.set(cv::CAP_PROP_GAIN, settings.gain);
    if (settings.brightness >= 0) capture_.set(cv::CAP_PROP_BRIGHTNESS, settings.brightness);
    const int fourcc = static_cast<int>(capture_.get(cv::CAP_PROP_FOURCC));
    readback_.mjpg = fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    // The compressed frames as the camera sends them: decoded here, and
    // saved without a second compression.
    if (readback_.mjpg) capture_.set(cv::CAP_PROP_CONVERT_RGB, 0);
    readback_.width = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
    readback_.height = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
    readback_.exposure = capture_.get(cv::CAP_PROP_EXPOSURE);
    readback_.gain = capture_.get(cv::CAP_PROP_GAIN);
    readback_.brightness = capture_.get(cv::CAP_PROP_BRIGHTNESS);
  }

  ~Camera() override {
    for (size_t i = 0; i < kRestored.size(); ++i) capture_.set(kRestored[i], previous_[i]);
    capture_.release();
  }

  bool Next(SourceFrame& frame) override {
    if (!capture_.read(mat_)) throw SourceError(FillMessage(kCameraFrameMessage, device_));
    const bool compressed = mat_.rows == 1 && mat_.depth() == CV_8U && mat_.channels() == 1;
    if (compressed) {
      frame.jpeg.assign(reinterpret_cast<const char*>(mat_.data), mat_.total());
      if (!DecodeJpegBytesInto(mat_.data, mat_.total(), frame.raster, nullptr))
        throw SourceError(FillMessage(kCameraFrameMessage, device_));
    } else {
      frame.jpeg.clear();
      if (!MatToRaster(mat_, frame.raster)) throw SourceError(FillMessage(kCameraFrameMessage, device_));
    }
    frame.number = next_++;
    frame.seconds = SecondsSince(start_);
    return true;
  }
  bool Drop() override {
    if (!capture_.grab()) throw SourceError(FillMessage(kCameraFrameMessage, device_));
    ++next_;
    return true;
  }
  std::string Name() const override { return device_; }
  bool Live() const override { return true; }
  CameraReadback Readback() const override { return readback_; }

 private:
  std::string device_;
  cv::VideoCapture capture_;
  cv::Mat mat_;
  std::array<double, kRestored.size()> previous_{};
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
  if (name.rfind("/dev/", 0) == 0) return OpenCamera(name, settings);
  if (IsVideoFileName(name)) return OpenVideoFile(name);
  return OpenNumberedFiles(name);
}

}  // namespace km::devices
