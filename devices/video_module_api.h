#pragma once
// The interface of the video module (libkelmorph_videoio.so), which holds
// every call into OpenCV's videoio. It is loaded only when a video file or a
// camera is opened: OpenCV's video libraries (FFmpeg, GStreamer and the
// hundreds of libraries behind them) then cost nothing to a program that
// never opens one. Plain C, so that the module shares no C++ types with the
// programs.

#include <stddef.h>
#include <stdint.h>

extern "C" {

// A camera's settings; a value below 0 is left as the camera has it.
struct KmCameraRequest {
  int width, height;
  double exposure, gain, brightness;
};
struct KmCameraReadback {
  int width, height;
  double exposure, gain, brightness;
  int mjpg;
};

// One frame, valid until the next call on the same handle: either the
// compressed JPEG bytes (compressed = 1: data, size) or 8-bit pixels of one
// or three channels in the order blue, green, red (width, height,
// channels, stride bytes from row to row).
struct KmVideoFrame {
  const uint8_t* data;
  size_t size;
  int compressed;
  int width, height, channels;
  size_t stride;
};

struct KmVideoApi {
  int version;  // kKmVideoApiVersion
  // NULL when the file or device cannot be opened.
  void* (*openFile)(const char* path);
  // Sets MJPG, the size, a buffer of one frame and the settings; the
  // camera's earlier exposure mode, exposure, gain and brightness are
  // restored by close.
  void* (*openCamera)(const char* device, const struct KmCameraRequest* request,
                      struct KmCameraReadback* readback);
  // 1: a frame; 0: the end of a file; -1: a camera that failed.
  int (*read)(void* handle, struct KmVideoFrame* frame);
  // Takes the next frame without decoding it; 1, 0 or -1 as read.
  int (*grab)(void* handle);
  void (*close)(void* handle);
};

inline constexpr int kKmVideoApiVersion = 1;
inline constexpr const char* kKmVideoApiSymbol = "kelmorph_video_api";

const struct KmVideoApi* kelmorph_video_api(void);
}
