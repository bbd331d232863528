#include "capture/simulated_scanner.h"

#include <filesystem>

#include "image_io/image_writers.h"
#include "scan/reference_detection.h"
#include "synth/scene_files.h"
#include "synth/scene_renderer.h"

namespace km::capture {

std::unique_ptr<SimulatedScanner> MakeSimulatedScanner(synth::SynthObjectKind object, int width, int height,
                                                       double stepDegrees, int frames, int laser,
                                                       bool clockwise, devices::SimFault fault) {
  auto s = std::make_unique<SimulatedScanner>();
  synth::SceneOptions options;
  options.object = object;
  options.width = width;
  options.height = height;
  options.step = stepDegrees;
  options.frames = frames;
  s->scene = synth::MakeSyntheticScene(options);
  s->board = std::make_unique<devices::SimulatedBoard>(fault);
  const devices::SimulatedBoard* board = s->board.get();
  const double sign = clockwise ? -1 : 1;
  s->camera = std::make_unique<devices::SyntheticCamera>(s->scene, [board, sign, laser] {
    return devices::ScenePose{sign * board->Angle(), board->LaserOn(laser)};
  });
  return s;
}

bool SetUpSimulatedScan(Context& ctx, const SimulatedScanner& scanner, const std::string& directory) {
  synth::FillSceneSettings(scanner.scene, ctx.settings);
  ctx.workspace.scanRect = scanner.scene.scanRect;
  ctx.workspace.referenceRect = scanner.scene.referenceRect;
  const std::string reference =
      (std::filesystem::path(directory) / synth::ReferenceFileName(FrameFormat::Jpeg)).string();
  WriteJpegFile(reference, synth::RenderFrame(scanner.scene.ReferenceFrame()), 95);
  LoadFramePath(ctx, reference);
  if (ctx.workspace.workingRaster.Empty()) throw FileError(reference + ": the frame cannot be read");
  return DetectReference(ctx) != ReferenceOutcome::NotFound;
}

}  // namespace km::capture
