#pragma once
// The settings file: ten text lines holding every parameter and reference
// point of the settings (not the calibrated results), CR LF line ends, "."
// as decimal point whatever the locale. An eleventh line " 1 " says that
// Sub-pixel is ticked; it is written only then (or as " 0 " when keyed
// lines follow it), and a file without it leaves the box as it is when
// loaded. With Sub-pixel the screen coordinates are rounded to whole
// numbers when saved. After the eleventh line come keyed lines,
// " KEY , VALUE , ... ", one for each option that is not at its default;
// a key that is absent leaves its control as it is, an unknown key is
// skipped. With Sub-pixel, " corners , X1 , Y1 , ... , X5 , Y5 " keeps
// the fractions of the five reference points' screen coordinates that the
// point lines round (written when one of them has a fraction, read back
// when Sub-pixel is ticked).

#include <string>

#include "calib/calibration_block.h"
#include "calib/settings_state.h"
#include "common/platform.h"

namespace km {

// The settings window's SAVE: converts every stored field first (a field that
// is not a number throws ConversionError before any dialog), asks for a file
// name through the platform's save dialog (cancel: nothing happens) and
// writes the file. A file that cannot be written throws FileError with the
// path and the reason; the previous file at that path is then left whole.
void SaveSettingsFile(const SettingsState& settings, Platform& platform);

// The settings window's LOAD: asks for a file through the open dialog and
// reads it into the settings, then colours the mode fields. Never reports
// anything: a cancelled dialog or a file that cannot be opened changes
// nothing; reading stops at the first value that does not match the format,
// leaving the controls it would have fed unchanged; a change of mode runs
// the solve in the middle of the load, and an error there ends the load
// silently with what was read so far.
void LoadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform);

// The same without dialogs, for the batch tool. WriteSettingsFile converts
// and writes as SaveSettingsFile does (same exceptions). ReadSettingsFile
// reads as LoadSettingsFile does, except that a file that cannot be opened
// throws FileError with the path and the reason.
void WriteSettingsFile(const SettingsState& settings, const std::string& path);
void ReadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform,
                      const std::string& path);

// Where a settings load stopped reading, when it stopped before the file's
// last value: the line (1-based) and the text from the byte that did not
// match to the end of that line (empty at the end of the file).
struct SettingsReadStop {
  bool complete = true;  // every value was read
  int line = 0;
  std::string text;
};

// ReadSettingsFile that also tells where the reading stopped.
void ReadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform,
                      const std::string& path, SettingsReadStop& stop);

}  // namespace km
