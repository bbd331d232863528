// Kel-Morph desktop application: the main window and the hidden settings
// window, then the event loop until the main window is closed.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/gui/error_display.h"
#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "kelmorph_version.h"

namespace {

const char* kHelp =
    "usage: kelmorph\n"
    "       kelmorph --help | --version\n"
    "Kel-Morph: light-section 3D scanning on the desktop. Everything is done in\n"
    "the windows; no other argument is read. The command-line tool is\n"
    "kelmorph-batch; see kelmorph(1) and kelmorph-batch(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered before any window system is opened,
  // so that they work without a display. Every other argument is ignored.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kelmorph %s\n", KELMORPH_VERSION);
    return 0;
  }
  // No other command-line argument is read, not even Qt's own options.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  km::gui::KelMorphApplication app(qtArgc, qtArgv);
  try {
    km::gui::Shell shell;
    app.SetErrorDisplay([&shell](const std::string& text) { shell.platform.ShowMessage(text); });
    shell.MainForm.show();
    app.exec();
    app.SetErrorDisplay({});
  } catch (...) {
    app.SetErrorDisplay({});
    app.ShowError(km::gui::ErrorText(std::current_exception()));
  }
  return 0;
}
