#pragma once
// Everything the desktop application owns: the platform layer, the one
// Context and the two windows, wired to each other. The application makes
// one; a window test makes one with a fake dialog provider.

#include <memory>

#include "app/context.h"
#include "app/gui/calibration_form.h"
#include "app/gui/capture_form.h"
#include "app/gui/main_form.h"
#include "app/gui/option_form.h"
#include "app/gui/qt_platform.h"
#include "app/gui/view3d_form.h"

namespace km::gui {

struct Shell {
  explicit Shell(std::unique_ptr<DialogProvider> dialogs = std::make_unique<QtDialogProvider>());
  ~Shell();

  // Installs the language (ChooseUiLanguage) before the windows take their texts.
  struct LanguageSetup {
    LanguageSetup();
  } languageSetup;

  QtPlatform platform;
  Context ctx;
  TOptionForm OptionForm;  // created first: the main window refers to it
  TMainForm MainForm;
  TView3DForm View3DForm;
  TCaptureForm CaptureForm;
  TCalibrationForm CalibrationForm;
};

}  // namespace km::gui
