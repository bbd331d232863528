#pragma once
// The Calibration window: the scanner calibration file from photos of a
// printed chessboard, one step at a time (camera, laser plane, turntable),
// through the same CalibrationSession as kelmorph-batch calibrate-*. Photos
// are added with a button or dropped on the window; each is listed with its
// own error or "no board found", the selected one shown with the corners
// found (and for the laser step the laser line found on the board, with
// the laser-off photo Off0001.jpg beside Obj0001.jpg as its background); the
// overall RMS and the fitted result below. Save writes the file (the keys of
// the file opened kept); "Use for scanning" makes it the settings' Geometry.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "camera/scanner_calibration.h"

namespace km {
class CalibrationSession;
}

namespace km::gui {

class TCalibrationForm : public QWidget {
 public:
  explicit TCalibrationForm(Context& ctx);
  ~TCalibrationForm() override;

  // Handlers, as the controls call them.
  void OpenButtonClick();  // the calibration file to start from (its keys kept)
  void AddButtonClick();   // photos chosen in the open dialog
  void ClearButtonClick();
  bool SaveButtonClick();  // false when nothing was written
  void UseButtonClick();   // Save when not saved yet, then the settings' Geometry

  // Adds the photos in order (a dropped file list too), then solves the step
  // when enough boards are found. False after an error (shown).
  bool AddPhotos(const QStringList& paths);

  // Reads the calibration file to start from; false after an error (shown).
  bool OpenCalibration(const QString& path);

  // Told the file "Use for scanning" chose; returns whether the settings
  // took it (the settings window reads it and refuses one it cannot use).
  std::function<bool(const std::string&)> onUseForScanning;

  QComboBox* StepBox;         // camera, laser, turntable
  QLineEdit* BoardEdit;       // inner corners, COLSxROWS
  QDoubleSpinBox* SquareBox;  // side of a square, mm
  QSpinBox* PlaneBox;         // laser step: which laser plane
  QDoubleSpinBox* HeightBox;  // turntable step: lowest corners over the platform, mm
  QPushButton* OpenButton;
  QLabel* FileLabel;  // the calibration file opened or saved
  QPushButton* AddButton;
  QPushButton* ClearButton;
  QListWidget* PhotoList;  // each photo with its error
  QLabel* Picture;         // the selected photo, corners and laser line drawn
  QLabel* RmsLabel;        // overall RMS, or why the step is not solved
  QLabel* ResultLabel;     // the fitted camera, plane or turntable
  QPushButton* SaveButton;
  QPushButton* UseButton;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Run(const std::function<void()>& handler);
  // A new session of the step and board chosen now (the photos listed go).
  void StartSession();
  // Solves when the step has enough boards; a step that cannot be solved
  // says why in RmsLabel.
  void SolveIfReady();
  void ShowPhotos();
  void ShowResult();
  void ShowSelectedPhoto();
  void EnableControls();

  Context& ctx_;
  std::unique_ptr<CalibrationSession> session_;
  // The calibration the window holds: the file opened, with each solved
  // step's keys; what Save writes.
  ScannerCalibration calibration_;
  bool hasCalibration_ = false;
  QString savedPath_;  // the file Save wrote last (empty: none since the last change)
  QString openedPath_;
  QPixmap selectedPicture_;
};

}  // namespace km::gui
