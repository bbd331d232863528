/*
 * Builds the translated texts of the main window's status bar from the workspace, store and
 * calibration state, plus the pointer label and the rectangle colours. Every text goes through the
 * StatusLine translation context, with the source strings as lookup keys. ScanSummaryStatus joins
 * frame and point totals with a reason picked by the ScanStop value, and StopAtFrame picks between
 * the two end-of-sequence reasons by whether the next file exists.
 */
#include "app/gui/status_line.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include "calib/calibration_residuals.h"
#include "image_io/frame_formats.h"

namespace km::gui {

namespace {
// Texts marked with QT_TRANSLATE_NOOP are only marked for extraction, so they are translated here
// at run time.
QString Tr(const char* text) { return QCoreApplication::translate("StatusLine", text); }
}  // namespace

QString PointerStatus(int x, int y) {
  return QCoreApplication::translate("StatusLine", "画素 X %1, Y %2").arg(x).arg(y);
}

void ShowPointer(QStatusBar* statusBar, std::optional<QPoint> pixel) {
  // The label is made on first use and found again by its object name, so repeated calls reuse one
  // permanent widget.
  auto* label = statusBar->findChild<QLabel*>("PointerLabel");
  if (label == nullptr) {
    label = new QLabel(statusBar);
    label->setObjectName("PointerLabel");
    statusBar->addPermanentWidget(label);
  }
  label->setText(pixel ? PointerStatus(pixel->x(), pixel->y()) : QString());
}

QColor ScanRectColour() { return QColor(0, 220, 0); }
QColor ReferenceRectColour() { return QColor(255, 140, 0); }

QString ScanFrameStatus(int k, const QString& file) {
  return QCoreApplication::translate("StatusLine", "フレーム %1: %2").arg(k).arg(file);
}

// A next frame that exists yet ended the run counts as unreadable; a missing file means the
// sequence ended.
ScanStop StopAtFrame(const std::string& nextFramePath) {
  return QFileInfo::exists(QString::fromStdString(nextFramePath)) ? ScanStop::NextFrameUnreadable
                                                                  : ScanStop::NextFrameMissing;
}

QString ScanSummaryStatus(const Context& ctx, ScanStop stop, const QString& nextFile,
                          const QString& errorText) {
  // An error ends the run inside frame frameCounter: that frame's profile
  // was not finished.
  const int frames = ctx.workspace.frameCounter + (stop == ScanStop::Error ? 0 : 1);
  long long points = 0;
  // Each frame k adds lastIndex[k] + 1 points, so a lastIndex of -1 adds none; the sum is kept in
  // long long, and the loop stops at MaxFrames even if the frame count is larger.
  for (int k = 0; k < frames && k < PointCloudStore::MaxFrames; ++k) points += ctx.store->lastIndex[k] + 1;
  const int pointCount = static_cast<int>(points);
  // A count given with %n picks the translation's plural form for that number.
  const QString framesText = QCoreApplication::translate("StatusLine", "%n フレーム", nullptr, frames);
  const QString pointsText = QCoreApplication::translate("StatusLine", "%n 点", nullptr, pointCount);
  const QString text = QCoreApplication::translate("StatusLine", "%1、%2").arg(framesText, pointsText);
  QString reason;
  switch (stop) {
    case ScanStop::NextFrameMissing:
      reason = QCoreApplication::translate("StatusLine", "次のフレーム %1 がありません").arg(nextFile);
      break;
    case ScanStop::NextFrameUnreadable:
      reason = QCoreApplication::translate("StatusLine", "次のフレーム %1 を読めません").arg(nextFile);
      break;
    case ScanStop::LimitReached:
      reason = QCoreApplication::translate("StatusLine", "上限の %1 フレームに達しました")
                   .arg(PointCloudStore::MaxFrames);
      break;
    case ScanStop::Cancelled:
      reason = Tr(QT_TRANSLATE_NOOP("StatusLine", "キャンセルされました"));
      break;
    case ScanStop::VideoEnded:
      reason = Tr(QT_TRANSLATE_NOOP("StatusLine", "動画の終わりに達しました"));
      break;
    case ScanStop::Error:
      reason = errorText;
      break;
  }
  return text + QCoreApplication::translate("StatusLine", " — 停止: %1").arg(reason);
}

QString SavedStatus(const SavedModelFile& saved) {
  return QCoreApplication::translate("StatusLine", "%1 を保存しました: 頂点 %2、面 %3")
      .arg(QFileInfo(QString::fromStdString(saved.path)).fileName())
      .arg(saved.stats.vertices)
      .arg(saved.stats.faces);
}

// Three cases: a decoded frame reports its size; a known frame extension that failed to decode is
// reported unreadable; any other extension is reported as not a frame file.
QString LoadStatus(const Context& ctx, const QString& file) {
  const QString name = QFileInfo(file).fileName();
  const WorkspaceState& ws = ctx.workspace;
  if (ws.chosenFrameDecoded)
    return QCoreApplication::translate("StatusLine", "%1 を読み込みました: %2 x %3")
        .arg(name)
        .arg(ws.workingRaster.width)
        .arg(ws.workingRaster.height);
  if (FindFrameFormat(ws.sequenceName.extension))
    return QCoreApplication::translate("StatusLine", "%1: JPEG または BMP のフレームとして読めません")
        .arg(name);
  return QCoreApplication::translate("StatusLine", "%1: フレームのファイル (.jpg, .bmp) ではありません")
      .arg(name);
}

QString SettingsFileStatus(bool saved, const QString& file) {
  const QString name = QFileInfo(file).fileName();
  return saved ? QCoreApplication::translate("StatusLine", "設定ファイル %1 を保存しました").arg(name)
               : QCoreApplication::translate("StatusLine", "設定ファイル %1 を読み込みました").arg(name);
}

QString ReferenceStatus(const Context& ctx, ReferenceOutcome outcome) {
  if (outcome == ReferenceOutcome::NoRectangle)
    return Tr(QT_TRANSLATE_NOOP("StatusLine", "基準範囲がありません (Area: Ref でドラッグ)"));
  if (outcome == ReferenceOutcome::NotFound)
    return Tr(QT_TRANSLATE_NOOP("StatusLine", "基準点が見つかりません"));
  // Any other outcome reports the largest residual, and one without residuals is reported like
  // NotFound.
  const auto& residuals = ctx.calib.residualsPx;
  if (!residuals) return Tr(QT_TRANSLATE_NOOP("StatusLine", "基準点が見つかりません"));
  return QCoreApplication::translate("StatusLine", "校正の最大残差: %1")
      .arg(QString::fromStdString(ResidualText(LargestResidual(*residuals))));
}

}  // namespace km::gui
