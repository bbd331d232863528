/*
 * Builds what the 3D view shows: the saved model rebuilt in full from the settings, the bounds of
 * meshes, positions and store profiles, and a LiveModel that grows profile by profile. LiveModel
 * keeps per-vertex sums of face cross products beside its mesh, so that AddFace, RemoveTail and
 * UpdateNormals can add, take back and renormalise only what a new profile changes. AddProfile
 * calls them in the order that keeps those sums equal to the faces in the mesh.
 */
#include "render/view_model.h"

#include <array>
#include <cmath>

#include "common/numbers.h"
#include "export/save_command.h"

namespace km {
namespace {

// Cross product of triangle tri's edges (its area-weighted normal, as the
// corners are ordered).
std::array<double, 3> FaceCross(const ModelMesh& mesh, const std::array<uint32_t, 3>& tri) {
  const auto& p0 = mesh.positions[tri[0]];
  const auto& p1 = mesh.positions[tri[1]];
  const auto& p2 = mesh.positions[tri[2]];
  const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
  const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
  return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

}  // namespace

ModelMesh BuildViewMesh(const SettingsState& settings, const PointCloudStore& store, int frameCounter) {
  const int32_t maxPolygonLength = ParseWhole(settings.Edit(4).text);
  const float errorThreshold = ToSingle(ParseDecimal(settings.Edit(3).text));
  const ThinnedProfiles model = ThinProfiles(store, frameCounter, maxPolygonLength, errorThreshold);
  return BuildModelMesh(model, CurrentScanLayout(settings, frameCounter));
}

ModelBounds MeshBounds(const ModelMesh& mesh) { return PositionBounds(mesh.positions); }

ModelBounds PositionBounds(const std::vector<std::array<float, 3>>& positions) {
  ModelBounds bounds;
  for (const auto& p : positions) bounds.Add(p[0], p[1], p[2]);
  bounds.Finish();
  return bounds;
}

ModelBounds StoreBounds(const PointCloudStore& store, int frameCounter) {
  ModelBounds bounds;
  // Both the profile count and the point count are clamped to the store's capacity; lastIndex is
  // the last point's index, so points + 1 points are read.
  const int last = std::min(frameCounter, PointCloudStore::MaxProfiles - 1);
  for (int p = 0; p <= last; ++p) {
    const int points = std::min<int>(store.lastIndex[p], PointCloudStore::MaxPoints - 1);
    for (int k = 0; k <= points; ++k) bounds.Add(store.X(k, p), store.Y(k, p), -store.Z(k, p));
  }
  bounds.Finish();
  return bounds;
}

void LiveModel::Reset(int maxPolygonLength, float errorThreshold, bool rotation) {
  *this = LiveModel();
  maxPolygonLength_ = maxPolygonLength;
  errorThreshold_ = errorThreshold;
  rotation_ = rotation;
}

void LiveModel::AddFace(const StripFace& face) {
  std::array<uint32_t, 3> tri{static_cast<uint32_t>(face.b), static_cast<uint32_t>(face.a),
                              static_cast<uint32_t>(face.n)};
  const auto& p0 = mesh_.positions[tri[0]];
  const auto& p1 = mesh_.positions[tri[1]];
  const auto& p2 = mesh_.positions[tri[2]];
  const std::array<double, 3> n = FaceCross(mesh_, tri);
  if (orientation_ == 0) {
    // The first face that can tell decides which way the faces look.
    const double cx = (double(p0[0]) + p1[0] + p2[0]) / 3, cz = (double(p0[2]) + p1[2] + p2[2]) / 3;
    // In a rotation scan, the dot product of the normal's XZ part with the centroid's XZ part is
    // positive when the face looks away from the Y axis; otherwise the Z component alone decides.
    const double outward = rotation_ ? n[0] * cx + n[2] * cz : n[2];
    if (outward != 0) orientation_ = outward < 0 ? -1 : 1;
  }
  // Faces added before an orientation is chosen count as +1. Swapping two corners reverses the
  // winding, and the sums take sign * n, which is the stored triangle's own cross product, so
  // RemoveTail can subtract it exactly.
  if (orientation_ < 0) std::swap(tri[1], tri[2]);
  const double sign = orientation_ < 0 ? -1 : 1;
  for (uint32_t v : tri)
    for (int c = 0; c < 3; ++c) normalSums_[v][c] += sign * n[c];
  mesh_.triangles.push_back(tri);
}

void LiveModel::RemoveTail() {
  // Called before the repeated last point is popped, so every index here is still valid and each
  // cross product equals what AddFace added.
  for (size_t t = tailStart_; t < mesh_.triangles.size(); ++t) {
    const auto& tri = mesh_.triangles[t];
    const std::array<double, 3> n = FaceCross(mesh_, tri);
    for (uint32_t v : tri)
      for (int c = 0; c < 3; ++c) normalSums_[v][c] -= n[c];
  }
  mesh_.triangles.resize(tailStart_);
}

void LiveModel::UpdateNormals(int32_t fromVertex) {
  mesh_.normals.resize(mesh_.positions.size());
  for (size_t v = static_cast<size_t>(std::max(fromVertex, 0)); v < mesh_.positions.size(); ++v) {
    const auto& s = normalSums_[v];
    const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // A vertex with no faces, or whose faces cancel, gets a zero normal.
    for (int c = 0; c < 3; ++c) mesh_.normals[v][c] = length > 0 ? static_cast<float>(s[c] / length) : 0.0f;
  }
}

void LiveModel::AddProfile(const PointCloudStore& store, int p) {
  // Profile p alone is thinned; the result ends with the repeated last point that the strip walk
  // into it needs.
  const ThinnedProfiles added = ThinProfiles(store, p, p, maxPolygonLength_, errorThreshold_);
  if (added.ProfileCount() == 0) return;
  const int32_t before = thinned_.ProfileCount();
  // touched is the first vertex whose normal may change; by default it is the first new vertex.
  int32_t touched = static_cast<int32_t>(thinned_.x.size());

  if (before > 0) {
    // The last profile gives up its repeated last point, and the strip into
    // it is walked again as the saved model walks a strip between two
    // profiles that are not the last.
    RemoveTail();
    thinned_.x.pop_back();
    thinned_.y.pop_back();
    thinned_.z.pop_back();
    mesh_.positions.pop_back();
    normalSums_.pop_back();
    thinned_.vertexCount = static_cast<int32_t>(thinned_.x.size());
    // profileStart ends with an entry equal to the vertex count, so dropping the repeat moves that
    // end back by one.
    thinned_.profileStart.back() = thinned_.vertexCount;
    if (before > 1) {
      // The strip between profiles before - 2 and before - 1 is walked again, so normals change
      // from profile before - 2's first vertex on.
      touched = thinned_.profileStart[before - 2];
      WalkStrip(thinned_, before - 2, [this](const StripFace& face) { AddFace(face); });
    } else {
      touched = 0;
    }
  }

  thinned_.profileIndex.push_back(p);
  for (int32_t v = 0; v < added.vertexCount; ++v) {
    thinned_.x.push_back(added.x[v]);
    thinned_.y.push_back(added.y[v]);
    thinned_.z.push_back(added.z[v]);
    mesh_.positions.push_back({added.x[v], added.y[v], -added.z[v]});
    normalSums_.push_back({0, 0, 0});
    bounds_.Add(added.x[v], added.y[v], -added.z[v]);
  }
  thinned_.vertexCount = static_cast<int32_t>(thinned_.x.size());
  thinned_.profileStart.push_back(thinned_.vertexCount);
  bounds_.Finish();

  // The strip into the new last profile, with its repeated last point.
  tailStart_ = mesh_.triangles.size();
  // The strip from profile before - 1 into the new one becomes the tail, which RemoveTail takes
  // back when the next profile arrives.
  if (before > 0) WalkStrip(thinned_, before - 1, [this](const StripFace& face) { AddFace(face); });
  UpdateNormals(touched);
}

}  // namespace km
