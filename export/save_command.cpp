/*
 * Turns SAVE, and the batch tool's path-only call, into a written model file. SaveModelCommand
 * checks the Output mode, records its extension, asks the platform's save dialog for a path and
 * hands it to WriteModelFile. The path-only WriteModelFile picks a format from the path and the
 * mode. The format overload then thins the stored profiles and writes them either through a
 * ModelMesh, when the format entry has writeMesh, or through the VRML, DXF or MQO writers. Every
 * entry point converts the thinning texts first, so a bad text throws before any dialog or file
 * work.
 */
#include "export/save_command.h"

#include <algorithm>

#include "common/atomic_save.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "export/csv_writer.h"
#include "export/dxf_writer.h"
#include "export/model_mesh.h"
#include "export/mqo_writer.h"
#include "export/thinning.h"
#include "export/vrml_writer.h"

namespace km {
namespace {

struct ThinningParameters {
  int32_t maxPolygonLength;
  float errorThreshold;
};

// Both texts are converted for every mode, RAW CSV included, whole number
// first.
ThinningParameters ConvertParameters(const SettingsState& settings) {
  ThinningParameters params;
  params.maxPolygonLength = ParseWhole(settings.Edit(4).text);
  params.errorThreshold = ToSingle(ParseDecimal(settings.Edit(3).text));
  return params;
}

}  // namespace

std::string OutputExtension(int outputMode) {
  // Output mode indices map by position; any index outside 0..4 gives the empty text that callers
  // treat as no mode selected.
  static const char* const kExtensions[] = {".wrl", ".wrl", ".dxf", ".mqo", ".csv"};
  return outputMode >= 0 && outputMode < 5 ? kExtensions[outputMode] : "";
}

int OutputFilterIndex(int outputMode) {
  // Indices 0 and 1 share filter entry 1, just as they share the .wrl extension above.
  static const int kFilterIndex[] = {1, 1, 2, 3, 4};
  return outputMode >= 0 && outputMode < 5 ? kFilterIndex[outputMode] : 0;
}

std::optional<SavedModelFile> SaveModelCommand(WorkspaceState& workspace, const SettingsState& settings,
                                               const PointCloudStore& store, Platform& platform) {
  // The result is discarded: the call is there only so that a bad Edit3 or Edit4 text throws
  // before the message box, the extension update or the dialog.
  ConvertParameters(settings);
  const int mode = settings.RadioGroup1.index;
  const std::string extension = OutputExtension(mode);
  if (extension.empty()) {
    platform.ShowMessage(kNoOutputModeMessage);
    return std::nullopt;
  }
  // Stays until the next LOAD, also when the dialog is cancelled.
  workspace.sequenceName.extension = extension;

  FileDialogRequest request;
  request.filter = ModelFileFilter();
  request.filterIndex = OutputFilterIndex(mode);
  // For example, displayName "scan" with Output mode 2 proposes "scan.dxf".
  request.fileName = workspace.sequenceName.displayName + extension;
  request.overwritePrompt = true;
  const std::optional<std::string> chosen = platform.SaveFileDialog(request);
  if (!chosen) return std::nullopt;
  // The chosen path is used as it stands: the file lands in the folder the
  // user picked, whatever the current directory is.
  return SavedModelFile{*chosen, WriteModelFile(settings, store, workspace.frameCounter, *chosen)};
}

ScanLayout CurrentScanLayout(const SettingsState& settings, int frameCounter) {
  ScanLayout layout;
  layout.rotation = settings.RadioGroup2.index == kModeRotation;
  // The step text is parsed only in Rotation mode, so a bad Edit1 text throws only then; otherwise
  // stepDegrees stays 0.
  if (layout.rotation) layout.stepDegrees = static_cast<double>(ParseDecimal(settings.Edit(1).text));
  layout.frameCounter = frameCounter;
  return layout;
}

ModelFileStats WriteModelFile(const SettingsState& settings, const PointCloudStore& store, int frameCounter,
                              const std::string& path) {
  // Called only for its exception, before the format lookup.
  ConvertParameters(settings);
  const int mode = settings.RadioGroup1.index;
  const std::optional<ModelFormat> format =
      OutputExtension(mode).empty() ? std::nullopt : FormatForPath(path, mode);
  if (!format) throw KelError(kNoOutputModeMessage);
  return WriteModelFile(settings, store, frameCounter, path, *format);
}

ModelFileStats WriteModelFile(const SettingsState& settings, const PointCloudStore& store, int frameCounter,
                              const std::string& path, ModelFormat format) {
  // Here the converted values are kept and passed on to ThinProfiles.
  const ThinningParameters params = ConvertParameters(settings);

  // RAW CSV skips thinning and meshing: it writes the stored points of profiles 0 to frameCounter
  // and reports zero faces.
  if (format == ModelFormat::Csv) {
    SaveFileAtomically(path, [&](std::ostream& out) { WriteRawCsv(out, store, frameCounter); });
    return {StoredPointCount(store, frameCounter), 0};
  }

  const ModelFormatEntry& entry = FormatEntry(format);
  // Only mesh formats need the layout, so only they read the Mode and the step text; other formats
  // get a default layout they never use.
  const ScanLayout layout = entry.writeMesh ? CurrentScanLayout(settings, frameCounter) : ScanLayout{};
  const ThinnedProfiles model =
      ThinProfiles(store, frameCounter, params.maxPolygonLength, params.errorThreshold);
  if (entry.writeMesh) {
    const ModelMesh mesh = BuildModelMesh(model, layout);
    SaveFileAtomically(path, [&](std::ostream& out) { entry.writeMesh(out, mesh); });
    ModelFileStats stats;
    stats.vertices = static_cast<long long>(mesh.positions.size());
    stats.faces = static_cast<long long>(mesh.triangles.size());
    stats.mesh = true;
    stats.closed = mesh.closed;
    // MeshVolume is meaningful only for a closed mesh, so an open mesh reports 0.
    stats.volume = mesh.closed ? MeshVolume(mesh) : 0;
    stats.turnGap = mesh.turnGap;
    stats.gapFromDegrees = mesh.gapFromDegrees;
    stats.gapToDegrees = mesh.gapToDegrees;
    return stats;
  }
  switch (format) {
    case ModelFormat::Vrml1:
      WriteVrml(path, model, 1);
      break;
    case ModelFormat::Vrml2:
      WriteVrml(path, model, 2);
      break;
    case ModelFormat::Dxf:
      WriteDxf(path, model);
      break;
    // Csv and the mesh formats have already returned, so any format not named above is written as
    // MQO.
    default:
      WriteMqo(path, model);
      break;
  }
  // The counts come from the thinned model; CountFaces walks the strips once more to count the
  // faces.
  return {model.vertexCount, CountFaces(model)};
}

}  // namespace km
