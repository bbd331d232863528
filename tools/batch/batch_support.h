#pragma once
// Small pieces every kelmorph-batch command shares.

#include <QString>
#include <optional>
#include <string>

#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "export/model_formats.h"
#include "frames/workspace_state.h"
#include "headless/headless_platform.h"

namespace km::batch {

// "X1,Y1,X2,Y2" as a rectangle, corners kept as given; nullopt if malformed.
std::optional<PixelRect> ParseRectArg(const QString& text);

// "WxH" as two positive integers; nullopt if malformed.
std::optional<std::pair<int, int>> ParseSizeArg(const QString& text);

// A message text of the core as the batch tool prints it: in English when
// KELMORPH_LANG=en, otherwise as the core wrote it (UTF-8).
std::string BatchMessage(const std::string& text);

// A headless platform that prints every message box to standard error.
class BatchPlatform : public HeadlessPlatform {
 public:
  void ShowMessage(const std::string& text) override;
};

// Prints "kelmorph-batch: <message>" to standard error and returns 1, or
// the usage text and 1.
int UsageError(const QString& usage, const std::string& message);

// Prints an error's text to standard error and returns 2.
int Failure(const std::string& message);

// Prints "residual 1: 0.12 px" ... for the last solve's five residuals.
void PrintResiduals(const CalibrationBlock& calib);

// After a solve that found no usable fit: "kelmorph-batch: warning: <why>"
// on standard error (CalibrationFitProblem); nothing after a fit.
void WarnOfFitProblem(const CalibrationBlock& calib);

// The text of a command-line argument, and back. File names are bytes: an
// argument that is not valid UTF-8 keeps each byte that does not decode as
// a lone surrogate U+DC80..U+DCFF, which PathArg turns back into that byte,
// so that a name such as "caf\xe9.jpg" (Latin-1) is opened exactly as given.
QString ArgumentText(const char* arg);
std::string PathArg(const QString& arg);

// The model format a --format argument names (any letter case); nothing for
// a name no format has, for which kFormatArgError is the usage error.
std::optional<ModelFormat> ParseFormatArg(const QString& name);
inline constexpr const char* kFormatArgError =
    "--format must be vrml1, vrml2, dxf, mqo, csv, ply, stl, obj, glb or 3mf";

// SAVE's format for a run of the batch tool: the --format given (and its
// item of the Output mode, when it has one), else the extension of the
// output's name, else the Output mode; the sequence name takes its
// extension. KelError kNoOutputModeMessage when nothing gives a format.
ModelFormat ChooseSaveFormat(SettingsState& settings, SequenceName& name, std::optional<ModelFormat> format,
                             const std::optional<std::string>& output);

}  // namespace km::batch
