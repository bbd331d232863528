#include "render/mesh_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "common/errors.h"

namespace km {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw FileError(path + ": " + reason);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends a polygon's corners as a fan.
void AddPolygon(ModelMesh& mesh, const std::vector<int64_t>& corners, const std::string& path) {
  for (int64_t i : corners)
    if (i < 0 || i >= static_cast<int64_t>(mesh.positions.size()))
      Fail(path, "a face refers to a missing vertex");
  for (size_t k = 1; k + 1 < corners.size(); ++k)
    mesh.triangles.push_back({static_cast<uint32_t>(corners[0]), static_cast<uint32_t>(corners[k]),
                              static_cast<uint32_t>(corners[k + 1])});
}

// --- PLY ---

struct PlyProperty {
  std::string name, type, countType;  // countType set for a list
};
struct PlyElement {
  std::string name;
  int64_t count = 0;
  std::vector<PlyProperty> properties;
};

int PlyTypeSize(const std::string& type) {
  static const std::map<std::string, int> kSizes = {
      {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
      {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
      {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  const auto it = kSizes.find(type);
  return it == kSizes.end() ? 0 : it->second;
}

double DecodePlyValue(const char* at, const std::string& type) {
  const auto read = [at](auto value) {
    std::memcpy(&value, at, sizeof value);
    return static_cast<double>(value);
  };
  if (type == "char" || type == "int8") return read(int8_t{});
  if (type == "uchar" || type == "uint8") return read(uint8_t{});
  if (type == "short" || type == "int16") return read(int16_t{});
  if (type == "ushort" || type == "uint16") return read(uint16_t{});
  if (type == "int" || type == "int32") return read(int32_t{});
  if (type == "uint" || type == "uint32") return read(uint32_t{});
  if (type == "float" || type == "float32") return read(float{});
  return read(double{});
}

}  // namespace

ModelMesh ParsePly(const std::string& bytes, const std::string& path) {
  if (bytes.compare(0, 4, "ply\n") != 0 && bytes.compare(0, 5, "ply\r\n") != 0) Fail(path, "not a PLY file");
  const size_t headerEnd = bytes.find("end_header");
  if (headerEnd == std::string::npos) Fail(path, "PLY header without end_header");
  size_t bodyStart = bytes.find('\n', headerEnd);
  if (bodyStart == std::string::npos) Fail(path, "PLY header without end_header");
  ++bodyStart;

  std::istringstream header(bytes.substr(0, headerEnd));
  std::string line, format;
  std::vector<PlyElement> elements;
  while (std::getline(header, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      words >> format;
    } else if (word == "element") {
      PlyElement element;
      words >> element.name >> element.count;
      if (!words || element.count < 0) Fail(path, "bad PLY element line");
      elements.push_back(element);
    } else if (word == "property") {
      if (elements.empty()) Fail(path, "PLY property before any element");
      PlyProperty property;
      words >> property.type;
      if (property.type == "list") words >> property.countType >> property.type;
      words >> property.name;
      if (!words || PlyTypeSize(property.type) == 0 ||
          (!property.countType.empty() && PlyTypeSize(property.countType) == 0))
        Fail(path, "unsupported PLY property: " + line);
      elements.back().properties.push_back(property);
    }
  }
  const bool ascii = format == "ascii";
  if (!ascii && format != "binary_little_endian") Fail(path, "unsupported PLY format " + format);
  // Every item reads at least one value, so data that ends early is found;
  // an element without properties would read nothing however large its count.
  for (const PlyElement& element : elements) {
    if (element.count > 0 && element.properties.empty())
      Fail(path, "PLY element " + element.name + " has no properties");
    if (element.name != "vertex") continue;
    for (const char* axis : {"x", "y", "z"}) {
      bool found = false;
      for (const PlyProperty& p : element.properties) found = found || p.name == axis;
      if (!found) Fail(path, std::string("PLY vertices without ") + axis);
    }
  }

  ModelMesh mesh;
  bool haveNormals = false;
  size_t at = bodyStart;
  std::istringstream text(ascii ? bytes.substr(bodyStart) : std::string());
  text.imbue(std::locale::classic());
  const auto next = [&](const std::string& type) -> double {
    if (ascii) {
      double value;
      if (!(text >> value)) Fail(path, "PLY data ends early");
      return value;
    }
    const size_t size = PlyTypeSize(type);
    if (at + size > bytes.size()) Fail(path, "PLY data ends early");
    const double value = DecodePlyValue(bytes.data() + at, type);
    at += size;
    return value;
  };
  for (const PlyElement& element : elements) {
    const bool vertices = element.name == "vertex", faces = element.name == "face";
    if (vertices)
      for (const auto& p : element.properties) haveNormals = haveNormals || p.name == "nx";
    for (int64_t i = 0; i < element.count; ++i) {
      std::array<float, 3> position{}, normal{};
      std::vector<int64_t> corners;
      for (const PlyProperty& property : element.properties) {
        if (!property.countType.empty()) {
          const double count = next(property.countType);
          if (!(count >= 0 && count <= 1e6)) Fail(path, "bad PLY list length");
          corners.clear();
          for (int k = 0; k < static_cast<int>(count); ++k) {
            const double index = next(property.type);
            // Checked before the conversion: a float index may be anything.
            if (!(index >= 0 && index < 4294967296.0)) Fail(path, "a face refers to a missing vertex");
            corners.push_back(static_cast<int64_t>(index));
          }
          continue;
        }
        const float value = static_cast<float>(next(property.type));
        static const char* const kNames[] = {"x", "y", "z", "nx", "ny", "nz"};
        for (int c = 0; c < 6; ++c)
          if (property.name == kNames[c]) (c < 3 ? position[c] : normal[c - 3]) = value;
      }
      if (vertices) {
        mesh.positions.push_back(position);
        mesh.normals.push_back(normal);
      }
      if (faces) AddPolygon(mesh, corners, path);
    }
  }
  if (!haveNormals) ComputeVertexNormals(mesh);
  return mesh;
}

ModelMesh ParseStl(const std::string& bytes, const std::string& path) {
  ModelMesh mesh;
  const auto addFacet = [&mesh](const std::array<std::array<float, 3>, 3>& corners) {
    const uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    for (const auto& c : corners) mesh.positions.push_back(c);
    mesh.triangles.push_back({first, first + 1, first + 2});
  };
  uint32_t count = 0;
  if (bytes.size() >= 84) std::memcpy(&count, bytes.data() + 80, 4);
  if (bytes.size() >= 84 && bytes.size() == 84 + 50ull * count) {
    for (uint32_t f = 0; f < count; ++f) {
      std::array<std::array<float, 3>, 3> corners;
      std::memcpy(corners.data(), bytes.data() + 84 + 50ull * f + 12, 36);
      addFacet(corners);
    }
  } else {
    std::istringstream text(bytes);
    text.imbue(std::locale::classic());
    std::string word;
    if (!(text >> word) || Lower(word) != "solid") Fail(path, "not an STL file");
    std::array<std::array<float, 3>, 3> corners;
    int corner = 0;
    while (text >> word) {
      if (word != "vertex") continue;
      auto& c = corners[static_cast<size_t>(corner)];
      if (!(text >> c[0] >> c[1] >> c[2])) Fail(path, "bad STL vertex");
      if (++corner == 3) {
        addFacet(corners);
        corner = 0;
      }
    }
  }
  // Each facet owns its corners: its own normal gives it flat shading.
  mesh.normals.assign(mesh.positions.size(), {0, 0, 0});
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    const auto n = FaceNormal(mesh, t);
    for (uint32_t v : mesh.triangles[t]) mesh.normals[v] = n;
  }
  return mesh;
}

ModelMesh ParseObj(const std::string& bytes, const std::string& path) {
  std::vector<std::array<float, 3>> positions, normals;
  std::map<std::pair<int64_t, int64_t>, uint32_t> corners;  // (position, normal) -> vertex
  ModelMesh mesh;
  bool allNormals = true;
  std::istringstream lines(bytes);
  std::string line;
  const auto resolve = [&path](int64_t index, size_t count) -> int64_t {
    const int64_t i = index < 0 ? static_cast<int64_t>(count) + index : index - 1;
    if (index == 0 || i < 0 || i >= static_cast<int64_t>(count))
      Fail(path, "a face refers to a missing vertex");
    return i;
  };
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    words.imbue(std::locale::classic());
    std::string kind;
    words >> kind;
    if (kind == "v" || kind == "vn") {
      std::array<float, 3> v{};
      if (!(words >> v[0] >> v[1] >> v[2])) Fail(path, "bad OBJ line: " + line);
      (kind == "v" ? positions : normals).push_back(v);
    } else if (kind == "f") {
      std::vector<int64_t> polygon;
      std::string corner;
      while (words >> corner) {
        int64_t p = 0, n = 0;
        const size_t slash = corner.find('/');
        try {
          p = resolve(std::stoll(corner.substr(0, slash)), positions.size());
          const size_t second = slash == std::string::npos ? std::string::npos : corner.find('/', slash + 1);
          if (second != std::string::npos && second + 1 < corner.size())
            n = resolve(std::stoll(corner.substr(second + 1)), normals.size()) + 1;
        } catch (const std::logic_error&) {
          Fail(path, "bad OBJ face: " + line);
        }
        if (n == 0) allNormals = false;
        const auto [it, added] = corners.try_emplace({p, n}, static_cast<uint32_t>(mesh.positions.size()));
        if (added) {
          mesh.positions.push_back(positions[static_cast<size_t>(p)]);
          mesh.normals.push_back(n > 0 ? normals[static_cast<size_t>(n - 1)] : std::array<float, 3>{0, 0, 0});
        }
        polygon.push_back(it->second);
      }
      AddPolygon(mesh, polygon, path);
    }
  }
  if (!allNormals) ComputeVertexNormals(mesh);
  return mesh;
}

ModelMesh ParseVrml(const std::string& bytes, const std::string& path) {
  if (bytes.compare(0, 10, "#VRML V1.0") != 0 && bytes.compare(0, 10, "#VRML V2.0") != 0)
    Fail(path, "not a VRML 1.0 or 2.0 file");
  // Words without comments; commas separate like blanks.
  std::string clean;
  clean.reserve(bytes.size());
  bool comment = false;
  for (char c : bytes) {
    if (c == '#') comment = true;
    if (c == '\n' || c == '\r') comment = false;
    clean.push_back(comment || c == ',' ? ' ' : c);
  }
  std::istringstream words(clean);
  words.imbue(std::locale::classic());
  ModelMesh mesh;
  std::string word, previous;
  bool havePoints = false, haveFaces = false;
  while (words >> word) {
    if (word == "[" && previous == "point" && !havePoints) {
      havePoints = true;
      std::array<float, 3> p;
      while (words >> p[0] >> p[1] >> p[2]) mesh.positions.push_back(p);
      words.clear();
    } else if (word == "[" && previous == "coordIndex" && !haveFaces) {
      haveFaces = true;
      std::vector<int64_t> polygon;
      int64_t index;
      while (words >> index) {
        if (index >= 0) {
          polygon.push_back(index);
          continue;
        }
        AddPolygon(mesh, polygon, path);
        polygon.clear();
      }
      AddPolygon(mesh, polygon, path);
      words.clear();
    }
    previous = word;
  }
  if (!havePoints) Fail(path, "no coordinates in the VRML file");
  ComputeVertexNormals(mesh);
  return mesh;
}

ModelMesh ReadMeshFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot be opened");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) Fail(path, "cannot be read");
  const std::string bytes = std::move(content).str();
  const size_t dot = path.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : Lower(path.substr(dot));
  if (extension == ".ply") return ParsePly(bytes, path);
  if (extension == ".stl") return ParseStl(bytes, path);
  if (extension == ".obj") return ParseObj(bytes, path);
  if (extension == ".wrl") return ParseVrml(bytes, path);
  Fail(path, "not a model file with a mesh that can be read (.ply, .stl, .obj, .wrl)");
}

void ComputeVertexNormals(ModelMesh& mesh) {
  std::vector<std::array<double, 3>> sums(mesh.positions.size(), {0, 0, 0});
  for (const auto& tri : mesh.triangles) {
    const auto& a = mesh.positions[tri[0]];
    const auto& b = mesh.positions[tri[1]];
    const auto& c = mesh.positions[tri[2]];
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    for (uint32_t v : tri)
      for (int k = 0; k < 3; ++k) sums[v][k] += n[k];
  }
  mesh.normals.resize(mesh.positions.size());
  for (size_t v = 0; v < sums.size(); ++v) {
    const double length =
        std::sqrt(sums[v][0] * sums[v][0] + sums[v][1] * sums[v][1] + sums[v][2] * sums[v][2]);
    for (int k = 0; k < 3; ++k)
      mesh.normals[v][k] = length > 0 ? static_cast<float>(sums[v][k] / length) : 0.0f;
  }
}

}  // namespace km
