#include <gtest/gtest.h>

#include <cmath>

#include "calib/settings_state.h"
#include "chessboard/chessboard.h"
#include "chessboard/laser_plane_fit.h"
#include "chessboard/turntable_fit.h"
#include "tests/chessboard/chessboard_fixtures.h"

namespace km {
namespace {

TEST(ChessboardCalibration, RecoversCameraFromFifteenJpegPhotos) {
  const synth::PhotoCamera truth = test::TestCamera();
  const ChessboardSpec board = test::TestBoard();
  const auto poses = synth::ChessboardViewPoses(truth, board, 15);
  ASSERT_EQ(poses.size(), 15u);
  QTemporaryDir dir;
  std::vector<std::vector<ImagePoint>> views;
  for (size_t i = 0; i < poses.size(); ++i) {
    const Raster photo = test::ThroughJpeg(synth::RenderChessboardPhoto(truth, board, poses[i], 100 + i), dir,
                                           "board" + std::to_string(i) + ".jpg");
    const auto corners = FindChessboardCorners(photo, board);
    ASSERT_TRUE(corners) << "photo " << i;
    // The corners come in the board's order, corner 0 where the truth puts it.
    const ImagePoint first = truth.model.Project(poses[i].Apply(board.CornerOnBoard(0)));
    EXPECT_NEAR((*corners)[0].x, first.x, 0.5) << "photo " << i;
    EXPECT_NEAR((*corners)[0].y, first.y, 0.5) << "photo " << i;
    views.push_back(*corners);
  }
  const CameraCalibrationResult result = CalibrateCameraFromCorners(views, board, truth.width, truth.height);
  const CameraModel& k = result.camera;
  EXPECT_NEAR(k.fx / truth.model.fx, 1, 0.002);
  EXPECT_NEAR(k.fy / truth.model.fy, 1, 0.002);
  EXPECT_NEAR(k.cx, truth.model.cx, 1.0);
  EXPECT_NEAR(k.cy, truth.model.cy, 1.0);
  EXPECT_NEAR(k.distortion[0], truth.model.distortion[0], 0.01);
  EXPECT_LT(result.rms, 0.2);
  ASSERT_EQ(result.viewRms.size(), 15u);
  for (const double e : result.viewRms) EXPECT_LT(e, 0.3);
  std::printf("fx %.3f fy %.3f cx %.3f cy %.3f k1 %.5f k2 %.5f rms %.4f\n", k.fx, k.fy, k.cx, k.cy,
              k.distortion[0], k.distortion[1], result.rms);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

TEST(ChessboardCalibration, RecoversTurntableFromSixPlatformPhotos) {
  const synth::PhotoCamera camera = test::TestCamera();
  const ChessboardSpec board = test::TestBoard();
  const double tilt = 25 * M_PI / 180;
  const Turntable truth{{12, 55, 380}, Vector3{0.03, -std::cos(tilt), -std::sin(tilt)}.Normalized()};
  const double cornerHeight = 15;
  QTemporaryDir dir;
  std::vector<RigidMotion> poses;
  for (int i = 0; i < 6; ++i) {
    const double angle = (-45 + 18 * i) * M_PI / 180;
    const RigidMotion pose = synth::BoardOnTurntable(truth, board, cornerHeight, -80, 20, angle);
    const Raster photo = test::ThroughJpeg(synth::RenderChessboardPhoto(camera, board, pose, 300 + i), dir,
                                           "platform" + std::to_string(i) + ".jpg");
    const auto corners = FindChessboardCorners(photo, board);
    ASSERT_TRUE(corners) << "photo " << i;
    poses.push_back(EstimateBoardPose(camera.model, *corners, board).boardToCamera);
  }
  const TurntableFit fit = FitTurntable(poses, board, cornerHeight);
  const double axisError = std::acos(std::min(1.0, fit.turntable.axis.Dot(truth.axis))) * 180 / M_PI;
  EXPECT_LT(axisError, 0.2);
  EXPECT_LT((fit.turntable.origin - truth.origin).Length(), 0.3);
  EXPECT_LT(fit.rmsDistance, 0.1);
  std::printf("axis error %.4f deg, origin error %.4f mm, rms %.4f mm\n", axisError,
              (fit.turntable.origin - truth.origin).Length(), fit.rmsDistance);

  // Fewer than three poses, or poses that do not turn, fit nothing.
  EXPECT_THROW(FitTurntable({poses[0], poses[1]}, board, 0), ChessboardError);
  EXPECT_THROW(FitTurntable({poses[0], poses[0], poses[0]}, board, 0), ChessboardError);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// The laser plane of the tests: upright in the picture, at 30 degrees to
// the camera's axis, 200 mm from the camera's centre.
LaserPlane TestLaserPlane() {
  const double a = 30 * M_PI / 180;
  return {{std::cos(a), 0, -std::sin(a)}, 400 * std::sin(a)};
}

TEST(ChessboardCalibration, RecoversLaserPlaneFromEightPhotos) {
  const synth::PhotoCamera camera = test::TestCamera();
  const ChessboardSpec board = test::TestBoard();
  const LaserPlane truth = TestLaserPlane();
  QTemporaryDir dir;
  std::vector<Vector3> points;
  for (int i = 0; i < 8; ++i) {
    // The board across the laser's line at 330 to 505 mm, turned a
    // different way each time.
    const double depth = 330 + 25 * i;
    const Vector3 centre{(depth - 400) * std::tan(30 * M_PI / 180), 10.0 * (i % 3 - 1), depth};
    const Matrix3 turn = AxisAngleRotation({0, 1, 0}, 0.5 * std::sin(i * 1.3)) *
                         AxisAngleRotation({1, 0, 0}, 0.45 * std::cos(i * 0.9)) *
                         AxisAngleRotation({0, 0, 1}, 0.2 * std::sin(i * 2.1));
    const Vector3 middle{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2, 0};
    const RigidMotion pose{turn, centre - turn * middle};
    const std::string name = "laser" + std::to_string(i);
    const Raster off =
        test::ThroughJpeg(synth::RenderChessboardPhoto(camera, board, pose, 500 + i), dir, name + "-off.jpg");
    const Raster on = test::ThroughJpeg(synth::RenderChessboardPhoto(camera, board, pose, 600 + i, truth),
                                        dir, name + ".jpg");
    const auto corners = FindChessboardCorners(off, board);
    ASSERT_TRUE(corners) << "photo " << i;
    const RigidMotion found = EstimateBoardPose(camera.model, *corners, board).boardToCamera;
    const auto onBoard = LaserPointsOnBoard(on, &off, kLaserRed, camera.model, board, found);
    EXPECT_GT(onBoard.size(), 100u) << "photo " << i;
    points.insert(points.end(), onBoard.begin(), onBoard.end());
  }
  const LaserPlaneFit fit = FitLaserPlane(points);
  const double normalError = std::acos(std::min(1.0, fit.plane.normal.Dot(truth.normal))) * 180 / M_PI;
  EXPECT_LT(normalError, 0.1);
  EXPECT_NEAR(fit.plane.d, truth.d, 0.1);
  EXPECT_LT(fit.rmsDistance, 0.1);
  std::printf("normal error %.4f deg, d %.4f (truth %.4f), rms %.4f mm, %d points, %d rejected\n",
              normalError, fit.plane.d, truth.d, fit.rmsDistance, fit.pointsUsed, fit.pointsRejected);

  // One photo's line alone does not fix the plane.
  std::vector<Vector3> line;
  for (int i = 0; i < 50; ++i) line.push_back({i * 1.0, i * 2.0, 400});
  EXPECT_THROW(FitLaserPlane(line), ChessboardError);
}

}  // namespace
}  // namespace km
