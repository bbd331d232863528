#include "app/gui/scan_progress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>

#include "scan/point_cloud_store.h"

namespace km::gui {

ScanProgress::ScanProgress(QWidget* parent, const QString& firstFile, int frames,
                           std::function<void(int, const QString&)> onFrame)
    : dialog_(std::make_unique<QProgressDialog>(parent)),
      onFrame_(std::move(onFrame)),
      frames_(std::clamp(frames, 1, PointCloudStore::MaxFrames)) {
  dialog_->setObjectName("ScanProgress");
  dialog_->setWindowTitle("SCAN");
  dialog_->setCancelButtonText(QCoreApplication::translate("ScanProgress", "キャンセル"));
  dialog_->setToolTip(QCoreApplication::translate(
      "ScanProgress",
      "キャンセル (Esc): 次のフレームがなかった時と同じくここで終わります。読んだ分は残ります。"));
  // The bar fills towards the frames counted on disk when SCAN began; a
  // frame written since then only moves the end further.
  auto* bar = new QProgressBar(dialog_.get());
  bar->setTextVisible(false);
  dialog_->setBar(bar);
  dialog_->setRange(0, frames_);
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setMinimumDuration(0);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumWidth(360);
  elapsed_.start();
  Show(0, firstFile);
  dialog_->show();
  QCoreApplication::processEvents();
}

ScanProgress::~ScanProgress() = default;

void ScanProgress::Show(int frame, const QString& file) {
  const double seconds = elapsed_.elapsed() / 1000.0;
  // Frames counted from 1 for the reader: the first of the run is frame 1.
  frames_ = std::max(frames_, frame + 1);
  dialog_->setMaximum(frames_);
  dialog_->setLabelText(QCoreApplication::translate("ScanProgress", "フレーム %1 / %2\n%3\n経過時間 %4 秒")
                            .arg(frame + 1)
                            .arg(frames_)
                            .arg(QFileInfo(file).fileName())
                            .arg(seconds, 0, 'f', 1));
  dialog_->setValue(frame);
  if (onFrame_) onFrame_(frame + 1, file);
}

bool ScanProgress::Step(int nextFrame, const QString& nextFile) {
  if (!dialog_->wasCanceled()) Show(nextFrame, nextFile);
  // Delivers the clicks and keys that reached the dialog since the last frame.
  QCoreApplication::processEvents();
  return dialog_->wasCanceled();
}

bool ScanProgress::Cancelled() const { return dialog_->wasCanceled(); }

}  // namespace km::gui
