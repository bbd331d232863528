/*
 * Implements the calibration window, which collects chessboard photos for one step, feeds them to
 * a CalibrationSession and solves once enough boards are found, then shows per-photo errors, the
 * overall RMS and the fitted values. session_ is created lazily by AddPhotos from the step, board
 * text, square size and options current at that moment. StartSession discards it whenever any of
 * those inputs change, so all photos in one session share one setup. calibration_ holds what Save
 * writes, either the file opened or the last solved result; hasCalibration_ gates Save and Use,
 * and savedPath_ is cleared on each new solve so Use saves first. Slow work runs through
 * RunWithProgress inside Run, whose false result the handlers treat as an error already shown.
 */
#include "app/gui/calibration_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>

#include "app/gui/error_display.h"
#include "app/gui/qt_platform.h"
#include "app/ui_language.h"
#include "chessboard/calibration_session.h"
#include "common/numbers.h"
#include "image_io/frame_formats.h"

namespace km::gui {
namespace {

// Translates in the "CalibrationForm" context, the same context the grid labels are marked with
// through QT_TRANSLATE_NOOP, so the marked strings and their lookups match.
QString Tr(const char* text) { return QCoreApplication::translate("CalibrationForm", text); }

QString Fixed(double value, int decimals) { return QString::fromStdString(FixedText(value, decimals)); }

// Three components joined by single spaces, each with the same number of decimals.
QString VectorText(const Vector3& v, int decimals) {
  return Fixed(v.x, decimals) + " " + Fixed(v.y, decimals) + " " + Fixed(v.z, decimals);
}

// Boards found before each step can be solved.
int BoardsNeeded(CalibrationStep step) { return step == CalibrationStep::Laser ? 2 : 3; }

// Runs work(0) .. work(count - 1) in order on another thread while a modal
// progress dialog (label(i) for item i) takes the input and the windows
// repaint; Cancel (when cancellable) stops after the item in work. The
// first exception of an item ends the run and is thrown here. Returns the
// items done.
int RunWithProgress(QWidget* parent, int count, const std::function<QString(int)>& label,
                    const std::function<void(int)>& work, bool cancellable = true) {
  QProgressDialog dialog(parent);
  dialog.setObjectName("CalibrationProgress");
  dialog.setWindowTitle(QCoreApplication::translate("CalibrationForm", "校正"));
  if (cancellable)
    dialog.setCancelButtonText(QCoreApplication::translate("CalibrationForm", "キャンセル"));
  else
    dialog.setCancelButton(nullptr);
  dialog.setWindowModality(Qt::ApplicationModal);
  // The dialog only appears when the run lasts past 300 ms, so a quick run shows no flashing
  // window.
  dialog.setMinimumDuration(300);
  // Auto close and auto reset are off so that reaching the maximum does not hide or reset the
  // dialog while the loop below still polls it.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setRange(0, count);
  dialog.setMinimumWidth(360);
  dialog.setValue(0);
  // The worker writes done and reads cancelled while this thread does the reverse, hence atomics;
  // error is written only by the worker and read only after get() has joined it.
  std::atomic<int> done{0};
  std::atomic<bool> cancelled{false};
  std::exception_ptr error;
  // The lambda captures locals by reference; they outlive it because this function does not return
  // before get() waits for the worker.
  auto worker = std::async(std::launch::async, [&] {
    try {
      // Cancellation is checked only between items, so an item that has started always runs to its
      // end.
      for (int i = 0; i < count && !cancelled; ++i) {
        work(i);
        ++done;
      }
    } catch (...) {
      error = std::current_exception();
    }
  });
  int shown = -1;
  // Polls every 15 ms instead of blocking, so this thread keeps dispatching events: repaints, and
  // input to the dialog's Cancel button.
  while (worker.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
    // Updates only when the count changes and stays below count, so label() is never called with
    // count itself; with count 3, the last label shown is label(2), "3 / 3".
    if (const int now = done; now != shown && now < count) {
      shown = now;
      dialog.setLabelText(label(now));
      dialog.setValue(now);
    }
    QCoreApplication::processEvents();
    // Only raises the flag; the worker sees it before starting its next item.
    if (dialog.wasCanceled()) cancelled = true;
  }
  // get() waits for the worker; an item's exception was already caught into error, so it is
  // rethrown here on the calling thread.
  worker.get();
  if (error) std::rethrow_exception(error);
  // Fewer than count when the run was cancelled or an item threw before the end.
  return done;
}

// Accepts COLSxROWS case-insensitively with spaces around the numbers: " 9 X 6 " gives (9, 6).
// "9x" splits into two parts but the empty one fails toInt, and "9x6x2" gives three parts; both
// yield nullopt.
std::optional<std::pair<int, int>> ParseBoard(const QString& text) {
  const QStringList parts = text.trimmed().toLower().split('x');
  if (parts.size() != 2) return std::nullopt;
  bool okColumns = false, okRows = false;
  const int columns = parts[0].trimmed().toInt(&okColumns), rows = parts[1].trimmed().toInt(&okRows);
  // The bounds 2 to 100 for each count match the message AddPhotos throws when parsing fails.
  if (!okColumns || !okRows || columns < 2 || rows < 2 || columns > 100 || rows > 100) return std::nullopt;
  return std::make_pair(columns, rows);
}

// The laser-off photo the Capture window writes beside a laser photo:
// Off0001.jpg beside Obj0001.jpg, when it exists; else empty.
QString LaserOffPartner(const QString& path) {
  // Matches "Obj" case-insensitively and replaces those three characters with "Off" in the same
  // directory, so Obj0001.jpg gives Off0001.jpg. The file must exist on disk, whether or not it
  // was selected; otherwise the result is empty and the photo has no background.
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (!name.startsWith("Obj", Qt::CaseInsensitive)) return {};
  const QString partner = info.dir().filePath("Off" + name.mid(3));
  return QFileInfo(partner).isFile() ? partner : QString();
}

// Whether the photo is a laser-off photo whose laser photo exists beside it.
bool IsLaserOffPhoto(const QString& path) {
  // The mirror test: Off0002.png counts as a background only when Obj0002.png exists on disk, so a
  // lone Off photo stays a photo of its own.
  const QFileInfo info(path);
  const QString name = info.fileName();
  return name.startsWith("Off", Qt::CaseInsensitive) &&
         QFileInfo(info.dir().filePath("Obj" + name.mid(3))).isFile();
}

bool IsPhotoFile(const QString& path) {
  // Decides by the lower-cased suffix alone, dot included, against the formats FindFrameFormat
  // knows; the file's content is not read.
  return FindFrameFormat(("." + QFileInfo(path).suffix().toLower()).toStdString()) != nullptr;
}

}  // namespace

TCalibrationForm::TCalibrationForm(Context& ctx) : ctx_(ctx) {
  setObjectName("CalibrationForm");
  setWindowTitle(QCoreApplication::translate("CalibrationForm", "校正"));
  // With this attribute off, closing this window does not count toward quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAcceptDrops(true);

  StepBox = new QComboBox(this);
  StepBox->setObjectName("StepBox");
  // The item order must follow CalibrationStep's values, since EnableControls and AddPhotos cast
  // currentIndex() straight to that enum.
  StepBox->addItems({QCoreApplication::translate("CalibrationForm", "カメラ"),
                     QCoreApplication::translate("CalibrationForm", "レーザー面"),
                     QCoreApplication::translate("CalibrationForm", "ターンテーブル")});
  BoardEdit = new QLineEdit("9x6", this);
  BoardEdit->setObjectName("BoardEdit");
  SquareBox = new QDoubleSpinBox(this);
  SquareBox->setObjectName("SquareBox");
  SquareBox->setRange(0.1, 1000);
  SquareBox->setDecimals(2);
  SquareBox->setValue(20);
  SquareBox->setSuffix(" mm");
  PlaneBox = new QSpinBox(this);
  PlaneBox->setObjectName("PlaneBox");
  // Only plane 1 until a calibration file is opened; OpenCalibration then widens the range to the
  // file's plane count plus one, the extra value adding a further plane.
  PlaneBox->setRange(1, 1);
  HeightBox = new QDoubleSpinBox(this);
  HeightBox->setObjectName("HeightBox");
  HeightBox->setRange(-1000, 1000);
  HeightBox->setDecimals(2);
  HeightBox->setSuffix(" mm");
  OpenButton = new QPushButton(QCoreApplication::translate("CalibrationForm", "開く..."), this);
  OpenButton->setObjectName("OpenButton");
  FileLabel = new QLabel(QCoreApplication::translate("CalibrationForm", "(新しい校正)"), this);
  FileLabel->setObjectName("FileLabel");
  AddButton = new QPushButton(QCoreApplication::translate("CalibrationForm", "写真を追加..."), this);
  AddButton->setObjectName("AddButton");
  ClearButton = new QPushButton(QCoreApplication::translate("CalibrationForm", "クリア"), this);
  ClearButton->setObjectName("ClearButton");
  PhotoList = new QListWidget(this);
  PhotoList->setObjectName("PhotoList");
  Picture = new QLabel(this);
  Picture->setObjectName("Picture");
  Picture->setMinimumSize(320, 240);
  Picture->setAlignment(Qt::AlignCenter);
  Picture->setStyleSheet("background: black");
  RmsLabel = new QLabel(this);
  RmsLabel->setObjectName("RmsLabel");
  RmsLabel->setWordWrap(true);
  ResultLabel = new QLabel(this);
  ResultLabel->setObjectName("ResultLabel");
  ResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SaveButton = new QPushButton(QCoreApplication::translate("CalibrationForm", "保存..."), this);
  SaveButton->setObjectName("SaveButton");
  UseButton = new QPushButton(QCoreApplication::translate("CalibrationForm", "スキャンに使う"), this);
  UseButton->setObjectName("UseButton");

  StepBox->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "手順: カメラ = 様々な向きのボードの写真 (3 枚以上) から焦点距離、主点、レンズの歪み。"
      "レーザー面 = ボードに当たったレーザー線の写真 (向きを変えて 2 枚以上)。"
      "ターンテーブル = 台に立てたボードを 3 つ以上の角度で撮った写真。"));
  BoardEdit->setToolTip(QCoreApplication::translate(
      "CalibrationForm", "チェッカーボードの内側の角の数: 横の列数 x 縦の行数 (9x6 など)。"));
  SquareBox->setToolTip(QCoreApplication::translate("CalibrationForm", "印刷したマスの一辺の長さ (mm)。"));
  PlaneBox->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "レーザー面の手順で設定する面: 1 = 最初のレーザー、面の数 + 1 = 2 本目のレーザーを加えます。"));
  HeightBox->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "ターンテーブルの手順: 台の面から最下段の内側の角までの高さ (mm)。原点は台の面に置かれます。"));
  OpenButton->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "始めにする校正ファイル (.json) を開きます。保存するとき、他の項目はそのまま残ります。"));
  AddButton->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "写真を追加します (このウィンドウへのドロップでも可)。レーザー面の手順では、Obj0001.jpg の横の "
      "Off0001.jpg をその背景 (レーザーを消した同じ向きの写真) にします。"));
  ClearButton->setToolTip(QCoreApplication::translate("CalibrationForm", "写真の一覧を空にします。"));
  SaveButton->setToolTip(
      QCoreApplication::translate("CalibrationForm", "校正ファイル (.json) を保存します。"));
  UseButton->setToolTip(QCoreApplication::translate(
      "CalibrationForm",
      "保存した校正ファイルを設定ウィンドウのジオメトリにします (まだなら先に保存します)。"));

  auto* grid = new QGridLayout;
  int row = 0;
  // Each call fills the next grid row: its label in column 0, the widget in column 1 and the
  // optional extra widget in column 2.
  const auto add = [&](const char* label, QWidget* w, QWidget* extra = nullptr) {
    grid->addWidget(new QLabel(Tr(label), this), row, 0);
    grid->addWidget(w, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
    ++row;
  };
  add(QT_TRANSLATE_NOOP("CalibrationForm", "校正ファイル"), FileLabel, OpenButton);
  add(QT_TRANSLATE_NOOP("CalibrationForm", "手順"), StepBox);
  add(QT_TRANSLATE_NOOP("CalibrationForm", "ボードの内側の角 (列x行)"), BoardEdit);
  add(QT_TRANSLATE_NOOP("CalibrationForm", "マスの一辺"), SquareBox);
  add(QT_TRANSLATE_NOOP("CalibrationForm", "レーザー面の番号"), PlaneBox);
  add(QT_TRANSLATE_NOOP("CalibrationForm", "最下段の角の高さ"), HeightBox);
  auto* photoButtons = new QHBoxLayout;
  photoButtons->addWidget(AddButton);
  photoButtons->addWidget(ClearButton);
  photoButtons->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(PhotoList, 1);
  middle->addWidget(Picture, 2);
  auto* saveButtons = new QHBoxLayout;
  saveButtons->addStretch(1);
  saveButtons->addWidget(SaveButton);
  saveButtons->addWidget(UseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(photoButtons);
  layout->addLayout(middle, 1);
  layout->addWidget(RmsLabel);
  layout->addWidget(ResultLabel);
  layout->addLayout(saveButtons);

  // A new step, board or option starts the photos anew.
  connect(StepBox, &QComboBox::activated, this, [this] { StartSession(); });
  // textEdited fires only on the user's typing, not on setText, while the spin boxes' valueChanged
  // also fires on programmatic changes such as a range clamp.
  connect(BoardEdit, &QLineEdit::textEdited, this, [this] { StartSession(); });
  for (QDoubleSpinBox* box : {SquareBox, HeightBox})
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { StartSession(); });
  connect(PlaneBox, &QSpinBox::valueChanged, this, [this] { StartSession(); });
  connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
  connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
  connect(UseButton, &QPushButton::clicked, this, [this] { UseButtonClick(); });
  // ShowPhotos's clear() and setCurrentRow() also trigger this, so the picture follows each list
  // rebuild.
  connect(PhotoList, &QListWidget::currentRowChanged, this, [this] { ShowSelectedPhoto(); });

  // Sets the initial prompt and enable states; with hasCalibration_ still false, Save and Use
  // start disabled.
  StartSession();
  resize(760, 640);
}

TCalibrationForm::~TCalibrationForm() = default;

bool TCalibrationForm::Run(const std::function<void()>& handler) {
  return RunHandler(ctx_.platform, handler);
}

// Drops the session and its photos but keeps calibration_ and hasCalibration_, so an opened or
// solved result survives a change of step or board.
void TCalibrationForm::StartSession() {
  session_.reset();
  PhotoList->clear();
  selectedPicture_ = QPixmap();
  Picture->clear();
  RmsLabel->setText(QCoreApplication::translate(
      "CalibrationForm", "チェッカーボードの写真を追加してください (ボタンまたはドロップ)"));
  ShowResult();
  EnableControls();
}

void TCalibrationForm::EnableControls() {
  const auto step = static_cast<CalibrationStep>(StepBox->currentIndex());
  PlaneBox->setEnabled(step == CalibrationStep::Laser);
  HeightBox->setEnabled(step == CalibrationStep::Turntable);
  ClearButton->setEnabled(PhotoList->count() > 0);
  // Save and Use depend on having a calibration, opened or solved, not on having photos.
  SaveButton->setEnabled(hasCalibration_);
  UseButton->setEnabled(hasCalibration_);
}

void TCalibrationForm::OpenButtonClick() {
  std::optional<std::string> chosen;
  Run([this, &chosen] {
    FileDialogRequest request;
    request.filter = "校正ファイル|*.json|全て|*.*";
    request.fileName = openedPath_.toStdString();
    chosen = ctx_.platform.OpenFileDialog(request);
  });
  // OpenCalibration runs after the dialog's handler so that it reports its own read errors through
  // its own Run.
  if (chosen) OpenCalibration(QString::fromStdString(*chosen));
}

bool TCalibrationForm::OpenCalibration(const QString& path) {
  const bool ok = Run([this, &path] {
    // If reading throws, the assignment never happens and the flags and paths below stay as they
    // were.
    calibration_ = ReadScannerCalibrationFile(path.toStdString());
    hasCalibration_ = true;
    // Both paths are set so that Use can hand this file on without saving it again, and Save
    // proposes its name.
    openedPath_ = savedPath_ = path;
  });
  if (ok) {
    FileLabel->setText(QFileInfo(path).fileName());
    FileLabel->setToolTip(path);
    // A file with one laser plane gives a range of 1 to 2.
    PlaneBox->setRange(1, static_cast<int>(calibration_.laserPlanes.size()) + 1);
    StartSession();
  }
  return ok;
}

void TCalibrationForm::AddButtonClick() {
  // A QtPlatform allows a multi-select dialog; any other platform goes through OpenFileDialog and
  // yields at most one file.
  auto* platform = dynamic_cast<QtPlatform*>(&ctx_.platform);
  QStringList paths;
  Run([&] {
    QtFileDialogSpec spec;
    spec.nameFilters = ConvertDialogFilter("画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|全て|*.*");
    if (platform != nullptr) {
      paths = platform->Dialogs().OpenFiles(this, spec);
    } else {
      FileDialogRequest request;
      request.filter = "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|全て|*.*";
      if (const auto chosen = ctx_.platform.OpenFileDialog(request)) paths << QString::fromStdString(*chosen);
    }
  });
  // A cancelled dialog leaves paths empty, and nothing happens.
  if (!paths.isEmpty()) AddPhotos(paths);
}

bool TCalibrationForm::AddPhotos(const QStringList& paths) {
  const bool ok = Run([&] {
    // The session is built from the controls' values at the first photo; later changes to them end
    // it through StartSession.
    if (!session_) {
      const auto board = ParseBoard(BoardEdit->text());
      if (!board)
        throw KelError(
            QCoreApplication::translate("CalibrationForm",
                                        "ボードには内側の角の数を 列x行 で入れてください (各 2 から 100)")
                .toStdString());
      CalibrationStepOptions options;
      // The laser index comes from the shared settings, not from a control of this window.
      options.laser = ctx_.settings.laser.index;
      options.plane = PlaneBox->value();
      options.cornerHeight = HeightBox->value();
      session_ = std::make_unique<CalibrationSession>(
          static_cast<CalibrationStep>(StepBox->currentIndex()),
          ChessboardSpec{board->first, board->second, SquareBox->value()}, calibration_, options);
    }
    CalibrationSession& session = *session_;
    // The laser step takes a laser-off photo beside a laser photo as its
    // background (the corners found on it, the line found on the
    // difference), not as a photo of its own.
    QStringList photos = paths, backgrounds;
    // Off photos are removed and backgrounds is filled index-aligned with photos, an empty entry
    // where no Off partner exists. Both decisions look at files on disk, not at the selection. In
    // the other steps backgrounds stays empty, so every photo goes through AddPhotoFile.
    if (session.Step() == CalibrationStep::Laser) {
      photos.removeIf(IsLaserOffPhoto);
      for (const QString& photo : photos) backgrounds << LaserOffPartner(photo);
    }
    try {
      RunWithProgress(
          this, static_cast<int>(photos.size()),
          [&photos](int i) {
            return QCoreApplication::translate("CalibrationForm", "写真 %1 / %2 を調べています\n%3")
                .arg(i + 1)
                .arg(photos.size())
                .arg(QFileInfo(photos[i]).fileName());
          },
          [&session, &photos, &backgrounds](int i) {
            const std::string path = photos[i].toStdString();
            if (backgrounds.isEmpty() || backgrounds[i].isEmpty()) {
              session.AddPhotoFile(path);
            } else {
              // The laser-off photo is read first; with cornersOnBackground, the corners are found
              // on it and the laser line on the difference from the laser photo.
              const Raster off = ReadCalibrationPhoto(backgrounds[i].toStdString());
              session.AddPhoto(path, ReadCalibrationPhoto(path), &off, /*cornersOnBackground=*/true);
            }
          });
    } catch (...) {
      // Lists the photos added before the failing one, then rethrows so Run reports the error and
      // returns false.
      ShowPhotos();  // the photos added before the error stay
      throw;
    }
  });
  ShowPhotos();
  // Solving is attempted only when every photo was added without error.
  if (ok) SolveIfReady();
  EnableControls();
  return ok;
}

void TCalibrationForm::SolveIfReady() {
  if (!session_) return;
  const int needed = BoardsNeeded(session_->Step());
  // With the camera step and 2 boards found, the label reports 2 found and 3 needed, and no solve
  // runs.
  if (session_->PhotosWithBoard() < needed) {
    RmsLabel->setText(
        QCoreApplication::translate("CalibrationForm", "ボードが見つかった写真: %1 枚 (%2 枚以上で解きます)")
            .arg(session_->PhotosWithBoard())
            .arg(needed));
    return;
  }
  QString problem;
  const bool ok = Run([&] {
    try {
      // One non-cancellable item so the window repaints during a solve that may take a while.
      RunWithProgress(
          this, 1, [](int) { return QCoreApplication::translate("CalibrationForm", "解いています..."); },
          [this](int) { session_->Solve(); }, /*cancellable=*/false);
    } catch (const ChessboardError& e) {
      // Photos that do not allow the step yet: said beside the list.
      problem = TranslateMessage(e.what());
    }
  });
  // A solved step replaces calibration_; savedPath_ is cleared so Use saves first, while
  // openedPath_ stays as Save's proposed name.
  if (ok && session_->Solved()) {
    calibration_ = session_->Result();
    hasCalibration_ = true;
    savedPath_.clear();
    FileLabel->setText(QCoreApplication::translate("CalibrationForm", "(保存していません)"));
  } else if (!problem.isEmpty()) {
    RmsLabel->setText(problem);
  }
  // When the step is solved, ShowPhotos overwrites RmsLabel with the RMS line, replacing any
  // board-count message.
  ShowPhotos();
  ShowResult();
  EnableControls();
}

// Rebuilds the list and keeps the selected row when it is still valid, else selects the last row,
// so a newly added photo is shown. With 3 rows and row 1 selected, row 1 stays; with no selection,
// row 2 is chosen; with no rows, -1 clears the picture.
void TCalibrationForm::ShowPhotos() {
  if (!session_) return;
  const int selected = PhotoList->currentRow();
  PhotoList->clear();
  for (const CalibrationPhoto& photo : session_->Photos()) {
    QString text = QFileInfo(QString::fromStdString(photo.path)).fileName() + ": ";
    // Three states: no corners found, corners but no error because the step is not solved yet, or
    // the per-photo error in pixels.
    if (!photo.corners)
      text += QCoreApplication::translate("CalibrationForm", "ボードが見つかりません");
    else if (!photo.errorPx)
      text += QCoreApplication::translate("CalibrationForm", "ボードあり");
    else if (session_->Step() == CalibrationStep::Laser)
      text += QCoreApplication::translate("CalibrationForm", "%1 px, レーザー線 %2 点")
                  .arg(Fixed(*photo.errorPx, 3))
                  .arg(photo.laserPoints.size());
    else
      text += QCoreApplication::translate("CalibrationForm", "%1 px").arg(Fixed(*photo.errorPx, 3));
    PhotoList->addItem(text);
  }
  const int count = PhotoList->count();
  PhotoList->setCurrentRow(selected >= 0 && selected < count ? selected : count - 1);
  // Each step reads its own result object: the camera RMS in pixels, the laser plane and turntable
  // RMS in millimetres.
  if (session_->Solved()) {
    switch (session_->Step()) {
      case CalibrationStep::Camera:
        RmsLabel->setText(QCoreApplication::translate("CalibrationForm", "RMS: %1 px")
                              .arg(Fixed(session_->CameraResult()->rms, 3)));
        break;
      case CalibrationStep::Laser: {
        const LaserPlaneFit& fit = *session_->LaserResult();
        RmsLabel->setText(
            QCoreApplication::translate("CalibrationForm", "RMS: %1 mm (%2 点、外れ値 %3 点を除外)")
                .arg(Fixed(fit.rmsDistance, 3))
                .arg(fit.pointsUsed)
                .arg(fit.pointsRejected));
        break;
      }
      case CalibrationStep::Turntable:
        RmsLabel->setText(QCoreApplication::translate("CalibrationForm", "RMS: %1 mm")
                              .arg(Fixed(session_->TurntableResult()->rmsDistance, 3)));
        break;
    }
  }
}

// Lists whatever calibration_ holds, from the file or from the last solve; with no calibration the
// label is emptied.
void TCalibrationForm::ShowResult() {
  QStringList lines;
  if (hasCalibration_) {
    const ScannerCalibration& c = calibration_;
    if (const auto& k = c.camera) {
      lines << QCoreApplication::translate("CalibrationForm", "カメラ (%1 x %2): fx %3  fy %4  cx %5  cy %6")
                   .arg(c.width)
                   .arg(c.height)
                   .arg(Fixed(k->fx, 3), Fixed(k->fy, 3), Fixed(k->cx, 3), Fixed(k->cy, 3));
      // The five distortion coefficients in index order 0 to 4, with six decimals.
      lines << QString("    k1 %1  k2 %2  p1 %3  p2 %4  k3 %5")
                   .arg(Fixed(k->distortion[0], 6), Fixed(k->distortion[1], 6), Fixed(k->distortion[2], 6),
                        Fixed(k->distortion[3], 6), Fixed(k->distortion[4], 6));
    }
    // Planes are numbered from 1, as PlaneBox counts them.
    for (size_t i = 0; i < c.laserPlanes.size(); ++i)
      lines << QCoreApplication::translate("CalibrationForm", "レーザー面 %1: n %2  d %3 mm")
                   .arg(i + 1)
                   .arg(VectorText(c.laserPlanes[i].normal, 6), Fixed(c.laserPlanes[i].d, 3));
    if (c.turntable)
      lines << QCoreApplication::translate("CalibrationForm", "ターンテーブル: 原点 %1 mm  軸 %2")
                   .arg(VectorText(c.turntable->origin, 3), VectorText(c.turntable->axis, 6));
  }
  ResultLabel->setText(lines.join('\n'));
}

void TCalibrationForm::ShowSelectedPhoto() {
  const int row = PhotoList->currentRow();
  if (!session_ || row < 0 || row >= static_cast<int>(session_->Photos().size())) {
    selectedPicture_ = QPixmap();
    Picture->clear();
    return;
  }
  const CalibrationPhoto& photo = session_->Photos()[static_cast<size_t>(row)];
  Raster r;
  try {
    // The photo is reread from disk on each selection rather than kept in memory; a read failure
    // shows a message instead of a picture.
    r = ReadCalibrationPhoto(photo.path);
  } catch (const std::exception&) {
    Picture->setText(QCoreApplication::translate("CalibrationForm", "写真を読み込めません"));
    return;
  }
  // The QImage wraps r.pixels as 3-byte BGR rows with a stride of width * 3; fromImage copies it
  // into a pixmap while r is still alive.
  QImage image(r.pixels.data(), r.width, r.height, r.width * 3, QImage::Format_BGR888);
  selectedPicture_ = QPixmap::fromImage(image);
  {
    QPainter painter(&selectedPicture_);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales with the photo: 1 up to 640 px wide, 3 at 1920 px.
    const double pen = std::max(1.0, r.width / 640.0);
    if (photo.corners) {
      // Each row of corners in a colour of its own, joined in the board's order.
      const int columns = session_->Board().columns;
      const auto& corners = *photo.corners;
      for (size_t i = 0; i < corners.size(); ++i) {
        // Corners come in row-major order, `columns` per row; the hue steps 47 degrees per row and
        // wraps, so row 8 gets 376 % 360 = 16.
        const int boardRow = static_cast<int>(i) / columns;
        const QColor colour = QColor::fromHsv((boardRow * 47) % 360, 255, 230);
        painter.setPen(QPen(colour, pen));
        const QPointF p(corners[i].x, corners[i].y);
        painter.drawEllipse(p, 3 * pen, 3 * pen);
        // Each corner joins the next, including the last of one row to the first of the next,
        // tracing the board's order.
        if (i + 1 < corners.size()) painter.drawLine(p, QPointF(corners[i + 1].x, corners[i + 1].y));
      }
    }
    // Laser points are 3D; they are projected with the solved camera, so they are drawn only once
    // the result has a camera.
    if (!photo.laserPoints.empty() && session_->Result().camera) {
      painter.setPen(QPen(Qt::green, 2 * pen));
      for (const Vector3& point : photo.laserPoints) {
        const ImagePoint p = session_->Result().camera->Project(point);
        painter.drawPoint(QPointF(p.x, p.y));
      }
    }
  }
  // Drawing happens at full resolution and only the displayed copy is scaled, so resizeEvent can
  // rescale from selectedPicture_ without loss.
  Picture->setPixmap(selectedPicture_.scaled(Picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TCalibrationForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!selectedPicture_.isNull())
    Picture->setPixmap(
        selectedPicture_.scaled(Picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TCalibrationForm::ClearButtonClick() { StartSession(); }

// The proposed name is the last saved path, else the opened path, else a default. The write runs
// inside the handler, so a failed write returns false and leaves savedPath_ unchanged.
bool TCalibrationForm::SaveButtonClick() {
  if (!hasCalibration_) return false;
  std::optional<std::string> chosen;
  const bool ok = Run([this, &chosen] {
    FileDialogRequest request;
    request.filter = "校正ファイル|*.json|全て|*.*";
    const QString proposed = !savedPath_.isEmpty() ? savedPath_ : openedPath_;
    request.fileName = proposed.isEmpty() ? "scanner-calibration.json" : proposed.toStdString();
    request.overwritePrompt = true;
    chosen = ctx_.platform.SaveFileDialog(request);
    if (chosen) WriteScannerCalibrationFile(calibration_, *chosen);
  });
  // A cancelled dialog also returns false, which stops UseButtonClick.
  if (!ok || !chosen) return false;
  savedPath_ = QString::fromStdString(*chosen);
  FileLabel->setText(QFileInfo(savedPath_).fileName());
  FileLabel->setToolTip(savedPath_);
  return true;
}

void TCalibrationForm::UseButtonClick() {
  // With no save since the last solve or open, Save runs first; a cancelled or failed save ends
  // here.
  if (savedPath_.isEmpty() && !SaveButtonClick()) return;
  if (onUseForScanning) onUseForScanning(savedPath_.toStdString());
}

void TCalibrationForm::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data == nullptr || !data->hasUrls()) return;
  // The drag is accepted as soon as one local photo file is among the URLs; otherwise it is left
  // unaccepted and no drop follows.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && IsPhotoFile(url.toLocalFile())) return event->acceptProposedAction();
}

void TCalibrationForm::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && IsPhotoFile(url.toLocalFile())) paths << url.toLocalFile();
  // A drop with no photo files is not accepted.
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // Sorting by path keeps numbered photos in order, so Obj0001 comes before Obj0002.
  paths.sort();  // a file manager hands the files in the order it likes
  // After the drop has ended: the photos take a while, and the program the
  // files were dragged from waits for the drop's answer.
  QTimer::singleShot(0, this, [this, paths] { AddPhotos(paths); });
}

}  // namespace km::gui
