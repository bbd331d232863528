#pragma once
// One calibration step over photos of a printed chessboard, as the
// calibration window and kelmorph-batch calibrate-* run it: photos added one
// by one (the board's corners found in each, or none), then the step solved
// over them, and the scanner calibration file with the step's keys replaced
// and every other key kept.

#include <optional>
#include <string>
#include <vector>

#include "camera/scanner_calibration.h"
#include "chessboard/chessboard.h"
#include "chessboard/laser_plane_fit.h"
#include "chessboard/turntable_fit.h"
#include "common/raster.h"

namespace km {

enum class CalibrationStep { Camera, Laser, Turntable };

// What the step needs besides the board.
struct CalibrationStepOptions {
  int laser = 0;            // LaserColour of the laser step's line
  double boardMargin = 0;   // mm of board around the printed squares (laser step)
  double cornerHeight = 0;  // mm from the platform to the lowest inner corners (turntable step)
  int plane = 1;            // laser plane set by the laser step: 1 .. the planes held + 1
};

// One photo of the step and what was found in it.
struct CalibrationPhoto {
  std::string path;
  std::optional<std::vector<ImagePoint>> corners;  // nullopt: no board found
  // The photo's own reprojection error (px): the camera step's after
  // Solve, the board pose's for the laser and turntable steps at once.
  std::optional<double> errorPx;
  std::optional<RigidMotion> boardToCamera;  // laser and turntable steps
  std::vector<Vector3> laserPoints;          // laser step: the line on the board, camera frame (mm)
};

// A photo decoded by the frame-format table's decoder of its extension;
// FileError "写真 'PATH' を読み込めません" when it cannot be read.
Raster ReadCalibrationPhoto(const std::string& path);

class CalibrationSession {
 public:
  // `start`: the calibration whose other keys the result keeps. The laser
  // and turntable steps need its camera: ChessboardError without one. The
  // laser step's plane must be 1 .. start's planes + 1.
  CalibrationSession(CalibrationStep step, const ChessboardSpec& board, ScannerCalibration start = {},
                     const CalibrationStepOptions& options = {});

  CalibrationStep Step() const { return step_; }
  const ChessboardSpec& Board() const { return board_; }
  const CalibrationStepOptions& Options() const { return options_; }

  // Reads the photo and adds it (see the overload).
  const CalibrationPhoto& AddPhotoFile(const std::string& path);
  // Adds a photo: every photo of the step has the first one's size
  // (ChessboardError otherwise), and the laser and turntable steps' photos
  // the size of the start's camera when it names one. The corners are
  // found on the photo, or on `background` (a laser-off photo of the same
  // pose) when cornersOnBackground; the laser step subtracts `background`
  // from the photo to find the line.
  const CalibrationPhoto& AddPhoto(const std::string& path, const Raster& photo,
                                   const Raster* background = nullptr, bool cornersOnBackground = false);

  const std::vector<CalibrationPhoto>& Photos() const { return photos_; }
  int PhotosWithBoard() const;
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Solves the step over the photos with a board: the camera (three or
  // more), the laser plane over all the line's points, or the turntable;
  // throws ChessboardError when the photos do not allow it. Result() then
  // holds the step's keys.
  void Solve();
  bool Solved() const { return solved_; }

  const std::optional<CameraCalibrationResult>& CameraResult() const { return cameraResult_; }
  const std::optional<LaserPlaneFit>& LaserResult() const { return laserResult_; }
  const std::optional<TurntableFit>& TurntableResult() const { return turntableResult_; }

  // The start with the solved step's keys (the start itself before Solve).
  const ScannerCalibration& Result() const { return result_; }
  // Writes Result() through SaveFileAtomically.
  void Write(const std::string& path) const;

 private:
  CalibrationStep step_;
  ChessboardSpec board_;
  CalibrationStepOptions options_;
  ScannerCalibration start_;
  ScannerCalibration result_;
  std::vector<CalibrationPhoto> photos_;
  int width_ = 0, height_ = 0;
  bool solved_ = false;
  std::optional<CameraCalibrationResult> cameraResult_;
  std::optional<LaserPlaneFit> laserResult_;
  std::optional<TurntableFit> turntableResult_;
};

}  // namespace km
