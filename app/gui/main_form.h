#pragma once
// The main window: the image view in its scroll box, the four buttons
// (設定, LOAD, SCAN, SAVE), the "Area" choice and an empty status bar.

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "app/context.h"
#include "app/gui/image_view.h"
#include "app/gui/radio_group.h"

namespace km::gui {

class TOptionForm;
class TView3DForm;
class TCaptureForm;
class TCalibrationForm;

class TMainForm : public QWidget {
 public:
  // Client area 527 x 378 at screen position (588, 467).
  TMainForm(Context& ctx, TOptionForm& optionForm);

  // Handlers, as the controls call them.
  void Button1Click();  // LOAD
  void Button2Click();  // SCAN
  void Button3Click();  // SAVE
  void Button4Click();  // 設定: colour the mode fields, show the settings window
  void Button5Click();  // 3D: show the 3D window
  void FormResize();    // scroll box outer size into viewWidth / viewHeight
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(int x, int y);
  void Image1MouseUp(int x, int y);
  void Timer1Timer();

  // The 3D window the "3D" button opens and SCAN keeps up to date (none:
  // the button does nothing).
  void SetView3DForm(TView3DForm* form) { view3DForm_ = form; }
  // The Capture window the 撮影 button opens (none: the button does nothing).
  void SetCaptureForm(TCaptureForm* form) { captureForm_ = form; }
  void Button6Click();  // 撮影: show the Capture window
  // The Calibration window the 校正 button opens (none: the button does nothing).
  void SetCalibrationForm(TCalibrationForm* form) { calibrationForm_ = form; }
  void Button7Click();  // 校正: show the Calibration window

  // Controls, named as on the form.
  QFrame* Panel1;
  QPushButton* Button4;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  RadioGroup* RadioGroup1;
  QScrollArea* ScrollBox1;
  ImageView* Image1;
  QStatusBar* StatusBar1;
  QTimer* Timer1;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the panel, status bar and scroll box for the current client size.
  void ArrangeControls();
  // Runs one handler through the error display; the settings window shows
  // what the handler left in the model, error or not. False after an error.
  bool Run(const std::function<void()>& handler);

  Context& ctx_;
  TOptionForm& optionForm_;
  TView3DForm* view3DForm_ = nullptr;
  TCaptureForm* captureForm_ = nullptr;
  TCalibrationForm* calibrationForm_ = nullptr;
  std::string video_;  // the video LOAD chose; empty for frame files
};

}  // namespace km::gui
