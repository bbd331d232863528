#pragma once
// Tooltips on every control of both windows: what it does and its unit.

namespace km::gui {

class TMainForm;
class TOptionForm;

void SetMainFormToolTips(TMainForm& form);
void SetOptionFormToolTips(TOptionForm& form);

}  // namespace km::gui
