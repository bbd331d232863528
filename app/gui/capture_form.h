#pragma once
// The Capture window: choose the camera (or the simulated scanner, or a
// video file) and the scanner board, set the frame size, exposure and gain,
// watch the live picture with the detected line drawn on it and its frame
// rate, switch the lasers, jog the turntable, and "Capture and scan": the
// capture run feeding the live scan (the model grows in the 3D window),
// with SCAN's progress dialog and its Cancel.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/context.h"

namespace km::devices {
class FrameSource;
class ScannerBoard;
}  // namespace km::devices
namespace km::capture {
struct SimulatedScanner;
class LinePreview;
}  // namespace km::capture

namespace km::gui {

class TView3DForm;

class TCaptureForm : public QWidget {
 public:
  explicit TCaptureForm(Context& ctx);
  ~TCaptureForm() override;

  void SetView3DForm(TView3DForm* form) { view3DForm_ = form; }
  // Fills the device lists again (cameras and serial ports found now).
  void FindDevices();
  // Opens the chosen camera and board; false after an error (shown).
  bool Connect();
  void Disconnect();
  bool Connected() const { return board_ != nullptr; }
  // One preview frame: taken, the line drawn, shown.
  void PreviewFrame();
  // Captures and scans into the folder; false after an error (shown).
  bool CaptureAndScan();

  QComboBox* CameraBox;
  QComboBox* BoardBox;
  QComboBox* SizeBox;
  QSlider* ExposureSlider;
  QSlider* GainSlider;
  QPushButton* ConnectButton;
  QCheckBox* Laser1Box;
  QCheckBox* Laser2Box;
  QPushButton* JogLeftButton;
  QPushButton* JogRightButton;
  QSpinBox* FramesBox;
  QDoubleSpinBox* StepBox;
  QLineEdit* FolderEdit;
  QPushButton* FolderButton;
  QPushButton* CaptureButton;
  QLabel* Preview;
  QLabel* RateLabel;
  QLabel* StatusLabel;
  QTimer* PreviewTimer;

 private:
  bool Run(const std::function<void()>& handler);

  Context& ctx_;
  std::unique_ptr<capture::LinePreview> linePreview_;  // the preview's line
  TView3DForm* view3DForm_ = nullptr;
  std::unique_ptr<capture::SimulatedScanner> simulated_;
  std::unique_ptr<devices::FrameSource> source_;
  std::unique_ptr<devices::ScannerBoard> board_;
  QElapsedTimer rateClock_;
  int rateFrames_ = 0;
};

// The item data of the simulated scanner in the camera and board lists.
inline constexpr const char* kSimulatedDevice = "sim";

}  // namespace km::gui
