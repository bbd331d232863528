/*
 * Keeps one table of model formats and answers lookups on it: by enum, by --format name, by Output
 * mode index and by file extension. It also builds the save dialog filter. FormatForPath tries the
 * extension first and falls back to the Output mode.
 */
#include "export/model_formats.h"

#include <algorithm>
#include <iterator>

#include "calib/settings_state.h"
#include "export/mesh_writers.h"

namespace km {
namespace {

// The order matters: the first five follow the Output mode's order, and ModelFileFilter lists
// extensions in this order.
const ModelFormatEntry kFormats[] = {
    {ModelFormat::Vrml1, "vrml1", ".wrl", "VRML File", kOutputVrml1, nullptr},
    {ModelFormat::Vrml2, "vrml2", ".wrl", "VRML File", kOutputVrml2, nullptr},
    {ModelFormat::Dxf, "dxf", ".dxf", "DXF File", kOutputDxf, nullptr},
    {ModelFormat::Mqo, "mqo", ".mqo", "メタセコイアFile", kOutputMqo, nullptr},
    {ModelFormat::Csv, "csv", ".csv", "CSV File", kOutputCsv, nullptr},
    {ModelFormat::Ply, "ply", ".ply", "PLY", -1, WritePly},
    {ModelFormat::Stl, "stl", ".stl", "STL", -1, WriteStl},
    {ModelFormat::Obj, "obj", ".obj", "OBJ", -1, WriteObj},
    {ModelFormat::Glb, "glb", ".glb", "glTF binary", -1, WriteGlb},
    {ModelFormat::ThreeMf, "3mf", ".3mf", "3MF", -1, Write3mf},
};

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The file name's extension with its dot, lower case; empty without one.
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so "dir.v/file" has no extension.
  if (dot == std::string::npos || dot < nameStart) return {};
  return LowerAscii(path.substr(dot));
}

}  // namespace

std::span<const ModelFormatEntry> ModelFormats() { return kFormats; }

const ModelFormatEntry& FormatEntry(ModelFormat format) {
  // Each ModelFormat value has an entry in kFormats, so the search always finds one.
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const ModelFormatEntry& e) { return e.format == format; });
}

const ModelFormatEntry* FindFormatByName(std::string_view name) {
  for (const ModelFormatEntry& e : kFormats)
    if (name == e.name) return &e;
  return nullptr;
}

std::optional<ModelFormat> FormatOfOutputMode(int outputMode) {
  for (const ModelFormatEntry& e : kFormats)
    if (outputMode >= 0 && e.outputMode == outputMode) return e.format;
  return std::nullopt;
}

std::optional<ModelFormat> FormatForPath(const std::string& path, int outputMode) {
  const std::string extension = ExtensionOf(path);
  // Both VRML entries share ".wrl", so the Output mode decides: kOutputVrml1 gives Vrml1, and any
  // other mode gives Vrml2.
  if (extension == ".wrl")
    return outputMode == kOutputVrml1 ? ModelFormat::Vrml1 : ModelFormat::Vrml2;
  for (const ModelFormatEntry& e : kFormats)
    if (extension == e.extension) return e.format;
  return FormatOfOutputMode(outputMode);
}

std::string ModelFileFilter() {
  std::string filter;
  std::string listed;
  for (const ModelFormatEntry& e : kFormats) {
    // Searching with the trailing "|" matches a whole extension, so the second ".wrl" entry is
    // skipped and the filter starts "VRML File|*.wrl|DXF File|*.dxf|".
    if (listed.find(std::string(e.extension) + "|") != std::string::npos) continue;
    listed += std::string(e.extension) + "|";
    filter += std::string(e.filterLabel) + "|*" + e.extension + "|";
  }
  return filter + "全てのファイル|*.*";
}

}  // namespace km
