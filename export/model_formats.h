#pragma once
// The one table of model file formats: name, extension, save dialog entry
// and, for the mesh formats, the writer.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "export/model_mesh.h"

namespace km {

enum class ModelFormat { Vrml1, Vrml2, Dxf, Mqo, Csv, Ply, Stl, Obj, Glb, ThreeMf };

struct ModelFormatEntry {
  ModelFormat format;
  const char* name;         // as kelmorph-batch scan --format takes it
  const char* extension;    // with the dot, lower case
  const char* filterLabel;  // the save dialog's name of the extension
  int outputMode;           // the Output mode item that selects it; -1 for none
  // Writer of the mesh formats; nullptr for the formats written from the
  // thinned profiles (VRML, DXF, MQO) or the raw points (CSV).
  void (*writeMesh)(std::ostream& out, const ModelMesh& mesh);
};

// Every format, the Output mode's five first, in the Output mode's order.
std::span<const ModelFormatEntry> ModelFormats();

const ModelFormatEntry& FormatEntry(ModelFormat format);

// The entry of a --format name (lower case), or nullptr.
const ModelFormatEntry* FindFormatByName(std::string_view name);

// The format an Output mode index selects; nullopt for an index that selects
// none.
std::optional<ModelFormat> FormatOfOutputMode(int outputMode);

// The format a model file name asks for: its extension (any letter case)
// when that names a format, ".wrl" giving the VRML version of the Output mode
// or VRML 2.0 when the mode is not a VRML one; for any other extension the
// Output mode's format; nullopt when neither decides.
std::optional<ModelFormat> FormatForPath(const std::string& path, int outputMode);

// The save dialog's filter: each extension once, in the table's order, then
// "全てのファイル|*.*". The Output mode's four extensions come first, so
// their filter indices are 1 to 4.
std::string ModelFileFilter();

}  // namespace km
