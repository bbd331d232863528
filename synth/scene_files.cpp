/*
 * Writes a synthetic scene to a folder as a scan expects to find it: a settings file, a JSON
 * description, the reference frame, one image per frame and, depending on the look, laser-off
 * frames and per-frame truth files. FillSceneSettings copies the scene's reference corners,
 * rotation centre, mode and steps into numbered fields of a SettingsState. SceneDescriptionJson
 * records the same scene for readers of the folder. WriteSyntheticScene creates the folders,
 * writes the settings, description and reference frame first, then renders the frames in parallel.
 * File names count from 1 while frame indexes count from 0.
 */
#include "synth/scene_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "calib/settings_file.h"
#include "common/atomic_save.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "common/thread_pool.h"
#include "image_io/frame_formats.h"
#include "image_io/image_writers.h"

namespace km::synth {
namespace {

QJsonObject RectJson(const PixelRect& r) { return {{"x1", r.x1}, {"y1", r.y1}, {"x2", r.x2}, {"y2", r.y2}}; }

QJsonObject SolidJson(const SolidObject& solid) {
  QJsonObject params;
  for (const auto& [name, value] : solid.Parameters()) params.insert(QString::fromStdString(name), value);
  return {{"kind", QString::fromStdString(solid.Kind())}, {"parameters", params}};
}

std::string Extension(FrameFormat format) { return std::string(FrameFormatOf(format).extension); }

void WriteFrame(const std::string& path, const Raster& raster, FrameFormat format) {
  FrameFormatOf(format).writeFile(path, raster);
}

}  // namespace

// Frame k is named from k + 1, so frame 0 is "Obj0001" plus the format's extension. %04d pads to
// four digits, and larger numbers print wider. snprintf cuts off a name longer than the 32-byte
// buffer rather than overrunning it.
std::string FrameFileName(int k, FrameFormat format) {
  char name[32];
  std::snprintf(name, sizeof name, "Obj%04d%s", k + 1, Extension(format).c_str());
  return name;
}

std::string LaserOffFileName(int k, FrameFormat format) {
  char name[32];
  std::snprintf(name, sizeof name, "Off%04d%s", k + 1, Extension(format).c_str());
  return name;
}

// The path lies inside the "truth" subfolder, which WriteSyntheticScene creates only for a
// non-default look, the only case in which it writes these files.
std::string TruthFileName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "truth/Obj%04d.json", k + 1);
  return name;
}

std::string ReferenceFileName(FrameFormat format) { return std::string("Ref") + Extension(format); }

// The state is reset first, so any field not set below keeps the value of a fresh SettingsState.
// Reference corner j fills edits 5 + 2j and 6 + 2j with its column and row rounded to whole
// pixels, and edits 17 + 2j and 18 + 2j with its real Y and Z. For example, corner 1 goes to edits
// 7, 8, 19 and 20.
void FillSceneSettings(const SyntheticScene& scene, SettingsState& settings) {
  settings = SettingsState();
  for (size_t j = 0; j < scene.referenceCorners.size(); ++j) {
    const ReferenceCorner& p = scene.referenceCorners[j];
    const int n = static_cast<int>(j);
    settings.Edit(5 + 2 * n).text = WholeNumberText(std::lround(p.column));
    settings.Edit(6 + 2 * n).text = WholeNumberText(std::lround(p.row));
    settings.Edit(17 + 2 * n).text = GeneralNumberText(p.realY);
    settings.Edit(18 + 2 * n).text = GeneralNumberText(p.realZ);
  }
  settings.Edit(15).text = WholeNumberText(std::lround(scene.rotationCentre.column));
  settings.Edit(16).text = WholeNumberText(std::lround(scene.rotationCentre.row));
  settings.Edit(27).text = GeneralNumberText(scene.rotationCentre.realY);
  // The radio index is the mode enum's integer value, the same number the description stores as
  // "modeIndex".
  settings.RadioGroup2.index = static_cast<int>(scene.options.mode);
  settings.Edit(1).text = GeneralNumberText(scene.stepAngle);
  settings.Edit(2).text = GeneralNumberText(scene.slideStep);
  settings.RadioGroup3.index = kLightingSlit;
  settings.CheckBox3 = true;
  settings.CheckBox4 = false;
  // This runs last, on the settings after the mode has been chosen.
  ApplyModeColours(settings);
}

std::string SceneDescriptionJson(const SyntheticScene& scene, FrameFormat format) {
  const LightSectionCalibration& c = scene.calibration;
  QJsonArray points;
  for (size_t j = 0; j < scene.referenceCorners.size(); ++j) {
    const ReferenceCorner& p = scene.referenceCorners[j];
    // Points are numbered from 1 in the JSON, although the corners are indexed from 0.
    points.append(QJsonObject{{"point", static_cast<int>(j + 1)},
                              {"realY", p.realY},
                              {"realZ", p.realZ},
                              {"column", p.column},
                              {"row", p.row}});
  }
  QJsonObject root{
      {"generator", "kelmorph-batch synth"},
      {"object", SolidJson(*scene.object)},
      {"referenceBody", SolidJson(*scene.staircase)},
      {"mode", ModeName(scene.options.mode)},
      {"modeIndex", static_cast<int>(scene.options.mode)},
      {"frames", scene.frames},
      {"width", scene.Width()},
      {"height", scene.Height()},
      {"firstFrame", QString::fromStdString(FrameFileName(0, format))},
      {"lastFrame", QString::fromStdString(FrameFileName(scene.frames - 1, format))},
      {"referenceFrame", QString::fromStdString(ReferenceFileName(format))},
      {"settingsFile", kSceneSettingsFileName},
      {"stepAngle", scene.stepAngle},
      {"slideStep", scene.slideStep},
      {"faceFront", false},
      {"calibration", QJsonObject{{"XL", c.XL}, {"h", c.h}, {"Z0", c.Z0}, {"f", c.f}}},
      {"scanRect", RectJson(scene.scanRect)},
      {"referenceRect", RectJson(scene.referenceRect)},
      {"referencePoints", points},
      {"rotationCentre", QJsonObject{{"column", scene.rotationCentre.column},
                                     {"row", scene.rotationCentre.row},
                                     {"realY", scene.rotationCentre.realY}}},
      {"pixelSizeAtAxis", 0.75 * c.Z0 / c.f},
      {"truth",
       "A point the scan stores for frame k (face front off) lies on the object's surface in the object's "
       "own "
       "coordinates: Rotation turns profile k by k times stepAngle about the Y axis, Slide adds k times "
       "slideStep "
       "to X, Scan keeps the points as measured."},
  };
  const SceneLook& look = scene.options.look;
  // Look details and truth files are described only for a non-default look, matching when
  // WriteSyntheticScene writes truth files.
  if (!look.IsDefault()) {
    root.insert("look", QString::fromStdString(LookDescription(look)));
    root.insert("truthFiles",
                "truth/Obj0001.json, ...: per row of each frame the line's true centre column, "
                "-1 where the row has no line, \"amb\" where the line is too faint to ask for");
    if (look.laserOffFrames)
      root.insert("laserOffFrames", QString::fromStdString(LaserOffFileName(0, format)));
  }
  // Per-frame XL values are recorded only in Scan mode.
  if (scene.options.mode == SynthMode::Scan) {
    QJsonArray xl;
    for (double v : scene.frameXL) xl.append(v);
    root.insert("frameXL", xl);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

void WriteSyntheticScene(const SyntheticScene& scene, const std::string& directory, FrameFormat format,
                         const std::function<void(int, int)>& progress, int threads) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // Errors are reported through the error_code and rethrown as FileError with the folder's path,
  // so no filesystem exception escapes.
  if (error) throw FileError(directory + ": " + error.message());
  const std::filesystem::path dir(directory);
  {
    SettingsState settings;
    FillSceneSettings(scene, settings);
    WriteSettingsFile(settings, (dir / kSceneSettingsFileName).string());
  }
  // The description is saved through SaveFileAtomically before any frame is rendered.
  SaveFileAtomically((dir / kSceneDescriptionFileName).string(), SceneDescriptionJson(scene, format));
  const SceneLook& look = scene.options.look;
  WriteFrame((dir / ReferenceFileName(format)).string(), RenderLookFrame(scene.ReferenceFrame(), look),
             format);
  if (!look.IsDefault()) {
    // The truth folder must exist before the parallel workers start, because each worker writes
    // its truth file into it.
    std::filesystem::create_directories(dir / "truth", error);
    if (error) throw FileError((dir / "truth").string() + ": " + error.message());
  }
  std::mutex progressLock;
  int done = 0;
  // Fewer than one thread is raised to one. Each worker writes only the files named for its own k,
  // so workers share nothing but the progress counter.
  ParallelFor(scene.frames, std::max(threads, 1), [&](int k) {
    const FrameScene frame = scene.Frame(k);
    WriteFrame((dir / FrameFileName(k, format)).string(), RenderLookFrame(frame, look), format);
    if (look.laserOffFrames)
      WriteFrame((dir / LaserOffFileName(k, format)).string(), RenderLookFrame(frame, look, false), format);
    if (!look.IsDefault())
      SaveFileAtomically((dir / TruthFileName(k)).string(), StripeTruthJson(StripeTruth(frame, look)));
    // The lock serialises the callback calls. done counts frames in the order they finish, not in
    // order of k, so the last call reports (frames, frames).
    const std::lock_guard<std::mutex> lock(progressLock);
    ++done;
    if (progress) progress(done, scene.frames);
  });
}

}  // namespace km::synth
