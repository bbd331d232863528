/*
 * Writes a ModelMesh as OBJ text: a comment line, one v line per position, one vn line per normal,
 * then one f line per triangle. Position i and normal i belong to the same vertex, so every face
 * corner is written as i//i in OBJ's 1-based numbering. Numbers come from std::to_chars, so the
 * output does not depend on the locale.
 */
#include <charconv>

#include "common/atomic_save.h"
#include "export/mesh_writers.h"
#include "common/text_output.h"

namespace km {
namespace {

// The shortest text that reads back to the same float; std::to_chars never
// looks at the locale.
void Number(TextOutput& out, float value) {
  // Ample room for the shortest round-trip text of any float.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.Text(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void Vector(TextOutput& out, const char* key, const std::array<float, 3>& v) {
  out.Text(key);
  for (float c : v) {
    out.Text(" ");
    Number(out, c);
  }
  out.Text("\n");
}

}  // namespace

void WriteObj(std::ostream& stream, const ModelMesh& mesh) {
  TextOutput out(stream);
  out.Text("# Kel-Morph model\n");
  for (const auto& p : mesh.positions) Vector(out, "v", p);
  // Assumes one normal per position, as ComputeNormals sizes them, since each f corner names
  // normal i for vertex i.
  for (const auto& n : mesh.normals) Vector(out, "vn", n);
  for (const auto& tri : mesh.triangles) {
    out.Text("f");
    for (std::uint32_t i : tri) {
      out.Text(" ");
      // Widened to 64 bits before adding one, so the largest uint32 index cannot wrap to 0.
      out.Whole(static_cast<int64_t>(i) + 1);
      out.Text("//");
      out.Whole(static_cast<int64_t>(i) + 1);
    }
    out.Text("\n");
  }
}

void WriteObj(const std::string& path, const ModelMesh& mesh) {
  SaveFileAtomically(path, [&](std::ostream& out) { WriteObj(out, mesh); });
}

}  // namespace km
