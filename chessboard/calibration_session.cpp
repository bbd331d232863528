/*
 * Runs one calibration step as a session. The constructor checks the start calibration against the
 * step. AddPhoto finds each photo's corners and, for the laser and turntable steps, the board's
 * pose and laser points straight away. Solve turns the photos with a board into the step's keys on
 * a fresh copy of the start. Each added photo clears solved_, so Solve must run again before
 * Result() includes it.
 */
#include "chessboard/calibration_session.h"

#include <algorithm>
#include <utility>

#include "image_io/frame_formats.h"

namespace km {

Raster ReadCalibrationPhoto(const std::string& path) {
  Raster photo;
  // The text after the file name's last dot, in lower case.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  // With no slash, npos + 1 wraps to 0 and the whole path is the name. A leading dot still counts,
  // so ".jpg" is its own extension, and a name without a dot passes an empty extension to
  // DecodeFrameAs.
  const size_t dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // Only ASCII A to Z are lowered, so "Shot.JPG" is decoded as ".jpg".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (!DecodeFrameAs(extension, path, photo)) throw FileError("写真 '" + path + "' を読み込めません");
  return photo;
}

CalibrationSession::CalibrationSession(CalibrationStep step, const ChessboardSpec& board,
                                       ScannerCalibration start, const CalibrationStepOptions& options)
    : step_(step), board_(board), options_(options), start_(std::move(start)) {
  if (step_ != CalibrationStep::Camera && !start_.camera)
    throw ChessboardError("校正ファイルにカメラがありません: 先にカメラを校正してください");
  // With two planes held, 1 to 3 are accepted: 1 and 2 replace a plane in Solve and 3 appends one.
  if (step_ == CalibrationStep::Laser &&
      (options_.plane < 1 || options_.plane > static_cast<int>(start_.laserPlanes.size()) + 1))
    throw ChessboardError("レーザー面の番号は 1 から校正ファイルの面の数 + 1 までです");
  // Result() before Solve is the start itself.
  result_ = start_;
}

const CalibrationPhoto& CalibrationSession::AddPhotoFile(const std::string& path) {
  return AddPhoto(path, ReadCalibrationPhoto(path));
}

const CalibrationPhoto& CalibrationSession::AddPhoto(const std::string& path, const Raster& photo,
                                                     const Raster* background, bool cornersOnBackground) {
  // width_ stays 0 until the first photo, which fixes the size for all later ones. The camera step
  // skips the start's size because it calibrates a new camera.
  if (width_ == 0) {
    // The camera the other steps use was calibrated on photos of one size.
    if (step_ != CalibrationStep::Camera && start_.width > 0 &&
        (photo.width != start_.width || photo.height != start_.height))
      throw ChessboardError("写真 '" + path + "' の大きさが校正ファイルのカメラと違います");
    width_ = photo.width;
    height_ = photo.height;
  } else if (photo.width != width_ || photo.height != height_) {
    throw ChessboardError("写真 '" + path + "' の大きさが最初の写真と違います");
  }
  if (background != nullptr && (background->width != photo.width || background->height != photo.height))
    throw ChessboardError("写真 '" + path + "' の大きさが最初の写真と違います");

  CalibrationPhoto added;
  added.path = path;
  // Only the corner search uses the background; the laser search below still takes the photo.
  added.corners =
      FindChessboardCorners(background != nullptr && cornersOnBackground ? *background : photo, board_);
  // Only the camera step waits for Solve to give errorPx; the other steps take the pose's error
  // now.
  if (added.corners && step_ != CalibrationStep::Camera) {
    const BoardPose pose = EstimateBoardPose(*start_.camera, *added.corners, board_);
    added.errorPx = pose.rms;
    added.boardToCamera = pose.boardToCamera;
    if (step_ == CalibrationStep::Laser)
      added.laserPoints = LaserPointsOnBoard(photo, background, options_.laser, *start_.camera, board_,
                                             pose.boardToCamera, options_.boardMargin);
  }
  photos_.push_back(std::move(added));
  // A photo more: the step is to be solved again.
  solved_ = false;
  return photos_.back();
}

int CalibrationSession::PhotosWithBoard() const {
  int n = 0;
  for (const CalibrationPhoto& p : photos_) n += p.corners ? 1 : 0;
  return n;
}

void CalibrationSession::Solve() {
  // Cleared and reset before solving, so a solver that throws leaves solved_ false and Result()
  // equal to the start.
  solved_ = false;
  result_ = start_;
  switch (step_) {
    case CalibrationStep::Camera: {
      std::vector<std::vector<ImagePoint>> views;
      std::vector<CalibrationPhoto*> used;
      for (CalibrationPhoto& p : photos_) {
        p.errorPx.reset();
        if (!p.corners) continue;
        views.push_back(*p.corners);
        used.push_back(&p);
      }
      cameraResult_ = CalibrateCameraFromCorners(views, board_, width_, height_);
      // viewRms follows the order of views, and used maps each entry back to its photo. Photos
      // without corners keep the errorPx reset above.
      for (size_t i = 0; i < used.size(); ++i) used[i]->errorPx = cameraResult_->viewRms[i];
      result_.width = width_;
      result_.height = height_;
      result_.camera = cameraResult_->camera;
      break;
    }
    case CalibrationStep::Laser: {
      std::vector<Vector3> points;
      for (const CalibrationPhoto& p : photos_)
        points.insert(points.end(), p.laserPoints.begin(), p.laserPoints.end());
      laserResult_ = FitLaserPlane(points);
      const auto index = static_cast<size_t>(options_.plane - 1);
      // With two planes held, plane 3 gives index 2, which equals the size and is appended.
      if (index < result_.laserPlanes.size())
        result_.laserPlanes[index] = laserResult_->plane;
      else
        result_.laserPlanes.push_back(laserResult_->plane);
      break;
    }
    case CalibrationStep::Turntable: {
      std::vector<RigidMotion> poses;
      for (const CalibrationPhoto& p : photos_)
        if (p.boardToCamera) poses.push_back(*p.boardToCamera);
      turntableResult_ = FitTurntable(poses, board_, options_.cornerHeight);
      result_.turntable = turntableResult_->turntable;
      break;
    }
  }
  solved_ = true;
}

void CalibrationSession::Write(const std::string& path) const { WriteScannerCalibrationFile(result_, path); }

}  // namespace km
