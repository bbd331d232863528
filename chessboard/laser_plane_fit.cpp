/*
 * Turns laser-line photos of a chessboard into 3-D points, then fits the laser plane through them.
 * LaserPointsOnBoard projects the board's outline into the photo and detects the line row by row
 * inside its bounding box. It keeps rows whose line falls inside the projected quadrilateral and
 * casts each onto the board's plane in the camera frame. FitLaserPlane repeats a least-squares
 * fit, rejecting far points each round. It refuses points that lie along a single line, since they
 * cannot fix a plane.
 */
#include "chessboard/laser_plane_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "camera/light_plane_geometry.h"
#include "chessboard/turntable_fit.h"
#include "scan/laser_line_detection.h"

namespace km {
namespace {

// Twice the signed area of the triangle a, b, p: which side of a -> b p lies.
double Side(const ImagePoint& a, const ImagePoint& b, const ImagePoint& p) {
  // Zero when p lies on the line through a and b. For a=(0,0), b=(1,0), p=(0,1) this gives 1.
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

struct Fit {
  LaserPlane plane;
  double rms = 0;
};

// The normal is the scatter matrix's smallest eigenvector, the direction of least spread. d =
// -n·mean puts the plane through the mean. Fewer than three points give nullopt.
std::optional<Fit> LeastSquaresPlane(const std::vector<Vector3>& points) {
  if (points.size() < 3) return std::nullopt;
  Vector3 mean;
  for (const Vector3& p : points) mean = mean + p;
  mean = mean * (1.0 / static_cast<double>(points.size()));
  Matrix3 scatter{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const Vector3& p : points) {
    const Vector3 q = p - mean;
    const double v[3] = {q.x, q.y, q.z};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) scatter.m[i * 3 + j] += v[i] * v[j];
  }
  Vector3 n = SmallestEigenvector(scatter);
  double d = -n.Dot(mean);
  // Flipped so d is never negative, giving one sign for the plane whichever normal the eigenvector
  // solver returns.
  if (d < 0) n = -n, d = -d;
  Fit fit{{n, d}, 0};
  double sum = 0;
  for (const Vector3& p : points) sum += fit.plane.SignedDistance(p) * fit.plane.SignedDistance(p);
  fit.rms = std::sqrt(sum / static_cast<double>(points.size()));
  return fit;
}

}  // namespace

std::vector<Vector3> LaserPointsOnBoard(const Raster& photo, const Raster* background, int laser,
                                        const CameraModel& camera, const ChessboardSpec& board,
                                        const RigidMotion& boardToCamera, double margin) {
  // The outline in the board's frame, projected.
  const double s = board.square;
  // Inner corners run from 0 to (columns - 1) * s. The outline therefore reaches one printed
  // square past them on every side, plus the margin of bare board.
  const double left = -s - margin, top = -s - margin;
  const double right = board.columns * s + margin, bottom = board.rows * s + margin;
  std::vector<ImagePoint> outline;
  for (const auto& [x, y] :
       {std::pair{left, top}, std::pair{right, top}, std::pair{right, bottom}, std::pair{left, bottom}})
    outline.push_back(camera.Project(boardToCamera.Apply({x, y, 0})));
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
  for (const ImagePoint& p : outline) {
    x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
  }
  const PixelRect area =
      ClipDetectionRect(PixelRect{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                                  static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))},
                        photo);
  std::vector<Vector3> points;
  // A box clipped entirely off the photo leaves y1 > y2 and yields no points.
  if (area.y1 > area.y2) return points;
  auto table = std::make_unique<StripeTable>();
  LaserLineBuffers buffers;
  DetectLaserLineRows(photo, background, area, *table, laser, buffers);

  // The rotation's third column is the board's z axis in the camera frame. The board's origin, the
  // translation, lies on the plane.
  const Vector3 normal{boardToCamera.rotation.m[2], boardToCamera.rotation.m[5], boardToCamera.rotation.m[8]};
  const LaserPlane boardPlane{normal, -normal.Dot(boardToCamera.translation)};
  // The projected quadrilateral winds either way depending on the pose. Multiplying by this sign
  // makes inside mean no side negative, with points on an edge counted inside.
  const double orientation = Side(outline[0], outline[1], outline[2]) > 0 ? 1 : -1;
  for (int row = area.y1; row <= area.y2; ++row) {
    const float column = table->column[static_cast<size_t>(row)];
    if (column < 0) continue;
    const ImagePoint p{column, static_cast<double>(row)};
    bool inside = true;
    for (size_t i = 0; i < 4; ++i)
      if (orientation * Side(outline[i], outline[(i + 1) % 4], p) < 0) inside = false;
    if (!inside) continue;
    // Rows for which LaserPoint gives nothing are dropped.
    if (const auto point = LaserPoint(camera, boardPlane, column, row)) points.push_back(*point);
  }
  return points;
}

LaserPlaneFit FitLaserPlane(const std::vector<Vector3>& points) {
  std::vector<Vector3> kept = points;
  std::optional<Fit> fit;
  // At most 20 rounds. The loop stops early once a round rejects nothing or fewer than 10 points
  // remain.
  for (int round = 0; round < 20; ++round) {
    if (kept.size() < 10) break;
    fit = LeastSquaresPlane(kept);
    // The robust deviation: 1.4826 times the median absolute distance.
    std::vector<double> distances;
    distances.reserve(kept.size());
    for (const Vector3& p : kept) distances.push_back(std::abs(fit->plane.SignedDistance(p)));
    std::nth_element(distances.begin(), distances.begin() + static_cast<long>(distances.size() / 2),
                     distances.end());
    // Median 0.05 gives 3 × 1.4826 × 0.05 ≈ 0.22. Median 0.02 gives about 0.089, raised to the 0.1
    // floor.
    const double limit = std::max(0.1, 3 * 1.4826 * distances[distances.size() / 2]);
    std::vector<Vector3> inliers;
    for (const Vector3& p : kept)
      if (std::abs(fit->plane.SignedDistance(p)) <= limit) inliers.push_back(p);
    if (inliers.size() == kept.size()) break;
    kept = std::move(inliers);
  }
  // fit is empty when fewer than 10 points were given at all.
  if (kept.size() < 10 || !fit) throw ChessboardError("レーザー線の点が足りません");
  // Points on one line: the spread across the line is as small as along
  // the plane's normal.
  Vector3 mean;
  for (const Vector3& p : kept) mean = mean + p;
  mean = mean * (1.0 / static_cast<double>(kept.size()));
  Vector3 along;
  double longest = 0;
  for (const Vector3& p : kept)
    if ((p - mean).Length() > longest) longest = (p - mean).Length(), along = (p - mean).Normalized();
  const Vector3 across = fit->plane.normal.Cross(along);
  double spread = 0;
  for (const Vector3& p : kept) spread = std::max(spread, std::abs(across.Dot(p - mean)));
  if (spread < 1)
    throw ChessboardError("レーザー線が一本の直線にしか見えません: 板の向きを変えた写真が必要です");
  LaserPlaneFit result;
  result.plane = fit->plane;
  result.rmsDistance = fit->rms;
  result.pointsUsed = static_cast<int>(kept.size());
  // Counts every given point that no longer remains, whichever round removed it.
  result.pointsRejected = static_cast<int>(points.size() - kept.size());
  return result;
}

}  // namespace km
