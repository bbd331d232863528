// kelmorph-batch capture: drives the scanner board and a camera round the
// turntable, saves every frame with its background frame and angle, and
// scans them as they come, as the Capture window does. kelmorph-batch
// devices: the cameras and serial ports found.

#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "capture/capture_run.h"
#include "capture/simulated_scanner.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "devices/board_dialect.h"
#include "devices/device_list.h"
#include "devices/frame_source.h"
#include "devices/scanner_board.h"
#include "devices/simulated_board.h"
#include "export/save_command.h"
#include "scan/reference_detection.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"
#include "tools/batch/scene_options.h"
#include "tools/batch/settings_arg.h"
#include "tools/batch/text_checks.h"

namespace km::batch {
namespace {

// Usage of capture, printed for -h and after a usage error.
const char* kCaptureUsage =
    "usage: kelmorph-batch capture --camera DEVICE|sim:OBJECT|FILE --board PORT|sim --out DIR\n"
    "           [--frames N] [--step DEGREES] [--settle N] [--force] [--direction ccw|cw]\n"
    "           [--baud N] [--speed DEG/S] [--reply-timeout SECONDS] [--laser 1|2]\n"
    "           [--size WxH] [--exposure E] [--gain G] [--brightness B] [--sim-fault FAULT]\n"
    "           [--settings FILE.cfg] [--scan-rect X1,Y1,X2,Y2] [--ref-rect X1,Y1,X2,Y2]\n"
    "           [--ref-read | --ref-frame FILE] [--subpixel] [--format FORMAT] [-o OUT]\n"
    "           [--detector standard|laser] [--laser-colour COLOUR] [--calibration FILE.json]\n"
    "Captures a turn of the turntable and scans it as it goes. For each step the\n"
    "laser is switched off and the background frame taken, then the laser on and\n"
    "the frame taken, each after dropping the --settle frames (default 2) the\n"
    "camera had buffered; DIR receives Obj0001.jpg, Off0001.jpg, ... and\n"
    "angles.txt (the platform's angle in degrees per frame, counter-clockwise\n"
    "seen from above). The run stops after --frames frames, by default after a\n"
    "full turn of --step degrees (default: the settings' step angle). A sequence\n"
    "already in DIR is replaced only with --force (its files are removed first).\n"
    "--camera: a Video4Linux device (/dev/video0; MJPG at --size, default\n"
    "1280x720, with the manual --exposure, --gain and --brightness given; its\n"
    "settings are restored at the end), a video file or the first of numbered\n"
    "frames, or sim:cylinder, sim:sphere, sim:vase or sim:box: a synthetic camera\n"
    "that renders that object (--size, default 1024x768) on the simulated\n"
    "turntable, with the scene's settings, rectangles and reference frame\n"
    "(Ref.jpg in DIR) unless given.\n"
    "--board: the scanner board's serial port (--baud, default 115200, 8N1), or\n"
    "sim: a simulated board on a pseudo-terminal. --direction says which way the\n"
    "board's positive moves turn the platform (default ccw). --reply-timeout is\n"
    "the wait for an answer beyond a move's time (default 2 s). --sim-fault makes\n"
    "the simulated board fail once at a command, to see how a run ends: no-banner,\n"
    "dropped-ok@N, error@N, late-reply@N, reset@N, link-closed@N, garbage@N.\n"
    "The scan options are those of kelmorph-batch scan; the model is saved as\n"
    "there (default: DIR/Obj0001 with the format's extension). --laser-colour is\n"
    "scan's --laser. The live scan reads what a later scan of DIR reads: with\n"
    "--detector laser the run's own laser-off frames (DIR/Off0001.jpg, ...),\n"
    "with --calibration the run's own platform angles (DIR/angles.txt).\n"
    "Ctrl+C stops after the current frame and saves the model. A fault of the\n"
    "board or camera ends the run with its message and status 2, the lasers and\n"
    "the motor off, and the frames taken so far complete in DIR.\n";

// Usage of devices, printed for -h and after a usage error.
const char* kDevicesUsage =
    "usage: kelmorph-batch devices\n"
    "Lists the cameras (/dev/video*) and serial ports found, and the simulated\n"
    "devices that kelmorph-batch capture accepts.\n";

// Set by SIGINT or SIGTERM: the run stops after the current frame.
std::atomic<bool> cancelRequested{false};
// Only sets the atomic flag and does no other work in signal context. The run and CapturePlatform
// poll the flag.
extern "C" void RequestCancel(int) { cancelRequested = true; }

// While it lives, Ctrl+C and a kill ask the run to stop instead of ending
// the process with the lasers on.
class CancelOnSignal {
 public:
  // Clears any earlier request first, so a stop asked during a previous run does not end this one
  // at once. The old SIGINT and SIGTERM actions are saved for the destructor.
  CancelOnSignal() {
    cancelRequested = false;
    struct sigaction action {};
    action.sa_handler = RequestCancel;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  // Puts back the actions saved by the constructor, so after the capture Ctrl+C acts as it did
  // before.
  ~CancelOnSignal() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  // A copy would restore the saved actions a second time, possibly over handlers installed in
  // between.
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;

 private:
  // The actions in force before this object installed RequestCancel.
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

// The scan polls ScanCancelRequested, so a signal stops the scan too. ShowPicture does nothing, so
// no picture is shown during the run.
class CapturePlatform : public BatchPlatform {
 public:
  bool ScanCancelRequested(int, const std::string&) override { return cancelRequested.load(); }
  void ShowPicture(const Raster&) override {}
};

// Rejects text that is not a number, infinity, NaN, zero and negatives; for example, "0.5" gives
// 0.5 and "0" gives nothing.
std::optional<double> PositiveNumber(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

// Takes no arguments besides -h. It lists what the device probes find, then the simulated names,
// which are always printed.
int DevicesCommand(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOption(helpOption);
  if (!parser.parse(args)) return UsageError(kDevicesUsage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kDevicesUsage, stdout);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) return UsageError(kDevicesUsage, "no arguments expected");
  std::printf("cameras:\n");
  const auto cameras = devices::FindCameras();
  if (cameras.empty()) std::printf("  (none)\n");
  for (const auto& c : cameras) std::printf("  %s  %s\n", c.path.c_str(), c.description.c_str());
  std::printf("serial ports:\n");
  const auto ports = devices::FindSerialPorts();
  if (ports.empty()) std::printf("  (none)\n");
  for (const auto& p : ports) std::printf("  %s  %s\n", p.path.c_str(), p.description.c_str());
  std::printf("simulated:\n  camera sim:cylinder sim:sphere sim:vase sim:box\n  board sim\n");
  return 0;
}

// Order of work: validate all options, load settings and build a synthetic scene if asked, open
// the board and camera, prepare DIR, find the reference, capture and scan under signal handling,
// switch the board off, then save the model.
int CaptureCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption cameraOption("camera", "Camera, sim:OBJECT or file.", "DEVICE");
  const QCommandLineOption boardOption("board", "The board's serial port, or sim.", "PORT");
  const QCommandLineOption outOption("out", "Folder of the frames.", "DIR");
  const QCommandLineOption framesOption("frames", "Frames to take.", "N");
  const QCommandLineOption stepOption("step", "Degrees from frame to frame.", "DEGREES");
  const QCommandLineOption settleOption("settle", "Frames dropped after each change.", "N");
  const QCommandLineOption forceOption("force", "Replace a sequence in DIR.");
  const QCommandLineOption directionOption("direction", "Turn of the board's positive moves.", "ccw|cw");
  const QCommandLineOption baudOption("baud", "Baud rate.", "N");
  const QCommandLineOption speedOption("speed", "Turntable speed.", "DEG/S");
  const QCommandLineOption replyOption("reply-timeout", "Wait for an answer.", "SECONDS");
  const QCommandLineOption laserOption("laser", "The laser that draws the line.", "1|2");
  const QCommandLineOption sizeOption("size", "Frame size.", "WxH");
  const QCommandLineOption exposureOption("exposure", "Manual exposure.", "E");
  const QCommandLineOption gainOption("gain", "Gain.", "G");
  const QCommandLineOption brightnessOption("brightness", "Brightness.", "B");
  const QCommandLineOption faultOption("sim-fault", "A fault of the simulated board.", "FAULT");
  const QCommandLineOption settingsOption("settings", "Settings file to load first.", "FILE.cfg");
  const QCommandLineOption scanRectOption("scan-rect", "Scan rectangle.", "X1,Y1,X2,Y2");
  const QCommandLineOption refRectOption("ref-rect", "Reference rectangle.", "X1,Y1,X2,Y2");
  const QCommandLineOption refReadOption("ref-read", "Find the reference points on the first frame.");
  const QCommandLineOption refFrameOption("ref-frame", "Frame to find the reference points on.", "FILE");
  const QCommandLineOption subpixelOption("subpixel", "Tick Sub-pixel.");
  const QCommandLineOption formatOption("format", "Output format.", "FORMAT");
  const QCommandLineOption outputOption({"o", "output"}, "Model file to write.", "OUT");
  const QCommandLineOption calibrationOption("calibration", "Scanner calibration file.", "FILE.json");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  // --laser is the board's laser here; the laser detector's colour has a name of its own.
  DetectorOptions detectorOptions;
  // Renamed before AddTo, so "laser" stays free for the board's laser number added below.
  detectorOptions.laser =
      QCommandLineOption("laser-colour", "Laser colour of the laser detector.", "red|green|blue|white");
  detectorOptions.AddTo(parser);
  parser.addOption(calibrationOption);
  parser.addOptions({cameraOption,     boardOption,    outOption,       framesOption,   stepOption,
                     settleOption,     forceOption,    directionOption, baudOption,     speedOption,
                     replyOption,      laserOption,    sizeOption,      exposureOption, gainOption,
                     brightnessOption, faultOption,    settingsOption,  scanRectOption, refRectOption,
                     refReadOption,    refFrameOption, subpixelOption,  formatOption,   outputOption,
                     helpOption});
  const QString usage = QString::fromUtf8(kCaptureUsage);
  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kCaptureUsage, stdout);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) return UsageError(usage, "no positional arguments expected");
  if (std::string error; !detectorOptions.Check(parser, error)) return UsageError(usage, error);
  // Capture takes its own laser-off frames, so a background file from the detector options is
  // refused.
  if (parser.isSet(detectorOptions.background))
    return UsageError(usage, "--background: the capture subtracts the laser-off frames it takes itself");
  for (const QCommandLineOption* option : {&cameraOption, &boardOption, &outOption})
    if (!parser.isSet(*option))
      return UsageError(usage, "--" + option->names().first().toStdString() + " is required");
  // Every option that takes a value may appear once. The message uses the last name, so -o given
  // twice is reported as --output.
  for (const QCommandLineOption* option :
       {&cameraOption, &boardOption,     &outOption,        &framesOption,  &stepOption,
        &settleOption, &directionOption, &baudOption,       &speedOption,   &replyOption,
        &laserOption,  &sizeOption,      &exposureOption,   &gainOption,    &brightnessOption,
        &faultOption,  &settingsOption,  &scanRectOption,   &refRectOption, &refFrameOption,
        &formatOption, &outputOption,    &calibrationOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().last().toStdString() + " given more than once");
  }

  capture::CaptureOptions options;
  options.directory = PathArg(parser.value(outOption));
  options.force = parser.isSet(forceOption);
  // Leaves value at its default when the option is absent. Otherwise it parses into value and
  // reports whether the result is a whole number within low..high.
  const auto wholeOption = [&](const QCommandLineOption& option, int low, int high, int& value) {
    if (!parser.isSet(option)) return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    return ok && value >= low && value <= high;
  };
  // Up to the point store's frame limit. When --frames is absent, options.frames keeps its
  // default, which the code below treats as a full turn when it is 0.
  if (!wholeOption(framesOption, 1, PointCloudStore::MaxFrames, options.frames))
    return UsageError(
        usage, "--frames must be a whole number from 1 to " + std::to_string(PointCloudStore::MaxFrames));
  if (!wholeOption(settleOption, 0, 100, options.settle))
    return UsageError(usage, "--settle must be a whole number from 0 to 100");
  if (!wholeOption(laserOption, 1, devices::kLaserCount, options.laser))
    return UsageError(usage, "--laser must be 1 or 2");
  int baud = devices::kDefaultBaud;
  // Rates from 1200 to 4000000 are accepted; the default is the device layer's baud rate.
  if (!wholeOption(baudOption, 1200, 4000000, baud)) return UsageError(usage, "--baud must be a baud rate");
  if (parser.isSet(directionOption)) {
    const QString d = parser.value(directionOption);
    if (d != "ccw" && d != "cw") return UsageError(usage, "--direction must be ccw or cw");
    options.clockwise = d == "cw";
  }
  std::optional<double> step;
  // step is assigned inside the condition, so it stays empty when --step is absent and later
  // defaults apply.
  if (parser.isSet(stepOption) && !(step = PositiveNumber(parser.value(stepOption))))
    return UsageError(usage, "--step must be a positive number of degrees");
  devices::BoardOptions boardOptions;
  if (parser.isSet(speedOption)) {
    const auto speed = PositiveNumber(parser.value(speedOption));
    if (!speed) return UsageError(usage, "--speed must be a positive number of degrees per second");
    boardOptions.speedDegreesPerSecond = *speed;
  }
  if (parser.isSet(replyOption)) {
    const auto wait = PositiveNumber(parser.value(replyOption));
    // The reply margin must be positive and at most 600 seconds.
    if (!wait || *wait > 600)
      return UsageError(usage, "--reply-timeout must be a number of seconds up to 600");
    boardOptions.replyMarginSeconds = *wait;
  }
  const std::string cameraName = PathArg(parser.value(cameraOption));
  // Prefix test: true only when the name starts with "sim:".
  const bool simCamera = cameraName.rfind("sim:", 0) == 0;
  const bool simBoard = parser.value(boardOption) == "sim";
  std::optional<devices::SimFault> fault;
  if (parser.isSet(faultOption)) {
    if (!simBoard) return UsageError(usage, "--sim-fault needs --board sim");
    fault = devices::ParseSimFault(parser.value(faultOption).toStdString());
    if (!fault) return UsageError(usage, "--sim-fault must be a fault such as dropped-ok@5");
    // Half a second past the reply wait, so a late reply just misses it. With a 2 s margin, the
    // reply comes at 2.5 s.
    fault->lateSeconds = boardOptions.replyMarginSeconds + 0.5;  // just too late
  }
  devices::CameraSettings cameraSettings;
  if (parser.isSet(sizeOption)) {
    const auto size = ParseSizeArg(parser.value(sizeOption));
    if (!size) return UsageError(usage, "--size needs WxH");
    cameraSettings.width = size->first;
    cameraSettings.height = size->second;
  }
  // Exposure, gain and brightness share one check: each must parse as a number of 0 or more. The
  // message uses the option's first name.
  for (const auto& [option, value] :
       {std::pair{&exposureOption, &cameraSettings.exposure}, std::pair{&gainOption, &cameraSettings.gain},
        std::pair{&brightnessOption, &cameraSettings.brightness}}) {
    if (!parser.isSet(*option)) continue;
    bool ok = false;
    *value = parser.value(*option).toDouble(&ok);
    if (!ok || *value < 0)
      return UsageError(usage, "--" + option->names().first().toStdString() + " must be 0 or more");
  }
  std::optional<PixelRect> scanRect, refRect;
  if (parser.isSet(scanRectOption) && !(scanRect = ParseRectArg(parser.value(scanRectOption))))
    return UsageError(usage, "--scan-rect needs X1,Y1,X2,Y2");
  if (parser.isSet(refRectOption) && !(refRect = ParseRectArg(parser.value(refRectOption))))
    return UsageError(usage, "--ref-rect needs X1,Y1,X2,Y2");
  if (parser.isSet(refReadOption) && parser.isSet(refFrameOption))
    return UsageError(usage, "--ref-read and --ref-frame: give one of them");
  // A synthetic camera can supply the scan rectangle from its scene; a real camera or file cannot,
  // so the option is required there.
  if (!simCamera && !scanRect) return UsageError(usage, "--scan-rect is required with a camera or file");
  std::optional<ModelFormat> format;
  if (parser.isSet(formatOption) && !(format = ParseFormatArg(parser.value(formatOption))))
    return UsageError(usage, kFormatArgError);

  CapturePlatform platform;
  Context ctx(platform);
  // Loaded before the scene is built, because whether a settings file was given decides the step
  // and whether the scene's settings are used.
  if (parser.isSet(settingsOption)) LoadSettingsArg(ctx, PathArg(parser.value(settingsOption)));
  // The synthetic scene: its object turned by the capture's steps.
  std::optional<synth::SyntheticScene> scene;
  if (simCamera) {
    const std::pair<const char*, synth::SynthObjectKind> objects[] = {
        {"cylinder", synth::SynthObjectKind::Cylinder},
        {"sphere", synth::SynthObjectKind::Sphere},
        {"vase", synth::SynthObjectKind::Vase},
        {"box", synth::SynthObjectKind::Box}};
    // Matches the text after "sim:" against the four object names.
    const auto object = Choose(QString::fromStdString(cameraName.substr(4)), objects);
    if (!object) return UsageError(usage, "--camera sim:OBJECT: cylinder, sphere, vase or box");
    // With neither --step nor a settings file, one turn is split over --frames, e.g. --frames 200
    // gives 1.8 degrees. Without --frames as well, the step is 1.8.
    if (!step && !parser.isSet(settingsOption)) step = options.frames > 0 ? 360.0 / options.frames : 1.8;
    // With a settings file and no --step, the step is the settings' step angle text in edit 1.
    if (!step) step = ParseDecimal(ctx.settings.Edit(1).text);
    options.stepDegrees = *step;
    try {
      // The size is 1024x768 unless --size was given. The scene is built for the step and the
      // number of frames the capture will take.
      scene = capture::MakeSimulatedScene(*object, parser.isSet(sizeOption) ? cameraSettings.width : 1024,
                                          parser.isSet(sizeOption) ? cameraSettings.height : 768, *step,
                                          capture::CaptureFrameCount(options));
    } catch (const synth::SceneError& e) {
      // A scene that cannot be built is a usage error, with status 1.
      return UsageError(usage, e.what());
    }
    // The scene's settings are used only when no settings file was loaded, so a given file is
    // never overwritten by them.
    if (!parser.isSet(settingsOption)) synth::FillSceneSettings(*scene, ctx.settings);
    if (!scanRect) scanRect = scene->scanRect;
    if (!refRect) refRect = scene->referenceRect;
  }
  // Applied after the settings file and the scene's settings, so these options win over both.
  if (parser.isSet(subpixelOption)) ctx.settings.CheckBox5 = true;
  detectorOptions.Apply(parser, ctx.settings);
  if (parser.isSet(calibrationOption))
    ctx.settings.calibrationFile = PathArg(parser.value(calibrationOption));
  // Writes the chosen step into edit 1, so the scan reads the same step as the capture. Reading it
  // back on the next line gives the run the value the text holds.
  if (step) ctx.settings.Edit(1).text = GeneralNumberText(*step);
  options.stepDegrees = ParseDecimal(ctx.settings.Edit(1).text);
  // The negated test also catches NaN from step text that does not parse. A bad step is allowed
  // only when --frames fixes the count.
  if (!(options.stepDegrees > 0) && options.frames == 0)
    return UsageError(usage, "the step angle must be positive for a full turn; give --step or --frames");
  // Checks the scan settings' texts before any device is opened.
  CheckScanTexts(ctx.settings, false, false);

  // The devices: a simulated board lives as long as the run.
  std::unique_ptr<devices::SimulatedBoard> simulatedBoard;
  std::string port = PathArg(parser.value(boardOption));
  if (simBoard) {
    // The simulated board lives until the function returns. The run talks to it through its
    // pseudo-terminal path, as it would to a real port.
    simulatedBoard = std::make_unique<devices::SimulatedBoard>(fault.value_or(devices::SimFault{}));
    port = simulatedBoard->PortPath();
    // No motor to settle, and at once.
    boardOptions.motorOnPauseSeconds = 0;
  }
  std::unique_ptr<devices::FrameSource> source;
  if (scene) {
    // Without a simulated board the synthetic platform stays where it is.
    source = capture::MakeSimulatedCamera(*scene, simulatedBoard.get(), options.laser, options.clockwise);
  } else {
    source = devices::OpenFrameSource(cameraName, cameraSettings);
  }
  devices::ScannerBoard board(devices::OpenSerialLink(port, baud), boardOptions);
  capture::CaptureRun run(*source, board, options);
  try {
    // Fails when DIR already holds a sequence and --force was not given. The hint is printed and
    // the status is 2, before the board is connected.
    run.PrepareFolder();
  } catch (const capture::CaptureError& e) {
    std::fprintf(stderr, "%s\nkelmorph-batch: --force replaces the sequence in %s\n",
                 BatchMessage(e.what()).c_str(), options.directory.c_str());
    return 2;
  }

  // The reference: a frame given, the synthetic scene's staircase (not with
  // a calibration file, which triangulates without it), or the first
  // captured frame (--ref-read).
  std::string referenceFrame;
  // A --ref-frame wins. Otherwise a synthetic scene writes its own reference frame into DIR,
  // unless --ref-read or a calibration file is in use.
  if (parser.isSet(refFrameOption)) {
    referenceFrame = PathArg(parser.value(refFrameOption));
  } else if (scene && !parser.isSet(refReadOption) && ctx.settings.calibrationFile.empty()) {
    referenceFrame = capture::WriteSimulatedReferenceFrame(*scene, options.directory);
  }
  if (refRect) ctx.workspace.referenceRect = *refRect;
  if (!referenceFrame.empty()) {
    // The rectangle may come from --ref-rect, the scene or the settings; an empty one cannot hold
    // the reference.
    if (ctx.workspace.referenceRect.Empty())
      return UsageError(usage, "--ref-frame needs a non-empty --ref-rect");
    LoadFramePath(ctx, referenceFrame);
    if (ctx.workspace.workingRaster.Empty())
      return Failure(referenceFrame + ": not a frame (JPEG, BMP, PNG or TIFF) that can be read");
    // Not finding the reference ends the run with status 2 before the board is connected.
    if (DetectReference(ctx) == ReferenceOutcome::NotFound) return 2;
  }

  int status = 0;
  bool scanned = false;
  try {
    // Scoped to the try block, so the handlers are in force only while connecting and capturing.
    // They are restored before the board is switched off.
    CancelOnSignal cancelOnSignal;
    board.Connect();
    // The lambda sets the scan rectangle and, with --ref-read, finds the reference; it returns
    // false when the reference is not found.
    scanned = capture::CaptureAndScan(ctx, run, [&] {
      ctx.workspace.scanRect = *scanRect;
      return !parser.isSet(refReadOption) || DetectReference(ctx) != ReferenceOutcome::NotFound;
    });
    if (cancelRequested) std::fprintf(stderr, "kelmorph-batch: capture stopped by the user\n");
  } catch (const KelError& e) {
    std::fprintf(stderr, "%s\n", BatchMessage(e.what()).c_str());
    status = 2;
  }
  // Turns the lasers and motor off after both a finished run and a fault caught above.
  board.SwitchOff();
  std::printf("captured: %d frames in %s\n", run.StepsDone(), options.directory.c_str());
  if (simulatedBoard) {
    const auto onOff = [](bool on) { return on ? "on" : "off"; };
    std::printf("simulated board: laser 1 %s, laser 2 %s, motor %s\n", onOff(simulatedBoard->LaserOn(1)),
                onOff(simulatedBoard->LaserOn(2)), onOff(simulatedBoard->MotorOn()));
  }
  // A run with no fault that still did not scan also ends with status 2, and nothing is saved.
  if (status != 0 || !scanned) return status != 0 ? status : 2;

  // SAVE as kelmorph-batch scan does.
  const std::optional<std::string> named =
      parser.isSet(outputOption) ? std::optional(PathArg(parser.value(outputOption))) : std::nullopt;
  // An explicit --format wins, then the output name's extension, then the Output mode. This call
  // also gives the sequence name its extension.
  format = ChooseSaveFormat(ctx.settings, ctx.workspace.sequenceName, format, named);
  // Without -o the model goes beside the frames, named after the sequence with the format's
  // extension.
  const std::string output = named ? *named
                                   : ctx.workspace.sequenceName.directory +
                                         ctx.workspace.sequenceName.displayName +
                                         FormatEntry(*format).extension;
  const ModelFileStats stats = WriteModelFile(ctx, output, *format);
  // With output "-" the summary goes to standard error, keeping it off standard output.
  std::FILE* summary = output == "-" ? stderr : stdout;
  // frameCounter is zero-based, so 1 is added to count the frames.
  std::fprintf(summary, "frames: %d points: %lld vertices: %lld faces: %lld\n",
               ctx.workspace.frameCounter + 1, StoredPointCount(*ctx.store, ctx.workspace.frameCounter),
               stats.vertices, stats.faces);
  // The volume is printed only for a closed mesh; an open mesh prints "open surface".
  if (stats.mesh) {
    if (stats.closed)
      std::fprintf(summary, "closed solid volume: %s\n", FixedText(stats.volume, 3).c_str());
    else
      std::fprintf(summary, "open surface\n");
  }
  std::fprintf(summary, "model: %s\n", output.c_str());
  return 0;
}

}  // namespace km::batch
