#include "camera/light_plane_geometry.h"

#include <cmath>

namespace km {

std::optional<Vector3> IntersectRayPlane(const Vector3& direction, const LaserPlane& plane) {
  const double along = plane.normal.Dot(direction);
  if (std::abs(along) < 1e-12 * direction.Length()) return std::nullopt;
  const double t = -plane.d / along;
  if (!(t > 0)) return std::nullopt;
  return direction * t;
}

std::optional<Vector3> LaserPoint(const CameraModel& camera, const LaserPlane& plane, double column,
                                  double row) {
  const auto ray = camera.PixelRay(column, row);
  if (!ray) return std::nullopt;
  return IntersectRayPlane(*ray, plane);
}

RigidMotion CameraToTurntable(const Turntable& turntable) {
  const Vector3 y = turntable.axis.Normalized();
  const Vector3 toCamera = -turntable.origin;
  Vector3 z = toCamera - y * y.Dot(toCamera);
  // A camera on the axis itself has no direction toward it: any
  // perpendicular will do.
  if (z.Length() < 1e-9) z = std::abs(y.x) < 0.9 ? Vector3{1, 0, 0}.Cross(y) : Vector3{0, 0, 1}.Cross(y);
  z = z.Normalized();
  const Vector3 x = y.Cross(z);
  const Matrix3 rotation{{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z}};
  return {rotation, -(rotation * turntable.origin)};
}

RigidMotion CameraToUpright() { return {Matrix3{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, Vector3{}}; }

Vector3 TurnBack(const Vector3& p, double angle) {
  // The platform turned the point by `angle` about +Y; turn it by -angle.
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x * c - p.z * s, p.y, p.x * s + p.z * c};
}

}  // namespace km
