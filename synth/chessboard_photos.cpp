#include "synth/chessboard_photos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "camera/light_plane_geometry.h"

namespace km::synth {
namespace {

constexpr int kSamples = 4;  // per pixel side
constexpr double kWhite = 205, kBlack = 28, kBackdrop = 95;
constexpr double kNoiseSigma = 2;
constexpr double kLaserPeak = 260;

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Grey of a point of the board's plane (board mm), or the backdrop's.
double BoardGrey(const ChessboardSpec& board, double bx, double by, bool& onBoard) {
  const double s = board.square;
  const double left = -2 * s, top = -2 * s;
  const double right = (board.columns + 1) * s, bottom = (board.rows + 1) * s;
  onBoard = bx >= left && bx <= right && by >= top && by <= bottom;
  if (!onBoard) return kBackdrop;
  if (bx < -s || bx > board.columns * s || by < -s || by > board.rows * s) return kWhite;
  const long i = static_cast<long>(std::floor(bx / s)), j = static_cast<long>(std::floor(by / s));
  return ((i + j) & 1) == 0 ? kBlack : kWhite;
}

// A soft light from the upper left: the board's brightness at a point.
double Shade(const ImagePoint& b) { return 0.9 + 0.1 * std::exp(-(b.x * b.x + b.y * b.y) * 1e-5); }

// A convex polygon of the board's plane (board mm), at most 8 corners after
// clipping a quadrilateral to a rectangle.
using Quad = std::array<ImagePoint, 4>;
struct Polygon {
  std::array<ImagePoint, 8> p{};
  int n = 0;
};

double Area(const Polygon& poly) {
  double twice = 0;
  for (int i = 0; i < poly.n; ++i) {
    const ImagePoint& a = poly.p[static_cast<size_t>(i)];
    const ImagePoint& b = poly.p[static_cast<size_t>((i + 1) % poly.n)];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

// The polygon's part where sign * (x or y) <= limit.
Polygon ClipHalf(const Polygon& in, bool alongX, double sign, double limit) {
  Polygon out;
  for (int i = 0; i < in.n; ++i) {
    const ImagePoint& a = in.p[static_cast<size_t>(i)];
    const ImagePoint& b = in.p[static_cast<size_t>((i + 1) % in.n)];
    const double fa = sign * (alongX ? a.x : a.y) - limit, fb = sign * (alongX ? b.x : b.y) - limit;
    if (fa <= 0) out.p[static_cast<size_t>(out.n++)] = a;
    if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
      const double s = fa / (fa - fb);
      out.p[static_cast<size_t>(out.n++)] = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
    }
    if (out.n == static_cast<int>(out.p.size())) break;
  }
  return out;
}

// The area of the quadrilateral's part inside [x0, x1] x [y0, y1].
double ClippedArea(const Quad& quad, double x0, double y0, double x1, double y1) {
  Polygon poly;
  for (const ImagePoint& q : quad) poly.p[static_cast<size_t>(poly.n++)] = q;
  poly = ClipHalf(poly, true, 1, x1);
  poly = ClipHalf(poly, true, -1, -x0);
  poly = ClipHalf(poly, false, 1, y1);
  poly = ClipHalf(poly, false, -1, -y0);
  return poly.n < 3 ? 0 : Area(poly);
}

// The mean grey over a pixel's outline on the board's plane: each square
// and the margin by its exact share of the outline's area, the rest the
// backdrop's.
double PixelGrey(const ChessboardSpec& board, const Quad& quad, double shade) {
  const double s = board.square;
  double xmin = quad[0].x, xmax = quad[0].x, ymin = quad[0].y, ymax = quad[0].y;
  for (const ImagePoint& q : quad) {
    xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x);
    ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
  }
  Polygon whole;
  for (const ImagePoint& q : quad) whole.p[static_cast<size_t>(whole.n++)] = q;
  const double area = Area(whole);
  if (!(area > 0)) return kBackdrop;
  // Cells of one square's side from the margin's outer edge (-2 squares)
  // to the far one; the squares are those from -1 to columns (rows).
  const auto cellOf = [s](double v) { return static_cast<long>(std::floor(v / s)); };
  const bool oneCell = cellOf(xmin) == cellOf(xmax) && cellOf(ymin) == cellOf(ymax);
  const long i0 = std::max(-2L, cellOf(xmin)), i1 = std::min(static_cast<long>(board.columns), cellOf(xmax));
  const long j0 = std::max(-2L, cellOf(ymin)), j1 = std::min(static_cast<long>(board.rows), cellOf(ymax));
  double onBoard = 0, sum = 0;
  for (long j = j0; j <= j1; ++j)
    for (long i = i0; i <= i1; ++i) {
      const double part = oneCell
                              ? area
                              : ClippedArea(quad, static_cast<double>(i) * s, static_cast<double>(j) * s,
                                            static_cast<double>(i + 1) * s, static_cast<double>(j + 1) * s);
      const bool square = i >= -1 && i < board.columns && j >= -1 && j < board.rows;
      onBoard += part;
      sum += part * (square && ((i + j) & 1) == 0 ? kBlack : kWhite);
    }
  return (sum * shade + (area - onBoard) * kBackdrop) / area;
}

}  // namespace

Raster RenderChessboardPhoto(const PhotoCamera& camera, const ChessboardSpec& board,
                             const RigidMotion& boardToCamera, uint32_t seed,
                             const std::optional<LaserPlane>& laser, double laserSigma) {
  const int w = camera.width, h = camera.height;
  // Undistorted normalised points of the pixel corners, solved every
  // kStep corners and interpolated between (the distortion hardly bends
  // over a few pixels: under 0.002 px at k1 = -0.2); the sub-samples are
  // interpolated between the corners in the same way.
  constexpr int kStep = 4;
  const int gw = w + 1, gh = h + 1;
  const int cw = w / kStep + 2, ch = h / kStep + 2;
  std::vector<ImagePoint> coarse(static_cast<size_t>(cw) * ch);
  for (int r = 0; r < ch; ++r)
    for (int c = 0; c < cw; ++c) {
      const auto p = camera.model.Undistort(c * kStep - 0.5, r * kStep - 0.5);
      coarse[static_cast<size_t>(r) * cw + c] = p ? *p : ImagePoint{1e9, 1e9};
    }
  std::vector<ImagePoint> grid(static_cast<size_t>(gw) * gh);
  for (int r = 0; r < gh; ++r)
    for (int c = 0; c < gw; ++c) {
      const int r0 = r / kStep, c0 = c / kStep;
      const double fr = static_cast<double>(r % kStep) / kStep, fc = static_cast<double>(c % kStep) / kStep;
      const ImagePoint& a = coarse[static_cast<size_t>(r0) * cw + c0];
      const ImagePoint& b = coarse[static_cast<size_t>(r0) * cw + c0 + 1];
      const ImagePoint& e = coarse[static_cast<size_t>(r0 + 1) * cw + c0];
      const ImagePoint& f = coarse[static_cast<size_t>(r0 + 1) * cw + c0 + 1];
      grid[static_cast<size_t>(r) * gw + c] = {
          (a.x * (1 - fc) + b.x * fc) * (1 - fr) + (e.x * (1 - fc) + f.x * fc) * fr,
          (a.y * (1 - fc) + b.y * fc) * (1 - fr) + (e.y * (1 - fc) + f.y * fc) * fr};
    }
  const Matrix3& R = boardToCamera.rotation;
  const Vector3& t = boardToCamera.translation;
  const Vector3 normal{R.m[2], R.m[5], R.m[8]};  // the board's z axis in the camera frame
  const double planeOffset = normal.Dot(t);
  const Matrix3 toBoard = R.Transposed();

  // Where each pixel corner's ray meets the board's plane (board mm), and
  // its distance from the laser plane in laser deviations.
  std::vector<ImagePoint> onPlane(grid.size());
  std::vector<bool> meetsPlane(grid.size(), false);
  std::vector<double> laserDistance(grid.size(), 1e9);
  for (size_t g = 0; g < grid.size(); ++g) {
    const Vector3 ray{grid[g].x, grid[g].y, 1};
    const double along = normal.Dot(ray);
    if (!(along > 1e-9) || grid[g].x >= 1e8) continue;
    const Vector3 point = ray * (planeOffset / along);
    const Vector3 b = toBoard * (point - t);
    onPlane[g] = {b.x, b.y};
    meetsPlane[g] = true;
    if (laser) laserDistance[g] = laser->SignedDistance(point) / laserSigma;
  }

  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, kNoiseSigma);
  Raster out;
  out.Resize(w, h);
  for (int r = 0; r < h; ++r) {
    uint8_t* row = out.Row(r);
    for (int c = 0; c < w; ++c) {
      const size_t g00 = static_cast<size_t>(r) * gw + c, g10 = g00 + 1, g01 = g00 + gw, g11 = g01 + 1;
      const double d[4] = {laserDistance[g00], laserDistance[g10], laserDistance[g01], laserDistance[g11]};
      const bool farFromLaser = (d[0] > 6 && d[1] > 6 && d[2] > 6 && d[3] > 6) ||
                                (d[0] < -6 && d[1] < -6 && d[2] < -6 && d[3] < -6);
      double base = 0, light = 0;
      bool exact = false;
      if (meetsPlane[g00] && meetsPlane[g10] && meetsPlane[g01] && meetsPlane[g11]) {
        // The pixel's outline on the board: the squares' shares of it are
        // exact, so that an edge's grey places it wherever it falls in
        // the pixel.
        const Quad quad{onPlane[g00], onPlane[g10], onPlane[g11], onPlane[g01]};
        const ImagePoint middle{(quad[0].x + quad[1].x + quad[2].x + quad[3].x) / 4,
                                (quad[0].y + quad[1].y + quad[2].y + quad[3].y) / 4};
        base = PixelGrey(board, quad, Shade(middle));
        exact = true;
      }
      if (!farFromLaser || !exact) {
        double grey = 0, shade = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx) {
            const ImagePoint& p00 = grid[g00];
            const ImagePoint& p10 = grid[g10];
            const ImagePoint& p01 = grid[g01];
            const ImagePoint& p11 = grid[g11];
            const double fx = (sx + 0.5) / kSamples, fy = (sy + 0.5) / kSamples;
            const double x =
                (p00.x * (1 - fx) + p10.x * fx) * (1 - fy) + (p01.x * (1 - fx) + p11.x * fx) * fy;
            const double y =
                (p00.y * (1 - fx) + p10.y * fx) * (1 - fy) + (p01.y * (1 - fx) + p11.y * fx) * fy;
            const Vector3 ray{x, y, 1};
            const double along = normal.Dot(ray);
            bool onBoard = false;
            double g = kBackdrop;
            if (along > 1e-9 && x < 1e8) {
              const Vector3 point = ray * (planeOffset / along);
              const Vector3 b = toBoard * (point - t);
              g = BoardGrey(board, b.x, b.y, onBoard);
              if (onBoard && laser) {
                const double dl = laser->SignedDistance(point) / laserSigma;
                light += std::exp(-0.5 * dl * dl);
              }
              shade += onBoard ? Shade({b.x, b.y}) : 1;
            } else {
              shade += 1;
            }
            grey += g;
          }
        constexpr double n = kSamples * kSamples;
        if (!exact) base = grey / n * (shade / n);
        light /= n;
      }
      const double red = light * kLaserPeak;
      const double e = noise(rng);
      row[c * 3 + 0] = ToByte(base + e);
      row[c * 3 + 1] = ToByte(base + 0.25 * red + e);
      row[c * 3 + 2] = ToByte(base + red + e);
    }
  }
  return out;
}

std::vector<RigidMotion> ChessboardViewPoses(const PhotoCamera& camera, const ChessboardSpec& board,
                                             int count) {
  std::mt19937 rng(20261213u);
  std::uniform_real_distribution<double> unit(-1, 1);
  const CameraModel& k = camera.model;
  const double boardWidth = (board.columns + 3) * board.square;
  const Vector3 centre{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2, 0};
  std::vector<RigidMotion> poses;
  for (int attempt = 0; static_cast<int>(poses.size()) < count && attempt < 100000; ++attempt) {
    const double i = static_cast<double>(poses.size());
    // Tilts that alternate between the two axes and both signs, so that the
    // focal lengths and the principal point are well determined.
    const double tiltX = 0.75 * std::sin(i * 2.1 + 0.3) + 0.1 * unit(rng);
    const double tiltY = 0.75 * std::cos(i * 1.7) + 0.1 * unit(rng);
    const double roll = 0.25 * unit(rng);
    const Matrix3 rotation = AxisAngleRotation({0, 0, 1}, roll) * AxisAngleRotation({0, 1, 0}, tiltY) *
                             AxisAngleRotation({1, 0, 0}, tiltX);
    const double fill = 0.35 + 0.2 * (unit(rng) + 1) / 2;  // board width / photo width
    const double distance = k.fx * boardWidth / (fill * camera.width);
    const Vector3 aim{0.45 * unit(rng) * camera.width / k.fx, 0.45 * unit(rng) * camera.height / k.fy, 1};
    const RigidMotion pose{rotation, aim * distance - rotation * centre};
    // The whole board and its margin in view, ten pixels clear of the edges.
    std::vector<Vector3> outline;
    for (int i = -2; i <= board.columns + 1; ++i)
      for (const int j : {-2, board.rows + 1}) outline.push_back({i * board.square, j * board.square, 0});
    for (int j = -2; j <= board.rows + 1; ++j)
      for (const int i : {-2, board.columns + 1}) outline.push_back({i * board.square, j * board.square, 0});
    bool inside = true;
    for (const Vector3& b : outline) {
      const Vector3 p = pose.Apply(b);
      const ImagePoint q = p.z > 0 ? k.Project(p) : ImagePoint{-1, -1};
      if (q.x < 10 || q.y < 10 || q.x > camera.width - 11 || q.y > camera.height - 11) inside = false;
    }
    if (inside) poses.push_back(pose);
  }
  return poses;
}

}  // namespace km::synth

namespace km::synth {

RigidMotion BoardOnTurntable(const Turntable& turntable, const ChessboardSpec& board, double cornerHeight,
                             double left, double front, double angle) {
  // Board x along +X, board y down (-Y), board z away from the camera (-Z).
  const RigidMotion boardToPlatform{Matrix3{{1, 0, 0, 0, -1, 0, 0, 0, -1}},
                                    Vector3{left, cornerHeight + (board.rows - 1) * board.square, front}};
  const RigidMotion turn{AxisAngleRotation({0, 1, 0}, angle), Vector3{}};
  const RigidMotion platformToCamera = CameraToTurntable(turntable).Inverse();
  const auto compose = [](const RigidMotion& outer, const RigidMotion& inner) {
    return RigidMotion{outer.rotation * inner.rotation,
                       outer.rotation * inner.translation + outer.translation};
  };
  return compose(platformToCamera, compose(turn, boardToPlatform));
}

}  // namespace km::synth
