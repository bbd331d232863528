#pragma once
// How much memory this process may still take, so that a large allocation
// can be refused with a clear message before it is tried.

#include <cstdint>
#include <string>

namespace km {

// Bytes the process may still allocate: the memory the system has available
// (MemAvailable) and what the address-space limit (ulimit -v) leaves, the
// smaller of the two.
std::uint64_t MemoryLeftBytes();

// "123 MiB", rounded up.
std::string MebibyteText(std::uint64_t bytes);

}  // namespace km
