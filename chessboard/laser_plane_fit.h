#pragma once
// The laser plane from photos of its line on the chessboard: the line found
// by the laser-line detector inside the board's outline, each point's ray
// met with the board's plane, one plane fitted over all photos.

#include <vector>

#include "camera/scanner_calibration.h"
#include "chessboard/chessboard.h"
#include "common/raster.h"

namespace km {

// The points of the laser line on the board in one photo (camera frame,
// mm): the rows where the detector finds the line (laser: a LaserColour;
// background: the laser-off photo or null) inside the board's outline:
// the printed squares' outer edge (one square beyond the inner corners)
// and `margin` mm of the board around them, so that the line beyond the
// board is never taken.
std::vector<Vector3> LaserPointsOnBoard(const Raster& photo, const Raster* background, int laser,
                                        const CameraModel& camera, const ChessboardSpec& board,
                                        const RigidMotion& boardToCamera, double margin = 0);

struct LaserPlaneFit {
  LaserPlane plane;        // normal toward the camera side (d > 0)
  double rmsDistance = 0;  // mm, of the points kept
  int pointsUsed = 0;
  int pointsRejected = 0;  // outliers left out
};

// The least-squares plane, refitted without the points farther than three
// robust deviations (and at least 0.1 mm) until none is dropped. Throws
// ChessboardError with fewer than 10 points or points on one line (the line
// of one photo alone leaves the plane's turn about it unknown).
LaserPlaneFit FitLaserPlane(const std::vector<Vector3>& points);

}  // namespace km
