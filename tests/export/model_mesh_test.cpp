#include "export/model_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/context.h"
#include "mesh_fixtures.h"

namespace km {
namespace {

using test::FillTurntableStore;
using test::OrientedManifoldFault;

constexpr double kPi = std::numbers::pi;

// Vase: a belly, a neck and a flared lip, from y = -25 to 25.
double VaseRadius(double y) {
  const double t = (y + 25) / 50;
  return 9 + 5 * std::sin(1.5 * kPi * t) + 6 * std::pow(t, 6);
}

// Volume of the solid of revolution, by Simpson's rule.
double RevolutionVolume(const std::function<double(double)>& radius, double bottom, double top) {
  const int n = 2000;
  const double h = (top - bottom) / n;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double r = radius(bottom + i * h);
    sum += (i == 0 || i == n ? 1 : i % 2 ? 4 : 2) * r * r;
  }
  return kPi * sum * h / 3;
}

// Every normal's horizontal part points away from the axis (the caps'
// centres have vertical normals); returns the first vertex whose does not.
int FirstInwardNormal(const ModelMesh& mesh) {
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const auto& p = mesh.positions[i];
    const auto& n = mesh.normals[i];
    if (std::hypot(n[0], n[2]) < 1e-6) continue;
    if (!(n[0] * p[0] + n[2] * p[2] > 0)) return static_cast<int>(i);
  }
  return -1;
}

struct TurnCase {
  const char* name;
  double (*radius)(double);
  int profiles;      // frames of the scan
  double step;       // degrees
  int emptyProfile;  // a frame without stripe, or -1
  double tolerance;  // relative, of the volume against the true solid's
};

class FullTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(FullTurn, ClosesIntoAnOutwardOrientedSolidWithTheObjectsVolume) {
  const TurnCase& c = GetParam();
  PointCloudStore store;
  FillTurntableStore(store, c.profiles, c.step, c.radius, -25, 25, 101);
  if (c.emptyProfile >= 0) store.lastIndex[c.emptyProfile] = -1;
  const ThinnedProfiles model = ThinProfiles(store, c.profiles - 1, 30, 0.05f);
  const ModelMesh mesh = BuildModelMesh(model, {true, c.step, c.profiles - 1});

  ASSERT_TRUE(mesh.closed);
  EXPECT_EQ(OrientedManifoldFault(mesh), "");
  EXPECT_EQ(FirstInwardNormal(mesh), -1);
  for (const auto& n : mesh.normals) EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-5);
  const double truth = RevolutionVolume(c.radius, -25, 25);
  EXPECT_NEAR(MeshVolume(mesh), truth, c.tolerance * truth);
}

// A 10-degree step cuts a circle's area by sin(10°)/(10° in radians), 0.5 %.
const TurnCase kTurnCases[] = {
    {"cylinder", [](double) { return 12.0; }, 36, 10, -1, 0.006},
    {"vase", VaseRadius, 72, 5, -1, 0.006},
    // Profiles at 360 degrees and more are left out; a frame without stripe
    // is bridged by its neighbours.
    {"cylinder_past_a_full_turn", [](double) { return 12.0; }, 39, 10, 7, 0.008},
    // 21 steps of a six-decimal step text fall short of 360 by 3e-6 degrees.
    {"vase_rounded_step", VaseRadius, 21, 17.142857, -1, 0.02},
};
INSTANTIATE_TEST_SUITE_P(Shapes, FullTurn, testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelMesh, OtherScansStayOpenWithTheWalksFacesFacingOut) {
  struct Case {
    const char* name;
    ScanLayout layout;
    bool outwardFromAxis;
  } cases[] = {
      {"half turn", {true, 10, 17}, true},
      {"full turn in Slide mode", {false, 10, 35}, false},
      {"two profiles of a full turn", {true, 180, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointCloudStore store;
    FillTurntableStore(store, c.layout.frameCounter + 1, c.layout.stepDegrees, VaseRadius, -25, 25, 41);
    const ThinnedProfiles model = ThinProfiles(store, c.layout.frameCounter, 30, 0.05f);
    const ModelMesh mesh = BuildModelMesh(model, c.layout);
    EXPECT_FALSE(mesh.closed);
    EXPECT_EQ(static_cast<int64_t>(mesh.triangles.size()), CountFaces(model));
    EXPECT_NE(OrientedManifoldFault(mesh), "");
    if (c.outwardFromAxis) {
      EXPECT_EQ(FirstInwardNormal(mesh), -1);
    } else {
      double towardsCamera = 0;
      for (const auto& n : mesh.normals) towardsCamera += n[2];
      EXPECT_GT(towardsCamera, 0);
    }
  }
}

// A full turn whose kept profiles leave a gap wider than 20 degrees stays
// open (a half vase is no solid), and the mesh names the widest gap, the
// one from the last profile round to the first included.
TEST(ModelMesh, FullTurnWithAWideGapStaysOpen) {
  struct Case {
    const char* name;
    int firstEmpty, lastEmpty;  // profiles without stripe
    bool closed;
    double from, to;
  } cases[] = {
      {"frames 2 to 18 of 36 dark", 1, 17, false, 0, 180},
      {"only frames 2 to 4 lit", 4, 35, false, 30, 370},
      {"one dark frame: 20 degrees", 7, 7, true, 0, 0},
      {"two dark frames: 30 degrees", 7, 8, false, 60, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointCloudStore store;
    FillTurntableStore(store, 36, 10, VaseRadius, -25, 25, 41);
    for (int p = c.firstEmpty; p <= c.lastEmpty; ++p) store.lastIndex[p] = -1;
    if (std::string(c.name) == "only frames 2 to 4 lit") store.lastIndex[0] = -1;
    const ModelMesh mesh = BuildModelMesh(ThinProfiles(store, 35, 30, 0.05f), {true, 10, 35});
    EXPECT_EQ(mesh.closed, c.closed);
    EXPECT_EQ(mesh.turnGap, !c.closed);
    if (!c.closed) {
      EXPECT_NEAR(mesh.gapFromDegrees, c.from, 1e-4);
      EXPECT_NEAR(mesh.gapToDegrees, c.to, 1e-4);
      EXPECT_FALSE(mesh.triangles.empty());
    }
  }
}

TEST(ModelMesh, RepeatedPointsBecomeOneVertexAndTheirFlatFacesGo) {
  // Profile 1 holds a single point, which thinning keeps twice; the last
  // profile ends with its last point repeated. Thinned: (10,2,0) (10,0,0) |
  // P P | (-10,2,0) (-10,0,0) (-10,0,0). The walk gives (2,0,3) (3,0,1)
  // (4,2,3): the first and the last are flat once P is one vertex, and
  // the second profile's end is joined to nothing.
  PointCloudStore store;
  test::SetProfile(store, 0, {{10, 2, 0}, {10, 1, 0}, {10, 0, 0}});
  test::SetProfile(store, 1, {{0, 1, 10}});
  test::SetProfile(store, 2, {{-10, 2, 0}, {-10, 1, 0}, {-10, 0, 0}});
  const ThinnedProfiles model = ThinProfiles(store, 2, 30, 0.5f);
  ASSERT_EQ(model.vertexCount, 7);
  const ModelMesh mesh = BuildModelMesh(model, {true, 90, 2});
  EXPECT_EQ(mesh.positions.size(), 3u);
  for (const auto& t : mesh.triangles) {
    EXPECT_NE(t[0], t[1]);
    EXPECT_NE(t[1], t[2]);
    EXPECT_NE(t[0], t[2]);
  }
  EXPECT_EQ(mesh.triangles.size(), 1u);
}

}  // namespace
}  // namespace km
