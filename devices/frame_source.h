#pragma once
// Where frames come from: numbered files, a video file, a camera or a
// synthetic camera, behind one small interface. A source knows nothing of
// the scanner board; the capture run drives both.

#include <memory>
#include <string>

#include "common/errors.h"
#include "common/raster.h"

namespace km::devices {

// A camera or video that cannot be opened or stops delivering.
class SourceError : public KelError {
 public:
  using KelError::KelError;
};

struct SourceFrame {
  Raster raster;
  // The frame's JPEG file as the camera compressed it (MJPG), saved as it
  // is; empty when the source delivers pixels only. With it, raster holds
  // exactly what DecodeJpegBytesInto makes of these bytes.
  std::string jpeg;
  int number = 0;      // 0 for the source's first frame, then 1, 2, ...
  double seconds = 0;  // since the source was opened
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame; false when the source has no more (the sequence or
  // the video has ended). SourceError when a camera fails.
  virtual bool Next(SourceFrame& frame) = 0;
  // Takes the next frame and throws it away, without decoding it where the
  // source can (a camera's buffered frames after a change); false at the end.
  virtual bool Drop();
  // The next frame where only its file is wanted (a background frame that
  // is saved): a source that sends JPEG gives the bytes and may leave the
  // raster empty, sparing the decoding.
  virtual bool NextForSaving(SourceFrame& frame) { return Next(frame); }
  // What the user chose ("/dev/video0", "take.mp4", "sim:cylinder").
  virtual std::string Name() const = 0;
  // Whether a frame shows the scene as it is when asked for (a camera, the
  // synthetic camera), not a recording.
  virtual bool Live() const = 0;
};

// The frames Obj0001.jpg, Obj0002.jpg, ... from the chosen one on, decoded
// by the frame-format table; the sequence ends at the first that is missing
// or cannot be read.
std::unique_ptr<FrameSource> OpenNumberedFiles(const std::string& firstFrame);

// Whether the name's extension is one of a video file's.
bool IsVideoFileName(const std::string& path);

// A video file's frames in order: frame k is the k-th decoded frame.
std::unique_ptr<FrameSource> OpenVideoFile(const std::string& path);

// A camera's settings; a value below 0 is left as the camera has it.
struct CameraSettings {
  int width = 1280;
  int height = 720;
  double exposure = -1;
  double gain = -1;
  double brightness = -1;
};
// What the camera reports after the settings were made.
struct CameraReadback {
  int width = 0, height = 0;
  double exposure = 0, gain = 0, brightness = 0;
  bool mjpg = false;
};

// A Video4Linux camera ("/dev/video0"): MJPG at the size, one frame of
// buffer so that a frame is never stale, manual exposure, gain and
// brightness as given. The camera's previous exposure mode, exposure, gain
// and brightness are restored when the source is closed.
class CameraSource : public FrameSource {
 public:
  virtual CameraReadback Readback() const = 0;
};
std::unique_ptr<CameraSource> OpenCamera(const std::string& device, const CameraSettings& settings);

// The source a capture or a scan names: "sim:OBJECT" is handled by the
// caller; a /dev/ path is a camera, a video file name a video, else the
// first of numbered files.
std::unique_ptr<FrameSource> OpenFrameSource(const std::string& name, const CameraSettings& settings);

}  // namespace km::devices
