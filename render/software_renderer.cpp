#include "render/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "common/thread_pool.h"

namespace km {
namespace {

constexpr float kAmbient = 0.18f;
constexpr float kDiffuse = 0.82f;
constexpr QRgb kFrontColour = 0xffd7cdb9;
constexpr QRgb kBackColour = 0xff7896c8;
constexpr QRgb kPointColour = 0xffe8b048;
// Vertices projected this far outside the picture are left out: the
// rasteriser's arithmetic stays exact well within it.
constexpr float kFarOutside = 1e6f;
// Triangles or points below which one thread draws alone.
constexpr long long kWorkPerThread = 20000;
// Faces that look away are drawn this many pixels' worth of depth further
// back: where they meet the faces towards the viewer at a silhouette, or lie
// on them, the rounding of two interpolations decides nothing, and the
// faces towards the viewer stay in front.
constexpr double kBackFaceDepthBias = 1.0;
// A vertex normal more than 35 degrees off a face's own is averaged across a
// hard edge (the rim of a cap, the ragged end of the profiles): that face is
// lit with its own normal at that corner, so the edge does not smear into
// dark streaks.
constexpr double kCreaseCosine = 0.81915204428899178;  // cos 35 degrees

// Twice the signed area of triangle (p, q, r) in picture coordinates, the
// edge function of the directed edge p -> q at r. Evaluated from the edge's
// first endpoint in one fixed order (by row, then column), so that the
// triangle on the other side of a shared edge gets exactly the negated
// value: a pixel centre on the edge is inside one of the two, never missed
// by both.
double EdgeFunction(float px, float py, float qx, float qy, double rx, double ry) {
  const bool ordered = py < qy || (py == qy && px <= qx);
  if (!ordered) {
    std::swap(px, qx);
    std::swap(py, qy);
  }
  const double e = (double(qx) - px) * (ry - py) - (double(qy) - py) * (rx - px);
  return ordered ? e : -e;
}

// The camera as the rasteriser uses it: picture column, row and depth
// (larger is nearer) of a model point.
struct Projection {
  explicit Projection(const ViewCamera& camera, int width, int height)
      : right(camera.Right()),
        up(camera.Up()),
        back(camera.Back()),
        centre(camera.centre),
        scale(camera.scale) {
    originX = width / 2.0 + camera.panX;
    originY = height / 2.0 + camera.panY;
  }
  void Apply(double x, double y, double z, float& sx, float& sy, float& depth) const {
    const double dx = x - centre[0], dy = y - centre[1], dz = z - centre[2];
    sx = static_cast<float>(originX + scale * (dx * right[0] + dy * right[1] + dz * right[2]));
    sy = static_cast<float>(originY - scale * (dx * up[0] + dy * up[1] + dz * up[2]));
    depth = static_cast<float>(dx * back[0] + dy * back[1] + dz * back[2]);
  }
  std::array<double, 3> right, up, back, centre;
  double scale, originX, originY;
};

QRgb Shade(QRgb colour, float light) {
  const auto channel = [light](int value) { return std::min(255, static_cast<int>(value * light + 0.5f)); };
  return qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
}

// Brightness of a point by its depth: 0.55 at the far side of the model,
// 1 at the near side.
float DepthCue(float depth, double radius) {
  if (!(radius > 0)) return 1.0f;
  const double t = std::clamp((depth + radius) / (2 * radius), 0.0, 1.0);
  return static_cast<float>(0.55 + 0.45 * t);
}

}  // namespace

QRgb ProfileColour(int p, int last) {
  const double hue = last > 0 ? 300.0 * p / last : 0.0;
  return QColor::fromHsvF(static_cast<float>(hue / 360.0), 0.85f, 1.0f).rgb();
}

RenderFrame::RenderFrame(int width, int height)
    : threads_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u))) {
  Resize(width, height);
}

void RenderFrame::DrawInParts(int count, long long work,
                              const std::function<void(int begin, int end, const Target& target)>& draw) {
  // Small jobs are not worth a thread.
  const int parts = work >= kWorkPerThread ? std::min(threads_, std::max(count, 1)) : 1;
  QRgb* colour = reinterpret_cast<QRgb*>(image_.bits());
  const size_t pixels = static_cast<size_t>(width_) * height_;
  partColours_.resize(static_cast<size_t>(parts - 1));
  partDepths_.resize(static_cast<size_t>(parts - 1));
  ParallelFor(parts, parts, [&](int part) {
    const int begin = static_cast<int>(static_cast<int64_t>(count) * part / parts);
    const int end = static_cast<int>(static_cast<int64_t>(count) * (part + 1) / parts);
    if (part == 0) {
      draw(begin, end, Target{colour, depth_.data(), width_, height_});
      return;
    }
    auto& partColour = partColours_[part - 1];
    auto& partDepth = partDepths_[part - 1];
    partColour.resize(pixels);
    partDepth.assign(pixels, -INFINITY);
    draw(begin, end, Target{partColour.data(), partDepth.data(), width_, height_});
  });
  // Later parts win only where they are strictly nearer: as if drawn one
  // after the other.
  for (int part = 1; part < parts; ++part) {
    const QRgb* partColour = partColours_[part - 1].data();
    const float* partDepth = partDepths_[part - 1].data();
    for (size_t i = 0; i < pixels; ++i) {
      if (partDepth[i] > depth_[i]) {
        depth_[i] = partDepth[i];
        colour[i] = partColour[i];
      }
    }
  }
}

void RenderFrame::Resize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  image_ = QImage(width_, height_, QImage::Format_RGB32);
  depth_.assign(static_cast<size_t>(width_) * height_, 0.0f);
  Clear();
}

void RenderFrame::Clear() {
  image_.fill(kViewBackground);
  std::fill(depth_.begin(), depth_.end(), -INFINITY);
}

void RenderFrame::Project(const ModelMesh& mesh, const ViewCamera& camera) {
  const Projection projection(camera, width_, height_);
  // A light over the viewer's left shoulder, in model axes.
  std::array<double, 3> light;
  double length = 0;
  for (int i = 0; i < 3; ++i) {
    light[i] = -0.35 * projection.right[i] + 0.5 * projection.up[i] + projection.back[i];
    length += light[i] * light[i];
  }
  for (double& l : light) l /= std::sqrt(length);

  screen_.resize(mesh.positions.size());
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const auto& p = mesh.positions[v];
    ScreenVertex& s = screen_[v];
    projection.Apply(p[0], p[1], p[2], s.x, s.y, s.depth);
    // Without a normal (none given, or a zero one: all the vertex's faces
    // degenerate, or their normals cancelling) the vertex takes the light of
    // each face it is drawn with (below).
    s.light = -1.0f;
    s.normal = {0, 0, 0};
    if (v < mesh.normals.size()) {
      const auto& n = mesh.normals[v];
      const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
      if (length > 0) {
        const double lit = std::abs(n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / length;
        s.light = kAmbient + kDiffuse * static_cast<float>(std::min(lit, 1.0));
        for (int c = 0; c < 3; ++c) s.normal[c] = static_cast<float>(n[c] / length);
      }
    }
  }
  light_ = light;
}

void RenderFrame::LightCorners(const ModelMesh& mesh, const std::array<uint32_t, 3>& t,
                               std::array<ScreenVertex*, 3> corners) const {
  const auto& a = mesh.positions[t[0]];
  const auto& b = mesh.positions[t[1]];
  const auto& c = mesh.positions[t[2]];
  const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0)) {
    // A face without an area of its own (drawn only where it is a sliver).
    for (ScreenVertex* s : corners)
      if (s->light < 0) s->light = kAmbient + kDiffuse;
    return;
  }
  for (double& v : n) v /= length;
  const double lit = std::abs(n[0] * light_[0] + n[1] * light_[1] + n[2] * light_[2]);
  const float face = kAmbient + kDiffuse * static_cast<float>(std::min(lit, 1.0));
  for (ScreenVertex* s : corners) {
    const double agree = std::abs(s->normal[0] * n[0] + s->normal[1] * n[1] + s->normal[2] * n[2]);
    if (s->light < 0 || agree < kCreaseCosine) s->light = face;
  }
}

void RenderFrame::DrawMesh(const ModelMesh& mesh, const ViewCamera& camera) {
  Project(mesh, camera);
  const auto usable = [](const ScreenVertex& s) {
    return std::abs(s.x) < kFarOutside && std::abs(s.y) < kFarOutside && std::isfinite(s.depth);
  };
  const uint32_t count = static_cast<uint32_t>(screen_.size());
  const float backBias = static_cast<float>(kBackFaceDepthBias / std::max(camera.scale, 1e-30));
  DrawInParts(static_cast<int>(mesh.triangles.size()), static_cast<long long>(mesh.triangles.size()),
              [&](int begin, int end, const Target& target) {
                for (int i = begin; i < end; ++i) {
                  const auto& t = mesh.triangles[static_cast<size_t>(i)];
                  if (t[0] >= count || t[1] >= count || t[2] >= count) continue;
                  ScreenVertex a = screen_[t[0]];
                  ScreenVertex b = screen_[t[1]];
                  ScreenVertex c = screen_[t[2]];
                  if (!usable(a) || !usable(b) || !usable(c)) continue;
                  LightCorners(mesh, t, {&a, &b, &c});
                  // Counter-clockwise in the model seen from the viewer is clockwise in
                  // picture rows, which run downwards: a negative area faces the viewer.
                  const double area =
                      (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
                  if (area == 0) continue;
                  if (area < 0) {
                    FillTriangle(target, a, c, b, kFrontColour);
                  } else {
                    for (ScreenVertex* s : {&a, &b, &c}) s->depth -= backBias;
                    FillTriangle(target, a, b, c, kBackColour);
                  }
                }
              });
}

// a, b, c run clockwise on the screen (positive area in picture rows).
void RenderFrame::FillTriangle(const Target& target, const ScreenVertex& a, const ScreenVertex& b,
                               const ScreenVertex& c, QRgb colour) {
  const int width = target.width, height = target.height;
  const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  if (x0 > x1 || y0 > y1) return;

  // Each vertex's barycentric weight is the edge function of the opposite
  // edge, evaluated at every pixel centre anew (no running sums whose
  // rounding would differ between the two triangles of an edge).
  const double inv = 1.0 / area;
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5;
    QRgb* row = target.colour + static_cast<size_t>(y) * width;
    float* depthRow = target.depth + static_cast<size_t>(y) * width;
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5;
      const double ea = EdgeFunction(b.x, b.y, c.x, c.y, px, py);
      const double eb = EdgeFunction(c.x, c.y, a.x, a.y, px, py);
      const double ec = EdgeFunction(a.x, a.y, b.x, b.y, px, py);
      if (ea < 0 || eb < 0 || ec < 0) continue;
      const double wa = ea * inv, wb = eb * inv, wc = ec * inv;
      const float depth = static_cast<float>(wa * a.depth + wb * b.depth + wc * c.depth);
      if (!(depth > depthRow[x])) continue;
      depthRow[x] = depth;
      const float light = static_cast<float>(wa * a.light + wb * b.light + wc * c.light);
      row[x] = Shade(colour, light);
    }
  }
}

inline void RenderFrame::Plot(const Target& target, float x, float y, float depth, QRgb colour) {
  const int width = target.width, height = target.height;
  // The 2 x 2 square whose centre is nearest the point.
  const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f);
  if (!(left >= -1 && top >= -1 && left < width && top < height)) return;
  const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
  for (int yy = std::max(0, y0); yy <= std::min(height - 1, y0 + 1); ++yy) {
    QRgb* row = target.colour + static_cast<size_t>(yy) * width;
    float* depthRow = target.depth + static_cast<size_t>(yy) * width;
    for (int xx = std::max(0, x0); xx <= std::min(width - 1, x0 + 1); ++xx) {
      if (!(depth > depthRow[xx])) continue;
      depthRow[xx] = depth;
      row[xx] = colour;
    }
  }
}

void RenderFrame::DrawStorePoints(const PointCloudStore& store, int frameCounter, const ViewCamera& camera,
                                  double depthRadius) {
  DrawStorePoints(store, 0, frameCounter, frameCounter, camera, depthRadius);
}

void RenderFrame::DrawStorePoints(const PointCloudStore& store, int firstProfile, int lastProfile,
                                  int colourLast, const ViewCamera& camera, double depthRadius) {
  const int first = std::max(firstProfile, 0);
  const int last = std::min(lastProfile, PointCloudStore::MaxProfiles - 1);
  if (last < first) return;
  colourLast = std::max(colourLast, last);
  const Projection projection(camera, width_, height_);
  std::vector<QRgb> colours(static_cast<size_t>(last) + 1);
  int deepest = -1;
  for (int p = first; p <= last; ++p) {
    colours[p] = ProfileColour(p, colourLast);
    deepest = std::max(deepest, std::min<int>(store.lastIndex[p], PointCloudStore::MaxPoints - 1));
  }
  // Row by row of the store's [point][profile] layout: the reads run through
  // memory in order.
  DrawInParts(deepest + 1, static_cast<long long>(deepest + 1) * (last - first + 1),
              [&](int begin, int end, const Target& target) {
                for (int k = begin; k < end; ++k) {
                  const size_t row = PointCloudStore::Index(k, 0);
                  for (int p = first; p <= last; ++p) {
                    if (k > store.lastIndex[p]) continue;
                    float sx, sy, depth;
                    projection.Apply(store.x[row + p], store.y[row + p], -store.z[row + p], sx, sy, depth);
                    Plot(target, sx, sy, depth, Shade(colours[p], DepthCue(depth, depthRadius)));
                  }
                }
              });
}

void RenderFrame::DrawPoints(const std::vector<std::array<float, 3>>& positions, const ViewCamera& camera,
                             double depthRadius) {
  const Projection projection(camera, width_, height_);
  DrawInParts(static_cast<int>(positions.size()), static_cast<long long>(positions.size()),
              [&](int begin, int end, const Target& target) {
                for (int i = begin; i < end; ++i) {
                  const auto& p = positions[static_cast<size_t>(i)];
                  float sx, sy, depth;
                  projection.Apply(p[0], p[1], p[2], sx, sy, depth);
                  Plot(target, sx, sy, depth, Shade(kPointColour, DepthCue(depth, depthRadius)));
                }
              });
}

}  // namespace km
