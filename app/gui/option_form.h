#pragma once
// The settings window: a view of the settings model (ctx.settings). What the
// user types goes into the model at once; Refresh() shows what the logic
// wrote (texts, edit colours, radio indices, check boxes).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "app/context.h"
#include "app/gui/radio_group.h"

namespace km::gui {

class TOptionForm : public QWidget {
 public:
  // Created hidden; closing only hides it.
  explicit TOptionForm(Context& ctx);

  // Shows the model's current state. Safe to call from anywhere, also while
  // a refresh is running (then it does nothing).
  void Refresh();

  // Handlers, as the controls call them.
  void Button1Click();                   // 更新 (and a change of Mode): the calibration solve
  void Button2Click();                   // Ref_read: reference detection
  void Button3Click();                   // SAVE: settings file
  void Button4Click();                   // LOAD: settings file
  void RadioGroup2Click(int index);      // user clicked a Mode item
  void BackgroundButtonClick();          // browse for the laser-off frame
  void GeometryBoxActivated(int index);  // Geometry: 0 reference body, 1 calibration file
  void GeometryButtonClick();            // choose and read a scanner calibration file
  // Reads the scanner calibration file and makes it the Geometry; the
  // choice stays as it was when the file is not a calibration a scan can
  // use (the error shown). Returns whether it was taken.
  bool UseCalibrationFile(const std::string& path);

  // Edit1 .. Edit33 (nullptr at 0 and 28, which do not exist).
  QLineEdit* Edit(int n) const { return edits_.at(n); }

  // The colours of the two edit backgrounds: in use / left aside by the mode.
  static QColor WindowColour();
  static QColor BorderColour();

  RadioGroup* RadioGroup1;        // Output mode
  RadioGroup* RadioGroup2;        // Mode
  RadioGroup* RadioGroup3;        // Lighting
  QCheckBox* CheckBox1;           // 光傾き補正 (text in a separate label beside it)
  QCheckBox* CheckBox3;           // Filter
  QCheckBox* CheckBox4;           // 正面に向ける
  QCheckBox* CheckBox5;           // Sub-pixel
  QLabel* ResidualLabel;          // largest residual of the last solve; all five in its tooltip
  QComboBox* DetectorBox;         // Detector: standard, laser line
  QComboBox* LaserBox;            // the laser's colour
  QLineEdit* BackgroundEdit;      // laser-off frame
  QPushButton* BackgroundButton;  // browse for it
  QComboBox* GeometryBox;         // Geometry: reference body, calibration file
  QLabel* GeometryFileLabel;      // the calibration file's name
  QPushButton* GeometryButton;    // choose the calibration file
  QPushButton* Button1;           // 更新
  QPushButton* Button2;           // Ref_read
  QPushButton* Button3;           // SAVE
  QPushButton* Button4;           // LOAD

  // Told what Ref_read found, why a solve found no fit, and which settings
  // file LOAD or SAVE chose, for the main window's status bar.
  std::function<void(const QString&)> onStatus;

 private:
  // After a solve whose results are no fit: says why in the status bar
  // (onStatus) and in the residual's tooltip.
  void ReportFitProblem();
  QLineEdit* MakeEdit(int n, int x, int y, int width);
  QLabel* MakeLabel(const QString& text, int x, int y, int width, Qt::Alignment alignment = Qt::AlignLeft);
  void BuildReferenceGrid(int left, int top);
  bool Run(const std::function<void()>& handler);
  // The settings file's SAVE or LOAD, then the file in the status bar.
  void SettingsFileAction(bool save, const std::function<void()>& action);

  Context& ctx_;
  std::array<QLineEdit*, 34> edits_{};
  bool refreshing_ = false;
  // The calibration file chosen last, taken again when "Calibration file"
  // is chosen after "Reference body".
  std::string lastCalibrationFile_;
};

}  // namespace km::gui
