// kelmorph-batch calibrate: LOAD a photo of the reference body, drag the
// reference rectangle and press Ref_read, without the windows.

#include <QCommandLineParser>
#include <cstdio>
#include <string>

#include "app/context.h"
#include "calib/settings_file.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "frames/frame_loading.h"
#include "scan/reference_detection.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"
#include "tools/batch/settings_arg.h"

namespace km::batch {
namespace {

const char* kCalibrateUsage =
    "usage: kelmorph-batch calibrate REF_FRAME --ref-rect X1,Y1,X2,Y2 [--settings FILE.cfg]\n"
    "                                [--save-settings OUT.cfg] [--subpixel] [--residuals]\n"
    "                                [--detector standard|laser] [--laser COLOUR] [--background FILE]\n"
    "Loads the settings file when given, loads REF_FRAME, marks the reference\n"
    "rectangle (corners as dragged) and finds the reference points as Ref_read\n"
    "does. Prints the five screen points and the solved XL, h, Z0, f and\n"
    "centerX; --save-settings then writes the settings with the new points.\n"
    "--subpixel ticks Sub-pixel first: each point lies where lines through\n"
    "the stripe's sub-pixel columns on its stretch and the one below cross,\n"
    "and its screen X and Y keep their fractions (the saved settings hold\n"
    "them on a line of their own). --residuals adds, for each point, how\n"
    "many pixels it lies from its real Y and Z projected through the solved\n"
    "geometry (\"residual 1: 0.12 px\").\n"
    "When the reference body is not found the message goes to standard error\n"
    "and the exit status is 2.\n";

}  // namespace

int CalibrateCommand(const QStringList& args) {
  QCommandLineParser parser;
  // Lets a one-dash word such as -ref-rect be read as the long option, as -h is.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption refRectOption("ref-rect", "Reference rectangle, corners as dragged.",
                                         "X1,Y1,X2,Y2");
  const QCommandLineOption settingsOption("settings", "Settings file to load first.", "FILE.cfg");
  const QCommandLineOption saveOption("save-settings", "Write the settings to this file afterwards.",
                                      "OUT.cfg");
  const QCommandLineOption subpixelOption("subpixel", "Tick Sub-pixel: sub-pixel stripe columns.");
  const QCommandLineOption residualsOption("residuals", "Print the fit's residual at each reference point.");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({refRectOption, settingsOption, saveOption, subpixelOption, residualsOption, helpOption});
  // Adds the detector choice options to this parser. Check and Apply read them later from the same
  // parser.
  const DetectorOptions detectorOptions;
  detectorOptions.AddTo(parser);
  const QString usage = QString::fromUtf8(kCalibrateUsage) + QString::fromUtf8(kDetectorUsage);

  // A parse error (an unknown option, or an option without its value) exits with status 1 before
  // anything is loaded.
  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(usage.toUtf8().constData(), stdout);
    return 0;
  }
  // Runs before the positional check, so a bad detector option is reported even when REF_FRAME is
  // also missing.
  if (std::string error; !detectorOptions.Check(parser, error)) return UsageError(usage, error);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    return UsageError(usage, positional.isEmpty() ? "REF_FRAME is required" : "one REF_FRAME only");
  // The parser keeps every repeat of an option, but value() reads only one of them, so a repeat
  // would be silently dropped; these three are rejected instead.
  for (const auto* option : {&refRectOption, &settingsOption, &saveOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().first().toStdString() + " given more than once");
  }
  if (!parser.isSet(refRectOption)) return UsageError(usage, "--ref-rect is required");
  const auto refRect = ParseRectArg(parser.value(refRectOption));
  if (!refRect) return UsageError(usage, "--ref-rect needs X1,Y1,X2,Y2");
  // Rejected here, before the platform and context exist, so no settings file or frame is read for
  // a rectangle that cannot hold the reference.
  if (refRect->Empty()) return UsageError(usage, "--ref-rect is empty");

  BatchPlatform platform;
  Context ctx(platform);
  {
    // The settings file comes first, so that --subpixel and the detector options on the next lines
    // override what it holds.
    if (parser.isSet(settingsOption)) LoadSettingsArg(ctx, PathArg(parser.value(settingsOption)));
    // CheckBox5 is the Sub-pixel box that --subpixel ticks.
    if (parser.isSet(subpixelOption)) ctx.settings.CheckBox5 = true;
    detectorOptions.Apply(parser, ctx.settings);
    const std::string frame = PathArg(positional.first());
    // An unreadable frame leaves workingRaster empty. That is tested next and fails with status 2.
    LoadFramePath(ctx, frame);
    if (ctx.workspace.workingRaster.Empty())
      return Failure(frame + ": not a JPEG or BMP frame that can be read");
    // Set only after the frame is loaded; DetectReference reads this rectangle from the workspace.
    ctx.workspace.referenceRect = *refRect;

    // A failure's message has gone to standard error already.
    if (DetectReference(ctx) == ReferenceOutcome::NotFound) return 2;

    const SettingsState& s = ctx.settings;
    // Point j's screen X and Y sit in edits 3+2j and 4+2j. For example, j=1 reads edits 5 and 6,
    // and j=5 reads edits 13 and 14.
    for (int j = 1; j <= 5; ++j)
      std::printf("point %d: %s %s\n", j, s.Edit(3 + 2 * j).text.c_str(), s.Edit(4 + 2 * j).text.c_str());
    // Edits 29 to 32 hold the solved XL, h, Z0 and f as text. centerX is taken from the
    // calibration block instead and formatted here.
    std::printf("XL: %s\nh: %s\nZ0: %s\nf: %s\ncenterX: %s\n", s.Edit(29).text.c_str(),
                s.Edit(30).text.c_str(), s.Edit(31).text.c_str(), s.Edit(32).text.c_str(),
                GeneralNumberText(ctx.calib.centerX).c_str());
    if (parser.isSet(residualsOption)) PrintResiduals(ctx.calib);
    // Pushes the results out before the settings are written, so they are not held in a buffer
    // behind anything the write prints to standard error.
    std::fflush(stdout);

    // Reached only after the reference was found, so the saved file holds the five new points.
    if (parser.isSet(saveOption)) WriteSettingsFile(ctx, PathArg(parser.value(saveOption)));
  }
  return 0;
}

}  // namespace km::batch
