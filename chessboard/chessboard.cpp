#include "chessboard/chessboard.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace km {
namespace {

cv::Mat GreyOf(const Raster& photo) {
  // The raster's rows are blue, green, red without padding: a view, no copy.
  const cv::Mat bgr(photo.height, photo.width, CV_8UC3, const_cast<uint8_t*>(photo.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

std::vector<cv::Point3f> BoardPoints(const ChessboardSpec& board) {
  std::vector<cv::Point3f> points;
  for (int i = 0; i < board.Corners(); ++i) {
    const Vector3 p = board.CornerOnBoard(i);
    points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.f);
  }
  return points;
}

std::vector<cv::Point2f> ToCv(const std::vector<ImagePoint>& corners) {
  std::vector<cv::Point2f> out;
  out.reserve(corners.size());
  for (const ImagePoint& c : corners) out.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
  return out;
}

cv::Mat CameraMatrixOf(const CameraModel& c) {
  return (cv::Mat_<double>(3, 3) << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
}

RigidMotion MotionOf(const cv::Mat& rvec, const cv::Mat& tvec) {
  cv::Mat r;
  cv::Rodrigues(rvec, r);
  RigidMotion motion;
  for (int i = 0; i < 9; ++i) motion.rotation.m[static_cast<size_t>(i)] = r.at<double>(i / 3, i % 3);
  motion.translation = {tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)};
  return motion;
}

double ReprojectionRms(const CameraModel& camera, const RigidMotion& pose,
                       const std::vector<ImagePoint>& corners, const ChessboardSpec& board) {
  double sum = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const ImagePoint p = camera.Project(pose.Apply(board.CornerOnBoard(static_cast<int>(i))));
    sum += (p.x - corners[i].x) * (p.x - corners[i].x) + (p.y - corners[i].y) * (p.y - corners[i].y);
  }
  return corners.empty() ? 0 : std::sqrt(sum / static_cast<double>(corners.size()));
}

// The corners' last step: the point through which the edge lines of a
// window about each corner pass, least squares over the gradients at the
// pixel centres themselves (weighted by a Gaussian of the distance from the
// point), on the photo smoothed by a Gaussian of one pixel. cornerSubPix,
// which resamples its window at the corner's fractional position, draws
// the corners of a sharp photo toward the pixel borders (by up to 0.08 px
// in synthetic photos with ideal edges); the smoothing leaves a corner where
// it is (a corner's picture is symmetric about it) and spreads each edge
// over enough pixels for its centre to be found at any fraction.
void RefineCornersOnGradients(const cv::Mat& grey, std::vector<cv::Point2f>& corners, int half) {
  cv::Mat smooth;
  grey.convertTo(smooth, CV_32F);
  cv::GaussianBlur(smooth, smooth, cv::Size(0, 0), 1.0);
  cv::Mat gx, gy;
  cv::Sobel(smooth, gx, CV_32F, 1, 0, 3);
  cv::Sobel(smooth, gy, CV_32F, 0, 1, 3);
  const double spread = half / 2.0;
  for (cv::Point2f& corner : corners) {
    double px = corner.x, py = corner.y;
    bool converged = false;
    for (int iteration = 0; iteration < 30 && !converged; ++iteration) {
      const long x0 = std::lround(px), y0 = std::lround(py);
      double a = 0, b = 0, c = 0, bx = 0, by = 0;
      for (long y = std::max(1L, y0 - half); y <= std::min<long>(grey.rows - 2, y0 + half); ++y)
        for (long x = std::max(1L, x0 - half); x <= std::min<long>(grey.cols - 2, x0 + half); ++x) {
          const double dx = static_cast<double>(x) - px, dy = static_cast<double>(y) - py;
          const double w = std::exp(-(dx * dx + dy * dy) / (2 * spread * spread));
          const double u = gx.at<float>(static_cast<int>(y), static_cast<int>(x));
          const double v = gy.at<float>(static_cast<int>(y), static_cast<int>(x));
          a += w * u * u, b += w * u * v, c += w * v * v;
          bx += w * (u * u * static_cast<double>(x) + u * v * static_cast<double>(y));
          by += w * (u * v * static_cast<double>(x) + v * v * static_cast<double>(y));
        }
      const double det = a * c - b * b;
      if (!(det > 1e-12 * (a + c) * (a + c))) break;
      const double nx = (c * bx - b * by) / det, ny = (a * by - b * bx) / det;
      converged = std::hypot(nx - px, ny - py) < 1e-4;
      px = nx, py = ny;
    }
    // A corner that wanders off (a window without two edges) keeps its
    // first refinement.
    if (converged && std::hypot(px - corner.x, py - corner.y) < 0.5)
      corner = cv::Point2f(static_cast<float>(px), static_cast<float>(py));
  }
}

}  // namespace

std::string ChessboardLibraryVersion() { return CV_VERSION; }

std::optional<std::vector<ImagePoint>> FindChessboardCorners(const Raster& photo,
                                                             const ChessboardSpec& board) {
  if (photo.Empty() || board.columns < 2 || board.rows < 2) return std::nullopt;
  const cv::Mat grey = GreyOf(photo);
  std::vector<cv::Point2f> corners;
  const cv::Size pattern(board.columns, board.rows);
  // One threshold over the whole photo first: an evenly lit board is found
  // in milliseconds that way, where the adaptive threshold's many trials can
  // take seconds on a steeply tilted board; the adaptive one for the rest.
  bool found = cv::findChessboardCorners(grey, pattern, corners, cv::CALIB_CB_NORMALIZE_IMAGE);
  if (!found)
    found = cv::findChessboardCorners(grey, pattern, corners,
                                      cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE);
  if (!found || static_cast<int>(corners.size()) != board.Corners()) return std::nullopt;

  // The refinement's window: under half the smallest distance between
  // neighbouring corners, so that it never reaches the next corner.
  double nearest = 1e9;
  const auto columns = static_cast<size_t>(board.columns), rows = static_cast<size_t>(board.rows);
  for (size_t j = 0; j < rows; ++j)
    for (size_t i = 0; i < columns; ++i) {
      const cv::Point2f c = corners[j * columns + i];
      if (i + 1 < columns) nearest = std::min(nearest, cv::norm(corners[j * columns + i + 1] - c));
      if (j + 1 < rows) nearest = std::min(nearest, cv::norm(corners[(j + 1) * columns + i] - c));
    }
  const int half = std::clamp(static_cast<int>(nearest * 0.4), 2, 11);
  cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
  RefineCornersOnGradients(grey, corners, half);

  // The board's order: the first corner is the one nearest the top left of
  // the photo, so that poses agree between photos of a board turned half
  // a turn.
  if (corners.front().y + corners.front().x > corners.back().y + corners.back().x)
    std::reverse(corners.begin(), corners.end());
  std::vector<ImagePoint> out;
  out.reserve(corners.size());
  for (const cv::Point2f& c : corners) out.push_back({c.x, c.y});
  return out;
}

CameraCalibrationResult CalibrateCameraFromCorners(const std::vector<std::vector<ImagePoint>>& views,
                                                   const ChessboardSpec& board, int width, int height) {
  if (views.size() < 3) throw ChessboardError("チェッカーボードが見つかった写真が 3 枚未満です");
  std::vector<std::vector<cv::Point3f>> objectPoints(views.size(), BoardPoints(board));
  std::vector<std::vector<cv::Point2f>> imagePoints;
  imagePoints.reserve(views.size());
  for (const auto& v : views) imagePoints.push_back(ToCv(v));
  cv::Mat cameraMatrix, distortion;
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::calibrateCamera(
      objectPoints, imagePoints, cv::Size(width, height), cameraMatrix, distortion, rvecs, tvecs, 0,
      cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-12));
  CameraCalibrationResult result;
  result.camera.fx = cameraMatrix.at<double>(0, 0);
  result.camera.fy = cameraMatrix.at<double>(1, 1);
  result.camera.cx = cameraMatrix.at<double>(0, 2);
  result.camera.cy = cameraMatrix.at<double>(1, 2);
  for (int i = 0; i < 5; ++i) result.camera.distortion[static_cast<size_t>(i)] = distortion.at<double>(i);
  result.rms = rms;
  result.poses.reserve(views.size());
  result.viewRms.reserve(views.size());
  for (size_t v = 0; v < views.size(); ++v) {
    result.poses.push_back(MotionOf(rvecs[v], tvecs[v]));
    result.viewRms.push_back(ReprojectionRms(result.camera, result.poses.back(), views[v], board));
  }
  return result;
}

BoardPose EstimateBoardPose(const CameraModel& camera, const std::vector<ImagePoint>& corners,
                            const ChessboardSpec& board) {
  cv::Mat rvec, tvec;
  const cv::Mat distortion(1, 5, CV_64F, const_cast<double*>(camera.distortion.data()));
  cv::solvePnP(BoardPoints(board), ToCv(corners), CameraMatrixOf(camera), distortion, rvec, tvec, false,
               cv::SOLVEPNP_ITERATIVE);
  BoardPose pose;
  pose.boardToCamera = MotionOf(rvec, tvec);
  pose.rms = ReprojectionRms(camera, pose.boardToCamera, corners, board);
  return pose;
}

}  // namespace km
