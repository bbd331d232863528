#pragma once
// The point cloud of a scan run: single-precision x, y, z of up to MaxPoints
// points for each of MaxProfiles profiles, indexed [point][profile], and the
// index of the last stored point of each profile (-1: empty profile).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/scan_limits.h"

namespace km {

struct PointCloudStore {
  static constexpr int MaxPoints = kMaxScanRows;  // one point per row
  static constexpr int MaxProfiles = kMaxStoreProfiles;
  static constexpr int MaxFrames = kMaxScanFrames;

  // Allocated once, zero-filled.
  PointCloudStore()
      : x(static_cast<size_t>(MaxPoints) * MaxProfiles),
        y(static_cast<size_t>(MaxPoints) * MaxProfiles),
        z(static_cast<size_t>(MaxPoints) * MaxProfiles) {}

  static size_t Index(int point, int profile) {
    return static_cast<size_t>(point) * MaxProfiles + profile;
  }
  float& X(int point, int profile) { return x[Index(point, profile)]; }
  float& Y(int point, int profile) { return y[Index(point, profile)]; }
  float& Z(int point, int profile) { return z[Index(point, profile)]; }
  float X(int point, int profile) const { return x[Index(point, profile)]; }
  float Y(int point, int profile) const { return y[Index(point, profile)]; }
  float Z(int point, int profile) const { return z[Index(point, profile)]; }

  std::vector<float> x, y, z;
  std::array<int32_t, MaxProfiles> lastIndex{};
};

// Points stored in profiles 0 to frameCounter (at most MaxPoints a profile).
inline long long StoredPointCount(const PointCloudStore& store, int frameCounter) {
  long long points = 0;
  for (int p = 0; p <= frameCounter && p < PointCloudStore::MaxProfiles; ++p) {
    const int last = store.lastIndex[static_cast<size_t>(p)];
    if (last >= 0) points += (last < PointCloudStore::MaxPoints ? last : PointCloudStore::MaxPoints - 1) + 1;
  }
  return points;
}

// One stripe column per image row (-1: no stripe in that row).
struct StripeTable {
  static constexpr int Rows = kMaxScanRows;
  std::array<float, Rows> column{};
};

}  // namespace km
