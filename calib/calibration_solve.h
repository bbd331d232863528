#pragma once
#include <string>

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

// The warnings of a solve that found no usable fit. Its results stay as
// the search left them (stored settings files may hold them).
inline constexpr const char* kNoFitMessage =
    "校正の探索で当てはまる値が見つかりませんでした (誤差の二乗和がすべて 9999 以上): "
    "基準点の実座標とその単位を確かめてください";
inline constexpr const char* kDegenerateFitMessage =
    "校正の当てはめが成り立ちません (f または h が 0、残差を計算できません): "
    "基準点の実座標が互いに異なるか確かめてください";

// Why the last solve's results are no fit: kNoFitMessage when a search kept
// its starting values (every candidate's sum of squared errors reached
// 9999), kDegenerateFitMessage when h or f came out 0 or a residual cannot
// be computed; empty for a fit, and before the first solve.
std::string CalibrationFitProblem(const CalibrationBlock& calib);

}  // namespace km
