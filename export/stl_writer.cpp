#include "common/atomic_save.h"
#include "export/binary_output.h"
#include "export/mesh_writers.h"

namespace km {

void WriteStl(std::ostream& stream, const ModelMesh& mesh) {
  BinaryOutput out(stream);
  // The header must not start with "solid": readers take that for the text
  // form of the format.
  std::string header = "Kel-Morph model";
  header.resize(80, ' ');
  out.Bytes(header);
  out.U32(static_cast<std::uint32_t>(mesh.triangles.size()));
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    for (float c : FaceNormal(mesh, t)) out.F32(c);
    for (std::uint32_t i : mesh.triangles[t])
      for (float c : mesh.positions[i]) out.F32(c);
    out.U16(0);
    out.FlushIfFull();
  }
}

void WriteStl(const std::string& path, const ModelMesh& mesh) {
  SaveFileAtomically(path, [&](std::ostream& out) { WriteStl(out, mesh); });
}

}  // namespace km
