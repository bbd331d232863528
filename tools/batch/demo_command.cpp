// kelmorph-batch demo: renders a synthetic scan of a vase on the turntable,
// then does what a user does in the windows with those files (LOAD the
// reference frame, drag, Ref_read, LOAD the first frame, drag, SCAN, SAVE),
// and reports how exact the model is against the true vase.

#include <unistd.h>

#include <QCommandLineParser>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/context.h"
#include "calib/settings_file.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "export/save_command.h"
#include "headless/headless_platform.h"
#include "image_io/image_writers.h"
#include "synth/accuracy.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"
#include "tools/batch/scene_options.h"

namespace km::batch {
namespace {

using namespace km::synth;

const char* kDemoUsage =
    "usage: kelmorph-batch demo [DIR] [--object cylinder|sphere|vase|box]\n"
    "           [--mode rotation|slide|scan] [--frames N] [--size WxH] [--subpixel]\n"
    "           [--detector standard|laser] [--laser COLOUR] [--background FILE]\n"
    "Renders a synthetic light-section scan into DIR (default ./kelmorph-demo):\n"
    "a vase turned on the turntable, 91 frames of 1024x768 (Obj0001.jpg, ...),\n"
    "the reference staircase (Ref.jpg), the settings file kelmorph.cfg and\n"
    "scene.json. Then it loads the settings, finds the reference points on\n"
    "Ref.jpg (Ref_read), scans the frames, saves the model as Obj0001.dxf and\n"
    "Obj0001.wrl (VRML 2.0) in DIR, and prints how far the scanned points lie\n"
    "from the true surface. The options replace the demo's object, mode, frame\n"
    "count and frame size. It then scans the frames once more with the other\n"
    "stripe detector, calibrated with its own Ref_read, and prints the accuracy\n"
    "of both side by side. --subpixel makes the sub-pixel detector the one whose\n"
    "model is saved. With --detector laser the laser-line detector's model is\n"
    "saved and compared with the other detector (the demo's stripe is white:\n"
    "--laser white). A folder that cannot be written exits with status 2.\n";

constexpr SynthObjectKind kDemoObject = SynthObjectKind::Vase;
constexpr SynthMode kDemoMode = SynthMode::Rotation;
constexpr int kDemoFrames = 91;
constexpr int kDemoWidth = 1024;
constexpr int kDemoHeight = 768;
constexpr FrameFormat kDemoFormat = FrameFormat::Jpeg;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "0.123" with three significant decimals for the small distances.
std::string Distance(double value) { return FixedText(value, 3); }

// The frame that the scan would read after the scene's last one, if a
// previous run left it in the folder.
std::optional<std::filesystem::path> StaleNextFrame(const std::filesystem::path& dir, int frames) {
  const std::filesystem::path next = dir / FrameFileName(frames, kDemoFormat);
  std::error_code error;
  if (std::filesystem::exists(next, error)) return next;
  return std::nullopt;
}

}  // namespace

int DemoCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const SceneOptionSet sceneOptions;
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  const QCommandLineOption subpixelOption("subpixel", "Save the model of the sub-pixel detector.");
  const DetectorOptions detectorOptions;
  sceneOptions.AddTo(parser);
  detectorOptions.AddTo(parser);
  parser.addOption(subpixelOption);
  parser.addOption(helpOption);
  const QString usage = QString::fromUtf8(kDemoUsage) + QString::fromUtf8(kDetectorUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(usage.toUtf8().constData(), stdout);
    return 0;
  }
  if (std::string error; !detectorOptions.Check(parser, error)) return UsageError(usage, error);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return UsageError(usage, "one DIR only");
  SceneOptions options;
  options.object = kDemoObject;
  options.mode = kDemoMode;
  options.frames = kDemoFrames;
  options.width = kDemoWidth;
  options.height = kDemoHeight;
  if (const auto error = sceneOptions.Read(parser, options)) return UsageError(usage, *error);

  // On the turntable the last frame shows the object as the first does, one
  // full turn later, so that SAVE joins the model all round.
  if (options.mode == SynthMode::Rotation && options.frames > 1) options.step = 360.0 / (options.frames - 1);

  SyntheticScene scene;
  try {
    scene = MakeSyntheticScene(options);
  } catch (const SceneError& e) {
    return UsageError(usage, e.what());
  }

  const std::string directory =
      positional.isEmpty() ? std::string("kelmorph-demo") : PathArg(positional.first());
  const std::filesystem::path dir(directory);
  // The scan goes on while the next numbered frame exists: frames of an
  // earlier, longer run in the same folder would join this one.
  if (const auto stale = StaleNextFrame(dir, scene.frames))
    return Failure("kelmorph-batch: " + stale->string() +
                   " is left from an earlier run and the scan would read it as the next frame; "
                   "choose another folder or remove the frames after " +
                   FrameFileName(scene.frames - 1, kDemoFormat));

  const bool showProgress = isatty(fileno(stderr)) != 0;
  const auto renderStart = std::chrono::steady_clock::now();
  try {
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    WriteSyntheticScene(
        scene, dir.string(), kDemoFormat,
        [&](int done, int total) {
          if (!showProgress) return;
          std::fprintf(stderr, "\rrendering frame %d of %d", done, total);
          if (done == total) std::fputc('\n', stderr);
          std::fflush(stderr);
        },
        threads);
  } catch (const KelError& e) {
    if (showProgress) std::fputc('\n', stderr);
    return Failure("kelmorph-batch: cannot write the demo into " + directory + ": " + e.what());
  }
  const double renderSeconds = SecondsSince(renderStart);

  const bool subpixel = parser.isSet(subpixelOption);
  BatchPlatform platform;
  Context ctx(platform);
  // The scene's settings file has no Sub-pixel line: loading it keeps this tick.
  ctx.settings.CheckBox5 = subpixel;
  detectorOptions.Apply(parser, ctx.settings);
  const bool laserLine = ctx.settings.detector.index == kDetectorLaserLine;
  ScanAccuracy otherAccuracy;
  double scanSeconds = 0, saveSeconds = 0;
  ModelFileStats stats;
  std::string dxfPath, vrmlPath;
  {
    const auto scanStart = std::chrono::steady_clock::now();
    // The same steps as a user's in the windows; a failed Ref_read's
    // message has gone to standard error already.
    if (!ScanSceneFolder(ctx, scene, directory, kDemoFormat)) return 2;
    scanSeconds = SecondsSince(scanStart);

    // SAVE twice: Output mode DXF, then VRML 2.0.
    const auto saveStart = std::chrono::steady_clock::now();
    for (const int outputMode : {kOutputDxf, kOutputVrml2}) {
      ctx.settings.RadioGroup1.index = outputMode;
      const std::string extension = OutputExtension(outputMode);
      ctx.workspace.sequenceName.extension = extension;
      const std::string path = (dir / (ctx.workspace.sequenceName.displayName + extension)).string();
      stats = WriteModelFile(ctx, path);
      (outputMode == kOutputDxf ? dxfPath : vrmlPath) = path;
    }
    saveSeconds = SecondsSince(saveStart);

    // The other detector over the same files, with its own Ref_read.
    BatchPlatform otherPlatform;
    Context other(otherPlatform);
    other.settings.CheckBox5 = !subpixel;
    if (!ScanSceneFolder(other, scene, directory, kDemoFormat)) return 2;
    otherAccuracy = MeasureScanAccuracy(scene, *other.store, other.workspace.frameCounter);
  }

  const ScanAccuracy accuracy = MeasureScanAccuracy(scene, *ctx.store, ctx.workspace.frameCounter);
  const CalibrationBlock& c = ctx.calib;
  // The geometry the last scanned frame was rendered with (in Scan mode the
  // light sheet turns from frame to frame).
  const LightSectionCalibration truth =
      scene.Frame(std::clamp(ctx.workspace.frameCounter, 0, scene.frames - 1)).calib;
  const double pixelSize = PixelSizeAtDepth(truth, truth.Z0);
  const double rowShare = accuracy.stripeRows > 0
                              ? 100.0 * static_cast<double>(accuracy.rowsWithPoints) / accuracy.stripeRows
                              : 0;

  std::printf("Kel-Morph demo: a %s, %s mode, %d frames of %dx%d in %s\n", ObjectKindName(options.object),
              ModeName(options.mode), scene.frames, scene.Width(), scene.Height(), directory.c_str());
  // In Scan mode every frame recalibrates from its own view of the staircase.
  std::printf("calibration from %s: XL %s h %s Z0 %s f %s (rendered with XL %s h %s Z0 %s f %s)\n",
              options.mode == SynthMode::Scan ? "the last frame" : "Ref.jpg", FixedText(c.XL, 3).c_str(),
              FixedText(c.h, 3).c_str(), FixedText(c.Z0, 3).c_str(), FixedText(c.f, 3).c_str(),
              FixedText(truth.XL, 3).c_str(), FixedText(truth.h, 3).c_str(), FixedText(truth.Z0, 3).c_str(),
              FixedText(truth.f, 3).c_str());
  std::printf("frames: %d points: %lld vertices: %lld faces: %lld\n", ctx.workspace.frameCounter + 1,
              StoredPointCount(*ctx.store, ctx.workspace.frameCounter), stats.vertices, stats.faces);
  std::printf("model: %s %s\n", dxfPath.c_str(), vrmlPath.c_str());
  std::printf("seconds: render %s scan %s save %s\n", FixedText(renderSeconds, 2).c_str(),
              FixedText(scanSeconds, 2).c_str(), FixedText(saveSeconds, 2).c_str());
  std::printf("distance from the true surface (mm): median %s 95th percentile %s largest %s\n",
              Distance(accuracy.median).c_str(), Distance(accuracy.percentile95).c_str(),
              Distance(accuracy.largest).c_str());
  if (accuracy.bridgingPoints > 0)
    std::printf("%lld points bridge rows where the %s hides the stripe: filled in, up to %s mm off\n",
                accuracy.bridgingPoints, ObjectKindName(options.object),
                Distance(accuracy.bridgingLargest).c_str());
  std::printf("pixel size at the turntable axis (mm): %s\n", Distance(pixelSize).c_str());
  // Both detectors, each calibrated with its own Ref_read.
  // With the laser-line detector its row comes first, then the detector
  // of the other scan.
  const ScanAccuracy& edge = subpixel || laserLine ? otherAccuracy : accuracy;
  const ScanAccuracy& refined = subpixel || laserLine ? accuracy : otherAccuracy;
  const char* firstName = laserLine ? (subpixel ? "edge" : "sub-pixel") : "edge";
  const char* secondName = laserLine ? "laser line" : "sub-pixel";
  std::printf("detector    median  95%%     largest (mm)  median  95%%     largest (pixels at the axis)\n");
  for (const auto& [name, a] : {std::pair<const char*, const ScanAccuracy&>{firstName, edge},
                                std::pair<const char*, const ScanAccuracy&>{secondName, refined}}) {
    std::printf("%-11s %-7s %-7s %-13s %-7s %-7s %s\n", name, Distance(a.median).c_str(),
                Distance(a.percentile95).c_str(), Distance(a.largest).c_str(),
                FixedText(a.median / pixelSize, 2).c_str(), FixedText(a.percentile95 / pixelSize, 2).c_str(),
                FixedText(a.largest / pixelSize, 2).c_str());
  }
  std::printf("stripe kept in %s%% of the %lld rows and %d of the %d frames where it falls on the %s\n",
              FixedText(rowShare, 1).c_str(), accuracy.stripeRows, accuracy.framesWithPoints,
              accuracy.framesWithStripe, ObjectKindName(options.object));
  std::fflush(stdout);
  return 0;
}

}  // namespace km::batch
