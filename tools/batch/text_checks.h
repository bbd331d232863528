#pragma once
// Checking, before a scan starts, every settings text that the scan and the
// save will convert, so that a bad text stops the command at once and the
// message says which option or field it came from.

#include <string>

#include "calib/settings_state.h"

namespace km::batch {

// Converts text as a whole number (decimal: false) or a decimal, as the
// field's reader does. A text that does not convert throws KelError
// "<name>: <the conversion's own message>".
void CheckNumberText(const std::string& name, const std::string& text, bool decimal);

// Every text a scan run and the model's save convert, in the order they
// convert them: the reference rows, the minimum difference, the step angle
// and slide step, Max polygon length and Error threshold. maxPolygonOption
// and thresholdOption: the two texts came from --max-polygon and
// --error-threshold, and are named so.
void CheckScanTexts(const SettingsState& settings, bool maxPolygonOption, bool thresholdOption);

}  // namespace km::batch
