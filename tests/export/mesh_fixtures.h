#pragma once
// Turntable stores and mesh checks shared by the mesh tests.

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "export/model_mesh.h"
#include "export_fixtures.h"

namespace km::test {

// A solid of revolution scanned on a turntable: profile k is the radius
// function sampled from y = top down to y = bottom (rows run downwards), at
// angle k * stepDegrees, placed as the scan run places it.
inline void FillTurntableStore(PointCloudStore& store, int profiles, double stepDegrees,
                               const std::function<double(double)>& radius, double bottom, double top,
                               int points) {
  for (int p = 0; p < profiles; ++p) {
    const double angle = static_cast<float>(stepDegrees * p) * 3.14159265358979 / 180;
    std::vector<Point> pts;
    for (int k = 0; k < points; ++k) {
      const double y = top - (top - bottom) * k / (points - 1);
      const double x = radius(y);  // unturned: on +X, Z 0
      pts.push_back({static_cast<float>(x * std::cos(angle)), static_cast<float>(y),
                     static_cast<float>(x * std::sin(angle))});
    }
    SetProfile(store, p, pts);
  }
}

// Empty when every edge of the mesh is used by exactly two faces in opposite
// directions (a closed, consistently oriented surface); otherwise the first
// fault.
inline std::string OrientedManifoldFault(const ModelMesh& mesh) {
  std::map<std::pair<uint32_t, uint32_t>, int> directed;
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    const std::string name = std::to_string(edge.first) + "-" + std::to_string(edge.second);
    if (count != 1) return "edge " + name + " runs the same way in " + std::to_string(count) + " faces";
    if (back == directed.end() || back->second != 1) return "edge " + name + " is open";
  }
  return {};
}

}  // namespace km::test
