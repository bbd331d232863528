#pragma once
// The simulated scanner: a synthetic object on the simulated board's
// turntable, seen by the synthetic camera, with the scene's own settings,
// rectangles and reference frame, so that a whole capture runs without
// hardware. The one place that builds it, for the Capture window and
// kelmorph-batch capture alike.

#include <memory>
#include <string>

#include "app/context.h"
#include "devices/simulated_board.h"
#include "devices/synthetic_camera.h"
#include "synth/synthetic_scene.h"

namespace km::capture {

// The scene of the object at the frame size, a turn of `frames` steps of
// `stepDegrees`. Throws SceneError for a scene that cannot be.
synth::SyntheticScene MakeSimulatedScene(synth::SynthObjectKind object, int width, int height,
                                         double stepDegrees, int frames);

// The synthetic camera of the scene: it sees the platform turned the
// board's way (clockwise: the board's positive moves turn it clockwise seen
// from above), lit while `laser` is on. Without a board (a real board, or
// none) the platform stays at 0 and the laser on. The scene and the board
// must outlive the camera.
std::unique_ptr<devices::SyntheticCamera> MakeSimulatedCamera(const synth::SyntheticScene& scene,
                                                              const devices::SimulatedBoard* board, int laser,
                                                              bool clockwise);

// The scene's reference frame saved as Ref.jpg in directory; its path.
std::string WriteSimulatedReferenceFrame(const synth::SyntheticScene& scene, const std::string& directory);

struct SimulatedScanner {
  synth::SyntheticScene scene;
  std::unique_ptr<devices::SimulatedBoard> board;
  std::unique_ptr<devices::SyntheticCamera> camera;
};

// Scene, board (with its fault) and camera together.
std::unique_ptr<SimulatedScanner> MakeSimulatedScanner(synth::SynthObjectKind object, int width, int height,
                                                       double stepDegrees, int frames, int laser,
                                                       bool clockwise, devices::SimFault fault = {});

// The scene's settings and rectangles into the context, and Ref_read on its
// reference frame (WriteSimulatedReferenceFrame). False when Ref_read does
// not find the reference body (its message shown).
bool SetUpSimulatedScan(Context& ctx, const SimulatedScanner& scanner, const std::string& directory);

}  // namespace km::capture
