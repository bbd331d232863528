#pragma once
#include <optional>
#include <string>

#include "calib/settings_state.h"
#include "common/platform.h"
#include "export/model_formats.h"
#include "export/model_mesh.h"
#include "frames/workspace_state.h"
#include "scan/point_cloud_store.h"

namespace km {

// Shown (SAVE) or thrown (WriteModelFile) when no Output mode item is selected.
inline constexpr const char* kNoOutputModeMessage = "出力形式が選択されていません";

struct ModelFileStats {
  long long vertices = 0;  // vertices of the thinned model or the mesh; points written for RAW CSV
  long long faces = 0;     // triangles (0 for RAW CSV)
  bool mesh = false;       // written from the ModelMesh (PLY, STL, OBJ, glTF binary, 3MF)
  bool closed = false;     // the mesh is a closed solid
  double volume = 0;       // its volume in cubic real units (closed solids only)
  // A full turn left open for a gap between its profiles (ModelMesh::turnGap).
  bool turnGap = false;
  double gapFromDegrees = 0, gapToDegrees = 0;
};

struct SavedModelFile {
  std::string path;
  ModelFileStats stats;
};

// The main window's SAVE: converts Max polygon length (Edit4, whole) and
// Error threshold (Edit3, decimal) — a bad text throws ConversionError before
// anything else happens —, stores the Output mode's extension in
// workspace.sequenceName, proposes displayName + extension in the save
// dialog (filter ModelFileFilter(), preset to the Output mode's entry) and
// writes the model to the chosen path (WriteModelFile: the chosen name's
// extension decides the format where it names one). Cancel
// writes nothing; with no Output mode selected a message box says so and
// nothing is written. A failed write throws FileError; the target is then
// left as it was.
// Returns the file written and its figures, nullopt when nothing was written.
std::optional<SavedModelFile> SaveModelCommand(WorkspaceState& workspace, const SettingsState& settings,
                                               const PointCloudStore& store, Platform& platform);

// File extension of an Output mode index (".wrl", ".dxf", ".mqo", ".csv");
// empty for an index that selects no format.
std::string OutputExtension(int outputMode);

// 1-based filter index of the save dialog for an Output mode index (0 for
// an index that selects no format).
int OutputFilterIndex(int outputMode);

// SAVE's work after the dialog, for a chosen path: converts Max polygon
// length and Error threshold from the settings, thins profiles 0 to
// frameCounter and writes the model to path in the format FormatForPath gives for path and the Output mode
// (the batch tool and SAVE share it). Throws ConversionError for a bad text,
// KelError(kNoOutputModeMessage) when no Output mode is selected, and
// FileError "path: reason" when the file cannot be written (an existing
// file then stays as it was).
ModelFileStats WriteModelFile(const SettingsState& settings, const PointCloudStore& store, int frameCounter,
                              const std::string& path);

// The same in the given format, whatever the Output mode and the extension.
// The mesh formats also read the Mode and, in Rotation mode, the step angle
// (Edit1) to tell a full turn; a bad step text throws ConversionError.
ModelFileStats WriteModelFile(const SettingsState& settings, const PointCloudStore& store, int frameCounter,
                              const std::string& path, ModelFormat format);

// How the settings and the last scan placed the profiles.
ScanLayout CurrentScanLayout(const SettingsState& settings, int frameCounter);

}  // namespace km
