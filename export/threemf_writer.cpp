#include <Model/COM/NMR_DLLInterfaces.h>

#include <vector>

#include "common/errors.h"
#include "export/atomic_save.h"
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
  }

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
