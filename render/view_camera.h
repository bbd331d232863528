#pragma once
// The orthographic camera of the 3D view and of rendered pictures: it looks
// at the model's centre from a direction given by two angles, with a scale
// in pixels per real unit and a pan offset in pixels. Model axes as the
// model files have them: +Y up, the front seen from +Z.

#include <array>

namespace km {

// A sphere holding the model: the centre of its bounding box and half the
// box's diagonal. radius 0 for a single point, empty: nothing to show.
struct ModelBounds {
  std::array<double, 3> centre{};
  double radius = 0;
  bool empty = true;

  // Grows the box through (x, y, z); the sphere follows from the box.
  void Add(float x, float y, float z);
  // Fixes centre and radius from the box; call after the last Add.
  void Finish();

  std::array<double, 3> low{}, high{};
};

// The named directions: front (from +Z), side (from +X), top (from +Y, the
// front at the picture's bottom) and iso (from +X +Y +Z).
enum class ViewDirection { Front, Side, Top, Iso };

// Parses "front", "side", "top", "iso"; false for anything else.
bool ParseViewDirection(const char* text, ViewDirection& direction);

struct ViewCamera {
  double yawDegrees = 0;           // about +Y; 0 looks from +Z, 90 from +X
  double pitchDegrees = 0;         // above the horizon, -90 .. 90; 90 looks down from +Y
  double scale = 1;                // pixels per real unit
  double fittedScale = 1;          // the scale of the last Fit; the wheel stays within 1e±9 of it
  double panX = 0, panY = 0;       // pixels the centre lies right of / below the picture's centre
  std::array<double, 3> centre{};  // the model point the view turns about

  // Unit vectors of the view in model axes: to the picture's right, its
  // top, and towards the viewer.
  std::array<double, 3> Right() const;
  std::array<double, 3> Up() const;
  std::array<double, 3> Back() const;

  void SetDirection(ViewDirection direction);
  // Centres the bounds and scales them to fill 90 % of the picture's
  // shorter side, whatever the direction; the pan is reset.
  void Fit(const ModelBounds& bounds, int width, int height);
  // Left drag: dx pixels turn the model about the vertical, dy pixels tilt it.
  void Orbit(double dxPixels, double dyPixels);
  // Right/middle drag: the model follows the pointer.
  void Pan(double dxPixels, double dyPixels);
  // The wheel: scales by factor, keeping the model point under (x, y) in place.
  void Zoom(double factor, double x, double y, int width, int height);
};

}  // namespace km
