#pragma once
// Limits shared by frame loading, scanning, export and the synthetic scenes.

namespace km {

inline constexpr int kMaxScanRows = 3000;      // rows of a frame that a scan reads
inline constexpr int kMaxRectColumns = 4000;   // widest rectangle a scan reads
inline constexpr int kMaxScanFrames = 719;     // frames of one run: profiles 0 to 718
inline constexpr int kMaxStoreProfiles = 720;  // profiles the point cloud store holds

static_assert(kMaxScanFrames < kMaxStoreProfiles, "every frame of a run has a profile");

}  // namespace km
