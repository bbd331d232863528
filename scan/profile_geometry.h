#pragma once
// The geometry the scan run asks for each stripe point: image row and
// column in, the point the store holds out. Two models: the reference
// body's light section (the settings' solve) and a scanner calibration file
// (camera, laser plane, turntable or slide).

#include <memory>
#include <vector>

#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "camera/scanner_calibration.h"
#include "scan/point_cloud_store.h"

namespace km {

class ProfileGeometry {
 public:
  virtual ~ProfileGeometry() = default;

  // Prepares frame k's motion (the turntable's angle or the slide's shift).
  // firstColumn: the column of the frame's first stripe row (NaN: none).
  virtual void BeginFrame(int k, float firstColumn) = 0;

  // Whether frame k's motion is known; the run ends before a frame whose
  // motion is not, as at the end of the sequence.
  virtual bool KnowsFrame(int k) const = 0;

  // The stored X, Y and Z of the stripe at (column, row) of the frame;
  // false when that pixel gives no point.
  virtual bool Point(int row, float column, float& X, float& Y, float& Z) const = 0;

  // Whether the run recalibrates each frame from its reference body (Scan
  // mode of the reference-body geometry).
  virtual bool ReadsReferenceEachFrame() const = 0;
};

// The light section of the reference body: the settings' solved XL, h, Z0,
// f read from calib at each point (a frame's Ref_read may change them), the
// Mode's turn (step angle, face front) or slide, in the store's real units.
std::unique_ptr<ProfileGeometry> MakeReferenceBodyGeometry(const SettingsState& settings,
                                                           const CalibrationBlock& calib);

// A scanner calibration (camera and laser_planes required; turntable in
// Rotation mode): each stripe point undistorted, its ray met with the first
// laser plane, in Rotation mode expressed in the turntable's frame and
// turned back by the frame's angle (frameAnglesDeg[k] when given, frames
// past its end ending the run; else k times the step angle), in Slide mode
// moved back along the slide's direction by k times the step and expressed
// in the turntable's frame, or the upright camera frame without a
// turntable. Millimetres. Throws CalibrationFileError naming `name` for
// what the mode needs and the file lacks.
std::unique_ptr<ProfileGeometry> MakeCalibratedGeometry(const ScannerCalibration& calibration,
                                                        const std::string& name,
                                                        const SettingsState& settings,
                                                        std::vector<double> frameAnglesDeg);

}  // namespace km
