#pragma once
// A printed chessboard seen in photos: its inner corners found to sub-pixel
// precision, the camera calibrated from them, and the board's pose.
// The only files that include OpenCV are this folder's .cpp files.

#include <optional>
#include <string>
#include <vector>

#include "camera/camera_model.h"
#include "camera/vector3.h"
#include "common/errors.h"
#include "common/raster.h"

namespace km {

// The board: inner corners per row (columns) and per column (rows), and the
// side of one square in mm. Corner (i, j) (i along a row, j down the rows)
// lies at (i * square, j * square, 0) of the board's frame.
struct ChessboardSpec {
  int columns = 0, rows = 0;
  double square = 0;

  int Corners() const { return columns * rows; }
  Vector3 CornerOnBoard(int index) const {
    return {(index % columns) * square, (index / columns) * square, 0};
  }
};

// Impossible inputs (too few usable photos, photos of different sizes).
class ChessboardError : public KelError {
 public:
  using KelError::KelError;
};

// The inner corners of the board in the photo, refined to sub-pixel
// (pixel centres at whole numbers), in the board's order: row by row, each
// row along the board's columns; nullopt when the whole board is not found.
std::optional<std::vector<ImagePoint>> FindChessboardCorners(const Raster& photo,
                                                             const ChessboardSpec& board);

// A camera calibrated from the corners of several photos of one size.
struct CameraCalibrationResult {
  CameraModel camera;
  double rms = 0;                  // px, over all corners
  std::vector<double> viewRms;     // px, per photo in the order given
  std::vector<RigidMotion> poses;  // board frame to camera frame, per photo
};

// Intrinsics and the five distortion terms from at least three photos'
// corners; throws ChessboardError with fewer.
CameraCalibrationResult CalibrateCameraFromCorners(const std::vector<std::vector<ImagePoint>>& views,
                                                   const ChessboardSpec& board, int width, int height);

// The board's pose (board frame to camera frame) from its corners, and the
// RMS reprojection error (px) of that pose.
struct BoardPose {
  RigidMotion boardToCamera;
  double rms = 0;
};
BoardPose EstimateBoardPose(const CameraModel& camera, const std::vector<ImagePoint>& corners,
                            const ChessboardSpec& board);

// The version of the OpenCV library the chessboard calibration uses.
std::string ChessboardLibraryVersion();

}  // namespace km
