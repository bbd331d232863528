#pragma once
// The simulated scanner: a synthetic object on the simulated board's
// turntable, seen by the synthetic camera, with the scene's own settings,
// rectangles and reference frame, so that a whole capture runs without
// hardware.

#include <memory>
#include <string>

#include "app/context.h"
#include "devices/simulated_board.h"
#include "devices/synthetic_camera.h"
#include "synth/synthetic_scene.h"

namespace km::capture {

struct SimulatedScanner {
  synth::SyntheticScene scene;
  std::unique_ptr<devices::SimulatedBoard> board;
  std::unique_ptr<devices::SyntheticCamera> camera;
};

// The scanner with the object, frame size and a turn of `frames` steps of
// `stepDegrees`; the camera sees the platform turned the board's way
// (clockwise: the board's positive moves turn it clockwise seen from above)
// lit while `laser` is on. Throws SceneError for a scene that cannot be.
std::unique_ptr<SimulatedScanner> MakeSimulatedScanner(synth::SynthObjectKind object, int width, int height,
                                                       double stepDegrees, int frames, int laser,
                                                       bool clockwise, devices::SimFault fault = {});

// The scene's settings and rectangles into the context, and Ref_read on its
// reference frame, saved as Ref.jpg in directory. False when Ref_read does
// not find the reference body (its message shown).
bool SetUpSimulatedScan(Context& ctx, const SimulatedScanner& scanner, const std::string& directory);

}  // namespace km::capture
