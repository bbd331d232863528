/*
 * Renders frames of a synthetic scene at the pose a callback reports. Each request records the
 * current pose in a queue and renders the oldest pose kept, so frames lag behind moves and laser
 * switches by bufferedFrames requests.
 */
#include "devices/synthetic_camera.h"

#include <numbers>
#include <utility>

#include "synth/scene_renderer.h"

namespace km::devices {

synth::FrameScene PosedFrame(const synth::SyntheticScene& scene, const ScenePose& pose, int number) {
  synth::FrameScene f = scene.Frame(0);
  // Only the first solid turns, and the scene takes its angle in radians.
  f.solids.at(0).angle = pose.angleDegrees * std::numbers::pi / 180;
  f.sheetOn = pose.laserOn;
  // A seed per frame number gives each frame its own, repeatable noise.
  f.noiseSeed = 5000 + static_cast<uint32_t>(number);
  return f;
}

SyntheticCamera::SyntheticCamera(const synth::SyntheticScene& scene, std::function<ScenePose()> pose,
                                 int bufferedFrames)
    : scene_(scene), pose_(std::move(pose)), buffered_(static_cast<size_t>(std::max(0, bufferedFrames))) {}

ScenePose SyntheticCamera::Advance() {
  queue_.push_back(pose_());
  while (queue_.size() > buffered_ + 1) queue_.pop_front();
  return queue_.front();
}

bool SyntheticCamera::Drop() {
  // Dropping still takes a pose, so the lag stays the same as after a rendered frame.
  Advance();
  ++next_;
  return true;
}

bool SyntheticCamera::Next(SourceFrame& frame) {
  frame.raster = synth::RenderFrame(PosedFrame(scene_, Advance(), next_));
  frame.jpeg.clear();
  frame.number = next_++;
  frame.seconds = 0;
  return true;
}

std::string SyntheticCamera::Name() const {
  return std::string("sim:") + synth::ObjectKindName(scene_.options.object);
}

}  // namespace km::devices
