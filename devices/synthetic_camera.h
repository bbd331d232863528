#pragma once
// A synthetic camera: renders a synthetic scene's object on the turntable at
// the platform's angle, lit by the light sheet while laser 1 is on. Like a
// real camera it hands out frames with a delay: each shows the scene as it
// was `bufferedFrames` requests earlier, so a capture must drop that many
// frames after a move or a laser switch.

#include <deque>
#include <functional>
#include <memory>

#include "devices/frame_source.h"
#include "synth/synthetic_scene.h"

namespace km::devices {

// The platform's angle in degrees, counter-clockwise seen from above being
// the scan's direction of turn, and whether the sheet's laser is on.
struct ScenePose {
  double angleDegrees = 0;
  bool laserOn = false;
};

class SyntheticCamera : public FrameSource {
 public:
  SyntheticCamera(const synth::SyntheticScene& scene, std::function<ScenePose()> pose,
                  int bufferedFrames = 2);
  bool Next(SourceFrame& frame) override;
  bool Drop() override;  // not rendered
  std::string Name() const override;
  bool Live() const override { return true; }

 private:
  const synth::SyntheticScene& scene_;
  std::function<ScenePose()> pose_;
  size_t buffered_;
  std::deque<ScenePose> queue_;
  int next_ = 0;

  // The pose the next frame shows, after the request's own pose is queued.
  ScenePose Advance();
};

// The frame of the scene at the pose, as the camera renders it.
synth::FrameScene PosedFrame(const synth::SyntheticScene& scene, const ScenePose& pose, int number);

}  // namespace km::devices
