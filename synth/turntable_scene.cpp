/*
 * Renders and measures frames of a solid on a turntable, seen through a calibrated camera and lit
 * by a laser plane. The constructor caches one camera ray per pixel centre. Trace carries a ray
 * into the solid's frame at the platform angle and returns the hit in camera coordinates.
 * SolidSpan limits work to the pixels that the turned bounding box can cover. RowStripe finds the
 * laser crossing in a row from a sign change of the plane's signed distance, refined by bisection.
 * StripeColumns returns only these crossings, while RenderFrame also shades each row and draws the
 * stripe with seeded noise.
 */
#include "synth/turntable_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "camera/light_plane_geometry.h"
#include "synth/scene_renderer.h"

namespace km::synth {

TurntableRenderer::TurntableRenderer(const TurntableScene& scene)
    : scene_(scene), toTurntable_(CameraToTurntable(scene.turntable)) {
  const int w = scene.camera.width, h = scene.camera.height;
  rays_.resize(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const auto ray = scene.camera.model.PixelRay(c, r);
      // Pixels for which the model gives no ray get a zero ray, which Trace rejects through its z
      // test.
      rays_[static_cast<size_t>(r) * w + c] = ray ? *ray : Vector3{0, 0, 0};
    }
}

TurntableRenderer::Hit TurntableRenderer::Trace(const Vector3& ray, double angle) const {
  Hit result;
  // Only rays heading forward, with positive camera z, can reach the solid; this also stops the
  // zero rays stored for pixels without a ray.
  if (ray.z <= 0) return result;
  // Camera frame to the solid's: into the turntable's frame, then the
  // platform's turn undone.
  const Vector3 origin = TurnBack(toTurntable_.translation, angle);
  // The camera origin and the ray both go into the turntable frame and are then turned by -angle,
  // so the solid itself never moves.
  const Vector3 direction = TurnBack(toTurntable_.rotation * ray, angle);
  const auto hit = scene_.object->Intersect(
      Ray{{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}}, 1e-9);
  if (!hit) return result;
  result.hit = true;
  // The same t scales the camera-frame ray, giving the hit in camera coordinates, where the laser
  // plane is defined.
  result.point = ray * hit->t;
  const Vec3 d = Vec3{direction.x, direction.y, direction.z}.Normalized();
  // Facing grows the more squarely the surface faces the ray; SolidGrey shades by it.
  result.facing = -(hit->normal.Dot(d));
  return result;
}

TurntableRenderer::Hit TurntableRenderer::TracePixel(double column, double row, double angle) const {
  const auto ray = scene_.camera.model.PixelRay(column, row);
  return ray ? Trace(*ray, angle) : Hit{};
}

PixelSpan TurntableRenderer::SolidSpan(double angle) const {
  const Box3 box = scene_.object->Bounds();
  const RigidMotion toCamera = toTurntable_.Inverse();
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                    corner & 4 ? box.max.z : box.min.z};
    const Vector3 c = toCamera.Apply(TurnBack(p, -angle));
    // A corner behind the camera leaves its projection meaningless, so the whole frame is searched
    // instead.
    if (c.z <= 0) return {0, 0, scene_.camera.width - 1, scene_.camera.height - 1};
    const ImagePoint q = scene_.camera.model.Project(c);
    x1 = std::min(x1, q.x), y1 = std::min(y1, q.y), x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
  }
  // A few pixels more for the lens's bending of the box's edges.
  const auto clampTo = [](double v, int hi) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  return {clampTo(x1 - 8, scene_.camera.width - 1), clampTo(y1 - 8, scene_.camera.height - 1),
          clampTo(x2 + 8, scene_.camera.width - 1), clampTo(y2 + 8, scene_.camera.height - 1)};
}

double TurntableRenderer::RowStripe(int r, const std::vector<Hit>& row, int firstColumn, double angle) const {
  for (size_t i = 1; i < row.size(); ++i) {
    if (!row[i - 1].hit || !row[i].hit) continue;
    const double a = scene_.laser.SignedDistance(row[i - 1].point),
                 b = scene_.laser.SignedDistance(row[i].point);
    // Neighbours on the same side of the plane hold no crossing, and zero counts with the
    // negatives; the first differing pair wins, so the leftmost crossing is returned.
    if ((a <= 0) == (b <= 0)) continue;
    // Bisection on the row between the two pixel centres.
    double lo = firstColumn + static_cast<double>(i) - 1, hi = lo + 1, flo = a;
    for (int k = 0; k < 40; ++k) {
      const double mid = (lo + hi) / 2;
      const Hit m = TracePixel(mid, r, angle);
      if (!m.hit) break;
      const double f = scene_.laser.SignedDistance(m.point);
      if ((f <= 0) == (flo <= 0)) {
        lo = mid;
        flo = f;
      } else {
        hi = mid;
      }
    }
    return (lo + hi) / 2;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> TurntableRenderer::StripeColumns(double angle) const {
  const int w = scene_.camera.width, h = scene_.camera.height;
  std::vector<double> columns(static_cast<size_t>(h), std::numeric_limits<double>::quiet_NaN());
  const PixelSpan span = SolidSpan(angle);
  std::vector<Hit> row(static_cast<size_t>(span.x2 - span.x1 + 1));
  // Rows outside the span keep NaN.
  for (int r = span.y1; r <= span.y2; ++r) {
    for (int c = span.x1; c <= span.x2; ++c)
      row[static_cast<size_t>(c - span.x1)] = Trace(rays_[static_cast<size_t>(r) * w + c], angle);
    columns[static_cast<size_t>(r)] = RowStripe(r, row, span.x1, angle);
  }
  return columns;
}

Raster TurntableRenderer::RenderFrame(double angle, uint32_t seed) const {
  const int w = scene_.camera.width, h = scene_.camera.height;
  const PixelSpan span = SolidSpan(angle);
  std::mt19937 rng(seed);
  Raster out;
  out.Resize(w, h);
  // under holds each column's grey for the current row; columns outside the span stay background
  // throughout.
  std::vector<std::array<double, 3>> under(static_cast<size_t>(w), BackgroundGrey());
  std::vector<Hit> row(static_cast<size_t>(span.x2 - span.x1 + 1));
  for (int r = 0; r < h; ++r) {
    double stripe = std::numeric_limits<double>::quiet_NaN();
    if (r >= span.y1 && r <= span.y2) {
      for (int c = span.x1; c <= span.x2; ++c) {
        const Hit hit = Trace(rays_[static_cast<size_t>(r) * w + c], angle);
        row[static_cast<size_t>(c - span.x1)] = hit;
        under[static_cast<size_t>(c)] = hit.hit ? SolidGrey(hit.facing) : BackgroundGrey();
      }
      stripe = RowStripe(r, row, span.x1, angle);
    }
    // One generator runs through the rows in order, so the same seed gives the same noise.
    DrawStripeRow(under, stripe, &rng, out.Row(r));
    if (r >= span.y1 && r <= span.y2)
      for (int c = span.x1; c <= span.x2; ++c) under[static_cast<size_t>(c)] = BackgroundGrey();
  }
  return out;
}

}  // namespace km::synth
