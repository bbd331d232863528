#pragma once
// Photos of a printed chessboard through a general camera (intrinsics, lens
// distortion, the board's pose), optionally crossed by a laser plane: the
// camera photos, laser photos and platform photos of a chessboard
// calibration, with their truth known.

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera_model.h"
#include "camera/scanner_calibration.h"
#include "camera/vector3.h"
#include "chessboard/chessboard.h"
#include "common/raster.h"

namespace km::synth {

// The camera of a photo: its model and the photo's size.
struct PhotoCamera {
  CameraModel model;
  int width = 0, height = 0;
};

// A photo of the board at boardToCamera (board frame of ChessboardSpec:
// corner 0 at the origin, the squares in the plane z = 0): black and white
// squares (one square more each way than the inner corners), a white margin
// of one square around them, on a mid-grey background, lit a little
// unevenly; each pixel the exact share of every square, the margin and the
// backdrop in its outline on the board's plane (so that an edge stands
// where it falls within the pixel, not on a grid of samples), with normal
// noise (deviation 2 grey levels) from the seed. With a laser plane, the
// line where it meets the board adds red light with a Gaussian profile of
// deviation laserSigma mm across the plane, the mean of 4 x 4 samples over
// the pixel.
Raster RenderChessboardPhoto(const PhotoCamera& camera, const ChessboardSpec& board,
                             const RigidMotion& boardToCamera, uint32_t seed,
                             const std::optional<LaserPlane>& laser = std::nullopt, double laserSigma = 0.35);

// `count` poses from which the whole board (with its margin) is seen,
// spread over the photo and tilted up to about 45 degrees in turn about
// both of the board's axes, at distances that make the board fill a third
// to a half of the photo's width. The same for the same arguments.
std::vector<RigidMotion> ChessboardViewPoses(const PhotoCamera& camera, const ChessboardSpec& board,
                                             int count);

}  // namespace km::synth

namespace km::synth {

// The pose of a board standing upright on a turntable (turntable frame of
// CameraToTurntable: +Y up the axis, +Z toward the camera), its face toward
// the camera at platform angle 0: rows of inner corners level, the lowest
// cornerHeight mm over the platform, the board's corner 0 at X = left and
// Z = front; then the platform turned by `angle` radians (counter-clockwise
// seen from above).
RigidMotion BoardOnTurntable(const Turntable& turntable, const ChessboardSpec& board, double cornerHeight,
                             double left, double front, double angle);

}  // namespace km::synth
