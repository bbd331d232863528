#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/atomic_save.h"
#include "export/mesh_writers.h"

namespace km {
namespace {

// Releases a lib3mf instance at the end of the scope.
struct Lib3mfHandle {
  NMR::PLib3MFBase* instance = nullptr;
  ~Lib3mfHandle() {
    if (instance) NMR::lib3mf_release(instance);
  }
};

// A name-based UUID for one part of the package (role), from the mesh's
// bytes: the same model gives the same file, and different models different
// identifiers. Two FNV-1a hashes with different starts make the 128 bits;
// the version and variant fields say "name-based".
std::string MeshUuid(const ModelMesh& mesh, std::string_view role) {
  std::uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
  const auto add = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::uint64_t& h : halves)
      for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  };
  add(role.data(), role.size());
  add(mesh.positions.data(), mesh.positions.size() * sizeof mesh.positions[0]);
  add(mesh.triangles.data(), mesh.triangles.size() * sizeof mesh.triangles[0]);
  unsigned char b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(halves[i / 8] >> (8 * (i % 8)));
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x50);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[b[i] >> 4];
    text += kHex[b[i] & 15];
  }
  return text;
}

void Check(LIB3MFRESULT result, const char* step) {
  if (result != LIB3MF_OK) throw FileError(std::string("3MF: ") + step + " failed (lib3mf error " +
                                           std::to_string(static_cast<unsigned long>(result)) + ")");
}

}  // namespace

void Write3mf(std::ostream& stream, const ModelMesh& mesh) {
  Lib3mfHandle model;
  Check(NMR::lib3mf_createmodel(&model.instance), "creating the model");
  Check(NMR::lib3mf_model_setunit(model.instance, NMR::MODELUNIT_MILLIMETER), "setting the unit");

  // 3MF requires every object to hold triangles: a mesh without faces gives
  // a package without an object.
  if (!mesh.triangles.empty()) {
    std::vector<NMR::MODELMESHVERTEX> vertices(mesh.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
      for (int c = 0; c < 3; ++c) vertices[i].m_fPosition[c] = mesh.positions[i][c];
    std::vector<NMR::MODELMESHTRIANGLE> triangles(mesh.triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
      for (int c = 0; c < 3; ++c) triangles[t].m_nIndices[c] = mesh.triangles[t][c];

    Lib3mfHandle object;
    Check(NMR::lib3mf_model_addmeshobject(model.instance, &object.instance), "adding the mesh");
    Check(NMR::lib3mf_object_setnameutf8(object.instance, "Kel-Morph model"), "naming the mesh");
    Check(NMR::lib3mf_meshobject_setgeometry(object.instance, vertices.data(),
                                             static_cast<DWORD>(vertices.size()), triangles.data(),
                                             static_cast<DWORD>(triangles.size())),
          "storing the mesh");
    Lib3mfHandle item;
    Check(NMR::lib3mf_model_addbuilditem(model.instance, object.instance, nullptr, &item.instance),
          "adding the build item");
    // Fixed identifiers instead of the library's random ones, so that saving
    // the same model twice writes the same bytes.
    Check(NMR::lib3mf_object_setuuidutf8(object.instance, MeshUuid(mesh, "object").c_str()),
          "naming the mesh's identifier");
    Check(NMR::lib3mf_builditem_setuuidutf8(item.instance, MeshUuid(mesh, "item").c_str()),
          "naming the build item's identifier");
  }
  Check(NMR::lib3mf_model_setbuilduuidutf8(model.instance, MeshUuid(mesh, "build").c_str()),
        "naming the build's identifier");

  Lib3mfHandle writer;
  Check(NMR::lib3mf_model_querywriter(model.instance, "3mf", &writer.instance), "making the writer");
  ULONG64 size = 0;
  Check(NMR::lib3mf_writer_getstreamsize(writer.instance, &size), "sizing the package");
  std::vector<BYTE> package(static_cast<std::size_t>(size));
  Check(NMR::lib3mf_writer_writetobuffer(writer.instance, package.data(), size), "writing the package");
  stream.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
}

void Write3mf(const std::string& path, const ModelMesh& mesh) {
  SaveFileAtomically(path, [&](std::ostream& out) { Write3mf(out, mesh); });
}

}  // namespace km

namespace km {

std::vector<WriterLibrary> WriterLibraries() {
  DWORD major = 0, minor = 0, micro = 0;
  std::string lib3mfVersion = "1.x";
  if (NMR::lib3mf_getinterfaceversion(&major, &minor, &micro) == 0)
    lib3mfVersion = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
  return {
      {"lib3mf", lib3mfVersion, "BSD 2-Clause License"},
      {"TinyGLTF", KELMORPH_TINYGLTF_VERSION, "MIT License"},
  };
}

}  // namespace km
