#pragma once
#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "common/platform.h"

namespace km {

// Fits XL, h, Z0 and f to the five reference points of the settings and
// derives centerX; writes the result edits and the fit's residuals
// (calib.residualsPx). Raises ConversionError for a
// field that is not a number and FloatError for a zero divisor.
void SolveCalibration(SettingsState& settings, CalibrationBlock& calib, Platform& platform);

// The settings window's "更新" button and clicks on the Mode group.
void OptionButton1Click(SettingsState& settings, CalibrationBlock& calib, Platform& platform);

// Sets the Mode group's index as a program does: clamped, and when it
// changes the group's click handler (OptionButton1Click) runs.
void SetModeIndex(SettingsState& settings, CalibrationBlock& calib, Platform& platform, int index);

}  // namespace km
