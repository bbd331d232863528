#pragma once
// Triangulation with a scanner calibration: a stripe pixel's ray met with
// the laser plane, and the object frames the scan expresses its points in.

#include <optional>

#include "camera/scanner_calibration.h"
#include "camera/vector3.h"

namespace km {

// The point where the camera's ray `direction` (from the camera centre, the
// origin) meets the plane, in front of the camera; nullopt when the ray is
// parallel to the plane or meets it behind the camera.
std::optional<Vector3> IntersectRayPlane(const Vector3& direction, const LaserPlane& plane);

// The point of pixel (column, row) on the laser plane, camera frame (mm).
std::optional<Vector3> LaserPoint(const CameraModel& camera, const LaserPlane& plane, double column,
                                  double row);

// Camera frame to the turntable's frame: origin at the turntable's origin,
// +Y along its axis, +Z toward the camera (the camera centre's direction
// from the axis), X completing a right-handed frame.
RigidMotion CameraToTurntable(const Turntable& turntable);

// Camera frame to an upright frame for a scanner without a turntable: the
// camera frame turned half a turn about its X axis (Y up, Z toward the
// camera), origin at the camera centre.
RigidMotion CameraToUpright();

// A point of the turntable's frame seen at platform angle `angle` (radians,
// counter-clockwise seen from above) turned back into the frame of angle 0.
Vector3 TurnBack(const Vector3& p, double angle);

}  // namespace km
