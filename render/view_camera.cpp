/*
 * Keeps a bounding sphere of finite points and turns two view angles, a scale and a pan into the
 * orthographic view's unit axes and its responses to the mouse. Fit sets the scale from the bounds
 * and records it as fittedScale, which Zoom uses as the anchor of its wheel limits, so Fit should
 * come before any zooming; Orbit and Pan change only the angles and the pixel offsets.
 */
#include "render/view_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace km {
namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// Degrees a one-pixel drag turns the model.
constexpr double kDegreesPerPixel = 0.5;
// The most the wheel may grow or shrink the scale from the fitted view's, so
// that a runaway wheel cannot overflow the projection. The fitted scale
// itself follows the model, whatever its size (floats reach 3.4e38).
constexpr double kMinZoom = 1e-9, kMaxZoom = 1e9;
// Absolute bounds on any scale, so that a degenerate or enormous radius still leaves a positive,
// finite scale.
constexpr double kMinScale = 1e-300, kMaxScale = 1e300;
}  // namespace

void ModelBounds::Add(float x, float y, float z) {
  const double p[3] = {x, y, z};
  // A point with a NaN or infinite coordinate is skipped, so it neither sets nor stretches the
  // box.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
  for (int i = 0; i < 3; ++i) {
    low[i] = empty ? p[i] : std::min(low[i], p[i]);
    high[i] = empty ? p[i] : std::max(high[i], p[i]);
  }
  empty = false;
}

void ModelBounds::Finish() {
  if (empty) {
    centre = {0, 0, 0};
    radius = 0;
    return;
  }
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    centre[i] = (low[i] + high[i]) / 2;
    sum += (high[i] - low[i]) * (high[i] - low[i]);
  }
  // Half the diagonal: a box 2 by 2 by 1 gives sqrt(4 + 4 + 1) / 2 = 1.5.
  radius = std::sqrt(sum) / 2;
}

bool ParseViewDirection(const char* text, ViewDirection& direction) {
  static const struct {
    const char* name;
    ViewDirection direction;
  } kNames[] = {{"front", ViewDirection::Front},
                {"side", ViewDirection::Side},
                {"top", ViewDirection::Top},
                {"iso", ViewDirection::Iso}};
  for (const auto& entry : kNames) {
    // The match is exact and case-sensitive; on failure direction is left unchanged.
    if (std::strcmp(text, entry.name) == 0) {
      direction = entry.direction;
      return true;
    }
  }
  return false;
}

std::array<double, 3> ViewCamera::Back() const {
  const double yaw = yawDegrees * kRadiansPerDegree, pitch = pitchDegrees * kRadiansPerDegree;
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

std::array<double, 3> ViewCamera::Right() const {
  const double yaw = yawDegrees * kRadiansPerDegree;
  return {std::cos(yaw), 0, -std::sin(yaw)};
}

std::array<double, 3> ViewCamera::Up() const {
  const auto b = Back();
  const auto r = Right();
  // Back cross Right: at yaw 0 and pitch 0 this is (0, 1, 0); at pitch 90 it is (0, 0, -1), which
  // puts the front at the picture's bottom.
  return {b[1] * r[2] - b[2] * r[1], b[2] * r[0] - b[0] * r[2], b[0] * r[1] - b[1] * r[0]};
}

void ViewCamera::SetDirection(ViewDirection direction) {
  switch (direction) {
    case ViewDirection::Front:
      yawDegrees = 0, pitchDegrees = 0;
      break;
    case ViewDirection::Side:
      yawDegrees = 90, pitchDegrees = 0;
      break;
    case ViewDirection::Top:
      yawDegrees = 0, pitchDegrees = 90;
      break;
    case ViewDirection::Iso:
      // The diagonal (1, 1, 1): 45 degrees round, arctan(1 / sqrt 2) up.
      yawDegrees = 45;
      pitchDegrees = std::atan(1 / std::sqrt(2.0)) / kRadiansPerDegree;
      break;
  }
}

void ViewCamera::Fit(const ModelBounds& bounds, int width, int height) {
  centre = bounds.centre;
  panX = panY = 0;
  const double side = std::max(1, std::min(width, height));
  // For an 800 by 600 picture and radius 100, the scale is 0.9 * 600 / 200 = 2.7 pixels per unit;
  // a single point or an empty model gets scale 1.
  scale = bounds.radius > 0 ? 0.9 * side / (2 * bounds.radius) : 1;
  scale = std::clamp(scale, kMinScale, kMaxScale);
  fittedScale = scale;
}

void ViewCamera::Orbit(double dxPixels, double dyPixels) {
  // remainder keeps the yaw within -180 .. 180, however far the drag runs.
  yawDegrees = std::remainder(yawDegrees - dxPixels * kDegreesPerPixel, 360.0);
  pitchDegrees = std::clamp(pitchDegrees + dyPixels * kDegreesPerPixel, -90.0, 90.0);
}

void ViewCamera::Pan(double dxPixels, double dyPixels) {
  panX += dxPixels;
  panY += dyPixels;
}

void ViewCamera::Zoom(double factor, double x, double y, int width, int height) {
  const double next = std::clamp(scale * factor, std::max(kMinScale, fittedScale * kMinZoom),
                                 std::min(kMaxScale, fittedScale * kMaxZoom));
  // The factor actually used after clamping, so that the pan moves in step with the scale.
  const double applied = next / scale;
  // The centre's offset from the pointer scales with the model.
  const double fromX = width / 2.0 + panX - x, fromY = height / 2.0 + panY - y;
  // With width 800, no pan, the pointer at x 500 and factor 2: fromX = -100, so panX = 500 - 200 -
  // 400 = -100; the centre moves to 300, and the point that lay 100 pixels right of it now lies
  // 200 right of it, still at 500.
  panX = x + fromX * applied - width / 2.0;
  panY = y + fromY * applied - height / 2.0;
  scale = next;
}

}  // namespace km
