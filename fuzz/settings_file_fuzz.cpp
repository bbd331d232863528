// libFuzzer target: the settings file's reader on arbitrary bytes, then a
// save of whatever it read.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calib/calibration_block.h"
#include "calib/settings_file.h"
#include "calib/settings_state.h"
#include "common/errors.h"
#include "headless/headless_platform.h"

namespace {

// One file in memory, rewritten for every input; the reader opens it by
// name as it opens any settings file.
int g_fd = -1;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fd = ::memfd_create("settings.cfg", 0);
  if (g_fd < 0) std::abort();
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

  km::HeadlessPlatform platform;
  km::SettingsState settings;
  km::CalibrationBlock calib;
  // The load reports nothing but a file it cannot open; the texts it sets
  // must then be saved again or refused with the program's own error.
  km::ReadSettingsFile(settings, calib, platform, g_path);
  for (const km::RadioField* group : {&settings.RadioGroup1, &settings.RadioGroup2, &settings.RadioGroup3}) {
    if (group->index < -1 || group->index >= group->itemCount) std::abort();
  }
  try {
    km::WriteSettingsFile(settings, "/dev/null");
  } catch (const km::KelError&) {
  }
  return 0;
}
