// kelmorph-batch synth: renders a synthetic light-section scene into a folder.

#include <QCommandLineParser>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/scene_options.h"

namespace km::batch {
namespace {

// Printed as it stands for -h or --help, and passed to UsageError with every argument error below,
// so its option list has to match the options the parser is given.
const char* kSynthUsage =
    "usage: kelmorph-batch synth OUTDIR --object cylinder|sphere|vase|box\n"
    "           [--mode rotation|slide|scan] [--frames N] [--size WxH] [--format jpg|bmp]\n"
    "           [--step S] [--calib XL,h,Z0,f]\n"
    "Renders the frames a light-section scanner would take of the object\n"
    "(Obj0001.jpg, ...), a frame of the reference staircase (Ref.jpg), the\n"
    "settings file that goes with them (kelmorph.cfg) and scene.json with the\n"
    "scan and reference rectangles, the calibration and the true object.\n"
    "Defaults: --mode rotation, --frames 200 (rotation) or 100, --size 2048x1536,\n"
    "--format jpg; --step: degrees per frame for a full turn (rotation) or the\n"
    "slide that carries the light across the object (slide); --calib: the\n"
    "default settings' calibration scaled to the frame size.\n"
    "OUTDIR must not hold frames named Obj<number>.jpg or .bmp already: a scan\n"
    "would read them as part of the new scene. --force removes them first.\n";

// Frame files of the scenes' base name in dir: Obj, four or more digits,
// .jpg or .bmp in any case.
std::vector<std::filesystem::path> SceneFramesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> frames;
  std::error_code error;
  // With the error_code overload, a missing or unreadable folder gives no entries and no
  // exception, so a new OUTDIR counts as holding no frames.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // Eleven is the shortest match: "Obj", four digits and a four-character extension, as in
    // "Obj0001.jpg".
    if (name.size() < 11 || name.compare(0, 3, "Obj") != 0) continue;
    // Everything between "Obj" and the last four characters: for "Obj12345.BMP" this is "12345".
    const std::string digits = name.substr(3, name.size() - 7);
    std::string extension = name.substr(name.size() - 4);
    // The extension is lowercased so that ".JPG" and ".Bmp" match as well.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name with any non-digit there, such as "Obj0001a.jpg", is not a frame.
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (extension == ".jpg" || extension == ".bmp") frames.push_back(entry.path());
  }
  // Sorted so that the error message below names the lowest frame name first.
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace

int SynthCommand(const QStringList& args) {
  using namespace km::synth;
  QCommandLineParser parser;
  // Single-dash words such as -force are read as long options rather than as bundles of one-letter
  // options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const SceneOptionSet sceneOptions;
  const QCommandLineOption formatOption("format", "Frame file format.", "FORMAT");
  const QCommandLineOption stepOption("step", "Degrees or real units per frame.", "S");
  const QCommandLineOption calibOption("calib", "Calibration to render with.", "XL,h,Z0,f");
  const QCommandLineOption forceOption("force", "Remove frames of an earlier scene in OUTDIR first.");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  sceneOptions.AddTo(parser);
  parser.addOptions({formatOption, stepOption, calibOption, forceOption, helpOption});
  const QString usage = QString::fromUtf8(kSynthUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kSynthUsage, stdout);
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    return UsageError(usage, positional.isEmpty() ? "OUTDIR is required" : "only one OUTDIR");
  // values() returns one entry for each occurrence, while value() would quietly take the last one,
  // so a repeated option is refused instead.
  for (const auto* option : {&formatOption, &stepOption, &calibOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().first().toStdString() + " given more than once");
  }

  SceneOptions options;
  // Checked before Read so that a missing --object gets its own message.
  if (!parser.isSet(sceneOptions.object)) return UsageError(usage, "--object is required");
  if (const auto error = sceneOptions.Read(parser, options)) return UsageError(usage, *error);
  FrameFormat format = FrameFormat::Jpeg;
  if (parser.isSet(formatOption)) {
    const std::pair<const char*, FrameFormat> formats[] = {{"jpg", FrameFormat::Jpeg},
                                                           {"bmp", FrameFormat::Bmp}};
    const auto chosen = Choose(parser.value(formatOption), formats);
    if (!chosen) return UsageError(usage, "--format must be jpg or bmp");
    format = *chosen;
  }
  if (parser.isSet(stepOption)) {
    bool ok = false;
    const double step = parser.value(stepOption).toDouble(&ok);
    if (!ok || !std::isfinite(step) || step <= 0) return UsageError(usage, "--step needs a positive number");
    options.step = step;
  }
  if (parser.isSet(calibOption)) {
    const QStringList parts = parser.value(calibOption).split(',');
    double v[4];
    bool ok = parts.size() == 4;
    // The loop stops at the first part that fails. A count other than four fails before any part
    // is read. Each part is trimmed, so "1, 2, 3, 4" is accepted.
    for (int i = 0; ok && i < 4; ++i) v[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok) return UsageError(usage, "--calib needs four numbers XL,h,Z0,f");
    options.calibration = LightSectionCalibration{v[0], v[1], v[2], v[3]};
  }

  SyntheticScene scene;
  try {
    // The scene is built before anything in OUTDIR is touched, so options that MakeSyntheticScene
    // rejects never delete old frames.
    scene = MakeSyntheticScene(options);
  } catch (const SceneError& e) {
    return UsageError(usage, e.what());
  }
  const std::string directory = PathArg(positional.first());
  // Frames of an earlier scene would mix with this one's in a scan (a
  // longer run's later numbers, or the other format's files).
  const std::vector<std::filesystem::path> oldFrames = SceneFramesIn(directory);
  if (!oldFrames.empty() && !parser.isSet(forceOption))
    return Failure("kelmorph-batch: " + directory + " already holds " + std::to_string(oldFrames.size()) +
                   " frame file(s) of a scene (" + oldFrames.front().filename().string() +
                   " ...); give --force to remove them, or choose another folder");
  for (const auto& old : oldFrames) {
    std::error_code error;
    // remove() returns false with no error when the file is already gone, and only a real error
    // stops the command.
    if (!std::filesystem::remove(old, error) && error)
      return Failure("kelmorph-batch: cannot remove " + old.string() + ": " + error.message());
  }
  try {
    // Progress goes to stderr on one line that "\r" rewrites. With 200 frames it shows 20, 40, …
    // 200, then ends the line with a newline.
    WriteSyntheticScene(scene, directory, format, [](int done, int total) {
      if (done % 20 == 0 || done == total) std::fprintf(stderr, "\rrendered %d of %d frames", done, total);
      if (done == total) std::fputc('\n', stderr);
    });
  } catch (const KelError& e) {
    return Failure(e.what());
  }
  const PixelRect& s = scene.scanRect;
  const PixelRect& r = scene.referenceRect;
  // The summary goes to stdout, with each rectangle given as x1,y1,x2,y2.
  std::printf(
      "%s: %d frames of %dx%d, %s %s\nscan rectangle: %d,%d,%d,%d\nreference rectangle: %d,%d,%d,%d\n",
      directory.c_str(), scene.frames, scene.Width(), scene.Height(), ObjectKindName(options.object),
      ModeName(options.mode), s.x1, s.y1, s.x2, s.y2, r.x1, r.y1, r.x2, r.y2);
  return 0;
}

}  // namespace km::batch
