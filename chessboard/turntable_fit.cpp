#include "chessboard/turntable_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace km {
namespace {

// Solves the 3x3 system a x = b (Cramer's rule); nullopt when singular.
std::optional<Vector3> Solve3(const Matrix3& a, const Vector3& b) {
  const auto& m = a.m;
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!(std::abs(det) > 1e-300)) return std::nullopt;
  const Vector3 c0 = {m[0], m[3], m[6]}, c1 = {m[1], m[4], m[7]}, c2 = {m[2], m[5], m[8]};
  const auto det3 = [](const Vector3& x, const Vector3& y, const Vector3& z) { return x.Dot(y.Cross(z)); };
  return Vector3{det3(b, c1, c2) / det, det3(c0, b, c2) / det, det3(c0, c1, b) / det};
}

}  // namespace

Vector3 SmallestEigenvector(const Matrix3& symmetric) {
  // Jacobi rotations until the off-diagonal vanishes.
  double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) a[i][j] = symmetric.m[i * 3 + j];
  for (int sweep = 0; sweep < 50; ++sweep) {
    if (a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2] < 1e-30) break;
    for (const auto& [p, q] : {std::pair<size_t, size_t>{0, 1}, {0, 2}, {1, 2}}) {
      if (std::abs(a[p][q]) < 1e-300) continue;
      const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
      const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
      const double c = 1 / std::sqrt(t * t + 1), s = t * c;
      for (size_t k = 0; k < 3; ++k) {  // a J: columns p and q
        const double akp = a[k][p], akq = a[k][q];
        a[k][p] = c * akp - s * akq;
        a[k][q] = s * akp + c * akq;
      }
      for (size_t k = 0; k < 3; ++k) {  // J^T (a J): rows p and q
        const double apk = a[p][k], aqk = a[q][k];
        a[p][k] = c * apk - s * aqk;
        a[q][k] = s * apk + c * aqk;
      }
      for (size_t k = 0; k < 3; ++k) {
        const double vkp = v[k][p], vkq = v[k][q];
        v[k][p] = c * vkp - s * vkq;
        v[k][q] = s * vkp + c * vkq;
      }
    }
  }
  size_t smallest = 0;
  for (size_t i = 1; i < 3; ++i)
    if (a[i][i] < a[smallest][smallest]) smallest = i;
  return Vector3{v[0][smallest], v[1][smallest], v[2][smallest]}.Normalized();
}

TurntableFit FitTurntable(const std::vector<RigidMotion>& boardToCamera, const ChessboardSpec& board,
                          double cornerHeight) {
  const std::vector<RigidMotion>& poses = boardToCamera;
  if (poses.size() < 3) throw ChessboardError("ターンテーブルの校正には 3 つ以上の角度の写真が必要です");
  // The axis is fixed by every turn between two photos: (R_i R_j^T - I) a = 0.
  Matrix3 normal{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  double largestTurn = 0;
  for (size_t i = 0; i < poses.size(); ++i)
    for (size_t j = i + 1; j < poses.size(); ++j) {
      Matrix3 d = poses[i].rotation * poses[j].rotation.Transposed();
      const double trace = d.m[0] + d.m[4] + d.m[8];
      largestTurn = std::max(largestTurn, std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)));
      for (size_t k = 0; k < 3; ++k) d.m[k * 4] -= 1;
      normal = [&] {
        Matrix3 sum = normal;
        const Matrix3 dtd = d.Transposed() * d;
        for (size_t k = 0; k < 9; ++k) sum.m[k] += dtd.m[k];
        return sum;
      }();
    }
  if (largestTurn < 0.05) throw ChessboardError("ターンテーブルの写真の間で板が回っていません");
  Vector3 axis = SmallestEigenvector(normal);
  if (axis.y > 0) axis = -axis;  // up in the picture: -y of the camera

  // Each corner's positions lie on a circle about the axis: every
  // perpendicular bisector plane of two of them holds the axis. The point
  // sought is the axis's nearest to the camera centre (a . c = 0).
  std::vector<std::vector<Vector3>> corners(poses.size());
  for (size_t i = 0; i < poses.size(); ++i)
    for (int c = 0; c < board.Corners(); ++c) corners[i].push_back(poses[i].Apply(board.CornerOnBoard(c)));
  Matrix3 ata{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  Vector3 atb;
  const auto addRow = [&](const Vector3& row, double rhs, double weight) {
    const double r[3] = {row.x, row.y, row.z};
    for (size_t p = 0; p < 3; ++p)
      for (size_t q = 0; q < 3; ++q) ata.m[p * 3 + q] += weight * r[p] * r[q];
    atb = atb + row * (weight * rhs);
  };
  for (int c = 0; c < board.Corners(); ++c)
    for (size_t i = 0; i < poses.size(); ++i)
      for (size_t j = i + 1; j < poses.size(); ++j) {
        const Vector3 &p = corners[i][static_cast<size_t>(c)], &q = corners[j][static_cast<size_t>(c)];
        addRow(q - p, (q.Dot(q) - p.Dot(p)) / 2, 1);
      }
  addRow(axis, 0, 1e3 * board.Corners());
  const auto centre = Solve3(ata, atb);
  if (!centre) throw ChessboardError("ターンテーブルの写真の間で板が回っていません");

  // The lowest row of corners along the axis, in every photo.
  double lowest = 0;
  for (const auto& photo : corners) {
    double low = std::numeric_limits<double>::infinity();
    for (const Vector3& p : photo) low = std::min(low, axis.Dot(p - *centre));
    lowest += low / static_cast<double>(corners.size());
  }
  TurntableFit fit;
  fit.turntable = {*centre + axis * (lowest - cornerHeight), axis};

  // Each corner's circle: its mean radius and height; distances from it.
  double sum = 0;
  long n = 0;
  for (int c = 0; c < board.Corners(); ++c) {
    double radius = 0, height = 0;
    for (const auto& photo : corners) {
      const Vector3 r = photo[static_cast<size_t>(c)] - *centre;
      const double h = axis.Dot(r);
      radius += (r - axis * h).Length();
      height += h;
    }
    radius /= static_cast<double>(corners.size());
    height /= static_cast<double>(corners.size());
    for (const auto& photo : corners) {
      const Vector3 r = photo[static_cast<size_t>(c)] - *centre;
      const double h = axis.Dot(r);
      const double dr = (r - axis * h).Length() - radius, dh = h - height;
      sum += dr * dr + dh * dh;
      ++n;
    }
  }
  fit.rmsDistance = std::sqrt(sum / static_cast<double>(n));
  return fit;
}

}  // namespace km
