#include "synth/chessboard_photos.h"

#include <algorithm>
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

  // Where each pixel corner's ray meets the board: the cell it falls in
  // (a square, the margin or the backdrop) and its distance from the laser
  // plane. A pixel whose four corners lie in one cell, far from the laser
  // line, is that cell's grey throughout (the cells are convex).
  constexpr long kMargin = -1, kBackdropCell = -2;
  std::vector<long> cell(grid.size());
  std::vector<double> laserDistance(grid.size(), 1e9);
  for (size_t g = 0; g < grid.size(); ++g) {
    const Vector3 ray{grid[g].x, grid[g].y, 1};
    const double along = normal.Dot(ray);
    cell[g] = kBackdropCell;
    if (!(along > 1e-9) || grid[g].x >= 1e8) continue;
    const Vector3 point = ray * (planeOffset / along);
    const Vector3 b = toBoard * (point - t);
    bool onBoard = false;
    BoardGrey(board, b.x, b.y, onBoard);
    if (!onBoard) continue;
    const double s = board.square;
    const bool inSquares = b.x >= -s && b.x <= board.columns * s && b.y >= -s && b.y <= board.rows * s;
    cell[g] = inSquares ? static_cast<long>(std::floor(b.x / s) + 2) * 1000 +
                              static_cast<long>(std::floor(b.y / s) + 2)
                        : kMargin;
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
      const ImagePoint& p00 = grid[g00];
      const ImagePoint& p10 = grid[g10];
      const ImagePoint& p01 = grid[g01];
      const ImagePoint& p11 = grid[g11];
      const bool oneCell = cell[g00] == cell[g10] && cell[g00] == cell[g01] && cell[g00] == cell[g11];
      const double d[4] = {laserDistance[g00], laserDistance[g10], laserDistance[g01], laserDistance[g11]};
      const bool farFromLaser = (d[0] > 6 && d[1] > 6 && d[2] > 6 && d[3] > 6) ||
                                (d[0] < -6 && d[1] < -6 && d[2] < -6 && d[3] < -6);
      const int samples = oneCell && farFromLaser ? 1 : kSamples;
      double grey = 0, light = 0, shade = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const double fx = (sx + 0.5) / samples, fy = (sy + 0.5) / samples;
          const double x = (p00.x * (1 - fx) + p10.x * fx) * (1 - fy) + (p01.x * (1 - fx) + p11.x * fx) * fy;
          const double y = (p00.y * (1 - fx) + p10.y * fx) * (1 - fy) + (p01.y * (1 - fx) + p11.y * fx) * fy;
          const Vector3 ray{x, y, 1};
          const double along = normal.Dot(ray);
          bool onBoard = false;
          double g = kBackdrop;
          if (along > 1e-9 && x < 1e8) {
            const Vector3 point = ray * (planeOffset / along);
            const Vector3 b = toBoard * (point - t);
            g = BoardGrey(board, b.x, b.y, onBoard);
            if (onBoard && laser) {
              const double d = laser->SignedDistance(point) / laserSigma;
              light += std::exp(-0.5 * d * d);
            }
            // A soft light from the upper left.
            shade += onBoard ? 0.9 + 0.1 * std::exp(-(b.x * b.x + b.y * b.y) * 1e-5) : 1;
          } else {
            shade += 1;
          }
          grey += g;
        }
      const double n = samples * samples;
      const double base = grey / n * (shade / n);
      const double red = light / n * kLaserPeak;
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
