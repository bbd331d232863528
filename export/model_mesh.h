#pragma once
// The saved model as a plain indexed triangle mesh with per-vertex normals:
// what the mesh file formats write and what a 3D view draws. Independent of
// any file format and of Qt.

#include <array>
#include <cstdint>
#include <vector>

#include "export/thinning.h"

namespace km {

struct ModelMesh {
  // Vertex positions in the model files' axes: (X, Y, -Z) of the store, as
  // the VRML output writes them; real units.
  std::vector<std::array<float, 3>> positions;
  // Unit normal of every vertex.
  std::vector<std::array<float, 3>> normals;
  // Counter-clockwise seen from the side the normals point to.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // A closed, consistently oriented 2-manifold (the solid of a full turn).
  bool closed = false;
  // A full turn left open because its kept profiles leave a gap wider than
  // kMaxTurnGapDegrees: the largest gap, from the angle of the profile before
  // it to that of the profile after it (degrees, the first in [0, 360)).
  bool turnGap = false;
  double gapFromDegrees = 0, gapToDegrees = 0;
};

// How the scan placed its profiles, as far as the mesh needs it.
struct ScanLayout {
  bool rotation = false;   // Rotation mode: profile k turned by k * stepDegrees about the Y axis
  double stepDegrees = 0;  // the step angle of the settings
  int frameCounter = 0;    // last store profile of the scan
};

// Whether the profiles 0 .. frameCounter cover a full turn: Rotation mode and
// (frameCounter + 1) steps reach 360 degrees, within kFullTurnTolerance.
bool CoversFullTurn(const ScanLayout& layout);

// A step text rounded to six decimals is off by at most 5e-7 degrees per
// step, 0.00036 degrees over the most frames a scan holds.
inline constexpr double kFullTurnTolerance = 0.001;

// The widest gap between neighbouring kept profiles (the last and the first
// included) that a full turn may have and still be closed into a solid.
inline constexpr double kMaxTurnGapDegrees = 20.0;

// Builds the mesh of a thinned model with the strip walk's triangles, so it
// describes the same surface as the VRML output. Exactly repeated
// neighbouring vertices of a profile (the last profile's repeated last point)
// become one vertex and the faces they flatten are left out.
//
// Full turn (CoversFullTurn): kept profiles whose angle lies 360 degrees or
// more past the first kept profile are left out, as are profiles with fewer
// than two distinct vertices; when the remaining profiles leave a gap wider
// than kMaxTurnGapDegrees (frames without a stripe), the surface stays open
// and the mesh names the largest gap. Otherwise every strip is walked to the end of both
// profiles, the last profile is joined to the first by the same walk, and the
// loops of the profiles' first and of their last vertices are closed by caps
// (a fan from the loop's centroid when the loop is star-shaped from it in its
// best-fitting plane, otherwise ear clipping in that plane). The result is
// closed and its normals point outwards. With fewer than three such profiles
// the mesh stays open.
//
// Otherwise the surface is open and holds exactly the walk's faces. Its
// orientation: in Rotation mode the faces look away from the turntable axis
// (the Y axis) on the whole; in Slide and Scan mode towards the camera (+Z in
// the files' axes).
//
// Only vertices that a face uses are kept, in the model's order (a model
// without faces gives an empty mesh).
ModelMesh BuildModelMesh(const ThinnedProfiles& model, const ScanLayout& layout);

// Signed volume enclosed by the mesh (the divergence theorem over its faces),
// in cubic real units; positive for a closed mesh with outward normals.
// Meaningless for an open mesh.
double MeshVolume(const ModelMesh& mesh);

// Unit normal of triangle t from its corner positions (zero when degenerate).
std::array<float, 3> FaceNormal(const ModelMesh& mesh, std::size_t t);

}  // namespace km
