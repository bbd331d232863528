// kelmorph-batch scan: LOAD, the two drags, Ref_read, SCAN and SAVE without
// the windows.

#include <unistd.h>

#include <QCommandLineParser>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/context.h"
#include "calib/settings_file.h"
#include "capture/video_input.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "devices/frame_source.h"
#include "export/save_command.h"
#include "frames/frame_loading.h"
#include "frames/frame_prefetch.h"
#include "render/model_picture.h"
#include "render/view_model.h"
#include "scan/frame_read_box.h"
#include "scan/reference_detection.h"
#include "scan/scan_run.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"
#include "tools/batch/scan_reports.h"
#include "tools/batch/settings_arg.h"
#include "tools/batch/text_checks.h"

namespace km::batch {
namespace {

const char* kScanUsage =
    "usage: kelmorph-batch scan FIRST_FRAME --scan-rect X1,Y1,X2,Y2 [--ref-rect X1,Y1,X2,Y2]\n"
    "                           [--ref-read | --ref-frame FILE] [--settings FILE.cfg]\n"
    "                           [--format vrml1|vrml2|dxf|mqo|csv|ply|stl|obj|glb|3mf]\n"
    "                           [--max-polygon N] [--error-threshold T] [--jobs N] [--subpixel]\n"
    "                           [--calibration FILE.json [--angles FILE]]\n"
    "                           [--detector standard|laser] [--laser COLOUR] [--background FILE]\n"
    "                           [-o OUT] [--preview PICTURE.png [--preview-size WxH] [--preview-view VIEW]]\n"
    "Loads the settings file when given, loads FIRST_FRAME, marks the rectangles\n"
    "(corners as dragged), finds the reference points when --ref-read is given,\n"
    "scans FIRST_FRAME and the frames numbered after it, and saves the model in\n"
    "the given format to OUT (default: the first frame's name without its\n"
    "extension plus the format's extension, in the current folder, as SAVE\n"
    "proposes it). Without --format, OUT's extension decides as in the window's\n"
    "SAVE (.wrl: the Output mode's VRML version, else VRML 2.0), otherwise the\n"
    "settings' Output mode.\n"
    "ply, stl, obj, glb and 3mf write a triangle mesh with normals; a Rotation\n"
    "scan over a full turn becomes a closed solid. For them a second line says\n"
    "\"closed solid\" with the volume (cubic real units) or \"open surface\"; a full\n"
    "turn whose kept profiles leave a gap of more than 20 degrees stays open, and\n"
    "the line names the largest gap.\n"
    "--ref-frame loads FILE first and finds the reference points on it in the\n"
    "--ref-rect, then loads FIRST_FRAME.\n"
    "--max-polygon and --error-threshold replace the settings' texts.\n"
    "--subpixel ticks Sub-pixel after the settings are loaded: every stripe\n"
    "column, and Ref_read's screen X, becomes a sub-pixel estimate.\n"
    "--calibration triangulates with a scanner calibration file (Geometry\n"
    "\"Calibration file\"; see calibrate-camera) instead of the reference body:\n"
    "each stripe point's ray met with the laser plane, in the turntable's frame\n"
    "turned back by its frame's angle (Rotation) or moved back along the slide\n"
    "(Slide); the model is in mm. --angles gives the platform's angle of each\n"
    "frame (degrees, one a line for frames 0, 1, 2, ...; counter-clockwise seen\n"
    "from above) instead of the step angle; the scan ends after the last.\n"
    "--jobs sets how many threads decode frames (default: one per processor; 1 to\n"
    "64, more than the processors are capped with a note); the model is the same\n"
    "for any number.\n"
    "--preview writes a PNG picture of the model as the 3D window shows it (the\n"
    "mesh of the mesh formats, whatever the format saved; default 800x600, iso;\n"
    "VIEW: front, side, top or iso).\n"
    "OUT or PICTURE.png may be - (standard output, one of them at most); the\n"
    "summary then goes to standard error.\n"
    "FIRST_FRAME may be a video file (.mp4, .avi, .mkv, .mov, .webm): its frames\n"
    "are scanned in order, frame k being the k-th decoded frame.\n"
    "Message boxes go to standard error; a failure exits with status 2.\n";

constexpr int kMaxJobs = 64;

// The batch platform of a scan. The window shows only the latest caption,
// so none is kept here; on a terminal each frame's caption (set when the
// frame starts) becomes the progress line on standard error. There is no
// view either: a frame shown is not copied into a picture (the stripe's
// trace then draws nothing), only the view's canvas is reset as for a new
// picture.
class ScanPlatform : public BatchPlatform {
 public:
  explicit ScanPlatform(bool progress) : progress_(progress) {}

  void ShowPicture(const Raster&) override {
    canvas_.SetTarget(&picture_);
    canvas_.SetPenColour(Rgb{0, 0, 0});
    canvas_.SetPenMode(PenMode::Copy);
  }

  void SetCaption(const std::string&) override {
    if (!progress_) return;
    if (started_ == 0) start_ = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int done = started_++;
    std::fprintf(stderr, "\rframe %d  %.1f frames/s ", started_, seconds > 0 ? done / seconds : 0.0);
    std::fflush(stderr);
    lineOpen_ = true;
  }
  void ShowMessage(const std::string& text) override {
    // During the run a frame without its reference body is counted and
    // reported once at the end, not once per frame.
    if (report_ && text == kReferenceFailedMessage) {
      report_->ReferenceNotFound();
      return;
    }
    EndProgressLine();
    BatchPlatform::ShowMessage(text);
  }
  void CountReferenceMisses(ScanReport* report) { report_ = report; }
  void EndProgressLine() {
    if (lineOpen_) std::fputs("\n", stderr);
    lineOpen_ = false;
  }

 private:
  bool progress_;
  ScanReport* report_ = nullptr;
  bool lineOpen_ = false;
  int started_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// LOAD of a chosen file; false when nothing could be decoded.
bool LoadChosenFrame(Context& ctx, const std::string& path) {
  ctx.workspace.workingRaster = Raster{};
  LoadFramePath(ctx, path);
  return !ctx.workspace.workingRaster.Empty();
}

// A run that overflowed: when the step of the mode times the frame's number
// leaves single precision, the message names the step's field and the
// frame; otherwise it is the message as it came.
std::string NameOverflowingStep(const SettingsState& settings, int frameCounter, const std::string& message) {
  const int mode = settings.RadioGroup2.index;
  if (mode != kModeRotation && mode != kModeSlide) return message;
  const int edit = mode == kModeRotation ? 1 : 2;
  const std::string& text = settings.Edit(edit).text;
  try {
    const long double step = ParseDecimal(text);
    // Frame k (counted from 0) lies at k steps; the run stopped at the
    // frame it had counted or the one after it.
    for (const int k : {frameCounter, frameCounter + 1}) {
      if (k < 1 || fabsl(step) * k < std::numeric_limits<float>::max()) continue;
      return BatchMessage(message) + ": " + (mode == kModeRotation ? "deg (step angle)" : "mm (slide step)") +
             " '" + text + "' times " + std::to_string(k) + " (frame " + std::to_string(k + 1) +
             ") is beyond single precision";
    }
  } catch (const KelError&) {
  }
  return message;
}

// An angle for the summary: at most three decimals, no trailing zeros.
std::string DegreesText(double degrees) {
  std::string text = FixedText(std::round(degrees * 1000) / 1000, 3);
  while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
    const bool dot = text.back() == '.';
    text.pop_back();
    if (dot) break;
  }
  return text;
}

// Reads one angle (degrees) a line; blank lines are skipped. False with a
// message for a file that cannot be read (a FIFO or device is refused, not
// waited on), a line that is not a number, or no angle at all.
bool ReadAnglesFile(const std::string& path, std::vector<double>& angles, std::string& error) {
  std::error_code status;
  if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
    error = "kelmorph-batch: " + path + ": not a regular file";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = "kelmorph-batch: " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    const size_t end = line.find_last_not_of(" \t\r") + 1;
    double value = 0;
    const auto result = std::from_chars(line.data() + start, line.data() + end, value);
    if (result.ec != std::errc() || result.ptr != line.data() + end || !std::isfinite(value)) {
      error = "kelmorph-batch: " + path + ": line " + std::to_string(number) + " is not an angle in degrees";
      return false;
    }
    angles.push_back(value);
  }
  if (angles.empty()) {
    error = "kelmorph-batch: " + path + ": no angles";
    return false;
  }
  return true;
}

}  // namespace

int ScanCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption scanRectOption("scan-rect", "Scan rectangle, corners as dragged.", "X1,Y1,X2,Y2");
  const QCommandLineOption refRectOption("ref-rect", "Reference rectangle, corners as dragged.",
                                         "X1,Y1,X2,Y2");
  const QCommandLineOption refReadOption("ref-read", "Find the reference points first (Ref_read).");
  const QCommandLineOption refFrameOption("ref-frame", "Frame to find the reference points on first.",
                                          "FILE");
  const QCommandLineOption jobsOption("jobs", "Threads that decode frames.", "N");
  const QCommandLineOption settingsOption("settings", "Settings file to load first.", "FILE.cfg");
  const QCommandLineOption formatOption("format", "Output format.", "FORMAT");
  const QCommandLineOption maxPolygonOption("max-polygon", "Max polygon length (Edit4).", "N");
  const QCommandLineOption thresholdOption("error-threshold", "Error threshold (Edit3).", "T");
  const QCommandLineOption outputOption({"o", "output"}, "Model file to write.", "OUT");
  const QCommandLineOption subpixelOption("subpixel", "Tick Sub-pixel: sub-pixel stripe columns.");
  const QCommandLineOption previewOption("preview", "Picture of the model to write (PNG).", "PICTURE.png");
  const QCommandLineOption previewSizeOption("preview-size", "Size of the picture.", "WxH");
  const QCommandLineOption previewViewOption("preview-view", "Direction of the picture's view.", "VIEW");
  const QCommandLineOption calibrationOption("calibration", "Scanner calibration file.", "FILE.json");
  const QCommandLineOption anglesOption("angles", "Platform angle of each frame (degrees).", "FILE");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({calibrationOption, anglesOption});
  parser.addOptions({scanRectOption, refRectOption, refReadOption, refFrameOption, settingsOption,
                     formatOption, maxPolygonOption, thresholdOption, jobsOption, subpixelOption,
                     outputOption, previewOption, previewSizeOption, previewViewOption, helpOption});
  const DetectorOptions detectorOptions;
  detectorOptions.AddTo(parser);
  const QString usage = QString::fromUtf8(kScanUsage) + QString::fromUtf8(kDetectorUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(usage.toUtf8().constData(), stdout);
    return 0;
  }
  if (std::string error; !detectorOptions.Check(parser, error)) return UsageError(usage, error);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    return UsageError(usage, positional.isEmpty() ? "FIRST_FRAME is required" : "one FIRST_FRAME only");
  for (const auto* option : {&scanRectOption, &refRectOption, &refFrameOption, &settingsOption, &formatOption,
                             &maxPolygonOption, &thresholdOption, &jobsOption, &outputOption, &previewOption,
                             &previewSizeOption, &previewViewOption, &calibrationOption, &anglesOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().last().toStdString() + " given more than once");
  }
  if (!parser.isSet(scanRectOption)) return UsageError(usage, "--scan-rect is required");
  if (parser.isSet(anglesOption) && !parser.isSet(calibrationOption))
    return UsageError(usage, "--angles needs --calibration");
  std::vector<double> frameAngles;
  if (parser.isSet(anglesOption)) {
    std::string error;
    if (!ReadAnglesFile(PathArg(parser.value(anglesOption)), frameAngles, error)) return Failure(error);
  }
  const auto scanRect = ParseRectArg(parser.value(scanRectOption));
  if (!scanRect) return UsageError(usage, "--scan-rect needs X1,Y1,X2,Y2");
  if (scanRect->Empty()) return UsageError(usage, "--scan-rect is empty");
  std::optional<PixelRect> refRect;
  if (parser.isSet(refRectOption)) {
    refRect = ParseRectArg(parser.value(refRectOption));
    if (!refRect) return UsageError(usage, "--ref-rect needs X1,Y1,X2,Y2");
  }
  if (parser.isSet(refReadOption) && parser.isSet(refFrameOption))
    return UsageError(usage, "--ref-read and --ref-frame: give one of them");
  if (parser.isSet(refReadOption) && (!refRect || refRect->Empty()))
    return UsageError(usage, "--ref-read needs a non-empty --ref-rect");
  if (parser.isSet(refFrameOption) && (!refRect || refRect->Empty()))
    return UsageError(usage, "--ref-frame needs a non-empty --ref-rect");
  int jobs = std::max(1, static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(), kMaxJobs)));
  if (parser.isSet(jobsOption)) {
    bool ok = false;
    jobs = parser.value(jobsOption).toInt(&ok);
    if (!ok || jobs < 1 || jobs > kMaxJobs)
      return UsageError(usage, "--jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
    // More threads than processors only hold more frames in memory.
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    if (processors > 0 && jobs > processors) {
      std::fprintf(stderr, "note: --jobs %d is more than the %d processors; using %d\n", jobs, processors,
                   processors);
      jobs = processors;
    }
  }
  std::optional<ModelFormat> format;
  if (parser.isSet(formatOption) && !(format = ParseFormatArg(parser.value(formatOption))))
    return UsageError(usage, kFormatArgError);

  PictureOptions previewOptions;
  {
    std::string error;
    if (!ParsePictureOptions(parser.value(previewSizeOption), parser.value(previewViewOption), previewOptions,
                             error))
      return UsageError(usage, "--preview-" + error.substr(4));
    if (!parser.isSet(previewOption) && (parser.isSet(previewSizeOption) || parser.isSet(previewViewOption)))
      return UsageError(usage, "--preview-size and --preview-view need --preview");
  }

  // The two thinning options convert as their fields do; a bad one stops
  // the command before anything is read.
  // Standard output carries one file at most.
  const bool modelToStdout = parser.isSet(outputOption) && parser.value(outputOption) == "-";
  const bool previewToStdout = parser.isSet(previewOption) && parser.value(previewOption) == "-";
  if (modelToStdout && previewToStdout)
    return UsageError(usage, "-o - and --preview -: standard output can carry only one of them");

  if (parser.isSet(maxPolygonOption))
    CheckNumberText("--max-polygon", parser.value(maxPolygonOption).toStdString(), false);
  if (parser.isSet(thresholdOption))
    CheckNumberText("--error-threshold", parser.value(thresholdOption).toStdString(), true);

  ScanPlatform platform(isatty(fileno(stderr)) != 0);
  Context ctx(platform);
  const auto start = std::chrono::steady_clock::now();
  try {
    if (parser.isSet(settingsOption)) LoadSettingsArg(ctx, PathArg(parser.value(settingsOption)));
    if (parser.isSet(subpixelOption)) ctx.settings.CheckBox5 = true;
    detectorOptions.Apply(parser, ctx.settings);
    if (parser.isSet(calibrationOption))
      ctx.settings.calibrationFile = PathArg(parser.value(calibrationOption));
    ctx.frameAnglesDeg = frameAngles;
    if (refRect) ctx.workspace.referenceRect = *refRect;
    // Ref_read, as a user runs it: on the reference frame when one is given
    // (loaded first), otherwise on the first frame of the sequence.
    // A failure's message has gone to standard error already.
    const auto readReference = [&] { return DetectReference(ctx) != ReferenceOutcome::NotFound; };
    if (parser.isSet(refFrameOption)) {
      const std::string refFrame = PathArg(parser.value(refFrameOption));
      if (!LoadChosenFrame(ctx, refFrame))
        return Failure(refFrame + ": not a frame (JPEG, BMP, PNG or TIFF) that can be read");
      if (!readReference()) return 2;
    }
    const std::string firstFrame = PathArg(positional.first());
    // A video's frames come from the video, decoded in order.
    std::unique_ptr<devices::FrameSource> video;
    if (devices::IsVideoFileName(firstFrame)) {
      video = devices::OpenVideoFile(firstFrame);
      if (!capture::LoadVideoFirstFrame(ctx, *video, firstFrame))
        return Failure(firstFrame + ": the video has no frame that can be read");
    } else if (!LoadChosenFrame(ctx, firstFrame)) {
      return Failure(firstFrame + ": not a frame (JPEG, BMP, PNG or TIFF) that can be read");
    }
    ctx.workspace.scanRect = *scanRect;
    if (parser.isSet(refReadOption) && !readReference()) return 2;

    // The thinning texts are not read by the scan; set before it, every
    // text the scan and the save convert is checked before the first frame.
    if (parser.isSet(maxPolygonOption))
      ctx.settings.Edit(4).text = parser.value(maxPolygonOption).toStdString();
    if (parser.isSet(thresholdOption))
      ctx.settings.Edit(3).text = parser.value(thresholdOption).toStdString();
    CheckScanTexts(ctx.settings, parser.isSet(maxPolygonOption), parser.isSet(thresholdOption));

    ScanReport report(*scanRect);
    report.FirstFrame(firstFrame, ctx.workspace.workingRaster);
    platform.CountReferenceMisses(&report);
    if (video) {
      RunScan(ctx, report.Observe(capture::VideoFrameLoader(*video)));
    } else {
      // Only the rows and columns the run reads are decoded (it shows no
      // frame), and the frames' rasters are reused.
      PrefetchOptions prefetch;
      prefetch.threads = jobs;
      prefetch.region = FrameReadBox(ctx.workspace, ctx.settings);
      prefetch.frameBytes = static_cast<int64_t>(ctx.workspace.workingRaster.pixels.size());
      FramePrefetcher prefetcher(ctx.workspace.sequenceName, prefetch);
      try {
        RunScan(ctx, report.Observe([&prefetcher](WorkspaceState& ws, Platform& p, int k) {
          return prefetcher.LoadFrame(ws, p, k);
        }));
      } catch (const FloatError& e) {
        throw KelError(NameOverflowingStep(ctx.settings, ctx.workspace.frameCounter, e.what()));
      }
    }
    platform.CountReferenceMisses(nullptr);
    platform.EndProgressLine();
    const int framesScanned = ctx.workspace.frameCounter + 1;
    const bool limitReached = framesScanned == PointCloudStore::MaxFrames && !platform.messages.empty() &&
                              platform.messages.back() == kScanFinishedMessage;
    report.Print(stderr, framesScanned, limitReached, ComposeFramePath(ctx, framesScanned));
    if (ctx.settings.RadioGroup2.index == kModeScan && report.ReferenceMisses() == framesScanned)
      return Failure("kelmorph-batch: no model written: the reference body was found in none of the frames");

    // SAVE: the Output mode (a format it has an item for), the two thinning
    // texts, the format (--format, else the name's extension, else the
    // Output mode), the extension.
    const std::optional<std::string> named =
        parser.isSet(outputOption) ? std::optional(PathArg(parser.value(outputOption))) : std::nullopt;
    format = ChooseSaveFormat(ctx.settings, ctx.workspace.sequenceName, format, named);
    const std::string output =
        named ? *named : ctx.workspace.sequenceName.displayName + FormatEntry(*format).extension;
    // A run that stored no point (the stripe never found, or the scan
    // rectangle outside the frames) gives an empty model: written only to
    // a file asked for by name.
    if (StoredPointCount(*ctx.store, ctx.workspace.frameCounter) == 0) {
      if (!parser.isSet(outputOption))
        return Failure("kelmorph-batch: no points stored; no model written (give -o to write an empty one)");
      std::fputs("kelmorph-batch: warning: no points stored; the model is empty\n", stderr);
    } else if (*format != ModelFormat::Csv &&
               BuildViewMesh(ctx.settings, *ctx.store, ctx.workspace.frameCounter).triangles.empty()) {
      // Points, but no face joins them: one profile (a one-frame scan, or
      // one frame with a stripe) makes no surface.
      if (!parser.isSet(outputOption))
        return Failure(
            "kelmorph-batch: no faces: a mesh needs at least two profiles; no model written (give -o to "
            "write an "
            "empty one)");
      std::fputs(
          "kelmorph-batch: warning: no faces: a mesh needs at least two profiles; the model is empty\n",
          stderr);
    }
    const ModelFileStats stats = WriteModelFile(ctx, output, *format);

    // When the model or the picture is standard output, the summary goes
    // aside.
    std::FILE* summary = modelToStdout || previewToStdout ? stderr : stdout;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(summary, "frames: %d points: %lld vertices: %lld faces: %lld seconds: %s\n",
                 ctx.workspace.frameCounter + 1, StoredPointCount(*ctx.store, ctx.workspace.frameCounter),
                 stats.vertices, stats.faces, FixedText(seconds, 2).c_str());
    if (stats.mesh) {
      if (stats.closed)
        std::fprintf(summary, "closed solid volume: %s\n", FixedText(stats.volume, 3).c_str());
      else if (stats.turnGap)
        std::fprintf(summary, "open surface: no stripe from %s to %s degrees\n",
                     DegreesText(stats.gapFromDegrees).c_str(), DegreesText(stats.gapToDegrees).c_str());
      else
        std::fprintf(summary, "open surface\n");
    }
    if (parser.isSet(previewOption)) {
      const std::string picture = PathArg(parser.value(previewOption));
      const ModelMesh mesh = BuildViewMesh(ctx.settings, *ctx.store, ctx.workspace.frameCounter);
      std::fflush(summary);
      SavePicturePng(RenderModelPicture(mesh, previewOptions), picture);
      std::fprintf(summary, "preview: %s\n", picture.c_str());
    }
    std::fflush(stdout);
  } catch (...) {
    platform.EndProgressLine();
    throw;
  }
  return 0;
}

}  // namespace km::batch
