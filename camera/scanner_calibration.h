#pragma once
// The scanner calibration file: JSON, millimetres, the camera frame of
// camera_model.h.
//
//   {"kelmorph_scanner_calibration": 1, "units": "mm", "image_size": [W, H],
//    "camera_matrix": [fx, fy, cx, cy], "distortion": [k1, k2, p1, p2, k3],
//    "laser_planes": [[nx, ny, nz, d], ...],
//    "turntable": {"origin": [x, y, z], "axis": [ax, ay, az]},
//    "slide": {"direction": [dx, dy, dz]}}
//
// A laser plane holds the points P with n.P + d = 0 (n of length 1); the
// turntable's origin is a point of its axis on the platform's surface, its
// axis a unit vector pointing up, away from the platform. Each calibration
// step fills its own keys; a key it does not know is kept as it was read.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_model.h"
#include "camera/vector3.h"
#include "common/errors.h"

namespace km {

struct LaserPlane {
  Vector3 normal;  // unit length
  double d = 0;    // mm

  double SignedDistance(const Vector3& p) const { return normal.Dot(p) + d; }
};

struct Turntable {
  Vector3 origin;  // mm, on the axis at the platform's surface
  Vector3 axis;    // unit, up
};

struct Slide {
  Vector3 direction;  // unit, the object's motion per positive step
};

struct ScannerCalibration {
  int width = 0, height = 0;  // image_size; 0 when absent
  std::optional<CameraModel> camera;
  std::vector<LaserPlane> laserPlanes;
  std::optional<Turntable> turntable;
  std::optional<Slide> slide;
  // Keys this program does not know, with their values' JSON text (in
  // the order of their names); written back after the known keys.
  std::vector<std::pair<std::string, std::string>> otherKeys;
};

// A calibration file that cannot be read or is not a calibration; what()
// is "校正ファイル 'PATH' を読めません: REASON".
class CalibrationFileError : public FileError {
 public:
  using FileError::FileError;
};

inline constexpr const char* kCalibrationFileReadMessage = "校正ファイル '%1' を読めません: %2";

// Throws the CalibrationFileError of the file `name` with the reason.
[[noreturn]] void ThrowCalibrationFileError(const std::string& name, const std::string& reason);

// Parses a calibration file's text; throws CalibrationFileError naming
// `name` for anything that is not one (not JSON, a wrong format number or
// units, a known key of the wrong shape, a non-finite number, a laser
// normal or axis of length 0). Normals and axes are made unit length.
ScannerCalibration ParseScannerCalibration(const std::string& text, const std::string& name);

// Reads a regular file (never waiting on a FIFO).
ScannerCalibration ReadScannerCalibrationFile(const std::string& path);

// The file's text: the known keys in the order above (those the record
// has), then the other keys; numbers as the shortest text that reads back
// to the same double.
std::string ScannerCalibrationText(const ScannerCalibration& calibration);

// Writes the text through SaveFileAtomically.
void WriteScannerCalibrationFile(const ScannerCalibration& calibration, const std::string& path);

}  // namespace km
