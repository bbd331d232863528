#pragma once
// Loading the settings file given with --settings.

#include <string>

#include "app/context.h"

namespace km::batch {

// Loads the settings file as the settings window's LOAD does, but a file
// that is empty, is not text or lacks the settings header is an error
// (FileError), and a load that stops before the file's last value warns on
// standard error, naming the line and the text where it stopped (the values
// read before it are kept).
void LoadSettingsArg(Context& ctx, const std::string& path);

}  // namespace km::batch
