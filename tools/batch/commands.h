#pragma once
// Subcommands of kelmorph-batch. Each takes the arguments after its name and
// returns the process exit status: 0 success, 1 usage error, 2 a failure
// that the windows would report in a message box.

#include <QStringList>
#include <string>

#include "render/model_picture.h"

namespace km::batch {

int SolveCommand(const QStringList& args);
int FramesCommand(const QStringList& args);
int ScanCommand(const QStringList& args);
int CalibrateCommand(const QStringList& args);
int SynthCommand(const QStringList& args);
int DemoCommand(const QStringList& args);
int RenderCommand(const QStringList& args);
int CalibrateCameraCommand(const QStringList& args);
int CalibrateTurntableCommand(const QStringList& args);
int CalibrateLaserCommand(const QStringList& args);
int StripesCommand(const QStringList& args);
int DevicesCommand(const QStringList& args);
int CaptureCommand(const QStringList& args);

// The largest picture side render and scan --preview accept.
inline constexpr int kMaxPictureSide = 16384;

// Reads a picture size ("WxH", empty: keep) and view name (empty: keep) into
// options; false with a message for a bad one.
bool ParsePictureOptions(const QString& size, const QString& view, PictureOptions& options, std::string& error);

}  // namespace km::batch
