/*
 * Takes the smaller of two figures: the kernel's MemAvailable from /proc/meminfo, and what the
 * RLIMIT_AS soft limit leaves after the address space already in use (the first field of
 * /proc/self/statm, in pages). MebibyteText rounds a byte count up to whole MiB.
 */
#include "common/memory_left.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace km {

std::uint64_t MemoryLeftBytes() {
  // Starts at the largest value, so when neither source can be read nothing is refused.
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib >> unit) {
      if (key == "MemAvailable:") {
        available = kib * 1024;
        break;
      }
    }
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    available = std::min<std::uint64_t>(available, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
  }
  return available;
}

std::string MebibyteText(std::uint64_t bytes) {
  return std::to_string((bytes >> 20) + ((bytes & ((1U << 20) - 1)) != 0 ? 1 : 0)) + " MiB";
}

}  // namespace km
