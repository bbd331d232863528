#include "export/model_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numbers.h"

namespace km {
namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

Vec At(const ModelMesh& mesh, std::uint32_t i) {
  const auto& p = mesh.positions[i];
  return {p[0], p[1], p[2]};
}

// Twice the area vector of triangle t.
Vec AreaVector(const ModelMesh& mesh, std::size_t t) {
  const auto& tri = mesh.triangles[t];
  const Vec a = At(mesh, tri[0]);
  return Cross(Sub(At(mesh, tri[1]), a), Sub(At(mesh, tri[2]), a));
}

// The scan angle of store profile p in degrees, single precision as the scan
// run computes it.
double ProfileAngle(const ScanLayout& layout, int p) {
  return static_cast<float>(static_cast<Ext>(layout.stepDegrees) * p);
}

// Maps the model's vertices to mesh vertices: a vertex equal to the one
// before it in its profile becomes that vertex. Appends the positions of
// profile q's vertices to the mesh.
class VertexMap {
 public:
  explicit VertexMap(const ThinnedProfiles& model)
      : model_(model), index_(static_cast<std::size_t>(model.vertexCount), kNone) {}

  void AddProfile(ModelMesh& mesh, int32_t q) {
    for (int32_t i = model_.profileStart[q]; i < model_.profileStart[q + 1]; ++i) {
      if (i > model_.profileStart[q] && SamePosition(i, i - 1)) {
        index_[i] = index_[i - 1];
        continue;
      }
      index_[i] = static_cast<std::uint32_t>(mesh.positions.size());
      mesh.positions.push_back({model_.x[i], model_.y[i], -model_.z[i]});
    }
  }
  std::uint32_t operator[](int32_t i) const { return index_[i]; }

  // Distinct vertices of profile q.
  int32_t DistinctCount(int32_t q) const {
    int32_t n = 1;
    for (int32_t i = model_.profileStart[q] + 1; i < model_.profileStart[q + 1]; ++i)
      n += SamePosition(i, i - 1) ? 0 : 1;
    return n;
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  bool SamePosition(int32_t i, int32_t j) const {
    return model_.x[i] == model_.x[j] && model_.y[i] == model_.y[j] && model_.z[i] == model_.z[j];
  }
  const ThinnedProfiles& model_;
  std::vector<std::uint32_t> index_;
};

void AddFace(ModelMesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // Faces that the merging of repeated vertices flattens are left out.
  if (a == b || b == c || a == c) return;
  mesh.triangles.push_back({a, b, c});
}

// Closes a loop of mesh vertices, listed in the order the cap runs around it
// (counter-clockwise seen from outside), with triangles of that orientation.
void CloseLoop(ModelMesh& mesh, const std::vector<std::uint32_t>& loop) {
  const std::size_t n = loop.size();
  Vec centroid{0, 0, 0};
  Vec normal{0, 0, 0};  // Newell's normal of the loop
  for (std::size_t j = 0; j < n; ++j) {
    const Vec p = At(mesh, loop[j]);
    const Vec q = At(mesh, loop[(j + 1) % n]);
    for (int c = 0; c < 3; ++c) centroid[c] += p[c] / static_cast<double>(n);
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  // A plane basis (u, v) with u x v along the normal, so that the loop runs
  // counter-clockwise in (u, v).
  const double length = Length(normal);
  const Vec w = length > 0 ? Vec{normal[0] / length, normal[1] / length, normal[2] / length} : Vec{0, 1, 0};
  const Vec helper = std::fabs(w[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  Vec u = Cross(helper, w);
  const double uLength = Length(u);
  u = {u[0] / uLength, u[1] / uLength, u[2] / uLength};
  const Vec v = Cross(w, u);
  std::vector<std::array<double, 2>> flat(n);
  for (std::size_t j = 0; j < n; ++j) {
    const Vec d = Sub(At(mesh, loop[j]), centroid);
    flat[j] = {Dot(d, u), Dot(d, v)};
  }
  const auto cross2 = [](const std::array<double, 2>& o, const std::array<double, 2>& a,
                         const std::array<double, 2>& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };

  bool star = true;
  const std::array<double, 2> origin{0, 0};
  for (std::size_t j = 0; j < n && star; ++j) star = cross2(origin, flat[j], flat[(j + 1) % n]) > 0;
  if (star) {
    const auto c = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.push_back(
        {static_cast<float>(centroid[0]), static_cast<float>(centroid[1]), static_cast<float>(centroid[2])});
    for (std::size_t j = 0; j < n; ++j) AddFace(mesh, c, loop[j], loop[(j + 1) % n]);
    return;
  }

  // Ear clipping: cut off a convex corner whose triangle holds no other
  // corner of the loop; when none is left (a loop that crosses itself in the
  // plane), the most convex corner goes, so the loop always shrinks.
  std::vector<std::size_t> rest(n);
  for (std::size_t j = 0; j < n; ++j) rest[j] = j;
  while (rest.size() > 3) {
    const std::size_t m = rest.size();
    std::size_t chosen = m;
    std::size_t mostConvex = 0;
    double mostConvexCross = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < m && chosen == m; ++k) {
      const auto& a = flat[rest[(k + m - 1) % m]];
      const auto& b = flat[rest[k]];
      const auto& c = flat[rest[(k + 1) % m]];
      const double turn = cross2(a, b, c);
      if (turn > mostConvexCross) mostConvexCross = turn, mostConvex = k;
      if (turn <= 0) continue;
      bool empty = true;
      for (std::size_t other = 0; other < m && empty; ++other) {
        if (other == k || other == (k + 1) % m || other == (k + m - 1) % m) continue;
        const auto& p = flat[rest[other]];
        empty = !(cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0);
      }
      if (empty) chosen = k;
    }
    if (chosen == m) chosen = mostConvex;
    AddFace(mesh, loop[rest[(chosen + m - 1) % m]], loop[rest[chosen]], loop[rest[(chosen + 1) % m]]);
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  AddFace(mesh, loop[rest[0]], loop[rest[1]], loop[rest[2]]);
}

// The closed solid of a full turn over the given kept profiles (at least
// three, each with two distinct vertices or more).
void BuildClosedSolid(ModelMesh& mesh, const ThinnedProfiles& model, const std::vector<int32_t>& ring) {
  VertexMap map(model);
  for (int32_t q : ring) map.AddProfile(mesh, q);

  // The ring as a model of its own, the first profile once more at its end,
  // so that the strip walk joins the last profile to the first as it joins
  // any two neighbours. ringSource gives each of its vertices' model vertex.
  ThinnedProfiles walk;
  std::vector<int32_t> ringSource;
  for (std::size_t j = 0; j <= ring.size(); ++j) {
    const int32_t q = ring[j % ring.size()];
    walk.profileStart.push_back(static_cast<int32_t>(walk.x.size()));
    walk.profileIndex.push_back(model.profileIndex[q]);
    for (int32_t i = model.profileStart[q]; i < model.profileStart[q + 1]; ++i) {
      walk.x.push_back(model.x[i]);
      walk.y.push_back(model.y[i]);
      walk.z.push_back(model.z[i]);
      ringSource.push_back(i);
    }
  }
  walk.vertexCount = static_cast<int32_t>(walk.x.size());
  walk.profileStart.push_back(walk.vertexCount);

  const auto meshIndex = [&](int32_t i) { return map[ringSource[static_cast<std::size_t>(i)]]; };
  for (int32_t q = 0; q < static_cast<int32_t>(ring.size()); ++q) {
    const int32_t s1 = walk.profileStart[q + 1], s2 = walk.profileStart[q + 2];
    int32_t b = s1;
    WalkStrip(walk, q, [&](const StripFace& f) {
      AddFace(mesh, meshIndex(f.b), meshIndex(f.a), meshIndex(f.n));
      b = std::max(b, std::max(f.b, f.n >= s1 ? f.n : s1));
    });
    // The walk ends with the first profile; the rest of the second profile
    // is fanned around the first profile's last vertex, so that no edge of
    // the second profile stays open.
    for (; b < s2 - 1; ++b) AddFace(mesh, meshIndex(b), meshIndex(s1 - 1), meshIndex(b + 1));
  }

  // The strips leave the first vertices' loop open with edges running from
  // each profile back to the one before it, the last vertices' loop with
  // edges running forward: the caps run the other way round.
  std::vector<std::uint32_t> firsts, lasts;
  for (int32_t q : ring) {
    firsts.push_back(map[model.profileStart[q]]);
    lasts.push_back(map[model.profileStart[q + 1] - 1]);
  }
  std::reverse(lasts.begin(), lasts.end());
  CloseLoop(mesh, firsts);
  CloseLoop(mesh, lasts);
  mesh.closed = true;
}

void BuildOpenSurface(ModelMesh& mesh, const ThinnedProfiles& model) {
  VertexMap map(model);
  for (int32_t q = 0; q < model.ProfileCount(); ++q) map.AddProfile(mesh, q);
  WalkAllStrips(model, [&](const StripFace& f) { AddFace(mesh, map[f.b], map[f.a], map[f.n]); });
}

// Which way the faces look on the whole: outwards for a closed solid (its
// volume), away from the turntable axis for a turn, towards the camera
// otherwise.
double Outwardness(const ModelMesh& mesh, const ScanLayout& layout) {
  if (mesh.closed) return MeshVolume(mesh);
  double sum = 0;
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const Vec area = AreaVector(mesh, t);
    if (!layout.rotation) {
      sum += area[2];
      continue;
    }
    Vec centre{0, 0, 0};
    for (std::uint32_t i : mesh.triangles[t])
      for (int c = 0; c < 3; ++c) centre[c] += mesh.positions[i][c] / 3.0;
    sum += area[0] * centre[0] + area[2] * centre[2];
  }
  return sum;
}

// Keeps only the vertices that a face uses, in their order: the strip walk
// leaves the end of the last profile unjoined when it is longer than the
// profile before it.
void RemoveUnusedVertices(ModelMesh& mesh) {
  constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> renumbered(mesh.positions.size(), kUnused);
  for (const auto& tri : mesh.triangles)
    for (std::uint32_t i : tri) renumbered[i] = 0;
  std::vector<std::array<float, 3>> kept;
  for (std::size_t i = 0; i < renumbered.size(); ++i) {
    if (renumbered[i] == kUnused) continue;
    renumbered[i] = static_cast<std::uint32_t>(kept.size());
    kept.push_back(mesh.positions[i]);
  }
  mesh.positions = std::move(kept);
  for (auto& tri : mesh.triangles)
    for (std::uint32_t& i : tri) i = renumbered[i];
}

// Per-vertex normals: the sum of the adjacent faces' unit normals weighted by
// the face's angle at the vertex, normalised. A vertex whose faces all have
// no area gets the direction the surface faces on the whole there: away from
// the turntable axis, or towards the camera.
void ComputeNormals(ModelMesh& mesh, const ScanLayout& layout) {
  std::vector<Vec> sums(mesh.positions.size(), Vec{0, 0, 0});
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const Vec area = AreaVector(mesh, t);
    const double length = Length(area);
    if (!(length > 0)) continue;
    const auto& tri = mesh.triangles[t];
    for (int k = 0; k < 3; ++k) {
      const Vec p = At(mesh, tri[k]);
      const Vec e1 = Sub(At(mesh, tri[(k + 1) % 3]), p);
      const Vec e2 = Sub(At(mesh, tri[(k + 2) % 3]), p);
      const double angle = std::atan2(Length(Cross(e1, e2)), Dot(e1, e2));
      for (int c = 0; c < 3; ++c) sums[tri[k]][c] += angle * area[c] / length;
    }
  }
  mesh.normals.resize(mesh.positions.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (!(Length(sums[i]) > 0)) {
      const auto& p = mesh.positions[i];
      sums[i] = layout.rotation && (p[0] != 0 || p[2] != 0) ? Vec{p[0], 0, p[2]} : Vec{0, 0, 1};
    }
    const double length = Length(sums[i]);
    for (int c = 0; c < 3; ++c)
      mesh.normals[i][c] = length > 0 ? static_cast<float>(sums[i][c] / length) : 0.0f;
  }
}

}  // namespace

bool CoversFullTurn(const ScanLayout& layout) {
  return layout.rotation &&
         std::fabs(ProfileAngle(layout, layout.frameCounter + 1)) >= 360.0 - kFullTurnTolerance;
}

ModelMesh BuildModelMesh(const ThinnedProfiles& model, const ScanLayout& layout) {
  ModelMesh mesh;
  std::vector<int32_t> ring;
  if (CoversFullTurn(layout) && model.ProfileCount() > 0) {
    const double firstAngle = ProfileAngle(layout, model.profileIndex[0]);
    const VertexMap counter(model);
    for (int32_t q = 0; q < model.ProfileCount(); ++q) {
      const double past = std::fabs(ProfileAngle(layout, model.profileIndex[q]) - firstAngle);
      if (past < 360.0 - kFullTurnTolerance && counter.DistinctCount(q) >= 2) ring.push_back(q);
    }
  }
  // The angles the kept profiles lie at past the first, increasing; the
  // largest gap between neighbours, the last and the first one included.
  bool gapTooWide = false;
  if (ring.size() >= 2) {
    const double firstAngle = ProfileAngle(layout, model.profileIndex[ring[0]]);
    double widest = -1, widestFrom = 0;
    for (std::size_t j = 0; j < ring.size(); ++j) {
      const double here = std::fabs(ProfileAngle(layout, model.profileIndex[ring[j]]) - firstAngle);
      const double next = j + 1 < ring.size()
                              ? std::fabs(ProfileAngle(layout, model.profileIndex[ring[j + 1]]) - firstAngle)
                              : 360.0;
      if (next - here > widest) widest = next - here, widestFrom = here;
    }
    if (widest > kMaxTurnGapDegrees + kFullTurnTolerance) {
      gapTooWide = true;
      mesh.turnGap = true;
      // In the direction the turntable turns, from the first profile's angle.
      const double start = std::fmod(std::fabs(firstAngle) + widestFrom, 360.0);
      mesh.gapFromDegrees = start;
      mesh.gapToDegrees = start + widest;
    }
  }
  if (ring.size() >= 3 && !gapTooWide)
    BuildClosedSolid(mesh, model, ring);
  else
    BuildOpenSurface(mesh, model);

  RemoveUnusedVertices(mesh);
  if (Outwardness(mesh, layout) < 0)
    for (auto& tri : mesh.triangles) std::swap(tri[1], tri[2]);
  ComputeNormals(mesh, layout);
  return mesh;
}

double MeshVolume(const ModelMesh& mesh) {
  double sixTimes = 0;
  for (const auto& tri : mesh.triangles)
    sixTimes += Dot(At(mesh, tri[0]), Cross(At(mesh, tri[1]), At(mesh, tri[2])));
  return sixTimes / 6.0;
}

std::array<float, 3> FaceNormal(const ModelMesh& mesh, std::size_t t) {
  const Vec area = AreaVector(mesh, t);
  const double length = Length(area);
  if (!(length > 0)) return {0, 0, 0};
  return {static_cast<float>(area[0] / length), static_cast<float>(area[1] / length),
          static_cast<float>(area[2] / length)};
}

}  // namespace km
