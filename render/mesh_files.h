#pragma once
// Reading back the meshes the program writes, for pictures of saved models:
// PLY (binary little-endian or ASCII), STL (binary or ASCII), OBJ and the
// IndexedFaceSet of VRML 1.0 / 2.0. Normals come from the file where it has
// them per vertex (PLY, OBJ); otherwise each vertex gets the area-weighted
// normal of its faces (VRML) or each face its own (STL, whose corners are
// not shared).

#include <string>

#include "export/model_mesh.h"

namespace km {

// Reads the file; the extension (.ply, .stl, .obj, .wrl, any case) picks the
// reader. Faces of more than three corners become fans. Throws FileError
// "path: reason" when the file cannot be read, is not of that format, or an
// index lies outside the vertices.
ModelMesh ReadMeshFile(const std::string& path);

// The readers on the file's bytes; errors name path.
ModelMesh ParsePly(const std::string& bytes, const std::string& path);
ModelMesh ParseStl(const std::string& bytes, const std::string& path);
ModelMesh ParseObj(const std::string& bytes, const std::string& path);
ModelMesh ParseVrml(const std::string& bytes, const std::string& path);

// Sets every vertex normal to the normalised sum of its faces' area vectors.
void ComputeVertexNormals(ModelMesh& mesh);

}  // namespace km
