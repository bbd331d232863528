/*
 * Implements the camera model: rotations from an axis and angle or from a rotation vector, the
 * lens distortion, projection to pixels, and the inverse of that projection. Project divides by z,
 * applies Distort, then scales by the focal lengths and adds the principal point. Undistort runs
 * that chain backwards by Newton's method, and PixelRay turns its result into a ray.
 */
#include "camera/camera_model.h"

#include <cmath>

namespace km {

// Rodrigues' formula, row-major; the axis is used as given, so it must already have unit length.
Matrix3 AxisAngleRotation(const Vector3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  return {{t * x * x + c, t * x * y - s * z, t * x * z + s * y,  //
           t * x * y + s * z, t * y * y + c, t * y * z - s * x,  //
           t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
}

Matrix3 RotationFromVector(const Vector3& rotationVector) {
  const double angle = rotationVector.Length();
  // A vector shorter than 1e-300 returns a default Matrix3 rather than dividing by a zero length.
  if (angle < 1e-300) return Matrix3{};
  return AxisAngleRotation(rotationVector * (1 / angle), angle);
}

ImagePoint CameraModel::Distort(const ImagePoint& p) const {
  const auto [k1, k2, p1, p2, k3] = distortion;
  const double r2 = p.x * p.x + p.y * p.y;
  // 1 + k1 r² + k2 r⁴ + k3 r⁶ in nested form.
  const double radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
  return {p.x * radial + 2 * p1 * p.x * p.y + p2 * (r2 + 2 * p.x * p.x),
          p.y * radial + p1 * (r2 + 2 * p.y * p.y) + 2 * p2 * p.x * p.y};
}

ImagePoint CameraModel::Project(const Vector3& p) const {
  const ImagePoint d = Distort({p.x / p.z, p.y / p.z});
  return {fx * d.x + cx, fy * d.y + cy};
}

std::optional<ImagePoint> CameraModel::Undistort(double column, double row) const {
  const auto [k1, k2, p1, p2, k3] = distortion;
  // Pixel to distorted normalised coordinates; the distorted point itself is the first guess.
  const ImagePoint target{(column - cx) / fx, (row - cy) / fy};
  ImagePoint p = target;
  for (int iteration = 0; iteration < 50; ++iteration) {
    const ImagePoint d = Distort(p);
    const double ex = d.x - target.x, ey = d.y - target.y;
    if (std::abs(ex) < 1e-12 && std::abs(ey) < 1e-12) return p;
    const double r2 = p.x * p.x + p.y * p.y;
    const double radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
    // Since d radial/dx = g x and d radial/dy = g y, the Jacobian below is symmetric: b serves
    // both off-diagonal entries.
    const double g = 2 * k1 + r2 * (4 * k2 + 6 * k3 * r2);  // d radial / d(x, y) = g (x, y)
    const double a = radial + g * p.x * p.x + 2 * p1 * p.y + 6 * p2 * p.x;
    const double b = g * p.x * p.y + 2 * p1 * p.x + 2 * p2 * p.y;
    const double c = radial + g * p.y * p.y + 6 * p1 * p.y + 2 * p2 * p.x;
    const double det = a * c - b * b;
    // Written as !(>) so a NaN determinant also gives nullopt.
    if (!(std::abs(det) > 1e-12)) return std::nullopt;
    // The step is the inverse Jacobian [c, -b; -b, a] / det times the error.
    p.x -= (c * ex - b * ey) / det;
    p.y -= (a * ey - b * ex) / det;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  }
  // Not converged within 50 steps.
  return std::nullopt;
}

std::optional<Vector3> CameraModel::PixelRay(double column, double row) const {
  const auto p = Undistort(column, row);
  if (!p) return std::nullopt;
  // Not normalised: z is 1, as IntersectRayPlane accepts.
  return Vector3{p->x, p->y, 1};
}

}  // namespace km
