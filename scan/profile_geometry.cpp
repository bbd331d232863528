/*
 * Turns a stripe point (image row, sub-pixel column) of frame k into object coordinates. It does
 * this either by reference-body triangulation from a CalibrationBlock or through a camera model
 * and laser plane from a ScannerCalibration. Each geometry comes from one of the two factory
 * functions at the end and is driven per frame: BeginFrame(k, ...) sets that frame's rotation
 * angle or slide shift, then Point, called per row, uses that state. KnowsFrame tells the caller
 * whether frame k can be placed, and ReadsReferenceEachFrame whether the reference must be reread
 * per frame.
 */
#include "scan/profile_geometry.h"

#include <cmath>
#include <utility>

#include "camera/light_plane_geometry.h"
#include "common/numbers.h"

namespace km {
namespace {

constexpr double kPi = 3.14159265359;  // the turntable's value of pi, as calibrated
constexpr double kPerDegree = 1.0 / 180;
constexpr Ext kColumnScale = 0.75L;  // one pixel column is three quarters of a unit

struct RunGeometry {
  float XL, h, Z0, f, cx, cy, Xc;
};

RunGeometry ReadGeometry(const CalibrationBlock& c) {
  return {c.XL, c.h, c.Z0, c.f, c.halfWidth, c.halfHeight, c.centerX};
}

// Angle that turns the first stripe point of frame 0 to face the viewer.
float FaceFrontOffset(const RunGeometry& g, float firstColumn) {
  // u0 and depth repeat Point's first steps for this column, so (B, D) is the point's offset from
  // centerX and its Z; the arccos of -D over their length is the angle between that point and the
  // negative Z direction.
  const float u0 = ToSingle((static_cast<Ext>(firstColumn) - g.cx) * kColumnScale);
  const Ext depth = Sub(g.XL, u0);
  const float B = ToSingle(g.Xc - (Div(static_cast<Ext>(g.XL) * g.h, depth) - g.h));
  const float D = ToSingle(Div(static_cast<Ext>(g.f) * g.h, depth) - g.Z0);
  const float c =
      ToSingle(Div(-static_cast<Ext>(D), Sqrt(static_cast<Ext>(B) * B + static_cast<Ext>(D) * D)));
  return ToSingle(ArcCos(c));
}

class ReferenceBodyGeometry : public ProfileGeometry {
 public:
  // Holds references to settings and calib, so both must outlive the geometry; the mode is read
  // only once, here.
  ReferenceBodyGeometry(const SettingsState& settings, const CalibrationBlock& calib)
      : settings_(settings), calib_(calib), mode_(settings.RadioGroup2.index) {}

  void BeginFrame(int k, float firstColumn) override {
    // The offset is computed only on frame 0 and kept for every later frame, so frame 0 must begin
    // first; a NaN first column leaves the offset at its previous value, zero initially.
    if (k == 0 && mode_ == kModeRotation && settings_.CheckBox4 && !std::isnan(firstColumn))
      frontOffset_ = FaceFrontOffset(ReadGeometry(calib_), firstColumn);
    // The step text is reparsed each frame: step 1.8 at k = 10 gives 18 degrees, about 0.314 rad
    // before the offset is added.
    float theta = ToSingle(ParseDecimal(settings_.Edit(1).text) * k);
    theta = ToSingle(static_cast<Ext>(theta) * kPi * kPerDegree + frontOffset_);
    sine_ = static_cast<float>(std::sin(static_cast<Ext>(theta)));
    cosine_ = static_cast<float>(std::cos(static_cast<Ext>(theta)));
    slide_ = ToSingle(ParseDecimal(settings_.Edit(2).text) * k);
  }

  bool KnowsFrame(int) const override { return true; }

  bool Point(int row, float column, float& X, float& Y, float& Z) const override {
    const RunGeometry g = ReadGeometry(calib_);
    const Ext XLh = static_cast<Ext>(g.XL) * g.h;
    const Ext fh = static_cast<Ext>(g.f) * g.h;
    const float u = ToSingle((static_cast<Ext>(column) - g.cx) * kColumnScale);
    const float v = ToSingle(static_cast<Ext>(g.cy) - row);
    // The column's scaled distance from the centre shortens depth, so a column nearer XL gives a
    // smaller depth and larger X, Y and Z.
    const Ext depth = static_cast<Ext>(g.XL) - u;
    X = ToSingle(Div(XLh, depth) - g.h);
    Y = ToSingle(Div(static_cast<Ext>(v) * g.h, depth));
    Z = ToSingle(Div(fh, depth) - g.Z0);
    // Rotation turns the point in the x-z plane by the frame's theta, Slide only shifts X, and any
    // other mode keeps the triangulated point.
    if (mode_ == kModeRotation) {
      const Ext x = X, z = Z;
      X = ToSingle(x * cosine_ - z * sine_);
      Z = ToSingle(x * sine_ + z * cosine_);
    } else if (mode_ == kModeSlide) {
      X = ToSingle(static_cast<Ext>(X) + slide_);
    }
    return true;
  }

  // Only the reference-body geometry in Scan mode needs the reference reread each frame.
  bool ReadsReferenceEachFrame() const override { return mode_ == kModeScan; }

 private:
  const SettingsState& settings_;
  const CalibrationBlock& calib_;
  int mode_;
  float frontOffset_ = 0;
  float sine_ = 0, cosine_ = 1, slide_ = 0;
};

class CalibratedGeometry : public ProfileGeometry {
 public:
  CalibratedGeometry(const ScannerCalibration& c, const std::string& name, const SettingsState& settings,
                     std::vector<double> frameAnglesDeg)
      : mode_(settings.RadioGroup2.index), frameAnglesDeg_(std::move(frameAnglesDeg)) {
    // A missing part stops construction with an error naming the file and the calibration step to
    // run; turntable and slide are required only by the mode that uses them.
    if (!c.camera) ThrowCalibrationFileError(name, "no \"camera_matrix\" (run calibrate-camera)");
    if (c.laserPlanes.empty()) ThrowCalibrationFileError(name, "no \"laser_planes\" (run calibrate-laser)");
    camera_ = *c.camera;
    // Only the first laser plane is used.
    plane_ = c.laserPlanes.front();
    if (mode_ == kModeRotation && !c.turntable)
      ThrowCalibrationFileError(name, "no \"turntable\" for Rotation mode (run calibrate-turntable)");
    if (mode_ == kModeSlide && !c.slide) ThrowCalibrationFileError(name, "no \"slide\" for Slide mode");
    // Without a turntable, points are mapped by the upright camera transform.
    toObject_ = c.turntable ? CameraToTurntable(*c.turntable) : CameraToUpright();
    if (c.slide) slideDirection_ = c.slide->direction;
    // Steps are parsed once, unlike the reference-body geometry, which reparses them every frame.
    stepAngleDeg_ = static_cast<double>(ParseDecimal(settings.Edit(1).text));
    stepSlide_ = static_cast<double>(ParseDecimal(settings.Edit(2).text));
  }

  void BeginFrame(int k, float) override {
    if (mode_ == kModeRotation) {
      const double degrees =
          frameAnglesDeg_.empty() ? stepAngleDeg_ * k : frameAnglesDeg_.at(static_cast<size_t>(k));
      angle_ = degrees * (M_PI / 180);
    } else if (mode_ == kModeSlide) {
      // The shift is added in camera coordinates before toObject_, moving the point back by step
      // times k along the slide direction.
      shift_ = slideDirection_ * (-stepSlide_ * k);
    }
  }

  bool KnowsFrame(int k) const override {
    return mode_ != kModeRotation || frameAnglesDeg_.empty() ||
           static_cast<size_t>(k) < frameAnglesDeg_.size();
  }

  bool Point(int row, float column, float& X, float& Y, float& Z) const override {
    // When LaserPoint yields no intersection, the row gives no point.
    const auto onPlane = LaserPoint(camera_, plane_, column, row);
    if (!onPlane) return false;
    Vector3 p = toObject_.Apply(*onPlane + shift_);
    // The frame's angle from BeginFrame is applied after the object transform.
    if (mode_ == kModeRotation) p = TurnBack(p, angle_);
    X = static_cast<float>(p.x);
    Y = static_cast<float>(p.y);
    Z = static_cast<float>(p.z);
    return true;
  }

  bool ReadsReferenceEachFrame() const override { return false; }

 private:
  int mode_;
  std::vector<double> frameAnglesDeg_;
  CameraModel camera_;
  LaserPlane plane_;
  RigidMotion toObject_;
  Vector3 slideDirection_;
  double stepAngleDeg_ = 0, stepSlide_ = 0;
  double angle_ = 0;
  Vector3 shift_;
};

}  // namespace

std::unique_ptr<ProfileGeometry> MakeReferenceBodyGeometry(const SettingsState& settings,
                                                           const CalibrationBlock& calib) {
  return std::make_unique<ReferenceBodyGeometry>(settings, calib);
}

std::unique_ptr<ProfileGeometry> MakeCalibratedGeometry(const ScannerCalibration& calibration,
                                                        const std::string& name,
                                                        const SettingsState& settings,
                                                        std::vector<double> frameAnglesDeg) {
  return std::make_unique<CalibratedGeometry>(calibration, name, settings, std::move(frameAnglesDeg));
}

}  // namespace km
