/*
 * Converts each settings text with the same parsers the scan uses and rethrows any failure with
 * the field's name in front. CheckScanTexts goes through the reference rows, then the minimum
 * difference, the step values, max polygon length and error threshold, so the first bad text is
 * the one reported.
 */
#include "tools/batch/text_checks.h"

#include "common/errors.h"
#include "common/numbers.h"

namespace km::batch {

void CheckNumberText(const std::string& name, const std::string& text, bool decimal) {
  try {
    // A decimal text is also passed through ToSingle, so a failure at that step is reported the
    // same way.
    if (decimal)
      ToSingle(ParseDecimal(text));
    else
      ParseWhole(text);
  } catch (const KelError& e) {
    // The message becomes "<name>: <the parser's message>".
    throw KelError(name + ": " + e.what());
  }
}

void CheckScanTexts(const SettingsState& s, bool maxPolygonOption, bool thresholdOption) {
  // Screen X and Y of the six reference rows (Edit5 .. Edit16), real Y and
  // Z of the first five (Edit17 .. Edit26), real Y of the sixth (Edit27).
  for (int row = 0; row < 6; ++row) {
    const std::string point = "reference point " + std::to_string(row + 1);
    // Row r uses Edit 5+2r for X and 6+2r for Y: row 0 uses Edit5 and Edit6, and row 5 uses Edit15
    // and Edit16.
    CheckNumberText(point + " screen X (Edit" + std::to_string(5 + 2 * row) + ")", s.Edit(5 + 2 * row).text,
                    true);
    CheckNumberText(point + " screen Y (Edit" + std::to_string(6 + 2 * row) + ")", s.Edit(6 + 2 * row).text,
                    true);
  }
  for (int edit = 17; edit <= 27; ++edit) {
    // Edits alternate real Y and real Z: Edit17 is row 1 Y, Edit18 is row 1 Z, and Edit27 is row 6
    // Y only.
    const int row = (edit - 17) / 2 + 1;
    const bool realY = (edit - 17) % 2 == 0;
    CheckNumberText("reference point " + std::to_string(row) + (realY ? " real Y" : " real Z") + " (Edit" +
                        std::to_string(edit) + ")",
                    s.Edit(edit).text, true);
  }
  CheckNumberText("最低差分値 (minimum difference)", s.Edit(33).text, true);
  CheckNumberText("deg (step angle)", s.Edit(1).text, true);
  CheckNumberText("mm (slide step)", s.Edit(2).text, true);
  // Edit4 is the only text here that is read as a whole number.
  CheckNumberText(maxPolygonOption ? "--max-polygon" : "Max polygon length", s.Edit(4).text, false);
  CheckNumberText(thresholdOption ? "--error-threshold" : "Error threshold", s.Edit(3).text, true);
}

}  // namespace km::batch
