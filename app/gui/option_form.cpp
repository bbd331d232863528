/*
 * Builds the settings window at fixed pixel positions, widening it only as far as the calibration
 * result row needs, and keeps its controls a view of ctx.settings. Most control signals write
 * straight into the model, and each write is guarded by refreshing_ so nothing reaches the model
 * while Refresh is filling the controls. Actions that can fail go through Run, which reports
 * errors and then refreshes, so the window shows what the handler left in the model. The solve,
 * reference detection and the settings file report to the main window only through onStatus.
 */
#include "app/gui/option_form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "app/context.h"
#include "app/gui/error_display.h"
#include "app/gui/qt_platform.h"
#include "app/gui/status_line.h"
#include "app/gui/window_font.h"
#include "app/ui_language.h"
#include "calib/calibration_residuals.h"
#include "calib/calibration_solve.h"
#include "calib/settings_file.h"
#include "camera/scanner_calibration.h"
#include "scan/reference_detection.h"

namespace km::gui {

namespace {
// Height of every line edit, the background path edit included.
constexpr int kEditHeight = 20;
// Vertical pitch of the reference grid rows: a 20-pixel edit plus a 4-pixel gap, so the six rows
// take 6 × 24 = 144 pixels below the headings.
constexpr int kRowStep = 24;
}  // namespace

// Read from the default palette at each call, so it follows the running style rather than a fixed
// value.
QColor TOptionForm::WindowColour() { return QPalette().color(QPalette::Active, QPalette::Base); }
// A grey look-alike of the active window border.
QColor TOptionForm::BorderColour() { return QColor(0xB4, 0xB4, 0xB4); }

// Controls are created and placed first, then the signals are connected, then one Refresh fills
// them from the model. The connection loop reads edits_, so it must run after every MakeEdit.
TOptionForm::TOptionForm(Context& ctx) : QWidget(nullptr), ctx_(ctx) {
  setObjectName("OptionForm");
  setWindowTitle(QCoreApplication::translate("Captions", "OptionForm"));
  setFont(WindowFont());
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);

  // Left column: how the object moves, the step edits, the stripe threshold
  // and the kind of light.
  RadioGroup2 = new RadioGroup("Mode", {"Rotation", "Slide", "Scan"}, 1, this);
  RadioGroup2->setObjectName("RadioGroup2");
  RadioGroup2->setGeometry(8, 4, 121, 66);
  // Edit1 and Edit2 sit side by side above their unit labels; the number passed is the edit's slot
  // in edits_ and its model field, not its place on the window.
  MakeEdit(1, 8, 76, 57);
  MakeEdit(2, 72, 76, 57);
  MakeLabel(QCoreApplication::translate("OptionForm", "deg"), 8, 98, 57, Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "mm"), 72, 98, 57, Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "最低差分値"), 8, 122, 64);
  MakeEdit(33, 76, 120, 53);
  RadioGroup3 = new RadioGroup("Lighting", {"Slit", "Step"}, 2, this);
  RadioGroup3->setObjectName("RadioGroup3");
  RadioGroup3->setGeometry(8, 146, 121, 38);
  // The box is 16 pixels wide with no text; its caption is the separate label to its right, which
  // does not toggle the box when clicked.
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(8, 192, 16, 18);
  MakeLabel(QCoreApplication::translate("OptionForm", "光傾き補正"), 26, 192, 100);

  // Middle column: the model export.
  RadioGroup1 = new RadioGroup("Output mode", {"VRML1", "VRML2", "DXF", "MQO", "RAW CSV"}, 1, this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setGeometry(138, 4, 121, 98);
  MakeLabel("Error threshold", 138, 106, 121);
  MakeEdit(3, 138, 122, 121);
  MakeLabel("Max polygon length", 138, 146, 121);
  MakeEdit(4, 138, 162, 121);
  CheckBox3 = new QCheckBox("Filter", this);
  CheckBox3->setObjectName("CheckBox3");
  // Sub-pixel beside Filter, each as wide as its text.
  const int filterWidth = std::min(CheckBox3->sizeHint().width(), 60);
  // With Filter capped at 60 pixels, Sub-pixel starts no further right than 138 + 60 + 4 = 202.
  CheckBox3->setGeometry(138, 188, filterWidth, 18);
  CheckBox5 = new QCheckBox("Sub-pixel", this);
  CheckBox5->setObjectName("CheckBox5");
  // Free space reaches to the reference table's buttons at x = 470.
  CheckBox5->setGeometry(138 + filterWidth + 4, 188, std::min(CheckBox5->sizeHint().width(), 120), 18);
  CheckBox4 = new QCheckBox(QCoreApplication::translate("OptionForm", "正面に向ける"), this);
  CheckBox4->setObjectName("CheckBox4");
  CheckBox4->setGeometry(138, 208, 121, 18);

  // Every button shares the 22-pixel height; only name, text, position and width vary.
  const auto makeButton = [this](const char* name, const QString& text, int x, int y, int width) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setGeometry(x, y, width, 22);
    return button;
  };

  // The bottom row sets the window's width. Each calibration result edit
  // shows a general number text of 16 characters whole ("1483.89013671875"):
  // the text at the window font, the frame on both sides and the line
  // edit's 2-pixel inner margins, with a pixel to spare for the caret.
  // Labels take only their text's width.
  const QFontMetrics metrics(font());
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // For example, an '8' advance of 7 pixels and a 1-pixel frame give 16 × 7 + 2 + 4 + 1 = 119
  // pixels.
  const int resultWidth = metrics.horizontalAdvance(QString(16, QChar('8'))) + 2 * frame + 2 * 2 + 1;
  const char* resultLabels[] = {"XL:", "h:", "Z0:", "f:"};
  int resultLabelWidths[4];
  // Starts at the 8-pixel left margin. Each group adds its label, a 2-pixel gap, the edit and an
  // 8-pixel gap, the same steps the placement loop below takes, so the two must stay in step.
  int rowWidth = 8;
  for (int i = 0; i < 4; ++i) {
    resultLabelWidths[i] = metrics.horizontalAdvance(resultLabels[i]) + 2;
    rowWidth += resultLabelWidths[i] + 2 + resultWidth + 8;
  }
  const int button1Width = 56;
  const int residualWidth = metrics.horizontalAdvance("99.99 px") + 4;
  // With label widths summing to 60 and 119-pixel edits, the row is 8 + 60 + 4 × 129 = 584. A
  // 54-pixel residual then gives 584 + 54 + 4 + 56 + 8 = 706, wider than 532.
  const int formWidth = std::max(532, rowWidth + residualWidth + 4 + button1Width + 8);

  // Right: the reference points and the settings file, against the right
  // edge.
  const int right = formWidth - 532;
  BuildReferenceGrid(268 + right, 4);
  Button3 = makeButton("Button3", "SAVE", 320 + right, 200, 60);
  Button4 = makeButton("Button4", "LOAD", 386 + right, 200, 60);
  Button2 = makeButton("Button2", "Ref_read", 452 + right, 200, 72);

  // Bottom: the calibration results.
  const int resultTop = 236;
  int left = 8;
  for (int i = 0; i < 4; ++i) {
    MakeLabel(resultLabels[i], left, resultTop + 2, resultLabelWidths[i], Qt::AlignRight);
    MakeEdit(29 + i, left + resultLabelWidths[i] + 2, resultTop, resultWidth);
    left += resultLabelWidths[i] + 2 + resultWidth + 8;
  }
  // Button1 and the residual label are placed from the right edge, so they end the row whatever
  // the label widths are.
  Button1 = makeButton("Button1", QCoreApplication::translate("OptionForm", "更新"),
                       formWidth - 8 - button1Width, resultTop - 1, button1Width);
  ResidualLabel = MakeLabel("", formWidth - 8 - button1Width - 4 - residualWidth, resultTop + 2,
                            residualWidth, Qt::AlignRight);
  ResidualLabel->setObjectName("ResidualLabel");

  // Below them: the stripe detector, the laser's colour and the laser-off
  // frame it subtracts.
  const int detectorTop = resultTop + 30;
  // Text advance plus 4 pixels, so a label just fits its text.
  const auto labelWidth = [&metrics](const QString& text) { return metrics.horizontalAdvance(text) + 4; };
  left = 8;
  const QString detectorText = QCoreApplication::translate("OptionForm", "検出器");
  MakeLabel(detectorText, left, detectorTop + 2, labelWidth(detectorText));
  left += labelWidth(detectorText) + 2;
  DetectorBox = new QComboBox(this);
  DetectorBox->setObjectName("DetectorBox");
  DetectorBox->addItems({QCoreApplication::translate("OptionForm", "標準"),
                         QCoreApplication::translate("OptionForm", "レーザー線")});
  // Each combo box is as wide as its size hint, which follows its longest item, and the next label
  // starts 8 pixels after it.
  DetectorBox->setGeometry(left, detectorTop, DetectorBox->sizeHint().width(), 22);
  left += DetectorBox->width() + 8;
  const QString laserText = QCoreApplication::translate("OptionForm", "レーザー");
  MakeLabel(laserText, left, detectorTop + 2, labelWidth(laserText));
  left += labelWidth(laserText) + 2;
  LaserBox = new QComboBox(this);
  LaserBox->setObjectName("LaserBox");
  LaserBox->addItems(
      {QCoreApplication::translate("OptionForm", "赤"), QCoreApplication::translate("OptionForm", "緑"),
       QCoreApplication::translate("OptionForm", "青"), QCoreApplication::translate("OptionForm", "白")});
  LaserBox->setGeometry(left, detectorTop, LaserBox->sizeHint().width(), 22);
  left += LaserBox->width() + 8;
  const QString backgroundText = QCoreApplication::translate("OptionForm", "背景");
  MakeLabel(backgroundText, left, detectorTop + 2, labelWidth(backgroundText));
  left += labelWidth(backgroundText) + 2;
  const int browseWidth =
      metrics.horizontalAdvance(QCoreApplication::translate("OptionForm", "参照...")) + 16;
  BackgroundButton = makeButton("BackgroundButton", QCoreApplication::translate("OptionForm", "参照..."),
                                formWidth - 8 - browseWidth, detectorTop, browseWidth);
  BackgroundEdit = new QLineEdit(this);
  BackgroundEdit->setObjectName("BackgroundEdit");
  // The path edit fills the space from its label to 4 pixels before the browse button, which is
  // anchored 8 pixels from the right edge.
  BackgroundEdit->setGeometry(left, detectorTop + 1, formWidth - 8 - browseWidth - 4 - left, kEditHeight);

  // Below them: the geometry the scan triangulates with.
  const int geometryTop = detectorTop + 30;
  left = 8;
  const QString geometryText = QCoreApplication::translate("OptionForm", "ジオメトリ");
  MakeLabel(geometryText, left, geometryTop + 2, labelWidth(geometryText));
  left += labelWidth(geometryText) + 2;
  GeometryBox = new QComboBox(this);
  GeometryBox->setObjectName("GeometryBox");
  GeometryBox->addItems({QCoreApplication::translate("OptionForm", "基準体"),
                         QCoreApplication::translate("OptionForm", "校正ファイル")});
  GeometryBox->setGeometry(left, geometryTop, GeometryBox->sizeHint().width(), 22);
  left += GeometryBox->width() + 8;
  const QString loadText = QCoreApplication::translate("OptionForm", "読込...");
  const int loadWidth = metrics.horizontalAdvance(loadText) + 16;
  GeometryButton = makeButton("GeometryButton", loadText, formWidth - 8 - loadWidth, geometryTop, loadWidth);
  // The file label fills the space between the Geometry box and the load button in the same way.
  GeometryFileLabel = MakeLabel("", left, geometryTop + 2, formWidth - 8 - loadWidth - 4 - left);
  GeometryFileLabel->setObjectName("GeometryFileLabel");

  // The height is 236 + 30 + 30 + 30 = 326; a fixed size keeps the hand-placed layout from being
  // stretched.
  setFixedSize(formWidth, geometryTop + 30);

  // Slots with no edit are skipped. Each lambda captures its own n, so typing in EditN writes only
  // settings.Edit(N).text; textEdited fires on typing, not on setText.
  for (int n = 1; n <= 33; ++n) {
    if (QLineEdit* edit = edits_[n]) {
      connect(edit, &QLineEdit::textEdited, this, [this, n](const QString& text) {
        if (!refreshing_) ctx_.settings.Edit(n).text = text.toStdString();
      });
    }
  }
  // Output mode and Lighting only store the index; Mode goes through RadioGroup2Click because a
  // change of mode also runs the solve.
  RadioGroup1->onItemClicked = [this](int index) {
    if (!refreshing_) ctx_.settings.RadioGroup1.index = index;
  };
  RadioGroup2->onItemClicked = [this](int index) { RadioGroup2Click(index); };
  RadioGroup3->onItemClicked = [this](int index) {
    if (!refreshing_) ctx_.settings.RadioGroup3.index = index;
  };
  // A pointer to member lets one lambda serve all four boxes; clicked fires on user clicks, not on
  // setChecked.
  const auto bindCheckBox = [this](QCheckBox* box, bool SettingsState::*tick) {
    connect(box, &QCheckBox::clicked, this, [this, tick](bool checked) {
      if (!refreshing_) ctx_.settings.*tick = checked;
    });
  };
  bindCheckBox(CheckBox1, &SettingsState::CheckBox1);
  bindCheckBox(CheckBox3, &SettingsState::CheckBox3);
  bindCheckBox(CheckBox4, &SettingsState::CheckBox4);
  bindCheckBox(CheckBox5, &SettingsState::CheckBox5);
  // Refresh runs even on an unchanged index, because the detector decides whether the laser colour
  // and background controls are enabled.
  connect(DetectorBox, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) ctx_.settings.detector.index = index;
    Refresh();
  });
  connect(LaserBox, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) ctx_.settings.laser.index = index;
  });
  connect(BackgroundEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) ctx_.settings.background = text.toStdString();
  });
  connect(BackgroundButton, &QPushButton::clicked, this, [this] { BackgroundButtonClick(); });
  connect(GeometryBox, &QComboBox::activated, this, [this](int index) { GeometryBoxActivated(index); });
  connect(GeometryButton, &QPushButton::clicked, this, [this] { GeometryButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

  Refresh();
}

// edits_.at throws std::out_of_range for n outside 0 to 33. Registering the edit in its slot is
// what lets Refresh and the connection loop find it.
QLineEdit* TOptionForm::MakeEdit(int n, int x, int y, int width) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString("Edit%1").arg(n));
  edit->setGeometry(x, y, width, kEditHeight);
  edits_.at(n) = edit;
  return edit;
}

// Vertical centring is always added to the alignment asked for, and every label is 16 pixels tall.
QLabel* TOptionForm::MakeLabel(const QString& text, int x, int y, int width, Qt::Alignment alignment) {
  auto* label = new QLabel(text, this);
  label->setGeometry(x, y, width, 16);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

// Row index r below 5 uses screen edits 5 + 2r and 6 + 2r and real edits 17 + 2r and 18 + 2r; for
// example, row 2 (r = 1) uses 7, 8, 19 and 20. The centre row uses 15, 16 and 27. The real columns
// start 52 + 96 + 8 = 156 pixels right of left, so at left = 268 the last edit ends at 268 + 156 +
// 96 = 520.
void TOptionForm::BuildReferenceGrid(int left, int top) {
  const int rowLabelWidth = 52;
  const int editWidth = 48;
  const int screenLeft = left + rowLabelWidth;
  const int realLeft = screenLeft + 2 * editWidth + 8;
  MakeLabel(QCoreApplication::translate("OptionForm", "画面座標"), screenLeft, top, 2 * editWidth,
            Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "実座標"), realLeft, top, 2 * editWidth,
            Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "X座標"), screenLeft, top + 16, editWidth,
            Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "Y座標"), screenLeft + editWidth, top + 16, editWidth,
            Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "Y座標"), realLeft, top + 16, editWidth,
            Qt::AlignHCenter);
  MakeLabel(QCoreApplication::translate("OptionForm", "Z座標"), realLeft + editWidth, top + 16, editWidth,
            Qt::AlignHCenter);
  // Rows 1 to 5 and the rotation centre: screen X, screen Y, real Y, real Z.
  const int rowTop = top + 34;
  for (int row = 0; row < 6; ++row) {
    const int y = rowTop + row * kRowStep;
    const QString label =
        row < 5 ? QString::number(row + 1) : QCoreApplication::translate("OptionForm", "回転中心");
    MakeLabel(label, left, y + 2, rowLabelWidth - 4, Qt::AlignRight);
    const int screenX = row < 5 ? 5 + 2 * row : 15;
    const int realY = row < 5 ? 17 + 2 * row : 27;
    MakeEdit(screenX, screenLeft, y, editWidth);
    MakeEdit(screenX + 1, screenLeft + editWidth, y, editWidth);
    MakeEdit(realY, realLeft, y, editWidth);
    // The rotation centre has no real Z: it is taken as 0.
    if (row < 5) MakeEdit(realY + 1, realLeft + editWidth, y, editWidth);
  }
}

// refreshing_ is held for the whole pass, so handlers reached from the setters leave the model
// alone, and a nested Refresh returns at once.
void TOptionForm::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const SettingsState& model = ctx_.settings;
  for (int n = 1; n <= 33; ++n) {
    QLineEdit* edit = edits_[n];
    if (edit == nullptr) continue;
    const QString text = QString::fromStdString(model.Edit(n).text);
    // Only on a change: setText moves the caret to the end.
    if (edit->text() != text) edit->setText(text);
    // Window colour marks an edit in use and grey one the mode leaves aside. The palette is
    // replaced only when its colour differs.
    const QColor colour = model.Edit(n).colour == EditColour::Window ? WindowColour() : BorderColour();
    if (edit->palette().color(QPalette::Base) != colour) {
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Base, colour);
      edit->setPalette(palette);
    }
  }
  RadioGroup1->SetIndex(model.RadioGroup1.index);
  RadioGroup2->SetIndex(model.RadioGroup2.index);
  RadioGroup3->SetIndex(model.RadioGroup3.index);
  CheckBox1->setChecked(model.CheckBox1);
  CheckBox3->setChecked(model.CheckBox3);
  CheckBox4->setChecked(model.CheckBox4);
  CheckBox5->setChecked(model.CheckBox5);
  DetectorBox->setCurrentIndex(model.detector.index);
  LaserBox->setCurrentIndex(model.laser.index);
  const QString background = QString::fromStdString(model.background);
  if (BackgroundEdit->text() != background) BackgroundEdit->setText(background);
  // Colour and laser-off frame are the laser-line detector's.
  const bool laserLine = model.detector.index == kDetectorLaserLine;
  LaserBox->setEnabled(laserLine);
  BackgroundEdit->setEnabled(laserLine);
  BackgroundButton->setEnabled(laserLine);
  // The file in use, else the one chosen last (not in use).
  const bool calibrated = !model.calibrationFile.empty();
  // Remembering the file lets a later switch back to "calibration file" reuse it without a dialog.
  if (calibrated) lastCalibrationFile_ = model.calibrationFile;
  GeometryBox->setCurrentIndex(calibrated ? 1 : 0);
  const QString geometryFile = QString::fromStdString(lastCalibrationFile_);
  // The label shows only the file name, with the full path in the tooltip, and stays visible but
  // disabled while the reference body is in use.
  GeometryFileLabel->setText(QFileInfo(geometryFile).fileName());
  GeometryFileLabel->setToolTip(geometryFile);
  GeometryFileLabel->setEnabled(calibrated);
  // With residuals present, the tooltip lists each one as "residual i" counted from 1, and the
  // label shows the largest. Without them, the label is blank and the tooltip explains what it
  // will show.
  if (const auto& residuals = ctx_.calib.residualsPx) {
    QString tip;
    for (size_t i = 0; i < residuals->size(); ++i) {
      if (i > 0) tip += '\n';
      tip += QString("residual %1: %2").arg(i + 1).arg(QString::fromStdString(ResidualText((*residuals)[i])));
    }
    ResidualLabel->setText(QString::fromStdString(ResidualText(LargestResidual(*residuals))));
    ResidualLabel->setToolTip(tip);
  } else {
    ResidualLabel->clear();
    ResidualLabel->setToolTip(
        QCoreApplication::translate("ToolTips", "最後の校正の最大残差 (画素)。5 つ全部はここに出ます。"));
  }
  refreshing_ = false;
}

// RunHandler is given Refresh for its error path; the second Refresh covers success. The result is
// RunHandler's success flag.
bool TOptionForm::Run(const std::function<void()>& handler) {
  const bool ok = RunHandler(ctx_.platform, handler, [this] { Refresh(); });
  Refresh();
  return ok;
}

// The dialog opens on the current background path. A cancelled dialog returns no value and leaves
// the setting as it was; Run's refresh puts a chosen path in the edit.
void TOptionForm::BackgroundButtonClick() {
  Run([this] {
    FileDialogRequest request;
    request.filter = "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|全て|*.*";
    request.fileName = ctx_.settings.background;
    if (const auto chosen = ctx_.platform.OpenFileDialog(request)) ctx_.settings.background = *chosen;
  });
}

// Choosing "calibration file" while one is already in use does nothing. When no file is in use,
// the last one is reused or, failing that, a dialog opens. If that dialog is cancelled or the file
// is rejected, the model still has no file, so the next Refresh sets the box back to index 0.
void TOptionForm::GeometryBoxActivated(int index) {
  if (refreshing_) return;
  if (index == 0) {
    ctx_.settings.calibrationFile.clear();
    Refresh();
  } else if (ctx_.settings.calibrationFile.empty()) {
    if (lastCalibrationFile_.empty())
      GeometryButtonClick();
    else
      UseCalibrationFile(lastCalibrationFile_);
  }
}

// The dialog runs inside Run so its errors are shown. The chosen file is read outside it, so
// UseCalibrationFile reports its own errors. The final Refresh resets the Geometry box when
// nothing was taken.
void TOptionForm::GeometryButtonClick() {
  std::optional<std::string> chosen;
  Run([this, &chosen] {
    FileDialogRequest request;
    request.filter = "校正ファイル|*.json|全て|*.*";
    request.fileName = lastCalibrationFile_;
    chosen = ctx_.platform.OpenFileDialog(request);
  });
  if (chosen) UseCalibrationFile(*chosen);
  Refresh();
}

// The path is stored last, after reading and both checks, so an exception from any of them leaves
// the previous Geometry as it was.
bool TOptionForm::UseCalibrationFile(const std::string& path) {
  return Run([this, &path] {
    const ScannerCalibration calibration = ReadScannerCalibrationFile(path);
    // What every mode's scan needs; the turntable or slide its mode needs
    // is asked when the scan starts.
    if (!calibration.camera) ThrowCalibrationFileError(path, "no \"camera_matrix\" (run calibrate-camera)");
    if (calibration.laserPlanes.empty())
      ThrowCalibrationFileError(path, "no \"laser_planes\" (run calibrate-laser)");
    ctx_.settings.calibrationFile = path;
  });
}

// The fit report runs after Run's refresh, so its tooltip replaces the one Refresh set.
void TOptionForm::Button1Click() {
  Run([this] { OptionButton1Click(ctx_); });
  ReportFitProblem();
}
// outcome stays empty when DetectReference throws, so a failed read sends no status. A fit is
// checked only when a reference was found.
void TOptionForm::Button2Click() {
  std::optional<ReferenceOutcome> outcome;
  Run([this, &outcome] { outcome = DetectReference(ctx_); });
  if (outcome && onStatus) onStatus(ReferenceStatus(ctx_, *outcome));
  if (outcome == ReferenceOutcome::Found) ReportFitProblem();
}

// An empty problem text means the solve fits; the tooltip and status are then left as they are.
void TOptionForm::ReportFitProblem() {
  // The results stay as the search left them; the status says they are no fit.
  const std::string problem = CalibrationFitProblem(ctx_.calib);
  if (problem.empty()) return;
  const QString text = TranslateMessage(problem);
  ResidualLabel->setToolTip(text);
  if (onStatus) onStatus(text);
}
void TOptionForm::Button3Click() {
  SettingsFileAction(true, [this] { SaveSettingsFile(ctx_); });
}
void TOptionForm::Button4Click() {
  SettingsFileAction(false, [this] { LoadSettingsFile(ctx_); });
}

// A change in the platform's chosen count shows that a dialog really chose a file. A cancelled
// dialog, a failed action or a non-Qt platform sends no status.
void TOptionForm::SettingsFileAction(bool save, const std::function<void()>& action) {
  auto* platform = dynamic_cast<QtPlatform*>(&ctx_.platform);
  const int chosenBefore = platform != nullptr ? platform->ChosenCount() : 0;
  const bool ok = Run(action);
  if (ok && platform != nullptr && platform->ChosenCount() != chosenBefore && onStatus)
    onStatus(SettingsFileStatus(save, platform->LastChosen()));
}

// The guard keeps a Mode change that comes from Refresh from running SetModeIndex and its solve
// again.
void TOptionForm::RadioGroup2Click(int index) {
  if (refreshing_) return;
  // A click on the item already selected changes nothing and solves nothing.
  Run([this, index] { SetModeIndex(ctx_, index); });
  ReportFitProblem();
}

}  // namespace km::gui
