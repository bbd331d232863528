/*
 * Builds the capture window's controls and connects them to a scanner board and a frame source: a
 * camera or video file opened by path, or the camera of a simulated scanner. Connect opens both
 * inside Run, which hands the work to RunHandler and calls SwitchOff on a connected board when it
 * fails. On success a 50 ms timer drives PreviewFrame, which draws the line detector's points on
 * each frame and shows the frame rate. CaptureAndScan connects if needed, stops the preview and
 * drives a capture run into the scan, telling the 3D window when the scan begins and ends. board_
 * alone decides Connected, and Disconnect resets board_, source_ and simulated_ together.
 */
#include "app/gui/capture_form.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/gui/error_display.h"
#include "app/gui/qt_platform.h"
#include "app/gui/scan_progress.h"
#include "app/gui/view3d_form.h"
#include "app/ui_language.h"
#include "capture/capture_run.h"
#include "capture/line_preview.h"
#include "capture/simulated_scanner.h"
#include "devices/board_dialect.h"
#include "devices/device_list.h"
#include "devices/frame_source.h"
#include "devices/scanner_board.h"

namespace km::gui {
namespace {

// Item data of the camera list's last entry. Choosing it opens a file dialog. While it is still
// selected, Connect opens nothing and returns false, because board_ stays null.
constexpr const char* kVideoFileItem = "video";
// Each jog button asks the board for its current Angle plus or minus this many degrees, so a right
// jog at 350 asks for 360; no wrap-around is applied here.
constexpr double kJogDegrees = 10;

}  // namespace

TCaptureForm::TCaptureForm(Context& ctx) : ctx_(ctx), linePreview_(std::make_unique<capture::LinePreview>()) {
  setObjectName("CaptureForm");
  setWindowTitle(QCoreApplication::translate("CaptureForm", "撮影"));
  CameraBox = new QComboBox(this);
  BoardBox = new QComboBox(this);
  SizeBox = new QComboBox(this);
  for (const char* size : {"640x480", "1280x720", "1920x1080"}) SizeBox->addItem(size);
  // Index 1, 1280x720, is the default. Connect splits this text at 'x' to get the width and
  // height.
  SizeBox->setCurrentIndex(1);
  ExposureSlider = new QSlider(Qt::Horizontal, this);
  ExposureSlider->setRange(0, 1000);
  ExposureSlider->setValue(150);
  GainSlider = new QSlider(Qt::Horizontal, this);
  GainSlider->setRange(0, 255);
  GainSlider->setValue(0);
  ConnectButton = new QPushButton(QCoreApplication::translate("CaptureForm", "接続"), this);
  Laser1Box = new QCheckBox(QCoreApplication::translate("CaptureForm", "レーザー 1"), this);
  Laser2Box = new QCheckBox(QCoreApplication::translate("CaptureForm", "レーザー 2"), this);
  JogLeftButton = new QPushButton(QCoreApplication::translate("CaptureForm", "◀ 10°"), this);
  JogRightButton = new QPushButton(QCoreApplication::translate("CaptureForm", "10° ▶"), this);
  FramesBox = new QSpinBox(this);
  FramesBox->setRange(1, PointCloudStore::MaxFrames);
  FramesBox->setValue(200);
  StepBox = new QDoubleSpinBox(this);
  StepBox->setRange(0.05, 180);
  StepBox->setDecimals(3);
  StepBox->setValue(1.8);
  StepBox->setSuffix("°");
  FolderEdit = new QLineEdit(this);
  FolderButton = new QPushButton(QCoreApplication::translate("CaptureForm", "参照..."), this);
  CaptureButton = new QPushButton(QCoreApplication::translate("CaptureForm", "撮影してスキャン"), this);
  Preview = new QLabel(this);
  Preview->setMinimumSize(320, 240);
  Preview->setAlignment(Qt::AlignCenter);
  Preview->setStyleSheet("background: black");
  RateLabel = new QLabel(this);
  StatusLabel = new QLabel(this);
  StatusLabel->setWordWrap(true);
  // Connect starts this timer and Disconnect stops it. At 50 ms it allows at most about 20
  // previews a second.
  PreviewTimer = new QTimer(this);
  PreviewTimer->setInterval(50);

  auto* grid = new QGridLayout;
  int row = 0;
  // Puts a translated label in column 0, the widget in column 1 and an optional extra widget in
  // column 2, then moves to the next row. The QT_TRANSLATE_NOOP markers below only mark the
  // strings; the translation happens here.
  const auto add = [&](const char* label, QWidget* w, QWidget* extra = nullptr) {
    grid->addWidget(new QLabel(QCoreApplication::translate("CaptureForm", label), this), row, 0);
    grid->addWidget(w, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
    ++row;
  };
  add(QT_TRANSLATE_NOOP("CaptureForm", "カメラ"), CameraBox);
  add(QT_TRANSLATE_NOOP("CaptureForm", "スキャナーボード"), BoardBox, ConnectButton);
  add(QT_TRANSLATE_NOOP("CaptureForm", "サイズ"), SizeBox);
  add(QT_TRANSLATE_NOOP("CaptureForm", "露出"), ExposureSlider);
  add(QT_TRANSLATE_NOOP("CaptureForm", "ゲイン"), GainSlider);
  auto* lasers = new QHBoxLayout;
  lasers->addWidget(Laser1Box);
  lasers->addWidget(Laser2Box);
  lasers->addWidget(JogLeftButton);
  lasers->addWidget(JogRightButton);
  // The lasers-and-jog row bypasses add, so it advances row itself and spans all three columns.
  grid->addLayout(lasers, row++, 0, 1, 3);
  add(QT_TRANSLATE_NOOP("CaptureForm", "フレーム数"), FramesBox);
  add(QT_TRANSLATE_NOOP("CaptureForm", "ステップ角"), StepBox);
  add(QT_TRANSLATE_NOOP("CaptureForm", "保存先"), FolderEdit, FolderButton);
  grid->addWidget(CaptureButton, row++, 0, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Preview, 1);
  layout->addWidget(RateLabel);
  layout->addWidget(StatusLabel);

  // Connect's result is discarded here; a failure leaves the button reading 接続.
  connect(ConnectButton, &QPushButton::clicked, this,
          [this] { Connected() ? Disconnect() : (void)Connect(); });
  connect(PreviewTimer, &QTimer::timeout, this, [this] { PreviewFrame(); });
  for (auto [box, laser] : {std::pair{Laser1Box, 1}, std::pair{Laser2Box, 2}}) {
    // The init-capture copies the laser number into each lambda. A toggle does nothing while no
    // board is connected.
    connect(box, &QCheckBox::toggled, this, [this, laser = laser](bool on) {
      if (board_) Run([&] { board_->SetLaser(laser, on); });
    });
  }
  for (auto [button, sign] : {std::pair{JogLeftButton, -1.0}, std::pair{JogRightButton, 1.0}}) {
    connect(button, &QPushButton::clicked, this, [this, sign = sign] {
      if (board_) Run([&] { board_->MoveTo(board_->Angle() + sign * kJogDegrees); });
    });
  }
  connect(FolderButton, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(
        this, QCoreApplication::translate("CaptureForm", "保存先"), FolderEdit->text());
    if (!dir.isEmpty()) FolderEdit->setText(dir);
  });
  // The chosen file is inserted at the video item's index, with its path as both text and data, so
  // the video item moves down one place. Connect then passes the path to OpenFrameSource as the
  // camera. A cancelled dialog leaves the video item selected.
  connect(CameraBox, &QComboBox::activated, this, [this](int index) {
    if (CameraBox->itemData(index).toString() != kVideoFileItem) return;
    const QString file = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("CaptureForm", "動画ファイル"), {},
        QCoreApplication::translate("CaptureForm", "動画ファイル") + " (*.mp4 *.avi *.mkv *.mov *.webm)");
    if (file.isEmpty()) return;
    CameraBox->insertItem(index, file, file);
    CameraBox->setCurrentIndex(index);
  });
  connect(CaptureButton, &QPushButton::clicked, this, [this] { CaptureAndScan(); });
  FindDevices();
  resize(520, 640);
}

TCaptureForm::~TCaptureForm() { Disconnect(); }

// Clears and refills both lists. Each found device's data is its path, and its text is the path
// followed by two spaces and any description. The simulated scanner comes next, and in the camera
// list the video item comes last.
void TCaptureForm::FindDevices() {
  CameraBox->clear();
  for (const auto& c : devices::FindCameras())
    CameraBox->addItem(QString::fromStdString(c.path + (c.description.empty() ? "" : "  " + c.description)),
                       QString::fromStdString(c.path));
  CameraBox->addItem(QCoreApplication::translate("CaptureForm", "シミュレーションスキャナー"),
                     kSimulatedDevice);
  CameraBox->addItem(QCoreApplication::translate("CaptureForm", "動画ファイル..."), kVideoFileItem);
  BoardBox->clear();
  for (const auto& p : devices::FindSerialPorts())
    BoardBox->addItem(QString::fromStdString(p.path + (p.description.empty() ? "" : "  " + p.description)),
                      QString::fromStdString(p.path));
  BoardBox->addItem(QCoreApplication::translate("CaptureForm", "シミュレーションスキャナー"),
                    kSimulatedDevice);
  // The simulated scanner first when there is no camera.
  if (devices::FindCameras().empty()) {
    // FindCameras is called a second time here. When it finds nothing, both lists start on the
    // simulated scanner.
    CameraBox->setCurrentIndex(CameraBox->findData(kSimulatedDevice));
    BoardBox->setCurrentIndex(BoardBox->findData(kSimulatedDevice));
  }
}

// Every board action and connect step goes through here. A false result means RunHandler saw a
// failure, and the board is switched off before returning.
bool TCaptureForm::Run(const std::function<void()>& handler) {
  const bool ok = RunHandler(ctx_.platform, handler);
  if (!ok && board_) board_->SwitchOff();
  return ok;
}

bool TCaptureForm::Connect() {
  // Reconnecting first drops the old board, source and simulation, so nothing from an earlier
  // connection survives.
  Disconnect();
  const bool ok = Run([this] {
    const QStringList size = SizeBox->currentText().split('x');
    // A missing part of the size gives an empty string, which toInt turns into 0.
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    const std::string camera = CameraBox->currentData().toString().toStdString();
    const std::string board = BoardBox->currentData().toString().toStdString();
    if (camera == kVideoFileItem) return;
    std::string port = board;
    const bool simCamera = camera == kSimulatedDevice;
    // One simulated scanner serves whichever side is simulated. Its size is raised to at least
    // 640x480, so 1920x1080 stays as it is. It takes the step and frame count current at connect
    // time; changes made later do not reach it.
    if (simCamera || board == kSimulatedDevice) {
      simulated_ = capture::MakeSimulatedScanner(synth::SynthObjectKind::Vase, std::max(width, 640),
                                                 std::max(height, 480), StepBox->value(), FramesBox->value(),
                                                 1, false);
      // The simulated board is reached through its own PortPath, so ScannerBoard opens a serial
      // link just as it would for hardware.
      if (board == kSimulatedDevice) port = simulated_->board->PortPath();
    }
    if (!simCamera) {
      devices::CameraSettings settings;
      settings.width = width;
      settings.height = height;
      settings.exposure = ExposureSlider->value();
      settings.gain = GainSlider->value();
      source_ = devices::OpenFrameSource(camera, settings);
    }
    devices::BoardOptions options;
    // The simulated board gets no pause when its motor switches on.
    if (board == kSimulatedDevice) options.motorOnPauseSeconds = 0;
    board_ = std::make_unique<devices::ScannerBoard>(devices::OpenSerialLink(port, devices::kDefaultBaud),
                                                     options);
    board_->Connect();
  });
  // This also covers the video item's early return, where the lambda succeeds but creates no
  // board; everything half-opened is dropped.
  if (!ok || !board_) {
    board_.reset();
    source_.reset();
    simulated_.reset();
    return false;
  }
  ConnectButton->setText(QCoreApplication::translate("CaptureForm", "切断"));
  StatusLabel->setText(QString::fromStdString(board_->Banner()));
  // The frame rate is counted from this moment, for each connection.
  rateClock_.start();
  rateFrames_ = 0;
  PreviewTimer->start();
  return true;
}

void TCaptureForm::Disconnect() {
  // The timer stops first so that no PreviewFrame runs on a source that is about to be freed.
  PreviewTimer->stop();
  if (board_) board_->SwitchOff();
  board_.reset();
  source_.reset();
  simulated_.reset();
  // board_ is already null here, so the toggled handlers send nothing to a board.
  Laser1Box->setChecked(false);
  Laser2Box->setChecked(false);
  ConnectButton->setText(QCoreApplication::translate("CaptureForm", "接続"));
}

void TCaptureForm::PreviewFrame() {
  // The simulated camera is used only when no real source was opened. A simulated board with a
  // real camera previews the real camera. CaptureAndScan makes the same choice.
  devices::FrameSource* source = simulated_ && !source_ ? simulated_->camera.get() : source_.get();
  if (source == nullptr) return;
  devices::SourceFrame frame;
  bool got = false;
  // A failed read or a missing frame stops the preview until the next Connect.
  if (!Run([&] { got = source->Next(frame); }) || !got) {
    PreviewTimer->stop();
    return;
  }
  const Raster& r = frame.raster;
  // The QImage wraps the raster's bytes as BGR, 3 bytes a pixel with no row padding. The pixmap is
  // drawn on before scaling, so the detected points use raster coordinates.
  QImage image(r.pixels.data(), r.width, r.height, r.width * 3, QImage::Format_BGR888);
  QPixmap picture = QPixmap::fromImage(image);
  {
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::green, 2));
    // The line the scan's detector finds, in the scan rectangle.
    for (const capture::PreviewPoint& p : linePreview_->Detect(r, ctx_.workspace.scanRect, ctx_.settings))
      painter.drawPoint(QPointF(p.column, p.row));
  }
  Preview->setPixmap(picture.scaled(Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ++rateFrames_;
  // This is the average since Connect, not a recent rate. For example, 100 frames in 5 s shows
  // 20.0.
  const double seconds = rateClock_.elapsed() / 1000.0;
  if (seconds > 0)
    RateLabel->setText(
        QCoreApplication::translate("CaptureForm", "%1 フレーム/秒").arg(rateFrames_ / seconds, 0, 'f', 1));
}

bool TCaptureForm::CaptureAndScan() {
  if (!Connected() && !Connect()) return false;
  PreviewTimer->stop();
  auto* platform = dynamic_cast<QtPlatform*>(&ctx_.platform);
  std::unique_ptr<ScanProgress> progress;
  if (platform != nullptr) {
    // The dialog gets the folder's first file path and the frame count. Its per-frame callback
    // does nothing here.
    progress = std::make_unique<ScanProgress>(this, FolderEdit->text() + "/Obj0001.jpg", FramesBox->value(),
                                              [](int, const QString&) {});
    platform->SetScanProgress(progress.get());
  }
  if (view3DForm_ != nullptr) view3DForm_->BeginScan();
  int taken = 0;
  const bool ok = Run([&] {
    capture::CaptureOptions options;
    options.directory = FolderEdit->text().toStdString();
    // An empty folder field writes to a relative folder named capture.
    if (options.directory.empty()) options.directory = "capture";
    options.frames = FramesBox->value();
    options.stepDegrees = StepBox->value();
    devices::FrameSource* source = simulated_ && !source_ ? simulated_->camera.get() : source_.get();
    capture::CaptureRun run(*source, *board_, options);
    run.PrepareFolder();
    // When the simulated set-up fails, the lambda returns without scanning, taken stays 0 and Run
    // reports success.
    if (simulated_ && !source_ && !capture::SetUpSimulatedScan(ctx_, *simulated_, options.directory)) return;
    // Writes the step angle into settings edit 1, with up to 10 significant digits; 1.8 becomes
    // "1.8".
    ctx_.settings.Edit(1).text = QString::number(options.stepDegrees, 'g', 10).toStdString();
    try {
      capture::CaptureAndScan(ctx_, run, {});
    } catch (...) {
      taken = run.StepsDone();
      throw;
    }
    taken = run.StepsDone();
  });
  // The progress dialog is unhooked from the platform before it is destroyed below.
  if (platform != nullptr) platform->SetScanProgress(nullptr);
  if (view3DForm_ != nullptr) Run([this] { view3DForm_->EndScan(); });
  progress.reset();
  StatusLabel->setText(QCoreApplication::translate("CaptureForm", "%1 フレームを撮影しました").arg(taken));
  // After a fault the board is in doubt: connect again to go on.
  if (!ok) Disconnect();
  return ok;
}

}  // namespace km::gui
