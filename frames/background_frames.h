#pragma once
// The laser-off frames that the laser-line detector subtracts: one file for
// every frame, or a sequence numbered like the scan's frames.

#include <string>

#include "common/raster.h"
#include "frames/workspace_state.h"

namespace km {

inline constexpr const char* kBackgroundUnreadableMessage = "背景フレーム '%1' を読み込めません";
inline constexpr const char* kBackgroundSizeMessage = "背景フレーム '%1' の大きさがフレームと異なります";

class BackgroundFrames {
 public:
  // path: the settings' Background; empty for none. A name numbered as a
  // sequence (Off0001.jpg) gives frame k of a run the file numbered k above
  // it; any other name (laser_off.png) serves every frame.
  explicit BackgroundFrames(const std::string& path);

  bool Empty() const { return path_.empty(); }
  bool Numbered() const { return numbered_; }

  // The laser-off frame for frame k of the run, which must have the size of
  // frame; nullptr without background. A single file is decoded once. A
  // file that cannot be read or has another size throws FileError naming
  // it: a scan with a wrong background would store a wrong surface.
  const Raster* ForFrame(int k, const Raster& frame);

  // The path of frame k's laser-off file.
  std::string PathOf(int k) const;

 private:
  std::string path_;
  SequenceName name_;
  bool numbered_ = false;
  Raster raster_;
  std::string loaded_;  // path of the file in raster_
};

}  // namespace km
