#pragma once
// Writers of the model mesh in the formats other 3D programs open: PLY
// (binary little-endian), STL (binary), Wavefront OBJ, glTF 2.0 binary (.glb)
// and 3MF. Each has a stream overload (the whole file to out) and a path
// overload that writes through a temporary file in the same folder and
// throws FileError with the path and the reason (an existing file is then
// left as it was). Coordinates are real units; 3MF declares millimetres.

#include <ostream>
#include <string>
#include <vector>

#include "export/model_mesh.h"

namespace km {

// PLY 1.0 binary little-endian: vertices as float x, y, z, nx, ny, nz, faces
// as a uchar count and int indices. Header lines end with LF.
void WritePly(std::ostream& stream, const ModelMesh& mesh);
void WritePly(const std::string& path, const ModelMesh& mesh);

// Binary STL: an 80-byte header, the facet count and per facet its unit
// normal, three corners and a zero attribute word.
void WriteStl(std::ostream& stream, const ModelMesh& mesh);
void WriteStl(const std::string& path, const ModelMesh& mesh);

// Wavefront OBJ: "v", "vn" and "f v//vn" lines (1-based), numbers as the
// shortest text that reads back to the same float; lines end with LF.
void WriteObj(std::ostream& stream, const ModelMesh& mesh);
void WriteObj(const std::string& path, const ModelMesh& mesh);

// glTF 2.0 binary: one scene, one node, one mesh with POSITION and NORMAL
// accessors (with min and max) and unsigned int indices in one buffer.
void WriteGlb(std::ostream& stream, const ModelMesh& mesh);
void WriteGlb(const std::string& path, const ModelMesh& mesh);

// 3MF: one mesh object and one build item, unit millimetre. Throws FileError
// when the library fails to build the package.
void Write3mf(std::ostream& stream, const ModelMesh& mesh);
void Write3mf(const std::string& path, const ModelMesh& mesh);

}  // namespace km

namespace km {

// The libraries behind the glTF and 3MF writers, for the About box: name,
// version and licence.
struct WriterLibrary {
  std::string name;
  std::string version;
  std::string licence;
};
std::vector<WriterLibrary> WriterLibraries();

}  // namespace km
