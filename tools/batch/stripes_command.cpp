// kelmorph-batch stripes: the stripe column the detector finds in each row
// of a frame's scan rectangle, and the column a scan would store there.

#include <QCommandLineParser>
#include <charconv>
#include <cstdio>
#include <string>

#include "app/context.h"
#include "frames/background_frames.h"
#include "frames/frame_loading.h"
#include "scan/laser_line_detection.h"
#include "scan/stripe_detection.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"
#include "tools/batch/detector_options.h"
#include "tools/batch/settings_arg.h"

namespace km::batch {
namespace {

// Followed by kDetectorUsage in the text shown for --help and for usage errors.
const char* kStripesUsage =
    "usage: kelmorph-batch stripes FRAME --scan-rect X1,Y1,X2,Y2 [--settings FILE.cfg]\n"
    "                              [--detector standard|laser] [--laser COLOUR] [--background FILE]\n"
    "Loads the settings file when given and FRAME, and prints one JSON object\n"
    "{\"detected\": {\"ROW\": COLUMN, ...}, \"stored\": {...}} with every row of the\n"
    "scan rectangle: \"detected\" is the detector's column of each row on its own,\n"
    "\"stored\" the column a scan stores after filling gaps and the Filter. Columns\n"
    "are image pixels, the centre of the leftmost pixel at 0; -1: no stripe.\n";

// The shortest text that reads back as the same single-precision number.
std::string ColumnText(float column) {
  // 32 characters are ample for the shortest round-trip form of any float.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, column);
  return std::string(text, result.ptr);
}

// Prints every row of rect as a JSON member keyed by its row number. Rows outside area, where
// nothing was detected, print -1 without reading the table, whose column array is indexed by
// absolute row. Example: rect rows 10 to 20 with area rows 10 to 14 prints rows 15 to 20 as -1.
void PrintRows(const char* name, const StripeTable& table, const PixelRect& rect, const PixelRect& area) {
  std::printf("\"%s\": {", name);
  for (int y = rect.y1; y <= rect.y2; ++y) {
    const bool inside = y >= area.y1 && y <= area.y2;
    // The first member gets no leading separator, which keeps the object valid JSON.
    std::printf("%s\"%d\": %s", y == rect.y1 ? "" : ", ", y,
                inside ? ColumnText(table.column[static_cast<size_t>(y)]).c_str() : "-1");
  }
  std::printf("}");
}

}  // namespace

int StripesCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption scanRectOption("scan-rect", "Scan rectangle, corners as dragged.", "X1,Y1,X2,Y2");
  const QCommandLineOption settingsOption("settings", "Settings file to load first.", "FILE.cfg");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  const DetectorOptions detectorOptions;
  parser.addOptions({scanRectOption, settingsOption, helpOption});
  detectorOptions.AddTo(parser);
  const QString usage = QString::fromUtf8(kStripesUsage) + QString::fromUtf8(kDetectorUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(usage.toUtf8().constData(), stdout);
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  // Exactly one FRAME is accepted; none and several get different messages.
  if (positional.size() != 1)
    return UsageError(usage, positional.isEmpty() ? "FRAME is required" : "one FRAME only");
  for (const auto* option : {&scanRectOption, &settingsOption}) {
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().first().toStdString() + " given more than once");
  }
  std::string error;
  // Detector option errors are reported before the scan rectangle is checked.
  if (!detectorOptions.Check(parser, error)) return UsageError(usage, error);
  if (!parser.isSet(scanRectOption)) return UsageError(usage, "--scan-rect is required");
  const auto scanRect = ParseRectArg(parser.value(scanRectOption));
  if (!scanRect) return UsageError(usage, "--scan-rect needs X1,Y1,X2,Y2");
  if (scanRect->Empty()) return UsageError(usage, "--scan-rect is empty");

  BatchPlatform platform;
  Context ctx(platform);
  if (parser.isSet(settingsOption)) LoadSettingsArg(ctx, PathArg(parser.value(settingsOption)));
  // Applied after the settings file, so the command-line detector options override what the file
  // chose.
  detectorOptions.Apply(parser, ctx.settings);
  const std::string frame = PathArg(positional.first());
  LoadFramePath(ctx, frame);
  const Raster& raster = ctx.workspace.workingRaster;
  // An empty working raster after LoadFramePath is taken to mean the frame could not be read.
  if (raster.Empty()) return Failure(frame + ": not a frame that can be read");

  // As a scan run takes its first frame.
  const PixelRect rect = OrderedRect(*scanRect);
  // Detection works on area, a clip of rect against the raster, while the output still lists every
  // row of rect.
  const PixelRect area = ClipDetectionRect(rect, raster);
  const StripeSettings settings = ReadStripeSettings(ctx.settings, ctx.calib);
  StripeTable& table = ctx.scanTable;
  // A clip with no rows skips detection, and every row then prints -1.
  if (area.y1 <= area.y2) {
    if (settings.laserLine) {
      BackgroundFrames background(ctx.settings.background);
      LaserLineBuffers buffers;
      // The background for frame index 0 is used, as a scan's first frame would get.
      DetectLaserLineRows(raster, background.ForFrame(0, raster), area, table, settings.laser, buffers);
    } else {
      DetectStripeRows(raster, area, table, settings);
    }
  }
  // Copied before tracing and filtering change table, so "detected" shows the raw per-row columns.
  const StripeTable detected = table;
  // Without a span, "stored" prints the same columns as "detected".
  if (const auto span = FindStripeSpan(table, area)) {
    Canvas& canvas = platform.ViewCanvas();
    if (settings.laserLine) {
      // CheckBox3 decides whether the stored columns are filtered, in both detector paths.
      StoreLaserLine(table, span->first, span->last, ctx.settings.CheckBox3, canvas);
    } else {
      TraceStripe(table, span->first, span->last, canvas);
      if (ctx.settings.CheckBox3) FilterStripe(table, span->first, span->last);
    }
  }
  std::printf("{");
  PrintRows("detected", detected, rect, area);
  std::printf(", ");
  PrintRows("stored", table, rect, area);
  std::printf("}\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace km::batch
