#pragma once
// Reading models for pictures of them: the mesh formats the program writes
// (PLY, STL, OBJ, glTF binary, 3MF) and the IndexedFaceSets of VRML 1.0 /
// 2.0. The mesh formats are parsed by Assimp; in front of it the file is
// looked at here: a regular file only (a FIFO never blocks), its first bytes
// must be the format's, the counts it declares must fit in its size, and
// what reading it would take must fit in the memory left. VRML has a reader
// of its own.
//
// Normals come from the file where it has them per vertex and they are
// usable (PLY, OBJ, glTF); otherwise every vertex gets the angle-weighted
// normal of its faces, as SAVE computes them. An STL's corners are welded
// where their positions are equal, so that it gives the vertices and the
// smooth shading of the PLY of the same model.

#include <cstdint>
#include <string>

#include "export/model_mesh.h"

namespace km {

enum class MeshFileFormat { Ply, Stl, Obj, Glb, ThreeMf, Vrml };

// The format a file name's extension (.ply, .stl, .obj, .glb, .3mf, .wrl,
// any case) asks for; false for any other.
bool MeshFileFormatForPath(const std::string& path, MeshFileFormat& format);

// Reads the file. Throws FileError "path: reason" when it is not a regular
// file, cannot be read, is not of the format its extension names, is
// damaged or truncated, declares more than it holds, or would need more
// memory than is left. Faces of more than three corners become triangles.
ModelMesh ReadMeshFile(const std::string& path);

// The same checks and readers on bytes held in memory (all of the file);
// errors name path. The memory check is left to the caller.
ModelMesh ParseMeshBytes(const std::string& bytes, MeshFileFormat format, const std::string& path);

// What reading a file of this format would take at most, judged from its
// first bytes (at least the header) and its size, in bytes. Throws FileError
// for first bytes that are not the format's or counts the size cannot hold.
std::uint64_t MeshReadingBytes(const std::string& firstBytes, std::uint64_t fileSize, MeshFileFormat format,
                               const std::string& path);

// Sets every vertex normal to the normalised sum of its faces' unit normals,
// each weighted by the face's angle at the vertex.
void ComputeVertexNormals(ModelMesh& mesh);

}  // namespace km
