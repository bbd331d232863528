#pragma once
// What the 3D view shows: the model SAVE would write, the store's raw
// points, and, while a scan runs, the model growing profile by profile.

#include <array>
#include <vector>

#include "calib/settings_state.h"
#include "export/model_mesh.h"
#include "export/thinning.h"
#include "render/view_camera.h"
#include "scan/point_cloud_store.h"

namespace km {

// The mesh SAVE writes in the mesh formats with the current settings:
// profiles 0 .. frameCounter thinned with Max polygon length (Edit4) and
// Error threshold (Edit3), joined by the strip walk, closed where a full
// turn makes a solid. A bad text throws ConversionError as SAVE does.
ModelMesh BuildViewMesh(const SettingsState& settings, const PointCloudStore& store, int frameCounter);

// Bounds of what is drawn.
ModelBounds MeshBounds(const ModelMesh& mesh);
ModelBounds PositionBounds(const std::vector<std::array<float, 3>>& positions);
// Store profiles 0 .. frameCounter in the model files' axes (X, Y, -Z).
ModelBounds StoreBounds(const PointCloudStore& store, int frameCounter);

// The model of a running scan, extended by each finished profile at the cost
// of that profile alone: every profile is thinned as in the saved model and
// the strips are walked as there, so the faces are those of the open model
// of the profiles so far. The closed solid of a full turn and the final
// orientation come with BuildViewMesh after the run.
class LiveModel {
 public:
  LiveModel() { thinned_.profileStart.push_back(0); }
  // Starts an empty model with the thinning parameters of the run. The
  // faces look away from the turntable axis (the Y axis) in a rotation
  // scan, else towards the camera (+Z in the files' axes), as the first face
  // that can tell decides.
  void Reset(int maxPolygonLength, float errorThreshold, bool rotation = true);
  // Adds store profile p (a profile without points adds nothing). Profiles
  // must come in increasing order.
  void AddProfile(const PointCloudStore& store, int p);

  const ModelMesh& Mesh() const { return mesh_; }
  const ModelBounds& Bounds() const { return bounds_; }

 private:
  void AddFace(const StripFace& face);
  void RemoveTail();
  void UpdateNormals(int32_t fromVertex);

  int maxPolygonLength_ = 0;
  float errorThreshold_ = 0;
  // Profiles so far without the repeated last point; while walking the last
  // strip it holds the repeat, as the saved model does.
  ThinnedProfiles thinned_;
  ModelMesh mesh_;
  std::vector<std::array<double, 3>> normalSums_;
  // Faces of the strip into the last profile: walked again, differently,
  // once a profile follows it.
  size_t tailStart_ = 0;
  bool rotation_ = true;
  int orientation_ = 0;  // +1 walk order, -1 reversed, 0 not yet chosen
  ModelBounds bounds_;
};

}  // namespace km
