#pragma once
// The texts of the main window's status bar: where the pointer is, which
// frame SCAN is on, what a SCAN found and why it stopped, what SAVE wrote
// and how well Ref_read's calibration fits. Numbers are plain C-locale
// figures in either language.

#include <QColor>
#include <QPoint>
#include <QString>
#include <optional>

#include "app/context.h"

class QStatusBar;

namespace km::gui {

// Why a SCAN run ended.
enum class ScanStop {
  NextFrameMissing,     // no file for the next frame number
  NextFrameUnreadable,  // the file is there but could not be decoded
  LimitReached,         // every profile of the store is used
  Cancelled,            // the user cancelled in the progress dialog
  VideoEnded,           // the video LOAD chose has no further frame
  Error,                // an error message ended it
};

QString PointerStatus(int x, int y);
// Shows the pointer's image pixel in the status bar's right corner (a label
// of its own, so that the messages on the left stay), or clears it.
void ShowPointer(QStatusBar* statusBar, std::optional<QPoint> pixel);

// The outline colours of the scan and the reference rectangle.
QColor ScanRectColour();
QColor ReferenceRectColour();
QString ScanFrameStatus(int k, const QString& file);
// "N frames, P points" of the profiles the run finished (0 .. frameCounter,
// or up to the frame before after an error), and why it stopped. nextFile is the
// frame the run would have read next; errorText the message of an error.
QString ScanSummaryStatus(const Context& ctx, ScanStop stop, const QString& nextFile,
                          const QString& errorText = {});
// Why a run that ended at a missing or unreadable frame ended, from the file.
ScanStop StopAtFrame(const std::string& nextFramePath);
QString SavedStatus(const SavedModelFile& saved);
// After LOAD chose file: the frame's name and size, or why it shows none
// (the picture before it stays, and SCAN refuses it).
QString LoadStatus(const Context& ctx, const QString& file);
// After the settings window's LOAD or SAVE chose file.
QString SettingsFileStatus(bool saved, const QString& file);
// After Ref_read: the largest residual of the solve, or why there is none.
QString ReferenceStatus(const Context& ctx, ReferenceOutcome outcome);

}  // namespace km::gui
