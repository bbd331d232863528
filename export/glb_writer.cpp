#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "common/atomic_save.h"
#include "common/errors.h"
#include "export/mesh_writers.h"

namespace km {
namespace {

// Appends a tightly packed array to the buffer and a view over it.
template <class T>
int AddView(tinygltf::Model& gltf, const std::vector<T>& items, int target) {
  auto& data = gltf.buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = items.size() * sizeof(T);
  view.target = target;
  data.resize(data.size() + view.byteLength);
  // The arrays hold 4-byte floats and unsigned ints; glTF wants them
  // little-endian, as this host stores them.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(data.data() + view.byteOffset, items.data(), view.byteLength);
  gltf.bufferViews.push_back(view);
  return static_cast<int>(gltf.bufferViews.size()) - 1;
}

// A float VEC3 accessor over a vertex array, with its bounds.
int AddVectors(tinygltf::Model& gltf, const std::vector<std::array<float, 3>>& vectors) {
  tinygltf::Accessor accessor;
  accessor.bufferView = AddView(gltf, vectors, TINYGLTF_TARGET_ARRAY_BUFFER);
  accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  accessor.type = TINYGLTF_TYPE_VEC3;
  accessor.count = vectors.size();
  accessor.minValues.assign(3, std::numeric_limits<double>::infinity());
  accessor.maxValues.assign(3, -std::numeric_limits<double>::infinity());
  for (const auto& v : vectors) {
    for (int c = 0; c < 3; ++c) {
      accessor.minValues[c] = std::min<double>(accessor.minValues[c], v[c]);
      accessor.maxValues[c] = std::max<double>(accessor.maxValues[c], v[c]);
    }
  }
  gltf.accessors.push_back(accessor);
  return static_cast<int>(gltf.accessors.size()) - 1;
}

}  // namespace

void WriteGlb(std::ostream& stream, const ModelMesh& mesh) {
  tinygltf::Model gltf;
  gltf.asset.version = "2.0";
  gltf.asset.generator = "Kel-Morph";
  tinygltf::Scene scene;
  // An accessor may not be empty: a mesh without faces gives an empty scene.
  if (!mesh.triangles.empty()) {
    gltf.buffers.emplace_back();
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = AddVectors(gltf, mesh.positions);
    primitive.attributes["NORMAL"] = AddVectors(gltf, mesh.normals);
    tinygltf::Accessor indices;
    indices.bufferView = AddView(gltf, mesh.triangles, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indices.type = TINYGLTF_TYPE_SCALAR;
    indices.count = mesh.triangles.size() * 3;
    gltf.accessors.push_back(indices);
    primitive.indices = static_cast<int>(gltf.accessors.size()) - 1;

    tinygltf::Mesh gltfMesh;
    gltfMesh.name = "model";
    gltfMesh.primitives.push_back(primitive);
    gltf.meshes.push_back(gltfMesh);
    tinygltf::Node node;
    node.mesh = 0;
    node.name = "model";
    gltf.nodes.push_back(node);
    scene.nodes.push_back(0);
  } else {
    // A scene without nodes and without a name would be written as null.
    scene.name = "empty model";
  }
  gltf.scenes.push_back(scene);
  gltf.defaultScene = 0;

  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&gltf, stream, false, true))
    throw FileError("glTF: the binary file could not be written");
}

void WriteGlb(const std::string& path, const ModelMesh& mesh) {
  SaveFileAtomically(path, [&](std::ostream& out) { WriteGlb(out, mesh); });
}

}  // namespace km
