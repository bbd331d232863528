/*
 * Turns the scene and look command-line options into synth::SceneOptions and synth::SceneLook.
 * Each Read first refuses any value-taking option given twice, then checks the given options in
 * turn and returns the first error's text. Fields written before that error stay written. Absent
 * options leave their field as it was, except the look's two flags, which are always assigned.
 */
#include "tools/batch/scene_options.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "tools/batch/batch_support.h"

namespace km::batch {

std::optional<std::string> SceneOptionSet::Read(const QCommandLineParser& parser,
                                                synth::SceneOptions& options) const {
  using namespace km::synth;
  // values() lists every occurrence, so a size above one means the option was repeated, which
  // parser.value alone would hide by taking just the last.
  for (const QCommandLineOption* option : {&object, &mode, &frames, &size}) {
    if (parser.values(*option).size() > 1)
      return "--" + option->names().first().toStdString() + " given more than once";
  }
  if (parser.isSet(object)) {
    const std::pair<const char*, SynthObjectKind> objects[] = {{"cylinder", SynthObjectKind::Cylinder},
                                                               {"sphere", SynthObjectKind::Sphere},
                                                               {"vase", SynthObjectKind::Vase},
                                                               {"box", SynthObjectKind::Box}};
    // Choose compares exactly and case-sensitively, so "Sphere" or " sphere" is refused.
    const auto chosen = Choose(parser.value(object), objects);
    if (!chosen) return "--object must be cylinder, sphere, vase or box";
    options.object = *chosen;
  }
  if (parser.isSet(mode)) {
    const std::pair<const char*, SynthMode> modes[] = {
        {"rotation", SynthMode::Rotation}, {"slide", SynthMode::Slide}, {"scan", SynthMode::Scan}};
    const auto chosen = Choose(parser.value(mode), modes);
    if (!chosen) return "--mode must be rotation, slide or scan";
    options.mode = *chosen;
  }
  if (parser.isSet(frames)) {
    bool ok = false;
    // toInt leaves ok false for text that is not a whole number, including empty text and values
    // outside int.
    options.frames = parser.value(frames).toInt(&ok);
    if (!ok) return "--frames needs a whole number";
    // Zero would ask the scene for its mode's default: refused here.
    if (options.frames < 1 || options.frames > kMaxSceneFrames)
      return "--frames must be 1 to " + std::to_string(kMaxSceneFrames) + ", the most frames one scan takes";
  }
  if (parser.isSet(size)) {
    const auto parsed = ParseSizeArg(parser.value(size));
    if (!parsed) return "--size needs WxH, e.g. 1024x768";
    std::tie(options.width, options.height) = *parsed;
  }
  return std::nullopt;
}

namespace {

// Comma-separated numbers, as many as count (or, with optionalLast, one
// fewer), each finite.
std::optional<std::vector<double>> Numbers(const QString& text, int count, bool optionalLast = false) {
  const QStringList parts = text.split(',');
  // Example: "40" with count 2 and optionalLast passes as one value, while "1,2,3" with count 2
  // fails.
  if (parts.size() != count && !(optionalLast && parts.size() == count - 1)) return std::nullopt;
  std::vector<double> values;
  for (const QString& part : parts) {
    bool ok = false;
    const double v = part.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    values.push_back(v);
  }
  return values;
}

}  // namespace

std::optional<std::string> LookOptionSet::Read(const QCommandLineParser& parser,
                                               synth::SceneLook& look) const {
  using namespace km::synth;
  for (const QCommandLineOption* option : {&laser, &albedo, &texture, &ambient, &reflection, &noise}) {
    if (parser.values(*option).size() > 1)
      return "--" + option->names().first().toStdString() + " given more than once";
  }
  if (parser.isSet(laser)) {
    const std::pair<const char*, LaserLight> lights[] = {{"red", LaserLight::Red},
                                                         {"green", LaserLight::Green},
                                                         {"blue", LaserLight::Blue},
                                                         {"white", LaserLight::White}};
    const auto chosen = Choose(parser.value(laser), lights);
    if (!chosen) return "--laser must be red, green, blue or white";
    look.laser = *chosen;
  }
  if (parser.isSet(albedo)) {
    const auto rgb = Numbers(parser.value(albedo), 3);
    if (!rgb || std::any_of(rgb->begin(), rgb->end(), [](double v) { return v < 0 || v > 1; }))
      return "--albedo needs three numbers R,G,B from 0 to 1";
    // Stored in the reverse of the typed order: --albedo 0.2,0.4,0.6 becomes {0.6, 0.4, 0.2}.
    look.albedo = std::array<double, 3>{(*rgb)[2], (*rgb)[1], (*rgb)[0]};
  }
  if (parser.isSet(texture)) {
    const std::pair<const char*, SurfaceTexture> textures[] = {{"none", SurfaceTexture::None},
                                                               {"pattern", SurfaceTexture::Pattern},
                                                               {"noise", SurfaceTexture::Noise}};
    const auto chosen = Choose(parser.value(texture), textures);
    if (!chosen) return "--texture must be none, pattern or noise";
    look.texture = *chosen;
  }
  if (parser.isSet(ambient)) {
    const auto values = Numbers(parser.value(ambient), 2, true);
    // Numbers may return one value, so the size test guards the second index. The gradient bound
    // is on its magnitude, -1 to 1.
    if (!values || (*values)[0] < 0 || (*values)[0] > 255 ||
        (values->size() == 2 && std::abs((*values)[1]) > 1))
      return "--ambient needs LEVEL (0 to 255) and optionally GRADIENT (-1 to 1)";
    look.ambient = (*values)[0];
    // Without a gradient, the look's existing ambientGradient is kept.
    if (values->size() == 2) look.ambientGradient = (*values)[1];
  }
  // Assigned whether or not the flag is given, so an absent --saturate sets saturated to false.
  look.saturated = parser.isSet(saturate);
  if (parser.isSet(reflection)) {
    const auto s = Numbers(parser.value(reflection), 1);
    if (!s || (*s)[0] < 0 || (*s)[0] > 1) return "--reflection needs a strength from 0 to 1";
    look.reflection = (*s)[0];
  }
  if (parser.isSet(noise)) {
    const auto s = Numbers(parser.value(noise), 1);
    if (!s || (*s)[0] < 0 || (*s)[0] > 50) return "--noise needs a deviation from 0 to 50 grey levels";
    look.noise = (*s)[0];
  }
  // Likewise always set from whether the flag is present.
  look.laserOffFrames = parser.isSet(laserOff);
  return std::nullopt;
}

}  // namespace km::batch
