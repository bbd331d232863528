#pragma once
// The store of a full turntable scan for the benchmarks: a vase with its
// radius varying smoothly with the height and a little with the angle,
// profiles 0 to MaxFrames - 1 of MaxPoints points each, profile k turned by
// k times 0.5 degrees. Built once.

#include <cmath>
#include <memory>

#include "scan/point_cloud_store.h"

namespace km::bench {

inline constexpr int kFullStoreFrameCounter = PointCloudStore::MaxFrames - 1;

inline const PointCloudStore& FullStore() {
  static const std::unique_ptr<PointCloudStore> store = [] {
    auto s = std::make_unique<PointCloudStore>();
    for (int p = 0; p <= kFullStoreFrameCounter; ++p) {
      const double angle = p * 0.5 * 3.14159265358979 / 180;
      for (int k = 0; k < PointCloudStore::MaxPoints; ++k) {
        const double y = 0.05 * k;
        const double radius = 40 + 8 * std::sin(y / 12 + angle) + 3 * std::cos(y / 5);
        s->X(k, p) = static_cast<float>(radius * std::cos(angle));
        s->Y(k, p) = static_cast<float>(y - 75);
        s->Z(k, p) = static_cast<float>(radius * std::sin(angle));
      }
      s->lastIndex[p] = PointCloudStore::MaxPoints - 1;
    }
    return s;
  }();
  return *store;
}

}  // namespace km::bench
