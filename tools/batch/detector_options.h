#pragma once
// The detector options of scan, calibrate, demo and stripes: --detector,
// --laser and --background, applied to the settings after a settings file.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <string>

#include "calib/settings_state.h"

namespace km::batch {

inline constexpr const char* kDetectorUsage =
    "--detector standard|laser chooses the Detector (default: the settings',\n"
    "standard): laser finds a coloured laser line in photographs. --laser\n"
    "red|green|blue|white is its colour (default red). --background FILE is\n"
    "a laser-off frame of the same view that the laser detector subtracts: a\n"
    "numbered name (Off0001.jpg) is a sequence beside the scan's frames, any\n"
    "other name serves every frame.\n";

// The index of a laser colour's name (red, green, blue, white; any case) in
// the settings' Laser choice, -1 for another name.
int LaserColourIndex(const QString& name);

struct DetectorOptions {
  QCommandLineOption detector{"detector", "Detector: standard or laser.", "standard|laser"};
  QCommandLineOption laser{"laser", "Laser colour of the laser detector.", "red|green|blue|white"};
  QCommandLineOption background{"background", "Laser-off frame (or the first of a numbered sequence).",
                                "FILE"};

  void AddTo(QCommandLineParser& parser) const { parser.addOptions({detector, laser, background}); }
  // False with a message for a value that is not one of the choices or an
  // option given twice.
  bool Check(const QCommandLineParser& parser, std::string& error) const;
  // Sets the settings' Detector, Laser and Background from the options given.
  void Apply(const QCommandLineParser& parser, SettingsState& settings) const;
};

}  // namespace km::batch
