/*
 * Builds and wires the application: after the language is installed, the constructor attaches the
 * platform to the windows, links the main window to the other windows and connects callbacks
 * between them; the destructor undoes those links first.
 */
#include "app/gui/shell.h"

#include "app/gui/about_box.h"
#include "app/gui/tool_tips.h"
#include "app/gui/view_zoom.h"
#include "app/gui/window_input.h"
#include "app/ui_language.h"

namespace km::gui {

Shell::LanguageSetup::LanguageSetup() { InstallUiLanguage(ChooseUiLanguage()); }

// Members are built in declaration order, so languageSetup runs before any window and OptionForm
// exists before MainForm takes it.
Shell::Shell(std::unique_ptr<DialogProvider> dialogs)
    : platform(std::move(dialogs)),
      ctx(platform),
      OptionForm(ctx),
      MainForm(ctx, OptionForm),
      View3DForm(ctx),
      CaptureForm(ctx),
      CalibrationForm(ctx) {
  platform.Attach(&MainForm, &OptionForm);
  AddAboutShortcut(&MainForm);
  AddAboutShortcut(&OptionForm);
  MainForm.SetView3DForm(&View3DForm);
  MainForm.SetCaptureForm(&CaptureForm);
  MainForm.SetCalibrationForm(&CalibrationForm);
  CalibrationForm.onUseForScanning = [this](const std::string& path) {
    return OptionForm.UseCalibrationFile(path);
  };
  CaptureForm.SetView3DForm(&View3DForm);
  platform.onProfileScanned = [this](int profile) { View3DForm.ProfileScanned(profile); };
  AddWindowShortcuts(MainForm, OptionForm);
  AddWindowDrops(platform, MainForm, OptionForm);
  AddViewZoom(MainForm);
  SetMainFormToolTips(MainForm);
  SetOptionFormToolTips(OptionForm);
  OptionForm.onStatus = [this](const QString& text) { MainForm.StatusBar1->showMessage(text); };
}

// Members are destroyed in reverse order, so every cross-window pointer and callback is cleared
// while all windows still exist.
Shell::~Shell() {
  platform.onProfileScanned = nullptr;
  MainForm.SetView3DForm(nullptr);
  MainForm.SetCaptureForm(nullptr);
  MainForm.SetCalibrationForm(nullptr);
  CalibrationForm.onUseForScanning = nullptr;
  CaptureForm.SetView3DForm(nullptr);
  platform.Attach(nullptr, nullptr);
}

}  // namespace km::gui
