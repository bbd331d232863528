// kelmorph-batch solve: the settings window's "更新" without the window.

#include <QCommandLineParser>
#include <cstdio>
#include <string>

#include "app/context.h"
#include "calib/calibration_solve.h"
#include "calib/settings_file.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/settings_arg.h"

namespace km::batch {
namespace {

// Printed as-is for --help and passed along with every usage error.
const char* kSolveUsage =
    "usage: kelmorph-batch solve [--settings FILE.cfg] --frame-size WxH [--save-settings OUT.cfg]\n"
    "                            [--residuals]\n"
    "Starts from the default settings, loads FILE.cfg when given, centres the\n"
    "reference points on a frame of the given size, solves the calibration and\n"
    "prints XL, h, Z0, f and centerX. --save-settings then writes the settings\n"
    "as the settings window's SAVE does. --residuals adds, for each reference\n"
    "point, how many pixels it lies from its real Y and Z projected through the\n"
    "solved geometry (\"residual 1: 0.12 px\").\n";

}  // namespace

int SolveCommand(const QStringList& args) {
  QCommandLineParser parser;
  // Single-dash words such as -settings are read as long options rather than as groups of letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption settingsOption("settings", "Settings file to load first.", "FILE.cfg");
  const QCommandLineOption sizeOption("frame-size", "Size of the loaded frame in pixels.", "WxH");
  const QCommandLineOption saveOption("save-settings", "Write the settings to this file afterwards.",
                                      "OUT.cfg");
  const QCommandLineOption residualsOption("residuals", "Print the fit's residual at each reference point.");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({settingsOption, sizeOption, saveOption, residualsOption, helpOption});
  const QString usage = QString::fromUtf8(kSolveUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kSolveUsage, stdout);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty())
    return UsageError(usage,
                      "unexpected argument '" + parser.positionalArguments().first().toStdString() + "'");
  // --residuals is a flag and is not checked here. Repeating a value option is an error rather
  // than a silent choice of one value.
  for (const auto* option : {&settingsOption, &sizeOption, &saveOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().first().toStdString() + " given more than once");
  }
  if (!parser.isSet(sizeOption)) return UsageError(usage, "--frame-size is required");
  const auto size = ParseSizeArg(parser.value(sizeOption));
  if (!size) return UsageError(usage, "--frame-size needs WxH, e.g. 2048x1536");

  BatchPlatform platform;
  Context ctx(platform);
  {
    // The settings file is loaded before the frame size is written, so the given size replaces
    // whatever the file set in these calib fields.
    if (parser.isSet(settingsOption)) LoadSettingsArg(ctx, PathArg(parser.value(settingsOption)));
    // As frame loading records a frame: half sizes by integer division.
    const auto [width, height] = *size;
    ctx.calib.imageWidth = width;
    ctx.calib.imageHeight = height;
    // Example: 2049x1537 gives halfWidth 1024 and halfHeight 768, not 1024.5 and 768.5.
    ctx.calib.halfWidth = static_cast<float>(width / 2);    // NOLINT(bugprone-integer-division)
    ctx.calib.halfHeight = static_cast<float>(height / 2);  // NOLINT(bugprone-integer-division)
    // Runs after the sizes are set, so the solve centres the reference points on this frame size.
    SolveCalibration(ctx);

    const SettingsState& s = ctx.settings;
    // The four solved values are printed from the settings' edit texts, as the window would show
    // them; centerX is formatted from the calibration itself.
    std::printf("XL: %s\nh: %s\nZ0: %s\nf: %s\ncenterX: %s\n", s.Edit(29).text.c_str(),
                s.Edit(30).text.c_str(), s.Edit(31).text.c_str(), s.Edit(32).text.c_str(),
                GeneralNumberText(ctx.calib.centerX).c_str());
    if (parser.isSet(residualsOption)) PrintResiduals(ctx.calib);
    // Flushed before any save, so the printed results reach stdout before the settings file is
    // written.
    std::fflush(stdout);

    // Written after the solve, so the file carries the solved values.
    if (parser.isSet(saveOption)) WriteSettingsFile(ctx, PathArg(parser.value(saveOption)));
  }
  return 0;
}

}  // namespace km::batch
