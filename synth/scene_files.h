#pragma once
// Writing a synthetic scene to a folder as a user's scan would lie on disk:
//
//   Obj0001.jpg ... ObjNNNN.jpg  the frame sequence (or .bmp)
//   Ref.jpg                      the reference staircase for Ref_read (or .bmp)
//   kelmorph.cfg                 the settings file: reference points, mode, steps
//   scene.json                   rectangles, calibration and ground truth
// and with a look other than the default (SceneLook):
//   Off0001.jpg ... OffNNNN.jpg  the same views with the laser off (when asked)
//   truth/Obj0001.json ...       each frame's true line, row by row (StripeTruthJson)

#include <functional>
#include <string>

#include "calib/settings_state.h"
#include "image_io/frame_formats.h"
#include "synth/synthetic_scene.h"

namespace km::synth {

using ::km::FrameFormat;

inline constexpr const char* kSceneSettingsFileName = "kelmorph.cfg";
inline constexpr const char* kSceneDescriptionFileName = "scene.json";

// "Obj0001.jpg" for k = 0.
std::string FrameFileName(int k, FrameFormat format);
// "Off0001.jpg" for k = 0: frame k with the laser off.
std::string LaserOffFileName(int k, FrameFormat format);
// "truth/Obj0001.json" for k = 0.
std::string TruthFileName(int k);
// "Ref.jpg".
std::string ReferenceFileName(FrameFormat format);

// Sets the settings that go with the scene: the reference corners' screen
// positions (rounded to whole pixels) and real Y and Z, the rotation centre,
// the mode and steps, Slit lighting, filter on, face front off (so that a
// scanned point's coordinates are the object's); the rest at its defaults.
void FillSceneSettings(const SyntheticScene& scene, SettingsState& settings);

// The scene's description as JSON.
std::string SceneDescriptionJson(const SyntheticScene& scene, FrameFormat format);

// Renders and writes every file of the scene into directory, creating it if
// needed, the frames on up to `threads` threads (each frame depends on its
// number only, so the files are the same for any number); progress(done,
// total) is called after each frame, one call at a time. Throws FileError
// when a file cannot be written.
void WriteSyntheticScene(const SyntheticScene& scene, const std::string& directory, FrameFormat format,
                         const std::function<void(int, int)>& progress = {}, int threads = 1);

}  // namespace km::synth
