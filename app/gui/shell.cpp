#include "app/gui/shell.h"

#include "app/gui/about_box.h"

namespace km::gui {

Shell::Shell(std::unique_ptr<DialogProvider> dialogs)
    : platform(std::move(dialogs)), ctx(platform), OptionForm(ctx), MainForm(ctx, OptionForm), View3DForm(ctx) {
  platform.Attach(&MainForm, &OptionForm);
  AddAboutShortcut(&MainForm);
  AddAboutShortcut(&OptionForm);
  MainForm.SetView3DForm(&View3DForm);
  platform.onProfileScanned = [this](int profile) { View3DForm.ProfileScanned(profile); };
}

Shell::~Shell() {
  platform.onProfileScanned = nullptr;
  MainForm.SetView3DForm(nullptr);
  platform.Attach(nullptr, nullptr);
}

}  // namespace km::gui
