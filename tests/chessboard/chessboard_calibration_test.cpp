#include <gtest/gtest.h>

#include <cmath>

#include "chessboard/chessboard.h"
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
