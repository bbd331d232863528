#pragma once
// The settings window's controls as the logic sees them. Every operation
// converts the texts it needs at the moment it runs; nothing is cached.

#include <array>
#include <string>

namespace km {

enum class EditColour { Window, Border };

struct EditField {
  std::string text;
  EditColour colour = EditColour::Window;
};

// A radio group: item index (0-based, -1 when nothing is selected).
struct RadioField {
  int index = 0;
  int itemCount = 0;
};

struct SettingsState {
  // Edit1 .. Edit33 (index 0 unused; Edit28 does not exist on the window).
  std::array<EditField, 34> edits;
  RadioField RadioGroup1{2, 5};  // Output mode: VRML1, VRML2, DXF, MQO, RAW CSV
  RadioField RadioGroup2{0, 3};  // Mode: Rotation, Slide, Scan
  RadioField RadioGroup3{0, 2};  // Lighting: Slit, Step
  bool CheckBox1 = false;        // light tilt correction (ticked by the solve in Scan mode)
  bool CheckBox3 = true;         // Filter
  bool CheckBox4 = true;         // face front
  bool CheckBox5 = false;        // Sub-pixel: the stripe column as a sub-pixel estimate
  RadioField detector{0, 2};     // Detector: Standard, Laser line
  RadioField laser{0, 4};        // Laser colour for the laser-line detector: red, green, blue, white
  // Laser-off frame subtracted by the laser-line detector (empty: none). A
  // numbered name (Off0001.jpg) starts a sequence that runs beside the
  // scan's frames; any other name serves every frame.
  std::string background;
  // Geometry: empty for the reference body, else the scanner calibration
  // file the scan triangulates with.
  std::string calibrationFile;

  SettingsState();  // every control at its design default

  EditField& Edit(int n) { return edits.at(n); }
  const EditField& Edit(int n) const { return edits.at(n); }
};

enum Mode { kModeRotation = 0, kModeSlide = 1, kModeScan = 2 };
enum Lighting { kLightingSlit = 0, kLightingStep = 1 };
enum Detector { kDetectorStandard = 0, kDetectorLaserLine = 1 };
enum LaserColour { kLaserRed = 0, kLaserGreen = 1, kLaserBlue = 2, kLaserWhite = 3 };
enum OutputMode { kOutputVrml1 = 0, kOutputVrml2 = 1, kOutputDxf = 2, kOutputMqo = 3, kOutputCsv = 4 };

// Sets a radio group's index as a program does: clamps to -1 .. itemCount-1
// and returns true when the index changed (the caller then runs the group's
// click handler, if it has one).
bool SetRadioIndex(RadioField& group, int value);

// Colours Edit1, Edit2, Edit15, Edit16 and Edit27 by the Mode index
// (unchanged when no Mode item is selected).
void ApplyModeColours(SettingsState& settings);

}  // namespace km
