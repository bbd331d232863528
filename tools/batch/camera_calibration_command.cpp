// kelmorph-batch calibrate-camera, calibrate-laser and calibrate-turntable:
// the scanner calibration file from photos of a printed chessboard.

#include <QCommandLineParser>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calib/settings_state.h"
#include "camera/scanner_calibration.h"
#include "chessboard/calibration_session.h"
#include "common/numbers.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"

namespace km::batch {
namespace {

// Usage of calibrate-camera, printed for -h and after a usage error.
const char* kCameraUsage =
    "usage: kelmorph-batch calibrate-camera IMAGE... --board COLSxROWS --square MM -o FILE\n"
    "                                       [--calibration FILE]\n"
    "Finds the chessboard's inner corners (COLS by ROWS) in each photo, refines\n"
    "them to sub-pixel and calibrates the camera: focal lengths, principal point\n"
    "and the lens's five distortion terms. Prints each photo's reprojection\n"
    "error, the photos where no board was found (they are left out; fewer than\n"
    "three usable photos is an error), the RMS error over all corners (px) and\n"
    "the camera, and writes the scanner calibration file FILE (JSON): the keys\n"
    "of --calibration's file, when given, with image_size, camera_matrix and\n"
    "distortion replaced.\n";

// Usage of calibrate-turntable, printed for -h and after a usage error.
const char* kTurntableUsage =
    "usage: kelmorph-batch calibrate-turntable IMAGE... --board COLSxROWS --square MM\n"
    "                                          --calibration FILE [--corner-height MM] [-o FILE]\n"
    "Photos of the chessboard standing on the turntable at three or more angles:\n"
    "the board's pose in each (its corners and the camera of FILE), then the\n"
    "turntable's axis (the common axis of the board's turns, pointing up) and\n"
    "its origin (the axis's point at the platform's surface, --corner-height mm\n"
    "below the lowest row of inner corners; default 0). Prints the origin and\n"
    "the axis (camera frame, mm) and the RMS distance of the corners from the\n"
    "circles about the axis, and writes FILE's keys with \"turntable\" set to\n"
    "-o's file (default: FILE itself).\n";

// Options every calibrate-* command reads.
struct BoardOptions {
  // Inner corner counts and the square's side in mm, in that order as built by ParseBoard.
  ChessboardSpec board;
  // Photo paths in the order given on the command line, passed through PathArg.
  std::vector<std::string> photos;
};

// Fills out from --board, --square and the positional photos. On the first problem it sets error
// and returns false through a comma expression, and out may then be partly filled.
bool ParseBoard(const QCommandLineParser& parser, const QCommandLineOption& boardOption,
                const QCommandLineOption& squareOption, BoardOptions& out, std::string& error) {
  if (!parser.isSet(boardOption)) return error = "--board COLSxROWS is required", false;
  const auto size = ParseSizeArg(parser.value(boardOption));
  // Counts inner corners, not squares, each from 2 to 100. For example, "9x6" passes, while "1x6"
  // and "9x101" fail.
  if (!size || size->first < 2 || size->second < 2 || size->first > 100 || size->second > 100)
    return error = "--board needs COLSxROWS, inner corners, each 2 to 100", false;
  if (!parser.isSet(squareOption)) return error = "--square MM is required", false;
  bool ok = false;
  const double square = parser.value(squareOption).toDouble(&ok);
  // The negated test also rejects NaN, which a plain square <= 0 would let through. The upper
  // bound is 10 m.
  if (!ok || !(square > 0) || square > 1e4) return error = "--square needs a positive length in mm", false;
  out.board = {size->first, size->second, square};
  // Every positional argument is a photo, and PathArg keeps non-UTF-8 file names byte for byte.
  for (const QString& p : parser.positionalArguments()) out.photos.push_back(PathArg(p));
  if (out.photos.empty()) return error = "IMAGE is required", false;
  return true;
}

// The path's last component only, so printed lines name the photo without its folder.
std::string Name(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

std::string Fixed(double v, int decimals) { return FixedText(v, decimals); }

std::string VectorText(const Vector3& v, int decimals) {
  return Fixed(v.x, decimals) + " " + Fixed(v.y, decimals) + " " + Fixed(v.z, decimals);
}

// Adds each photo to the session; names the photos without a board.
void AddPhotos(CalibrationSession& session, const BoardOptions& options) {
  for (const std::string& path : options.photos) {
    if (!session.AddPhotoFile(path).corners) std::printf("no board: %s\n", Name(path).c_str());
  }
}

// Without the option the session starts from a default ScannerCalibration. With it, the file's
// keys are read so that the written file keeps them.
ScannerCalibration StartingCalibration(const QCommandLineParser& parser, const QCommandLineOption& option) {
  return parser.isSet(option) ? ReadScannerCalibrationFile(PathArg(parser.value(option)))
                              : ScannerCalibration{};
}

}  // namespace

// Flow: parse, validate the board and -o, add photos, solve, print per-photo errors, RMS and the
// camera, then write the file. Usage errors return 1, and exceptions are left to the caller.
int CalibrateCameraCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption boardOption("board", "Inner corners of the chessboard.", "COLSxROWS");
  const QCommandLineOption squareOption("square", "Side of a square (mm).", "MM");
  const QCommandLineOption outputOption({"o", "output"}, "Calibration file to write.", "FILE");
  const QCommandLineOption calibrationOption("calibration", "Calibration file whose other keys to keep.",
                                             "FILE");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({boardOption, squareOption, outputOption, calibrationOption, helpOption});
  const QString usage = QString::fromUtf8(kCameraUsage);
  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kCameraUsage, stdout);
    return 0;
  }
  BoardOptions options;
  std::string error;
  if (!ParseBoard(parser, boardOption, squareOption, options, error)) return UsageError(usage, error);
  // Checked after the board options, so a missing --board is reported before a missing -o.
  if (!parser.isSet(outputOption)) return UsageError(usage, "-o FILE is required");

  // The starting calibration is handed to the session, whose Write later emits its keys with the
  // camera entries replaced.
  CalibrationSession session(CalibrationStep::Camera, options.board,
                             StartingCalibration(parser, calibrationOption));
  AddPhotos(session, options);
  // Solve runs before the per-photo errors are printed, so each printed error is the one the
  // solved camera gives. A photo without errorPx is skipped.
  session.Solve();
  for (const CalibrationPhoto& photo : session.Photos())
    if (photo.errorPx)
      std::printf("image %s: %s px\n", Name(photo.path).c_str(), Fixed(*photo.errorPx, 3).c_str());
  const CameraCalibrationResult& result = *session.CameraResult();
  const CameraModel& k = result.camera;
  std::printf("rms: %s px\n", Fixed(result.rms, 3).c_str());
  std::printf("fx %s fy %s cx %s cy %s\n", Fixed(k.fx, 3).c_str(), Fixed(k.fy, 3).c_str(),
              Fixed(k.cx, 3).c_str(), Fixed(k.cy, 3).c_str());
  // The five distortion terms in stored order (k1, k2, p1, p2, k3), each with six decimals.
  std::printf("k1 %s k2 %s p1 %s p2 %s k3 %s\n", Fixed(k.distortion[0], 6).c_str(),
              Fixed(k.distortion[1], 6).c_str(), Fixed(k.distortion[2], 6).c_str(),
              Fixed(k.distortion[3], 6).c_str(), Fixed(k.distortion[4], 6).c_str());
  // Written only after all results are printed, to the path given with -o.
  session.Write(PathArg(parser.value(outputOption)));
  return 0;
}

}  // namespace km::batch

namespace km::batch {

// Same shape as calibrate-camera, but it needs a calibration file that already has a camera, and
// by default it writes back to that file.
int CalibrateTurntableCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption boardOption("board", "Inner corners of the chessboard.", "COLSxROWS");
  const QCommandLineOption squareOption("square", "Side of a square (mm).", "MM");
  const QCommandLineOption calibrationOption("calibration", "Calibration file with the camera.", "FILE");
  const QCommandLineOption heightOption("corner-height", "Height of the lowest corners over the platform.",
                                        "MM");
  const QCommandLineOption outputOption({"o", "output"}, "Calibration file to write.", "FILE");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({boardOption, squareOption, calibrationOption, heightOption, outputOption, helpOption});
  const QString usage = QString::fromUtf8(kTurntableUsage);
  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kTurntableUsage, stdout);
    return 0;
  }
  BoardOptions options;
  std::string error;
  if (!ParseBoard(parser, boardOption, squareOption, options, error)) return UsageError(usage, error);
  if (!parser.isSet(calibrationOption)) return UsageError(usage, "--calibration FILE is required");
  // Defaults to 0. Any finite value is accepted, including a negative height; NaN and infinity are
  // refused.
  double cornerHeight = 0;
  if (parser.isSet(heightOption)) {
    bool ok = false;
    cornerHeight = parser.value(heightOption).toDouble(&ok);
    if (!ok || !std::isfinite(cornerHeight)) return UsageError(usage, "--corner-height needs a length in mm");
  }
  const std::string input = PathArg(parser.value(calibrationOption));
  // The file is read before the session is built; a file without a camera matrix throws a
  // calibration file error rather than returning a usage status.
  ScannerCalibration calibration = ReadScannerCalibrationFile(input);
  if (!calibration.camera) ThrowCalibrationFileError(input, "no \"camera_matrix\" (run calibrate-camera)");

  CalibrationStepOptions stepOptions;
  stepOptions.cornerHeight = cornerHeight;
  // cornerHeight reaches the solve through the step options; it sets how far below the lowest
  // corner row the origin lies.
  CalibrationSession session(CalibrationStep::Turntable, options.board, calibration, stepOptions);
  AddPhotos(session, options);
  // Unlike calibrate-camera, the per-photo errors are printed before Solve, so they are the values
  // the photos got while being added.
  for (const CalibrationPhoto& photo : session.Photos())
    if (photo.errorPx)
      std::printf("image %s: %s px\n", Name(photo.path).c_str(), Fixed(*photo.errorPx, 3).c_str());
  session.Solve();
  const TurntableFit& fit = *session.TurntableResult();
  std::printf("origin: %s mm\n", VectorText(fit.turntable.origin, 3).c_str());
  std::printf("axis: %s\n", VectorText(fit.turntable.axis, 6).c_str());
  std::printf("rms: %s mm\n", Fixed(fit.rmsDistance, 3).c_str());
  // Without -o the input calibration file itself is overwritten.
  session.Write(parser.isSet(outputOption) ? PathArg(parser.value(outputOption)) : input);
  return 0;
}

}  // namespace km::batch

namespace km::batch {
namespace {

// Usage of calibrate-laser, printed for -h and after a usage error.
const char* kLaserUsage =
    "usage: kelmorph-batch calibrate-laser IMAGE... --board COLSxROWS --square MM --calibration FILE\n"
    "                                      [--background OFF...] [--laser red|green|blue|white]\n"
    "                                      [--board-margin MM] [--plane N] [-o FILE]\n"
    "Photos of the laser line on the chessboard at several poses: the board's\n"
    "pose from its corners (with the camera of FILE), the line found by the\n"
    "laser-line detector inside the board's outline, each point's ray met with\n"
    "the board's plane (the board: the printed squares and --board-margin mm of\n"
    "the board around them, default 0), and one plane fitted over all photos (points farther\n"
    "than three robust deviations left out). --background gives laser-off\n"
    "photos of the same poses, one for each IMAGE in order (or one for all):\n"
    "the corners are found on them and the detector subtracts them. Prints each\n"
    "photo's points, the plane (n and d: n.P + d = 0, mm) and the RMS distance\n"
    "of the points from it, and writes FILE's keys with laser plane N (default\n"
    "1; N one more than the planes FILE has adds a plane for a second laser)\n"
    "to -o's file (default: FILE itself).\n";

}  // namespace

int CalibrateLaserCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption boardOption("board", "Inner corners of the chessboard.", "COLSxROWS");
  const QCommandLineOption squareOption("square", "Side of a square (mm).", "MM");
  const QCommandLineOption calibrationOption("calibration", "Calibration file with the camera.", "FILE");
  const QCommandLineOption backgroundOption("background", "Laser-off photo of the same pose.", "OFF");
  const QCommandLineOption laserOption("laser", "Laser colour.", "red|green|blue|white");
  const QCommandLineOption marginOption("board-margin", "Board around the printed squares (mm).", "MM");
  const QCommandLineOption planeOption("plane", "Which laser plane to set (1 = first).", "N");
  const QCommandLineOption outputOption({"o", "output"}, "Calibration file to write.", "FILE");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({boardOption, squareOption, calibrationOption, backgroundOption, laserOption,
                     marginOption, planeOption, outputOption, helpOption});
  const QString usage = QString::fromUtf8(kLaserUsage);
  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kLaserUsage, stdout);
    return 0;
  }
  BoardOptions options;
  std::string error;
  if (!ParseBoard(parser, boardOption, squareOption, options, error)) return UsageError(usage, error);
  if (!parser.isSet(calibrationOption)) return UsageError(usage, "--calibration FILE is required");
  // Red is the default. LaserColourIndex returns a negative index for a name it does not know,
  // which is refused next.
  const int laser = parser.isSet(laserOption) ? LaserColourIndex(parser.value(laserOption)) : kLaserRed;
  if (laser < 0) return UsageError(usage, "--laser must be red, green, blue or white");
  double margin = 0;
  if (parser.isSet(marginOption)) {
    bool ok = false;
    margin = parser.value(marginOption).toDouble(&ok);
    // The negated test rejects NaN and negatives alike. Zero, meaning only the printed squares, is
    // allowed.
    if (!ok || !(margin >= 0) || margin > 1e4)
      return UsageError(usage, "--board-margin needs a length in mm");
  }
  std::vector<std::string> backgrounds;
  for (const QString& b : parser.values(backgroundOption)) backgrounds.push_back(PathArg(b));
  // Zero, one or exactly one per photo is allowed. For example, 4 photos with 2 backgrounds is
  // rejected, while 4 photos with 1 background shares it.
  if (backgrounds.size() > 1 && backgrounds.size() != options.photos.size())
    return UsageError(usage, "--background: one for each IMAGE, or one for all");
  const std::string input = PathArg(parser.value(calibrationOption));
  ScannerCalibration calibration = ReadScannerCalibrationFile(input);
  if (!calibration.camera) ThrowCalibrationFileError(input, "no \"camera_matrix\" (run calibrate-camera)");
  int plane = 1;
  if (parser.isSet(planeOption)) {
    bool ok = false;
    plane = parser.value(planeOption).toInt(&ok);
    // N may replace any existing plane or append exactly one. For a file with one plane, 1 and 2
    // pass and 3 fails.
    if (!ok || plane < 1 || plane > static_cast<int>(calibration.laserPlanes.size()) + 1)
      return UsageError(usage, "--plane must be from 1 to one more than the file's laser planes");
  }

  CalibrationStepOptions stepOptions;
  stepOptions.laser = laser;
  stepOptions.boardMargin = margin;
  stepOptions.plane = plane;
  CalibrationSession session(CalibrationStep::Laser, options.board, calibration, stepOptions);
  // A single background is read once here and reused for every photo.
  Raster sharedOff;
  if (backgrounds.size() == 1) sharedOff = ReadCalibrationPhoto(backgrounds.front());
  for (size_t i = 0; i < options.photos.size(); ++i) {
    const std::string& path = options.photos[i];
    const Raster photo = ReadCalibrationPhoto(path);
    Raster ownOff;
    // With one background per photo, the photo at the same index is read on each pass and dropped
    // after it.
    if (backgrounds.size() > 1) ownOff = ReadCalibrationPhoto(backgrounds[i]);
    // Null when no background was given. Otherwise it points at the per-photo or shared laser-off
    // raster.
    const Raster* off = backgrounds.size() > 1 ? &ownOff : backgrounds.size() == 1 ? &sharedOff : nullptr;
    // The corners of a laser-off photo of this pose, else of the photo itself.
    const CalibrationPhoto& added = session.AddPhoto(path, photo, off, backgrounds.size() > 1);
    // For each photo this prints either "no board" or how many laser points the session kept from
    // it.
    if (!added.corners)
      std::printf("no board: %s\n", Name(path).c_str());
    else
      std::printf("image %s: %zu points\n", Name(path).c_str(), added.laserPoints.size());
  }
  // The plane is fitted over the points from all photos, and only then is the result read.
  session.Solve();
  const LaserPlaneFit& fit = *session.LaserResult();
  std::printf("plane %d: n %s d %s mm\n", plane, VectorText(fit.plane.normal, 6).c_str(),
              Fixed(fit.plane.d, 3).c_str());
  // Reports how many points went into the fit and how many the robust rejection dropped.
  std::printf("rms: %s mm (%d points, %d left out)\n", Fixed(fit.rmsDistance, 3).c_str(), fit.pointsUsed,
              fit.pointsRejected);
  // Without -o the input file is overwritten with the new plane.
  session.Write(parser.isSet(outputOption) ? PathArg(parser.value(outputOption)) : input);
  return 0;
}

}  // namespace km::batch
