#include "app/gui/shell.h"

#include "app/gui/about_box.h"

namespace km::gui {

Shell::Shell(std::unique_ptr<DialogProvider> dialogs)
    : platform(std::move(dialogs)), ctx(platform), OptionForm(ctx), MainForm(ctx, OptionForm) {
  platform.Attach(&MainForm, &OptionForm);
  AddAboutShortcut(&MainForm);
  AddAboutShortcut(&OptionForm);
}

Shell::~Shell() { platform.Attach(nullptr, nullptr); }

}  // namespace km::gui
