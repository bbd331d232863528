/*
 * Writes a ModelMesh as binary little-endian PLY: an ASCII header with the vertex and face counts,
 * then six floats per vertex (position, then normal), then each face as a one-byte count of 3
 * followed by three 32-bit indices. FlushIfFull is called after each record so that BinaryOutput
 * can pass on its buffer while the body is written.
 */
#include "common/atomic_save.h"
#include "export/binary_output.h"
#include "export/mesh_writers.h"

namespace km {

void WritePly(std::ostream& stream, const ModelMesh& mesh) {
  BinaryOutput out(stream);
  out.Bytes(
      "ply\n"
      "format binary_little_endian 1.0\n"
      "comment Kel-Morph model\n"
      "element vertex ");
  out.Bytes(std::to_string(mesh.positions.size()));
  out.Bytes(
      "\n"
      "property float x\n"
      "property float y\n"
      "property float z\n"
      "property float nx\n"
      "property float ny\n"
      "property float nz\n"
      "element face ");
  out.Bytes(std::to_string(mesh.triangles.size()));
  out.Bytes(
      "\n"
      "property list uchar int vertex_indices\n"
      "end_header\n");
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    for (float c : mesh.positions[i]) out.F32(c);
    // Reads normals[i] for every position, so normals must be at least as long as positions, as
    // ComputeNormals makes them.
    for (float c : mesh.normals[i]) out.F32(c);
    out.FlushIfFull();
  }
  for (const auto& tri : mesh.triangles) {
    out.U8(3);
    // Cast to signed 32 bits to match the header's int type for vertex_indices.
    for (std::uint32_t i : tri) out.I32(static_cast<std::int32_t>(i));
    out.FlushIfFull();
  }
}

void WritePly(const std::string& path, const ModelMesh& mesh) {
  SaveFileAtomically(path, [&](std::ostream& out) { WritePly(out, mesh); });
}

}  // namespace km
