/*
 * Checks and applies the detector, laser colour and background options of the batch commands.
 * Check must run first: it rejects a repeated option, an unknown detector or colour name and an
 * empty background file. Apply then writes the chosen list positions and the background path into
 * the settings, and warns when laser options come without the laser detector.
 */
#include "tools/batch/detector_options.h"

#include <QStringList>
#include <cstdio>

#include "tools/batch/batch_support.h"

namespace km::batch {
namespace {

// Apply stores a name's position in these lists as the settings index, so reordering them changes
// the stored values.
const QStringList kDetectors = {"standard", "laser"};
const QStringList kLasers = {"red", "green", "blue", "white"};

}  // namespace

// Case-insensitive; an unknown name gives -1, and "Green" gives 1.
int LaserColourIndex(const QString& name) { return static_cast<int>(kLasers.indexOf(name.toLower())); }

bool DetectorOptions::Check(const QCommandLineParser& parser, std::string& error) const {
  for (const auto* option : {&detector, &laser, &background}) {
    // values() returns every occurrence, while value() keeps only the last, so a repeat is caught
    // here.
    if (parser.values(*option).size() > 1) {
      error = "--" + option->names().first().toStdString() + " given more than once";
      return false;
    }
  }
  if (parser.isSet(detector) && !kDetectors.contains(parser.value(detector).toLower())) {
    error = "--detector must be standard or laser";
    return false;
  }
  if (parser.isSet(laser) && LaserColourIndex(parser.value(laser)) < 0) {
    error = "--laser must be red, green, blue or white";
    return false;
  }
  if (parser.isSet(background) && parser.value(background).isEmpty()) {
    error = "--background needs a file";
    return false;
  }
  return true;
}

// Expects Check to have passed; an unknown detector name would store -1.
void DetectorOptions::Apply(const QCommandLineParser& parser, SettingsState& settings) const {
  if (parser.isSet(detector))
    settings.detector.index = static_cast<int>(kDetectors.indexOf(parser.value(detector).toLower()));
  if (parser.isSet(laser)) settings.laser.index = LaserColourIndex(parser.value(laser));
  if (parser.isSet(background)) settings.background = PathArg(parser.value(background));
  // Only a note: the laser colour and background are still stored.
  if ((parser.isSet(laser) || parser.isSet(background)) && settings.detector.index != kDetectorLaserLine)
    std::fputs("kelmorph-batch: note: --laser and --background serve the laser detector (--detector laser)\n",
               stderr);
}

}  // namespace km::batch
