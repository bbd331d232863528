// libkelmorph_videoio.so: video files and Video4Linux cameras through
// OpenCV's videoio, behind the plain interface of video_module_api.h. The
// only file that includes OpenCV's video headers; loaded on demand by
// video_sources.cpp.

#include <array>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

#include "devices/video_module_api.h"

namespace {

// Properties restored on close, in this order (the exposure mode first, so
// that a manual exposure value is accepted).
constexpr std::array<int, 4> kRestored = {cv::CAP_PROP_AUTO_EXPOSURE, cv::CAP_PROP_EXPOSURE,
                                          cv::CAP_PROP_GAIN, cv::CAP_PROP_BRIGHTNESS};
// Video4Linux's manual exposure mode as OpenCV's V4L2 backend passes it on.
constexpr double kV4l2ManualExposure = 1;

struct Handle {
  cv::VideoCapture capture;
  cv::Mat mat;
  bool camera = false;
  std::array<double, kRestored.size()> previous{};
};

void Quiet() {
  // A file that cannot be read is reported once, by name, by the program.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

void* OpenFile(const char* path) {
  Quiet();
  auto* h = new (std::nothrow) Handle;
  if (h == nullptr) return nullptr;
  try {
    // FFmpeg reads the common containers; the other backends only when it cannot.
    if (h->capture.open(path, cv::CAP_FFMPEG) && h->capture.isOpened()) return h;
    if (h->capture.open(path, cv::CAP_ANY) && h->capture.isOpened()) return h;
  } catch (const cv::Exception&) {
  }
  delete h;
  return nullptr;
}

void* OpenCamera(const char* device, const KmCameraRequest* request, KmCameraReadback* readback) {
  Quiet();
  auto* h = new (std::nothrow) Handle;
  if (h == nullptr) return nullptr;
  try {
    cv::VideoCapture& c = h->capture;
    if (!c.open(device, cv::CAP_V4L2) || !c.isOpened()) {
      delete h;
      return nullptr;
    }
    h->camera = true;
    for (size_t i = 0; i < kRestored.size(); ++i) h->previous[i] = c.get(kRestored[i]);
    c.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    c.set(cv::CAP_PROP_FRAME_WIDTH, request->width);
    c.set(cv::CAP_PROP_FRAME_HEIGHT, request->height);
    c.set(cv::CAP_PROP_BUFFERSIZE, 1);
    if (request->exposure >= 0) {
      c.set(cv::CAP_PROP_AUTO_EXPOSURE, kV4l2ManualExposure);
      c.set(cv::CAP_PROP_EXPOSURE, request->exposure);
    }
    if (request->gain >= 0) c.set(cv::CAP_PROP_GAIN, request->gain);
    if (request->brightness >= 0) c.set(cv::CAP_PROP_BRIGHTNESS, request->brightness);
    readback->mjpg =
        static_cast<int>(c.get(cv::CAP_PROP_FOURCC)) == cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    // The compressed frames as the camera sends them: decoded by the
    // program, and saved without a second compression.
    if (readback->mjpg) c.set(cv::CAP_PROP_CONVERT_RGB, 0);
    readback->width = static_cast<int>(c.get(cv::CAP_PROP_FRAME_WIDTH));
    readback->height = static_cast<int>(c.get(cv::CAP_PROP_FRAME_HEIGHT));
    readback->exposure = c.get(cv::CAP_PROP_EXPOSURE);
    readback->gain = c.get(cv::CAP_PROP_GAIN);
    readback->brightness = c.get(cv::CAP_PROP_BRIGHTNESS);
    return h;
  } catch (const cv::Exception&) {
    delete h;
    return nullptr;
  }
}

int Read(void* handle, KmVideoFrame* frame) {
  auto* h = static_cast<Handle*>(handle);
  try {
    if (!h->capture.read(h->mat) || h->mat.empty()) return h->camera ? -1 : 0;
  } catch (const cv::Exception&) {
    return -1;
  }
  const cv::Mat& m = h->mat;
  if (m.depth() != CV_8U || (m.channels() != 1 && m.channels() != 3)) return -1;
  frame->data = m.data;
  frame->compressed = h->camera && m.rows == 1 && m.channels() == 1;
  frame->size = m.total() * m.elemSize();
  frame->width = m.cols;
  frame->height = m.rows;
  frame->channels = m.channels();
  frame->stride = m.step[0];
  return 1;
}

int Grab(void* handle) {
  auto* h = static_cast<Handle*>(handle);
  try {
    return h->capture.grab() ? 1 : (h->camera ? -1 : 0);
  } catch (const cv::Exception&) {
    return -1;
  }
}

void Close(void* handle) {
  auto* h = static_cast<Handle*>(handle);
  try {
    if (h->camera)
      for (size_t i = 0; i < kRestored.size(); ++i) h->capture.set(kRestored[i], h->previous[i]);
    h->capture.release();
  } catch (const cv::Exception&) {
  }
  delete h;
}

const KmVideoApi kApi = {kKmVideoApiVersion, OpenFile, OpenCamera, Read, Grab, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KmVideoApi* kelmorph_video_api(void) { return &kApi; }
