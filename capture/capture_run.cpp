/*
 * Sets out a capture run's files and the order of its steps. CaptureFrameCount fixes the number of
 * frames, and PrepareFolder refuses or removes an earlier sequence. Each TakeStep moves the board,
 * takes a laser-off and a laser-on frame through Take, saves both, and rewrites angles.txt with
 * every angle so far. CaptureAndScan takes step 0 before the scan, then lets RunScan call TakeStep
 * for each further step, and gives the scan the angles from PlannedAngles, rounded as angles.txt
 * writes them. Steps must come in order, because TakeStep accepts only k equal to StepsDone().
 */
#include "capture/capture_run.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <system_error>

#include "common/atomic_save.h"
#include "common/numbers.h"
#include "devices/device_messages.h"
#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "scan/point_cloud_store.h"

namespace km::capture {
namespace {

// Names count from 1, so k = 0 gives Obj0001.jpg; %04d pads to four digits and widens past 9999,
// which the folder pattern's {4,} also matches.
std::string Numbered(const std::string& directory, const char* base, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d.jpg", base, k + 1);
  return (std::filesystem::path(directory) / name).string();
}

// Degrees with at most three decimals, no trailing zeros, never "-0".
std::string DegreesText(double degrees) {
  // For example, 90 prints as "90.000", which trims to "90", and -0.0001 prints as "-0.000", which
  // trims to "-0" and then becomes "0"; the point written by %.3f stops the zero trimming before
  // the integer digits.
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", degrees);
  std::string s(text);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// The frame's JPEG file: the camera's own bytes when it sent JPEG, else
// the pixels compressed here.
std::string JpegBytes(const devices::SourceFrame& frame, int quality) {
  return frame.jpeg.empty() ? EncodeJpeg(frame.raster, quality) : frame.jpeg;
}

}  // namespace

int CaptureFrameCount(const CaptureOptions& options) {
  // An explicit count is returned as given, without the clamp; a step of zero, a negative step or
  // NaN gives a single frame.
  if (options.frames > 0) return options.frames;
  if (!(options.stepDegrees > 0)) return 1;
  // The steps whose angle lies below a full turn (a tolerance for a step
  // such as 360 / 7 written with three decimals).
  const double steps = 360.0 / options.stepDegrees;
  // With the default step of 1.8, the quotient lands within rounding of 200, and the 1e-6 keeps a
  // result just above 200 from becoming 201, so the run has 200 frames ending at 358.2 degrees.
  const int whole = static_cast<int>(std::ceil(steps - 1e-6));
  return std::clamp(whole, 1, PointCloudStore::MaxFrames);
}

std::string CaptureFramePath(const std::string& directory, int k) { return Numbered(directory, "Obj", k); }
std::string BackgroundFramePath(const std::string& directory, int k) { return Numbered(directory, "Off", k); }
std::string AnglesPath(const std::string& directory) {
  return (std::filesystem::path(directory) / "angles.txt").string();
}

// One line per angle, each ending in a newline; an empty list gives empty text.
std::string AnglesText(const std::vector<double>& angles) {
  std::string text;
  for (const double a : angles) text += DegreesText(a) + "\n";
  return text;
}

// options_ is declared before frames_, so it is initialised first, and the count reads the
// moved-in options rather than the moved-from parameter.
CaptureRun::CaptureRun(devices::FrameSource& source, devices::ScannerBoard& board, CaptureOptions options)
    : source_(source), board_(board), options_(std::move(options)), frames_(CaptureFrameCount(options_)) {}

// Each angle makes a round trip through the three-decimal text and back, so the scan gets exactly
// what a later read of angles.txt gives; for example, a step of 360/7 gives 51.429 for k = 1.
std::vector<double> CaptureRun::PlannedAngles() const {
  std::vector<double> angles;
  for (int k = 0; k < frames_; ++k) {
    const std::string text = DegreesText(options_.stepDegrees * k);
    double angle = 0;
    std::from_chars(text.data(), text.data() + text.size(), angle);
    angles.push_back(angle);
  }
  return angles;
}

void CaptureRun::PrepareFolder() {
  namespace fs = std::filesystem;
  const fs::path dir(options_.directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw FileError(options_.directory + ": " + error.message());
  // regex_match must cover the whole name: Obj0001.jpg, Off12345.jpg and angles.txt match, while
  // Obj001.jpg and obj0001.jpg do not.
  static const std::regex sequenceFile("(Obj|Off)[0-9]{4,}\\.jpg|angles\\.txt");
  std::vector<fs::path> earlier;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (std::regex_match(entry.path().filename().string(), sequenceFile)) earlier.push_back(entry.path());
  }
  if (error) throw FileError(options_.directory + ": " + error.message());
  // Sorting makes the error name the lowest matching path rather than whichever the directory
  // listed first.
  std::sort(earlier.begin(), earlier.end());
  if (earlier.empty()) return;
  if (!options_.force)
    throw CaptureError(devices::FillMessage(kSequenceExistsMessage, earlier.front().string()));
  for (const fs::path& path : earlier) {
    if (!fs::remove(path, error) || error) throw FileError(path.string() + ": " + error.message());
  }
}

void CaptureRun::Take(devices::SourceFrame& frame, bool forSaving) {
  // A live source's buffered frames show the scene before the last change.
  if (source_.Live()) {
    // Only a live source needs its stale frames dropped; a source that has nothing to drop before
    // the settle count is reached ends the run.
    for (int i = 0; i < options_.settle; ++i) {
      if (!source_.Drop()) throw CaptureError(devices::FillMessage(kSourceEndedMessage, source_.Name()));
    }
  }
  if (!(forSaving ? source_.NextForSaving(frame) : source_.Next(frame)))
    throw CaptureError(devices::FillMessage(kSourceEndedMessage, source_.Name()));
}

bool CaptureRun::TakeStep(int k, Raster& frame) {
  // A k that is out of order or past the end returns before the board moves or anything is saved.
  if (k >= frames_ || k != StepsDone()) return false;
  const double platformAngle = options_.stepDegrees * k;
  // Step 0 is taken wherever the board stands. Later steps move to the absolute angle k times the
  // step, negated when clockwise.
  if (k > 0) board_.MoveTo(options_.clockwise ? -platformAngle : platformAngle);
  devices::SourceFrame background, lit;
  // The background must be taken with the laser off, and the laser is switched on again for the
  // lit frame.
  board_.SetLaser(options_.laser, false);
  Take(background, true);
  board_.SetLaser(options_.laser, true);
  Take(lit, false);
  const std::string litBytes = JpegBytes(lit, options_.jpegQuality);
  // Both frames are saved before angles.txt and before angles_ grows, so StepsDone and the angles
  // file count a step only once its two files are on disk.
  SaveFileAtomically(BackgroundFramePath(options_.directory, k), JpegBytes(background, options_.jpegQuality));
  SaveFileAtomically(CaptureFramePath(options_.directory, k), litBytes);
  angles_.push_back(platformAngle);
  SaveFileAtomically(AnglesPath(options_.directory), AnglesText(angles_));
  // The frame as its saved file decodes: a camera's JPEG is decoded already.
  if (!lit.jpeg.empty() && !lit.raster.Empty()) {
    std::swap(frame, lit.raster);
  } else if (!DecodeJpegBytesInto(reinterpret_cast<const uint8_t*>(litBytes.data()), litBytes.size(), frame,
                                  nullptr)) {
    throw FileError(CaptureFramePath(options_.directory, k) + ": the frame cannot be read");
  }
  return true;
}

bool CaptureAndScan(Context& ctx, CaptureRun& run, const std::function<bool()>& beforeScan) {
  // Declared first, this object is destroyed last, so the board is switched off on every exit,
  // including both early returns and any throw, and only after the Background setting has been
  // restored.
  struct SwitchOffAtEnd {
    explicit SwitchOffAtEnd(devices::ScannerBoard& b) : board(b) {}
    devices::ScannerBoard& board;
    SwitchOffAtEnd(const SwitchOffAtEnd&) = delete;
    SwitchOffAtEnd& operator=(const SwitchOffAtEnd&) = delete;
    ~SwitchOffAtEnd() { board.SwitchOff(); }
  } switchOff{run.Board()};
  const std::string firstPath = CaptureFramePath(run.Options().directory, 0);
  Raster first;
  // Step 0's raster is only used to save its file; the scan's first frame is then loaded from that
  // file like any other.
  if (!run.TakeStep(0, first)) return false;
  LoadFramePath(ctx, firstPath);
  if (ctx.workspace.workingRaster.Empty()) throw FileError(firstPath + ": the frame cannot be read");
  if (beforeScan && !beforeScan()) return false;
  // The run's own laser-off frames, while it lasts.
  struct BackgroundOfRun {
    // The previous Background is saved in every case and restored on destruction; only the
    // laser-line detector is pointed at Off0001.jpg, the run's first laser-off frame.
    BackgroundOfRun(SettingsState& s, const std::string& directory) : settings(s), saved(s.background) {
      if (settings.detector.index == kDetectorLaserLine)
        settings.background = BackgroundFramePath(directory, 0);
    }
    SettingsState& settings;
    std::string saved;
    BackgroundOfRun(const BackgroundOfRun&) = delete;
    BackgroundOfRun& operator=(const BackgroundOfRun&) = delete;
    ~BackgroundOfRun() { settings.background = saved; }
  } background{ctx.settings, run.Options().directory};
  const std::vector<double> angles = run.PlannedAngles();
  ScanRecords records{ctx.workspace, ctx.settings,       ctx.calib,    *ctx.store,
                      ctx.scanTable, ctx.referenceTable, ctx.platform, angles};
  // Frame k is taken into spareRaster and swapped into workingRaster, so the two buffers
  // alternate; false, once no step is left, ends the scan.
  RunScan(records, [&run](WorkspaceState& workspace, Platform& platform, int k) {
    if (!run.TakeStep(k, workspace.spareRaster)) return false;
    std::swap(workspace.spareRaster, workspace.workingRaster);
    platform.ShowPicture(workspace.workingRaster);
    return true;
  });
  return true;
}

}  // namespace km::capture
