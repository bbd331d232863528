#pragma once
// SCAN's modal progress dialog: the frame in work out of the most a run can
// take, its file, the time since the start and a Cancel button (Esc too).
// The run asks Step() between frames; while the dialog is up only it takes
// input, and the windows still repaint after every frame.

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace km::gui {

class ScanProgress {
 public:
  // Opens the dialog over parent showing the run's first frame, firstFile,
  // of frames (the sequence's files counted ahead; at least 1); onFrame is
  // told each frame's number (1 for the first) and file (the status line).
  ScanProgress(QWidget* parent, const QString& firstFile, int frames,
               std::function<void(int, const QString&)> onFrame);
  ~ScanProgress();

  // Shows frame nextFrame and its file, lets the dialog take its input and
  // returns whether the user has cancelled.
  bool Step(int nextFrame, const QString& nextFile);
  bool Cancelled() const;
  QProgressDialog* Dialog() const { return dialog_.get(); }

 private:
  void Show(int frame, const QString& file);

  std::unique_ptr<QProgressDialog> dialog_;
  QElapsedTimer elapsed_;
  std::function<void(int, const QString&)> onFrame_;
  int frames_;
};

}  // namespace km::gui
