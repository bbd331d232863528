/*
 * Assembles a simulated scanner from a synthetic scene, a simulated board and a synthetic camera
 * whose pose callback reads the board's angle and laser state, so a CaptureRun over them moves and
 * lights the scene as it would hardware. SetUpSimulatedScan then copies the scene's settings and
 * rectangles into the context and loads a rendered reference frame as the working frame.
 */
#include "capture/simulated_scanner.h"

#include <filesystem>

#include "image_io/image_writers.h"
#include "scan/reference_detection.h"
#include "synth/scene_files.h"
#include "synth/scene_renderer.h"

namespace km::capture {

synth::SyntheticScene MakeSimulatedScene(synth::SynthObjectKind object, int width, int height,
                                         double stepDegrees, int frames) {
  synth::SceneOptions options;
  options.object = object;
  options.width = width;
  options.height = height;
  options.step = stepDegrees;
  options.frames = frames;
  return synth::MakeSyntheticScene(options);
}

std::unique_ptr<devices::SyntheticCamera> MakeSimulatedCamera(const synth::SyntheticScene& scene,
                                                              const devices::SimulatedBoard* board, int laser,
                                                              bool clockwise) {
  // TakeStep negates the board's target when clockwise, so this sign turns it back; with a step of
  // 1.8, step 10 sends the board to -18 and the scene is rendered at 18.
  const double sign = clockwise ? -1 : 1;
  // The callback keeps a raw pointer to the board, so the board must outlive the camera;
  // MakeSimulatedScanner keeps both in the same SimulatedScanner.
  return std::make_unique<devices::SyntheticCamera>(scene, [board, sign, laser] {
    // Without a board, the scene stays at angle 0 with the laser always lit.
    return devices::ScenePose{board != nullptr ? sign * board->Angle() : 0,
                              board == nullptr || board->LaserOn(laser)};
  });
}

std::string WriteSimulatedReferenceFrame(const synth::SyntheticScene& scene, const std::string& directory) {
  std::string path =
      (std::filesystem::path(directory) / synth::ReferenceFileName(FrameFormat::Jpeg)).string();
  WriteJpegFile(path, synth::RenderFrame(scene.ReferenceFrame()), 95);
  return path;
}

std::unique_ptr<SimulatedScanner> MakeSimulatedScanner(synth::SynthObjectKind object, int width, int height,
                                                       double stepDegrees, int frames, int laser,
                                                       bool clockwise, devices::SimFault fault) {
  // The scene and board are stored in s before the camera is made from them.
  auto s = std::make_unique<SimulatedScanner>();
  s->scene = MakeSimulatedScene(object, width, height, stepDegrees, frames);
  s->board = std::make_unique<devices::SimulatedBoard>(fault);
  s->camera = MakeSimulatedCamera(s->scene, s->board.get(), laser, clockwise);
  return s;
}

bool SetUpSimulatedScan(Context& ctx, const SimulatedScanner& scanner, const std::string& directory) {
  synth::FillSceneSettings(scanner.scene, ctx.settings);
  ctx.workspace.scanRect = scanner.scene.scanRect;
  ctx.workspace.referenceRect = scanner.scene.referenceRect;
  const std::string reference = WriteSimulatedReferenceFrame(scanner.scene, directory);
  LoadFramePath(ctx, reference);
  if (ctx.workspace.workingRaster.Empty()) throw FileError(reference + ": the frame cannot be read");
  // True unless reference detection reports NotFound.
  return DetectReference(ctx) != ReferenceOutcome::NotFound;
}

}  // namespace km::capture
