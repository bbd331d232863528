#pragma once
// Small double-precision vectors and rotations of the camera model, in
// millimetres where they are positions.

#include <array>
#include <cmath>

namespace km {

struct Vector3 {
  double x = 0, y = 0, z = 0;

  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(double s) const { return {x * s, y * s, z * s}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  double Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3 Cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
  Vector3 Normalized() const { return *this * (1.0 / Length()); }
};

// A 3x3 matrix, row-major.
struct Matrix3 {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  Vector3 operator*(const Vector3& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
  }
  Matrix3 operator*(const Matrix3& o) const {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
    return r;
  }
  Matrix3 Transposed() const { return {{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}}; }
  Vector3 Row(int i) const { return {m[i * 3], m[i * 3 + 1], m[i * 3 + 2]}; }
};

// The rotation by `angle` radians about the unit axis (right-handed), and
// the rotation of a rotation vector (axis times angle, as OpenCV's Rodrigues).
Matrix3 AxisAngleRotation(const Vector3& axis, double angle);
Matrix3 RotationFromVector(const Vector3& rotationVector);

// A rigid motion: p' = rotation p + translation.
struct RigidMotion {
  Matrix3 rotation;
  Vector3 translation;

  Vector3 Apply(const Vector3& p) const { return rotation * p + translation; }
  RigidMotion Inverse() const {
    const Matrix3 rt = rotation.Transposed();
    return {rt, -(rt * translation)};
  }
};

}  // namespace km
