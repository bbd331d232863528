// A synthetic scanner calibrated as a user calibrates one: camera photos of
// the chessboard, photos of the laser line on it, photos of it standing on
// the turntable, each step with what the one before it recovered; then a
// full turntable scan with that calibration, measured against the truth.

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/context.h"
#include "calib/settings_state.h"
#include "camera/light_plane_geometry.h"
#include "chessboard/calibration_session.h"
#include "chessboard/chessboard.h"
#include "chessboard/laser_plane_fit.h"
#include "chessboard/turntable_fit.h"
#include "export/model_formats.h"
#include "headless/headless_platform.h"
#include "synth/turntable_scene.h"
#include "tests/chessboard/chessboard_fixtures.h"

namespace km {
namespace {

constexpr double kDegree = M_PI / 180;

// The turntable: 420 mm in front of the camera, its axis leaning a little
// toward the camera, so that the camera looks down at about 5 degrees.
Turntable TrueTurntable() { return {{4, 120, 420}, Vector3{0.02, -1, -0.08}.Normalized()}; }

// The laser plane: through the turntable's axis, at 30 degrees to the
// plane of the axis and the camera.
LaserPlane TrueLaserPlane() {
  const RigidMotion toTurntable = CameraToTurntable(TrueTurntable());
  const Vector3 normalOnTable{std::cos(30 * kDegree), 0, -std::sin(30 * kDegree)};
  const Vector3 normal = toTurntable.rotation.Transposed() * normalOnTable;
  const double d = -normal.Dot(TrueTurntable().origin);
  // As the fit gives it: the normal toward the camera's side.
  return d >= 0 ? LaserPlane{normal, d} : LaserPlane{-normal, -d};
}

class RecoveredScanner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    const synth::PhotoCamera truth = test::TestCamera();
    const ChessboardSpec board = test::TestBoard();

    // Camera photos.
    const auto poses = synth::ChessboardViewPoses(truth, board, 15);
    ASSERT_EQ(poses.size(), 15u);
    std::vector<std::vector<ImagePoint>> views;
    for (size_t i = 0; i < poses.size(); ++i) {
      const Raster photo = test::ThroughJpeg(synth::RenderChessboardPhoto(truth, board, poses[i], 100 + i),
                                             *dir_, "board" + std::to_string(i) + ".jpg");
      const auto corners = FindChessboardCorners(photo, board);
      ASSERT_TRUE(corners) << "photo " << i;
      // In the board's order: corner 0 where the truth puts it.
      const ImagePoint first = truth.model.Project(poses[i].Apply(board.CornerOnBoard(0)));
      ASSERT_NEAR((*corners)[0].x, first.x, 0.5) << "photo " << i;
      ASSERT_NEAR((*corners)[0].y, first.y, 0.5) << "photo " << i;
      for (int c = 0; c < board.Corners(); ++c) {
        const ImagePoint truePoint = truth.model.Project(poses[i].Apply(board.CornerOnBoard(c)));
        const double dx = (*corners)[static_cast<size_t>(c)].x - truePoint.x;
        const double dy = (*corners)[static_cast<size_t>(c)].y - truePoint.y;
        cornerSquares_ += dx * dx + dy * dy;
        ++cornerCount_;
      }
      views.push_back(*corners);
    }
    camera_ = CalibrateCameraFromCorners(views, board, truth.width, truth.height);
    const CameraModel& k = camera_.camera;

    // Laser photos: the board across the laser's line, 60 mm before to 60 mm
    // behind the axis, turned a different way each time; the corners from a
    // laser-off photo of the same pose.
    const RigidMotion fromTurntable = CameraToTurntable(TrueTurntable()).Inverse();
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i) {
      const Vector3 onTable{(i - 3.5) * 17 * std::sin(30 * kDegree), 70.0 + 10 * (i % 3),
                            (i - 3.5) * 17 * std::cos(30 * kDegree)};
      const Matrix3 turn = AxisAngleRotation({0, 1, 0}, 0.5 * std::sin(i * 1.3)) *
                           AxisAngleRotation({1, 0, 0}, 0.45 * std::cos(i * 0.9)) *
                           AxisAngleRotation({0, 0, 1}, 0.2 * std::sin(i * 2.1));
      const Vector3 middle{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2, 0};
      const RigidMotion pose{turn, fromTurntable.Apply(onTable) - turn * middle};
      const std::string name = "laser" + std::to_string(i);
      const Raster off = test::ThroughJpeg(synth::RenderChessboardPhoto(truth, board, pose, 500 + i), *dir_,
                                           name + "-off.jpg");
      const Raster on = test::ThroughJpeg(
          synth::RenderChessboardPhoto(truth, board, pose, 600 + i, TrueLaserPlane()), *dir_, name + ".jpg");
      const auto corners = FindChessboardCorners(off, board);
      ASSERT_TRUE(corners) << "laser photo " << i;
      const RigidMotion found = EstimateBoardPose(k, *corners, board).boardToCamera;
      const auto onBoard = LaserPointsOnBoard(on, &off, kLaserRed, k, board, found);
      ASSERT_GT(onBoard.size(), 100u) << "laser photo " << i;
      points.insert(points.end(), onBoard.begin(), onBoard.end());
    }
    laser_ = FitLaserPlane(points);

    // Platform photos: the board standing on the turntable at six angles.
    std::vector<RigidMotion> platformPoses;
    for (int i = 0; i < 6; ++i) {
      const RigidMotion pose =
          synth::BoardOnTurntable(TrueTurntable(), board, kCornerHeight, -80, 20, (-45 + 18 * i) * kDegree);
      const Raster photo = test::ThroughJpeg(synth::RenderChessboardPhoto(truth, board, pose, 300 + i), *dir_,
                                             "platform" + std::to_string(i) + ".jpg");
      const auto corners = FindChessboardCorners(photo, board);
      ASSERT_TRUE(corners) << "platform photo " << i;
      platformPoses.push_back(EstimateBoardPose(k, *corners, board).boardToCamera);
    }
    turntable_ = FitTurntable(platformPoses, board, kCornerHeight);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static constexpr double kCornerHeight = 15;
  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline double cornerSquares_ = 0;  // the camera photos' corners against the truth, px^2
  static inline long cornerCount_ = 0;
  static inline CameraCalibrationResult camera_;
  static inline LaserPlaneFit laser_;
  static inline TurntableFit turntable_;
};

TEST_F(RecoveredScanner, CameraFromFifteenJpegPhotos) {
  const CameraModel truth = test::TestCamera().model;
  const CameraModel& k = camera_.camera;
  EXPECT_NEAR(k.fx / truth.fx, 1, 0.002);
  EXPECT_NEAR(k.fy / truth.fy, 1, 0.002);
  EXPECT_NEAR(k.cx, truth.cx, 1.0);
  EXPECT_NEAR(k.cy, truth.cy, 1.0);
  EXPECT_NEAR(k.distortion[0], truth.distortion[0], 0.01);
  EXPECT_LT(camera_.rms, 0.2);
  // The corners themselves: the refinement's bias with the pixel grid
  // (0.07 px with OpenCV's cornerSubPix alone on these sharp photos) is
  // what moves the principal point by a tenth of a pixel.
  EXPECT_LT(std::sqrt(cornerSquares_ / static_cast<double>(cornerCount_)), 0.035);
  ASSERT_EQ(camera_.viewRms.size(), 15u);
  for (const double e : camera_.viewRms) EXPECT_LT(e, 0.3);
}

TEST_F(RecoveredScanner, LaserPlaneFromEightPhotos) {
  const LaserPlane truth = TrueLaserPlane();
  const double normalError = std::acos(std::min(1.0, laser_.plane.normal.Dot(truth.normal))) / kDegree;
  EXPECT_LT(normalError, 0.1);
  EXPECT_NEAR(laser_.plane.d, truth.d, 0.1);
  EXPECT_LT(laser_.rmsDistance, 0.1);

  // The line of one photo alone does not fix the plane.
  std::vector<Vector3> line;
  for (int i = 0; i < 50; ++i) line.push_back({i * 1.0, i * 2.0, 400});
  EXPECT_THROW(FitLaserPlane(line), ChessboardError);
}

TEST_F(RecoveredScanner, TurntableFromSixPlatformPhotos) {
  const Turntable truth = TrueTurntable();
  const double axisError = std::acos(std::min(1.0, turntable_.turntable.axis.Dot(truth.axis))) / kDegree;
  EXPECT_LT(axisError, 0.2);
  EXPECT_LT((turntable_.turntable.origin - truth.origin).Length(), 0.3);
  EXPECT_LT(turntable_.rmsDistance, 0.1);
  // Fewer than three poses, or poses that do not turn, fit nothing.
  const RigidMotion still = synth::BoardOnTurntable(truth, test::TestBoard(), 0, -80, 20, 0);
  EXPECT_THROW(FitTurntable({still, still}, test::TestBoard(), 0), ChessboardError);
  EXPECT_THROW(FitTurntable({still, still, still}, test::TestBoard(), 0), ChessboardError);
}

// The same photos through CalibrationSession, as the calibration window and
// the batch tool run them: the same plane and turntable, each photo with its
// pose's error, and the start's other keys kept.
TEST_F(RecoveredScanner, SessionGivesTheSameLaserPlaneAndTurntable) {
  ScannerCalibration start;
  start.width = test::TestCamera().width;
  start.height = test::TestCamera().height;
  start.camera = camera_.camera;
  start.laserPlanes = {{{1, 0, 0}, 5}};
  start.otherKeys = {{"note", "\"rig 2\""}};
  const auto file = [](const std::string& name) {
    return dir_->filePath(QString::fromStdString(name)).toStdString();
  };

  CalibrationStepOptions laserOptions;
  laserOptions.plane = 2;  // a second laser beside the first
  CalibrationSession laser(CalibrationStep::Laser, test::TestBoard(), start, laserOptions);
  for (int i = 0; i < 8; ++i) {
    const std::string name = "laser" + std::to_string(i);
    const Raster off = ReadCalibrationPhoto(file(name + "-off.jpg"));
    const CalibrationPhoto& added =
        laser.AddPhoto(file(name + ".jpg"), ReadCalibrationPhoto(file(name + ".jpg")), &off,
                       /*cornersOnBackground=*/true);
    ASSERT_TRUE(added.corners && added.errorPx) << name;
    EXPECT_LT(*added.errorPx, 0.3) << name;
  }
  laser.Solve();
  ASSERT_EQ(laser.Result().laserPlanes.size(), 2u);
  EXPECT_EQ(laser.Result().laserPlanes[0].d, 5);
  EXPECT_EQ(laser.Result().laserPlanes[1].normal.x, laser_.plane.normal.x);
  EXPECT_EQ(laser.Result().laserPlanes[1].d, laser_.plane.d);
  EXPECT_EQ(laser.Result().otherKeys, start.otherKeys);

  CalibrationStepOptions turntableOptions;
  turntableOptions.cornerHeight = kCornerHeight;
  CalibrationSession turntable(CalibrationStep::Turntable, test::TestBoard(), laser.Result(),
                               turntableOptions);
  for (int i = 0; i < 6; ++i) turntable.AddPhotoFile(file("platform" + std::to_string(i) + ".jpg"));
  EXPECT_EQ(turntable.PhotosWithBoard(), 6);
  turntable.Solve();
  ASSERT_TRUE(turntable.Result().turntable);
  EXPECT_EQ(turntable.Result().turntable->axis.y, turntable_.turntable.axis.y);
  EXPECT_EQ(turntable.Result().turntable->origin.z, turntable_.turntable.origin.z);
  EXPECT_EQ(turntable.Result().laserPlanes.size(), 2u);
}

// What a session refuses before it looks for a board.
TEST(CalibrationSession, RefusesPhotosAndStepsThatCannotFit) {
  const ChessboardSpec board = test::TestBoard();
  Raster small, other;
  small.Resize(64, 48);
  other.Resize(80, 60);
  // The laser and turntable steps need a camera.
  EXPECT_THROW(CalibrationSession(CalibrationStep::Laser, board), ChessboardError);
  EXPECT_THROW(CalibrationSession(CalibrationStep::Turntable, board), ChessboardError);
  ScannerCalibration withCamera;
  withCamera.width = 1280;
  withCamera.height = 960;
  withCamera.camera = test::TestCamera().model;
  // A plane number past the planes held + 1.
  CalibrationStepOptions third;
  third.plane = 2;
  EXPECT_THROW(CalibrationSession(CalibrationStep::Laser, board, withCamera, third), ChessboardError);
  // A photo of another size than the camera's.
  CalibrationSession turntable(CalibrationStep::Turntable, board, withCamera);
  EXPECT_THROW(turntable.AddPhoto("small.jpg", small), ChessboardError);
  // Photos of one step have one size; a photo without a board is listed.
  CalibrationSession camera(CalibrationStep::Camera, board);
  EXPECT_FALSE(camera.AddPhoto("small.jpg", small).corners);
  EXPECT_THROW(camera.AddPhoto("other.jpg", other), ChessboardError);
  EXPECT_EQ(camera.Photos().size(), 1u);
  EXPECT_THROW(camera.Solve(), ChessboardError);
  EXPECT_FALSE(camera.Solved());
}

// A cylinder off the axis, scanned over a full turn in 90 frames with the
// recovered calibration, as a user scans with the calibration file: the
// points lie on its surface, and the closed solid holds its volume.
TEST_F(RecoveredScanner, FullTurntableScanWithTheRecoveredCalibration) {
  constexpr double radius = 50, bottom = 70, top = 230, offX = 8, offZ = -5;
  const auto cylinder = synth::MakeCylinder(offX, offZ, radius, bottom, top);
  synth::TurntableScene scene;
  scene.camera = test::TestCamera();
  scene.turntable = TrueTurntable();
  scene.laser = TrueLaserPlane();
  scene.object = cylinder.get();
  const synth::TurntableRenderer renderer(scene);

  ScannerCalibration calibration;
  calibration.width = scene.camera.width;
  calibration.height = scene.camera.height;
  calibration.camera = camera_.camera;
  calibration.laserPlanes = {laser_.plane};
  calibration.turntable = turntable_.turntable;
  const std::string calibrationPath = dir_->filePath("scanner.json").toStdString();
  WriteScannerCalibrationFile(calibration, calibrationPath);

  constexpr int frames = 90;
  QDir(dir_->path()).mkdir("scan");
  for (int k = 0; k < frames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "scan/Obj%04d.jpg", k + 1);
    WriteJpegFile(dir_->filePath(name).toStdString(), renderer.RenderFrame(k * 4 * kDegree, 900 + k), 90);
  }

  HeadlessPlatform platform;
  Context ctx(platform);
  ctx.settings.Edit(1).text = "4";
  ctx.settings.CheckBox5 = true;  // sub-pixel stripe columns
  ctx.settings.calibrationFile = calibrationPath;
  LoadFramePath(ctx, dir_->filePath("scan/Obj0001.jpg").toStdString());
  ctx.workspace.scanRect = {1, 1, scene.camera.width - 2, scene.camera.height - 2};
  RunScan(ctx);
  ASSERT_EQ(ctx.workspace.frameCounter, frames - 1);

  std::vector<double> distances;
  for (int k = 0; k < frames; ++k)
    for (int i = 0; i <= ctx.store->lastIndex[static_cast<size_t>(k)]; ++i)
      distances.push_back(
          cylinder->DistanceToSurface({ctx.store->X(i, k), ctx.store->Y(i, k), ctx.store->Z(i, k)}));
  ASSERT_GT(distances.size(), static_cast<size_t>(frames * 250));
  std::sort(distances.begin(), distances.end());
  const double median = distances[distances.size() / 2];
  const double p95 = distances[distances.size() * 95 / 100];
  // With the true calibration this scan's points lie within 0.008 mm
  // (median) of the surface and the solid is 0.39 % small: half a row cut
  // at each end (0.24 %), the chords between profiles 4 degrees apart
  // (0.08 %), and the thinning, which ends a third of the profiles one
  // point (0.35 mm) short of their last (0.07 %). The recovered
  // calibration adds about 0.02 mm to the distances.
  EXPECT_LE(median, 0.05);
  EXPECT_LE(p95, 0.15);

  const std::string model = dir_->filePath("scan.ply").toStdString();
  const ModelFileStats stats =
      WriteModelFile(ctx.settings, *ctx.store, ctx.workspace.frameCounter, model, ModelFormat::Ply);
  ASSERT_TRUE(stats.closed);
  const double volume = M_PI * radius * radius * (top - bottom);
  EXPECT_NEAR(stats.volume / volume, 1, 0.005);
  std::printf("points %zu median %.4f p95 %.4f mm; volume %.1f of %.1f mm3 (%.3f %%)\n", distances.size(),
              median, p95, stats.volume, volume, 100 * (stats.volume / volume - 1));
}

}  // namespace
}  // namespace km
