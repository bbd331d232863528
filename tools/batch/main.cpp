// kelmorph-batch: does what a user does in the windows, through the same
// core code, for scripting and reproducible results.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "app/ui_language.h"
#include "common/atomic_save.h"
#include "kelmorph_version.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"

namespace {

const char* kUsage =
    "usage: kelmorph-batch COMMAND [ARGS]\n"
    "       kelmorph-batch --help | --version\n"
    "commands:\n"
    "  solve                fit the calibration from the settings' reference points\n"
    "  frames               list the frames of a sequence\n"
    "  scan                 scan a frame sequence and save the model\n"
    "  calibrate            find the reference points on a reference frame and solve\n"
    "  calibrate-camera     the camera from chessboard photos\n"
    "  calibrate-laser      the laser plane from photos of its line on a chessboard\n"
    "  calibrate-turntable  the turntable's axis from chessboard photos\n"
    "  synth                render a synthetic scene\n"
    "  demo                 render, calibrate, scan and save the demo scene\n"
    "  render               write a shaded picture of a saved model\n"
    "  stripes              print the stripe column of each row of a frame (JSON)\n"
    "  devices              list the cameras and serial ports\n"
    "  capture              drive the scanner and scan as it turns\n"
    "Run kelmorph-batch COMMAND --help for the options of a command.\n";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("kelmorph-batch");
  // Ctrl+C or a kill during a save leaves no temporary file behind.
  km::RemoveTemporaryFilesOnInterrupt();
  // Messages in the user's language, chosen as the windows choose it
  // (KELMORPH_LANG, else the system's); a script that reads standard error
  // sets KELMORPH_LANG to get the same texts on every machine.
  km::InstallUiLanguage(km::ChooseUiLanguage());
  const std::map<QString, std::function<int(const QStringList&)>> commands = {
      {"solve", km::batch::SolveCommand},     {"frames", km::batch::FramesCommand},
      {"scan", km::batch::ScanCommand},       {"calibrate", km::batch::CalibrateCommand},
      {"synth", km::batch::SynthCommand},     {"demo", km::batch::DemoCommand},
      {"render", km::batch::RenderCommand},   {"stripes", km::batch::StripesCommand},
      {"devices", km::batch::DevicesCommand}, {"capture", km::batch::CaptureCommand},
      {"calibrate-camera", km::batch::CalibrateCameraCommand},
      {"calibrate-laser", km::batch::CalibrateLaserCommand},
      {"calibrate-turntable", km::batch::CalibrateTurntableCommand},
  };
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);
  if (name == "--help" || name == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("kelmorph-batch %s\n", KELMORPH_VERSION);
    return 0;
  }
  auto it = commands.find(name);
  if (it == commands.end()) {
    std::fprintf(stderr, "kelmorph-batch: unknown command '%s'\n%s", argv[1], kUsage);
    return 1;
  }
  QStringList args;
  args << QStringLiteral("kelmorph-batch ") + name;  // argv[0] for the command's parser
  for (int i = 2; i < argc; ++i) args << km::batch::ArgumentText(argv[i]);
  // Every error a command does not handle ends here: its text on standard
  // error and status 2 (usage errors return 1 from the command itself).
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", km::batch::BatchMessage(e.what()).c_str());
    return 2;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("kelmorph-batch: unexpected error\n", stderr);
    return 2;
  }
}
