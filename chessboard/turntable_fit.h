#pragma once
// The turntable's axis from the poses of a board standing on it, photographed
// at several platform angles.

#include <vector>

#include "camera/scanner_calibration.h"
#include "camera/vector3.h"
#include "chessboard/chessboard.h"

namespace km {

struct TurntableFit {
  Turntable turntable;     // camera frame, mm; axis pointing up (image up)
  double rmsDistance = 0;  // mm: corners from their fitted circles about the axis
};

// Fits the axis (the common axis of the board's turns between the photos)
// and the origin: the axis's point cornerHeight mm below the lowest row of
// inner corners (along the axis). Needs three or more poses that differ by
// a turn; throws ChessboardError otherwise.
TurntableFit FitTurntable(const std::vector<RigidMotion>& boardToCamera, const ChessboardSpec& board,
                          double cornerHeight);

// Eigenvector of the smallest eigenvalue of a symmetric 3x3 matrix.
Vector3 SmallestEigenvector(const Matrix3& symmetric);

}  // namespace km
