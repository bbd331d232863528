// Pictures of known models judged by their silhouettes, the camera's
// directions, and the live model of a running scan against the saved one.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>

#include "calib/settings_state.h"
#include "render/model_picture.h"
#include "render/software_renderer.h"
#include "render/view_model.h"
#include "tests/export/mesh_fixtures.h"

namespace km {
namespace {

struct Silhouette {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long long pixels = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Silhouette FindSilhouette(const QImage& picture) {
  Silhouette s;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == kViewBackground) continue;
      s.left = std::min(s.left, x), s.right = std::max(s.right, x);
      s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
      ++s.pixels;
    }
  return s;
}

constexpr double kRadius = 10, kBottom = -5, kTop = 35;  // the axis runs through x = z = 0

// A cylinder scanned over a full turn in 5 degree steps: a closed solid.
const ModelMesh& Cylinder() {
  static const ModelMesh mesh = [] {
    auto store = std::make_unique<PointCloudStore>();
    test::FillTurntableStore(
        *store, 72, 5.0, [](double) { return kRadius; }, kBottom, kTop, 41);
    SettingsState settings;
    settings.RadioGroup2.index = kModeRotation;
    settings.Edit(1).text = "5";
    return BuildViewMesh(settings, *store, 71);
  }();
  return mesh;
}

struct SilhouetteCase {
  const char* name;
  ViewDirection direction;
  double widthUnits, heightUnits;  // the silhouette's extent in real units
  double filled;                   // its share of its bounding box
};

class CylinderPicture : public testing::TestWithParam<SilhouetteCase> {};

// Front and side: a rectangle 2r wide and as tall as the cylinder; top: a
// disc of diameter 2r. Centred, since the fit centres the model's box.
TEST_P(CylinderPicture, SilhouetteHasTheCylindersSizeAndPlace) {
  const SilhouetteCase& c = GetParam();
  ASSERT_TRUE(Cylinder().closed);
  PictureOptions options;
  options.width = 400;
  options.height = 300;
  options.direction = c.direction;
  const QImage picture = RenderModelPicture(Cylinder(), options);
  const double scale = PictureCamera(MeshBounds(Cylinder()), options).scale;
  const Silhouette s = FindSilhouette(picture);
  EXPECT_NEAR(s.Width(), c.widthUnits * scale, 2.0);
  EXPECT_NEAR(s.Height(), c.heightUnits * scale, 2.0);
  EXPECT_NEAR((s.left + s.right + 1) / 2.0, 200, 1.5);
  EXPECT_NEAR((s.top + s.bottom + 1) / 2.0, 150, 1.5);
  EXPECT_NEAR(static_cast<double>(s.pixels) / (s.Width() * s.Height()), c.filled, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Views, CylinderPicture,
    testing::Values(SilhouetteCase{"front", ViewDirection::Front, 2 * kRadius, kTop - kBottom, 1.0},
                    SilhouetteCase{"side", ViewDirection::Side, 2 * kRadius, kTop - kBottom, 1.0},
                    SilhouetteCase{"top", ViewDirection::Top, 2 * kRadius, 2 * kRadius,
                                   std::numbers::pi / 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The faces towards the viewer are lit brighter at the centre than at the
// silhouette's edge, where they turn away: shading follows the normals.
TEST(ModelPicture, ShadingFollowsTheNormals) {
  PictureOptions options;
  options.direction = ViewDirection::Front;
  const QImage picture = RenderModelPicture(Cylinder(), options);
  const Silhouette s = FindSilhouette(picture);
  const int row = (s.top + s.bottom) / 2;
  const int centre = qGray(picture.pixel((s.left + s.right) / 2, row));
  EXPECT_GT(centre, qGray(picture.pixel(s.right - 1, row)) + 40);
}

// Where a model point lands for each named direction: +Y is up everywhere
// but from the top, where the front (+Z) is at the bottom.
TEST(ViewCamera, DirectionsPutTheAxesWhereTheyBelong) {
  struct Case {
    ViewDirection direction;
    std::array<float, 3> point;
    int dx, dy;  // sign of the picture offset from the centre
  } cases[] = {
      {ViewDirection::Front, {5, 0, 0}, 1, 0}, {ViewDirection::Front, {0, 5, 0}, 0, -1},
      {ViewDirection::Side, {0, 0, 5}, -1, 0}, {ViewDirection::Side, {0, 5, 0}, 0, -1},
      {ViewDirection::Top, {0, 0, 5}, 0, 1},   {ViewDirection::Top, {5, 0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    ViewCamera camera;
    camera.SetDirection(c.direction);
    camera.scale = 10;
    RenderFrame frame(201, 201);
    frame.DrawPoints({c.point}, camera, 0);
    const Silhouette s = FindSilhouette(frame.Image());
    ASSERT_GT(s.pixels, 0);
    const double x = (s.left + s.right + 1) / 2.0 - 100.5, y = (s.top + s.bottom + 1) / 2.0 - 100.5;
    EXPECT_NEAR(x, c.dx * 50, 1.0) << static_cast<int>(c.direction);
    EXPECT_NEAR(y, c.dy * 50, 1.0) << static_cast<int>(c.direction);
  }
}

// Zooming about a picture point keeps the model point under it in place.
TEST(ViewCamera, ZoomKeepsThePointUnderThePointer) {
  ViewCamera camera;
  camera.scale = 4;
  camera.Pan(10, -7);
  const auto where = [&camera](std::array<float, 3> p) {
    RenderFrame frame(400, 300);
    frame.DrawPoints({p}, camera, 0);
    const Silhouette s = FindSilhouette(frame.Image());
    return std::pair<double, double>((s.left + s.right + 1) / 2.0, (s.top + s.bottom + 1) / 2.0);
  };
  const auto before = where({12, 8, 0});
  camera.Zoom(2.5, before.first, before.second, 400, 300);
  const auto after = where({12, 8, 0});
  EXPECT_NEAR(after.first, before.first, 1.0);
  EXPECT_NEAR(after.second, before.second, 1.0);
}

// Two threads draw the very picture one draws, also where faces and points
// lie at equal depth: there the one drawn first stays, as in one pass.
TEST(RenderFrame, ThreadsDrawTheSamePicture) {
  // The same grid twice, first facing the viewer, then facing away: every
  // pixel sees both at equal depth.
  ModelMesh mesh;
  constexpr int kCells = 120;
  for (int i = 0; i <= kCells; ++i)
    for (int j = 0; j <= kCells; ++j) {
      mesh.positions.push_back(
          {static_cast<float>(j), static_cast<float>(i), static_cast<float>(std::sin(i * 0.1) * 5)});
      mesh.normals.push_back({0, 0, 1});
    }
  std::vector<std::array<uint32_t, 3>> away;
  for (uint32_t i = 0; i < kCells; ++i)
    for (uint32_t j = 0; j < kCells; ++j) {
      const uint32_t v = i * (kCells + 1) + j, up = v + kCells + 1;
      mesh.triangles.push_back({v, v + 1, up + 1});
      mesh.triangles.push_back({v, up + 1, up});
      away.push_back({v, up + 1, v + 1});
      away.push_back({v, up, up + 1});
    }
  mesh.triangles.insert(mesh.triangles.end(), away.begin(), away.end());
  ASSERT_GT(mesh.triangles.size(), 50000u);

  ViewCamera camera;
  camera.SetDirection(ViewDirection::Iso);
  camera.Fit(MeshBounds(mesh), 320, 240);
  QImage pictures[2];
  for (int threads : {1, 2}) {
    RenderFrame frame(320, 240);
    frame.SetThreads(threads);
    frame.DrawMesh(mesh, camera);
    frame.DrawPoints(mesh.positions, camera, MeshBounds(mesh).radius);
    pictures[threads - 1] = frame.Image();
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
  // The grid was drawn before the points and the faces looking away: its
  // warm grey shows where neither point nor edge covers it.
  RenderFrame faces(320, 240);
  faces.SetThreads(2);
  faces.DrawMesh(mesh, camera);
  const QRgb centre = faces.Image().pixel(160, 120);
  EXPECT_GT(qRed(centre), qBlue(centre));
}

// A closed convex solid seen from anywhere: its silhouette has no hole
// (no pixel between two triangles that share an edge left out by both, as
// long thin triangles of a cap's fan or a partial scan would show), and
// none of its faces that look away shows (not along the outline either,
// where they meet the faces towards the viewer at equal depth).
TEST(ModelPicture, ClosedSolidShowsNoGapsAndNoInsideFromAnyDirection) {
  const ModelMesh& mesh = Cylinder();
  ASSERT_TRUE(mesh.closed);
  int pictures = 0;
  for (double pitch = -75; pitch <= 75; pitch += 25)
    for (double yaw = 3; yaw < 360; yaw += 37) {
      ViewCamera camera;
      camera.yawDegrees = yaw;
      camera.pitchDegrees = pitch;
      camera.Fit(MeshBounds(mesh), 257, 193);
      RenderFrame frame(257, 193);
      frame.DrawMesh(mesh, camera);
      const QImage& picture = frame.Image();
      long long holes = 0, inside = 0;
      for (int y = 0; y < picture.height(); ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < picture.width(); ++x) {
          if (picture.pixel(x, y) == kViewBackground) continue;
          if (first < 0) first = x;
          last = x;
        }
        for (int x = first + 1; first >= 0 && x < last; ++x) holes += picture.pixel(x, y) == kViewBackground;
        for (int x = 0; x < picture.width(); ++x) {
          const QRgb c = picture.pixel(x, y);
          inside += c != kViewBackground && qBlue(c) > qRed(c);
        }
      }
      EXPECT_EQ(holes, 0) << "yaw " << yaw << " pitch " << pitch;
      EXPECT_EQ(inside, 0) << "yaw " << yaw << " pitch " << pitch;
      ++pictures;
    }
  EXPECT_EQ(pictures, 70);
}

// A vertex without a normal (all its faces degenerate, or their normals
// cancelling) is lit as the face it belongs to, not left at the ambient
// light alone as a dark spot.
TEST(ModelPicture, VerticesWithoutNormalsAreLitAsTheirFace) {
  ModelMesh lit, unlit;
  for (ModelMesh* mesh : {&lit, &unlit}) {
    mesh->positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    mesh->triangles = {{0, 1, 2}, {0, 2, 3}};
  }
  lit.normals.assign(4, {0, 0, 1});
  unlit.normals.assign(4, {0, 0, 0});
  ViewCamera camera;
  camera.SetDirection(ViewDirection::Front);
  camera.Fit(MeshBounds(lit), 64, 64);
  QImage pictures[2];
  for (int i = 0; i < 2; ++i) {
    RenderFrame frame(64, 64);
    frame.DrawMesh(i == 0 ? lit : unlit, camera);
    pictures[i] = frame.Image();
  }
  EXPECT_EQ(pictures[1].pixel(32, 32), pictures[0].pixel(32, 32));
  EXPECT_GT(qGray(pictures[1].pixel(32, 32)), 150);
}

// A cube whose corners are shared by three faces, each corner's normal the
// average of theirs (as a cap's rim shares its vertices with the wall):
// each face is lit evenly as the flat face it is, not smeared across the
// hard edges into dark corners.
TEST(ModelPicture, HardEdgesAreNotSmearedIntoDarkStreaks) {
  ModelMesh cube;
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 5 : -5, y = (i & 2) ? 5 : -5, z = (i & 4) ? 5 : -5;
    cube.positions.push_back({x, y, z});
    const float n = 1 / std::sqrt(3.0f);
    cube.normals.push_back({x > 0 ? n : -n, y > 0 ? n : -n, z > 0 ? n : -n});
  }
  // Counter-clockwise seen from outside.
  const uint32_t quads[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5},
                                {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
  for (const auto& q : quads) {
    cube.triangles.push_back({q[0], q[1], q[2]});
    cube.triangles.push_back({q[0], q[2], q[3]});
  }
  ViewCamera camera;
  camera.SetDirection(ViewDirection::Front);
  camera.Fit(MeshBounds(cube), 120, 120);
  RenderFrame frame(120, 120);
  frame.DrawMesh(cube, camera);
  const Silhouette s = FindSilhouette(frame.Image());
  ASSERT_GT(s.Width(), 40);
  int darkest = 255, brightest = 0;
  for (int y = s.top + 1; y < s.bottom; ++y)
    for (int x = s.left + 1; x < s.right; ++x) {
      const QRgb c = frame.Image().pixel(x, y);
      ASSERT_GT(qRed(c), qBlue(c)) << x << "," << y;  // the front face, from outside
      darkest = std::min(darkest, qGray(c));
      brightest = std::max(brightest, qGray(c));
    }
  EXPECT_LE(brightest - darkest, 1);
}

TEST(ModelPicture, EmptyModelIsBackgroundOnly) {
  const QImage picture = RenderModelPicture(ModelMesh{}, PictureOptions{});
  EXPECT_EQ(picture.size(), QSize(800, 600));
  EXPECT_EQ(FindSilhouette(picture).pixels, 0);
}

// Store points are drawn in the files' axes (Z mirrored) and coloured by
// profile: the first profile red, the last magenta.
TEST(StorePoints, MirroredZAndOneHuePerProfile) {
  auto store = std::make_unique<PointCloudStore>();
  test::SetProfile(*store, 0, {{0, 0, -5}});
  test::SetProfile(*store, 1, {{0, 0, 5}});
  ViewCamera camera;
  camera.SetDirection(ViewDirection::Top);
  camera.scale = 10;
  RenderFrame frame(101, 101);
  frame.DrawStorePoints(*store, 1, camera, 0);
  // Store Z -5 is file Z +5: the bottom of a view from the top.
  EXPECT_EQ(frame.Image().pixel(50, 100), ProfileColour(0, 1));
  EXPECT_EQ(frame.Image().pixel(50, 0), ProfileColour(1, 1));
  EXPECT_EQ(qRed(ProfileColour(0, 1)), 255);
  EXPECT_LT(qGreen(ProfileColour(0, 1)), 60);
}

// Profile by profile, the live model holds exactly the faces the saved
// model's strip walk makes for the profiles so far, over the same vertices.
TEST(LiveModel, FollowsTheSavedModelsWalkProfileByProfile) {
  auto store = std::make_unique<PointCloudStore>();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> wobble(-0.3, 0.3);
  const int lengths[] = {40, 25, 0, 60, 33, 33, 2, 50};
  for (int p = 0; p < 8; ++p) {
    std::vector<test::Point> points;
    for (int k = 0; k < lengths[p]; ++k)
      points.push_back({static_cast<float>(20 + wobble(random)), static_cast<float>(k * 0.7),
                        static_cast<float>(p * 1.5 + wobble(random))});
    if (lengths[p] > 0)
      test::SetProfile(*store, p, points);
    else
      store->lastIndex[p] = -1;
  }
  LiveModel live;
  live.Reset(30, 0.5f);
  for (int p = 0; p < 8; ++p) {
    live.AddProfile(*store, p);
    const ThinnedProfiles saved = ThinProfiles(*store, p, 30, 0.5f);
    const ModelMesh& mesh = live.Mesh();
    ASSERT_EQ(mesh.positions.size(), static_cast<size_t>(saved.vertexCount)) << p;
    for (int32_t v = 0; v < saved.vertexCount; ++v)
      ASSERT_EQ(mesh.positions[v], (std::array<float, 3>{saved.x[v], saved.y[v], -saved.z[v]})) << p;
    std::multiset<std::array<uint32_t, 3>> expected, actual;
    test::Point unused{};
    (void)unused;
    WalkAllStrips(saved, [&](const StripFace& f) {
      std::array<uint32_t, 3> t{uint32_t(f.b), uint32_t(f.a), uint32_t(f.n)};
      std::sort(t.begin(), t.end());
      expected.insert(t);
    });
    for (auto t : mesh.triangles) {
      std::sort(t.begin(), t.end());
      actual.insert(t);
    }
    EXPECT_EQ(actual, expected) << "after profile " << p;
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
  }
  EXPECT_FALSE(live.Bounds().empty);
}

// The live faces look the way the saved model's do: away from the turntable
// axis in a rotation scan, towards the camera (+Z) in a slide scan, whichever
// way the walk happens to run.
TEST(LiveModel, FacesLookAsTheSavedModelsDo) {
  for (const bool rotation : {true, false}) {
    for (const float direction : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << (rotation ? "rotation " : "slide ") << direction);
      auto store = std::make_unique<PointCloudStore>();
      for (int p = 0; p < 6; ++p) {
        std::vector<test::Point> points;
        for (int k = 0; k < 12; ++k) {
          const double angle = direction * p * 0.2;
          if (rotation)
            points.push_back({static_cast<float>(20 * std::cos(angle)), static_cast<float>(k),
                              static_cast<float>(20 * std::sin(angle))});
          else
            points.push_back({direction * p * 2.0f, static_cast<float>(k), 1.0f});
        }
        test::SetProfile(*store, p, points);
      }
      LiveModel live;
      live.Reset(30, 0.5f, rotation);
      for (int p = 0; p < 6; ++p) live.AddProfile(*store, p);
      const ModelMesh& mesh = live.Mesh();
      ASSERT_FALSE(mesh.triangles.empty());
      for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto n = FaceNormal(mesh, t);
        const auto& p = mesh.positions[mesh.triangles[t][0]];
        const double outward = rotation ? n[0] * p[0] + n[2] * p[2] : n[2];
        EXPECT_GE(outward, 0) << t;
      }
    }
  }
}

}  // namespace
}  // namespace km
