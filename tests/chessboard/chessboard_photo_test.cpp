// The synthetic chessboard photos are the ground truth of the calibration
// tests: an edge of the board must stand in the photo where the camera
// model puts it, to a small fraction of a pixel, wherever it falls within
// a pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/chessboard_photos.h"

namespace km {
namespace {

TEST(ChessboardPhoto, AnEdgeStandsWhereItFallsWithinThePixel) {
  synth::PhotoCamera camera;
  camera.model.fx = camera.model.fy = 400;
  camera.model.cx = 159.5;
  camera.model.cy = 119.5;
  camera.width = 320;
  camera.height = 240;
  const ChessboardSpec board{9, 6, 20.0};
  // Squares of 60 px, seen square on; the edge between the first two
  // columns of squares moved across a pixel in eighths.
  for (int eighth = 0; eighth < 8; ++eighth) {
    const double z = 400.0 / 3;  // 20 mm = 60 px
    const RigidMotion pose{Matrix3{}, Vector3{-20 + eighth / 8.0 * z / 400, -40, z}};
    const double edge = camera.model.Project(pose.Apply({20, 30, 0})).x;
    const double top = camera.model.Project(pose.Apply({20, 22, 0})).y;
    const double bottom = camera.model.Project(pose.Apply({20, 38, 0})).y;
    const Raster photo = synth::RenderChessboardPhoto(camera, board, pose, 5 + eighth);
    // The rows' mean across the edge: the share of the right square's grey
    // in each pixel, summed, gives the edge's column.
    const int c0 = static_cast<int>(std::floor(edge)) - 6, c1 = c0 + 12;
    std::vector<double> mean(static_cast<size_t>(c1 - c0 + 9));
    int rows = 0;
    for (int r = static_cast<int>(std::ceil(top)); r <= static_cast<int>(std::floor(bottom)); ++r, ++rows)
      for (int c = c0 - 4; c <= c1 + 4; ++c) mean[static_cast<size_t>(c - c0 + 4)] += photo.Row(r)[c * 3];
    ASSERT_GT(rows, 40);
    double left = 0, right = 0;
    for (size_t k = 0; k < 4; ++k) left += mean[k] / 4, right += mean[mean.size() - 1 - k] / 4;
    double share = 0;
    for (int c = c0; c <= c1; ++c) share += (mean[static_cast<size_t>(c - c0 + 4)] - left) / (right - left);
    EXPECT_NEAR(c1 + 0.5 - share, edge, 0.02) << "edge at " << edge;
  }
}

}  // namespace
}  // namespace km
