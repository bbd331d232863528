#include "synth/scene_look.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <random>

#include "synth/light_section_geometry.h"

namespace km::synth {
namespace {

// The laser's light per channel (blue, green, red): a little of the other
// channels, as a camera's colour filters pass it.
std::array<double, 3> LaserColour(const SceneLook& look) {
  if (!look.laser) return {0.93, 0.97, 1.0};
  switch (*look.laser) {
    case LaserLight::Red:
      return {0.06, 0.10, 1.0};
    case LaserLight::Green:
      return {0.12, 1.0, 0.25};
    case LaserLight::Blue:
      return {1.0, 0.35, 0.08};
    case LaserLight::White:
      break;
  }
  return {0.93, 0.97, 1.0};
}

// The channel a detector of this laser looks at; -1: all (white light).
int LaserChannel(const SceneLook& look) {
  if (!look.laser) return -1;
  switch (*look.laser) {
    case LaserLight::Red:
      return 2;
    case LaserLight::Green:
      return 1;
    case LaserLight::Blue:
      return 0;
    case LaserLight::White:
      break;
  }
  return -1;
}

constexpr double kDefaultAmbient = 40;
constexpr double kDefaultNoise = 2;
constexpr double kLinePeak = 330;
constexpr double kSaturatedPeak = 1000;
// Above this much light in the laser's channel the sensor blooms: the excess
// spills into every channel, so the core clips to white.
constexpr double kBloomStart = 400;
constexpr double kBloomGain = 1.2;
// A surface lit from the front gives the full ambient, edge-on this share.
constexpr double kAmbientEdgeOn = 0.65;
// The sheet behind the object: a slightly yellow paper.
constexpr std::array<double, 3> kSheetAlbedo = {0.30, 0.36, 0.38};
constexpr std::array<double, 3> kObjectAlbedo = {0.88, 0.96, 1.0};
// Printed checkerboard: cells of this many pixels (on the sheet; on the
// object as many pixels' worth at the turntable's axis), dark cells this
// share of the light ones.
constexpr double kCheckerPixels = 14;
constexpr double kCheckerDark = 0.25;
constexpr double kSpeckle = 0.3;
// A line counts as visible when its peak in the detector's signal exceeds
// this many grey levels and this many times the noise.
constexpr double kVisibleContrast = 24;
constexpr double kVisibleNoiseFactor = 10;
// Rows beyond the end of the line that may still show some of it.
constexpr int kLineEndRows = 2;

uint32_t Hash(int64_t a, int64_t b, int64_t c) {
  uint64_t h = static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ULL ^
               static_cast<uint64_t>(b) * 0xC2B2AE3D27D4EB4FULL ^
               static_cast<uint64_t>(c) * 0x165667B19E3779F9ULL;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

// -1 .. 1
double HashUnit(int64_t a, int64_t b, int64_t c) { return Hash(a, b, c) / 2147483647.5 - 1; }

// Normal noise of deviation sigma from one 32-bit draw (sum of four bytes).
double Noise(std::mt19937& rng, double sigma) {
  const uint32_t r = rng();
  const int sum = static_cast<int>((r & 0xff) + ((r >> 8) & 0xff) + ((r >> 16) & 0xff) + (r >> 24));
  return (sum - 510) * (sigma / 147.8);
}

uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// What lies under one pixel: its reflectance per channel and the ambient
// light that falls on it.
struct Surface {
  std::array<double, 3> albedo{};
  double light = 0;
};

class LookShader {
 public:
  LookShader(const FrameScene& scene, const SceneLook& look)
      : scene_(scene),
        look_(look),
        camera_(CameraCentre(scene.calib)),
        span_(SolidsScreenSpan(scene)),
        pixelSize_(0.75 * scene.calib.Z0 / scene.calib.f),
        ambient_(look.ambient.value_or(kDefaultAmbient)),
        objectAlbedo_(look.albedo.value_or(kObjectAlbedo)) {}

  Surface At(int col, int row) const {
    Surface s;
    const double x = ((col + 0.5) / scene_.width * 2 - 1), y = ((row + 0.5) / scene_.height * 2 - 1);
    const double ambient = ambient_ * (1 + look_.ambientGradient * (x + y) / 2);
    if (span_ && row >= span_->y1 && row <= span_->y2 && col >= span_->x1 && col <= span_->x2) {
      const Ray ray =
          CameraRay(scene_.calib, UFromColumn(col, scene_.CentreColumn()), VFromRow(row, scene_.CentreRow()));
      if (const auto hit = IntersectScene(scene_, ray, 0)) {
        const Vec3 p = ray.At(hit->t);
        const double facing = std::max(0.0, hit->normal.Dot((camera_ - p).Normalized()));
        const Vec3 q = scene_.solids[static_cast<size_t>(hit->solidIndex)].ToObject(p);
        const double texture = ObjectTexture(q);
        for (int ch = 0; ch < 3; ++ch) s.albedo[ch] = objectAlbedo_[ch] * texture;
        s.light = ambient * (kAmbientEdgeOn + (1 - kAmbientEdgeOn) * facing);
        return s;
      }
    }
    const double texture = SheetTexture(col, row);
    for (int ch = 0; ch < 3; ++ch) s.albedo[ch] = kSheetAlbedo[ch] * texture;
    s.light = ambient;
    return s;
  }

 private:
  double ObjectTexture(const Vec3& q) const {
    switch (look_.texture) {
      case SurfaceTexture::Pattern: {
        const double cell = kCheckerPixels * pixelSize_;
        const auto parity =
            static_cast<int64_t>(std::floor(q.x / cell) + std::floor(q.y / cell) + std::floor(q.z / cell));
        return (parity & 1) != 0 ? kCheckerDark : 1.0;
      }
      case SurfaceTexture::Noise: {
        const double cell = 0.7 * pixelSize_;
        return 1 + kSpeckle *
                       HashUnit(std::llround(q.x / cell), std::llround(q.y / cell), std::llround(q.z / cell));
      }
      case SurfaceTexture::None:
        break;
    }
    return 1;
  }

  double SheetTexture(int col, int row) const {
    switch (look_.texture) {
      case SurfaceTexture::Pattern: {
        const auto parity =
            static_cast<int64_t>(std::floor(col / kCheckerPixels) + std::floor(row / kCheckerPixels));
        return (parity & 1) != 0 ? kCheckerDark : 1.0;
      }
      case SurfaceTexture::Noise:
        return 1 + kSpeckle * HashUnit(col, row, 7);
      case SurfaceTexture::None:
        break;
    }
    return 1;
  }

  const FrameScene& scene_;
  const SceneLook& look_;
  Vec3 camera_;
  std::optional<PixelSpan> span_;
  double pixelSize_;
  double ambient_;
  std::array<double, 3> objectAlbedo_;
};

// The second line's distance to the right of the first in a row: it wanders,
// so that it is never a copy of the line one row up.
double ReflectionOffset(int row) { return 28 + 10 * std::sin(row / 37.0); }

double Peak(const SceneLook& look) { return look.saturated ? kSaturatedPeak : kLinePeak; }

// The light the line centred at `centre` (reflected with albedo) adds to
// the pixel col.
void AddLine(double centre, double strength, const std::array<double, 3>& albedo,
             const std::array<double, 3>& colour, int col, std::array<double, 3>& light) {
  const double profile = StripePixelProfile(col - centre);
  if (profile <= 0) return;
  for (int ch = 0; ch < 3; ++ch) light[ch] += strength * profile * colour[ch] * albedo[ch];
}

}  // namespace

bool SceneLook::IsPlain() const {
  return !laser && !albedo && texture == SurfaceTexture::None && !ambient && ambientGradient == 0 &&
         !saturated && reflection == 0 && !noise;
}

bool SceneLook::IsDefault() const { return IsPlain() && !laserOffFrames; }

namespace {

// RenderFrame's scene without the stripe, with noise of its own.
Raster RenderPlainLaserOff(const FrameScene& scene, uint32_t seed) {
  Raster raster;
  raster.Resize(scene.width, scene.height);
  std::mt19937 rng(seed);
  const Vec3 camera = CameraCentre(scene.calib);
  const auto span = SolidsScreenSpan(scene);
  std::vector<std::array<double, 3>> under(static_cast<size_t>(scene.width));
  for (int row = 0; row < scene.height; ++row) {
    const double v = VFromRow(row, scene.CentreRow());
    for (int col = 0; col < scene.width; ++col) {
      std::array<double, 3> grey = BackgroundGrey();
      if (span && row >= span->y1 && row <= span->y2 && col >= span->x1 && col <= span->x2) {
        const Ray ray = CameraRay(scene.calib, UFromColumn(col, scene.CentreColumn()), v);
        if (const auto hit = IntersectScene(scene, ray, 0))
          grey = SolidGrey(hit->normal.Dot((camera - ray.At(hit->t)).Normalized()));
      }
      under[static_cast<size_t>(col)] = grey;
    }
    DrawStripeRow(under, std::nan(""), &rng, raster.Row(row));
  }
  return raster;
}

}  // namespace

Raster RenderLookFrame(const FrameScene& scene, const SceneLook& look, bool laserOn) {
  const uint32_t offSeed = scene.noiseSeed ^ 0x5BD1E995u;
  if (look.IsPlain()) return laserOn ? RenderFrame(scene) : RenderPlainLaserOff(scene, offSeed);
  Raster raster;
  raster.Resize(scene.width, scene.height);
  std::mt19937 rng(laserOn ? scene.noiseSeed : offSeed);
  const double sigma = look.noise.value_or(kDefaultNoise);
  const LookShader shader(scene, look);
  const std::array<double, 3> colour = LaserColour(look);
  const int laserChannel = LaserChannel(look);
  const double peak = Peak(look);
  std::vector<double> stripe(static_cast<size_t>(scene.height), std::nan(""));
  if (laserOn) {
    for (const StripePoint& p : TraceStripePoints(scene)) stripe[static_cast<size_t>(p.row)] = p.column;
  }
  constexpr double kReach = 22;  // pixels beyond which a line adds nothing
  for (int row = 0; row < scene.height; ++row) {
    uint8_t* out = raster.Row(row);
    const double centre = stripe[static_cast<size_t>(row)];
    std::array<double, 3> lineAlbedo{};
    double reflected = std::nan("");
    if (!std::isnan(centre)) {
      // The line takes the reflectance of the surface at its centre, so
      // that its profile stays that of the light; so does its reflection,
      // light of that spot thrown elsewhere, so that it is weaker than the
      // line in every row.
      lineAlbedo = shader.At(static_cast<int>(std::lround(centre)), row).albedo;
      if (look.reflection > 0) reflected = centre + ReflectionOffset(row);
    }
    for (int col = 0; col < scene.width; ++col) {
      const Surface s = shader.At(col, row);
      std::array<double, 3> value{};
      for (int ch = 0; ch < 3; ++ch) value[ch] = s.light * s.albedo[ch];
      std::array<double, 3> light{};
      if (!std::isnan(centre) && std::abs(col - centre) < kReach)
        AddLine(centre, peak, lineAlbedo, colour, col, light);
      if (!std::isnan(reflected) && std::abs(col - reflected) < kReach)
        AddLine(reflected, peak * look.reflection, lineAlbedo, colour, col, light);
      if (look.saturated) {
        const double strongest =
            laserChannel < 0 ? std::max({light[0], light[1], light[2]}) : light[laserChannel];
        const double bloom = std::max(0.0, strongest - kBloomStart) * kBloomGain;
        for (double& l : light) l += bloom;
      }
      for (int ch = 0; ch < 3; ++ch) out[3 * col + ch] = ToByte(value[ch] + light[ch] + Noise(rng, sigma));
    }
  }
  return raster;
}

std::vector<RowTruth> StripeTruth(const FrameScene& scene, const SceneLook& look) {
  std::vector<RowTruth> truth(static_cast<size_t>(scene.height));
  const LookShader shader(scene, look);
  const std::array<double, 3> colour = LaserColour(look);
  const int laserChannel = LaserChannel(look);
  const double sigma = look.noise.value_or(kDefaultNoise);
  const double needed = std::max(kVisibleContrast, kVisibleNoiseFactor * sigma);
  for (const StripePoint& p : TraceStripePoints(scene)) {
    RowTruth& t = truth[static_cast<size_t>(p.row)];
    t.column = p.column;
    const int col = static_cast<int>(std::lround(p.column));
    const Surface s = shader.At(col, p.row);
    const double top = Peak(look) * StripePixelProfile(0);
    // The line's height in the detector's signal, and the level under it in
    // the same channel(s): a line on a surface that the ambient light
    // already clips cannot be seen.
    double contrast = 0, under = 0;
    if (laserChannel < 0) {
      for (int ch = 0; ch < 3; ++ch) {
        contrast += top * colour[ch] * s.albedo[ch] / 3;
        under = std::max(under, s.light * s.albedo[ch]);
      }
    } else {
      double other = 0;
      for (int ch = 0; ch < 3; ++ch) {
        if (ch != laserChannel) other = std::max(other, top * colour[ch] * s.albedo[ch]);
      }
      contrast = top * colour[laserChannel] * s.albedo[laserChannel] - other;
      under = s.light * s.albedo[laserChannel];
    }
    const bool clear = contrast >= needed && under + std::min(contrast, 255.0) / 2 < 250;
    t.line = clear ? RowLine::Visible : RowLine::Faint;
  }
  // Where the line ends, a lens blurs it over the next rows and JPEG's
  // colour, stored at half the resolution, spreads it there too: those rows
  // are neither with nor without line.
  const int rows = static_cast<int>(truth.size());
  std::vector<bool> lit(truth.size());
  for (int row = 0; row < rows; ++row)
    lit[static_cast<size_t>(row)] = truth[static_cast<size_t>(row)].line != RowLine::None;
  for (int row = 0; row < rows; ++row) {
    if (lit[static_cast<size_t>(row)]) continue;
    for (int d = -kLineEndRows; d <= kLineEndRows; ++d) {
      const int other = row + d;
      if (other >= 0 && other < rows && lit[static_cast<size_t>(other)]) {
        truth[static_cast<size_t>(row)].line = RowLine::Faint;
        break;
      }
    }
  }
  return truth;
}

std::string StripeTruthJson(const std::vector<RowTruth>& truth) {
  QJsonObject rows;
  for (size_t row = 0; row < truth.size(); ++row) {
    const RowTruth& t = truth[row];
    const QString key = QString::number(row);
    if (t.line == RowLine::None)
      rows.insert(key, -1);
    else if (t.line == RowLine::Faint)
      rows.insert(key, "amb");
    else
      rows.insert(key, std::round(t.column * 1e4) / 1e4);
  }
  return QJsonDocument(rows).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

const char* LaserLightName(LaserLight light) {
  switch (light) {
    case LaserLight::Red:
      return "red";
    case LaserLight::Green:
      return "green";
    case LaserLight::Blue:
      return "blue";
    case LaserLight::White:
      return "white";
  }
  return "white";
}

const char* SurfaceTextureName(SurfaceTexture texture) {
  switch (texture) {
    case SurfaceTexture::Pattern:
      return "pattern";
    case SurfaceTexture::Noise:
      return "noise";
    case SurfaceTexture::None:
      break;
  }
  return "none";
}

std::string LookDescription(const SceneLook& look) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (look.laser) add(std::string("laser ") + LaserLightName(*look.laser));
  if (look.albedo) {
    const auto& a = *look.albedo;
    add("albedo " + QString::number(a[2]).toStdString() + "," + QString::number(a[1]).toStdString() + "," +
        QString::number(a[0]).toStdString());
  }
  if (look.texture != SurfaceTexture::None) add(std::string("texture ") + SurfaceTextureName(look.texture));
  if (look.ambient || look.ambientGradient != 0)
    add("ambient " + QString::number(look.ambient.value_or(kDefaultAmbient)).toStdString() + "," +
        QString::number(look.ambientGradient).toStdString());
  if (look.saturated) add("saturated");
  if (look.reflection > 0) add("reflection " + QString::number(look.reflection).toStdString());
  if (look.noise) add("noise " + QString::number(*look.noise).toStdString());
  if (look.laserOffFrames) add("laser-off frames");
  return text.empty() ? "default" : text;
}

}  // namespace km::synth
