/*
 * Builds the main window with fixed geometry. An image view in a scroll box fills the left side, a
 * button panel with the Area group at its foot sits on the right, and a status bar runs along the
 * bottom. ArrangeControls and FormResize run on every resize, and FormResize records the visible
 * area in ctx_.calib. Buttons, pointer events and the timer hand their work to commands through
 * Run, which refreshes the option form and repaints the outlines afterwards. SCAN adds a progress
 * dialog, tells the 3D window when it begins and ends, and sums up why it stopped.
 */
#include "app/gui/main_form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

#include "app/area_selection.h"
#include "app/context.h"
#include "app/gui/calibration_form.h"
#include "app/gui/capture_form.h"
#include "app/gui/error_display.h"
#include "app/gui/option_form.h"
#include "app/gui/qt_platform.h"
#include "app/gui/scan_progress.h"
#include "app/gui/status_line.h"
#include "app/gui/view3d_form.h"
#include "app/gui/window_font.h"
#include "app/ui_language.h"
#include "app/window_commands.h"
#include "calib/settings_state.h"
#include "capture/video_input.h"
#include "export/save_command.h"
#include "frames/frame_loading.h"
#include "scan/scan_run.h"

namespace km::gui {

namespace {
constexpr int kPanelWidth = 56;
constexpr int kStatusBarHeight = 19;
constexpr int kAreaGroupHeight = 40;
// The lowest button's bottom edge (校正: 152 + 17) and the gap above the Area box.
constexpr int kButtonsBottom = 169;
constexpr int kGapAboveArea = 8;
// Narrower than this the status bar's texts are cut short.
constexpr int kMinimumWidth = 320;
// Image1's size until a frame is loaded.
constexpr int kBlankViewWidth = 2048;
constexpr int kBlankViewHeight = 1536;
}  // namespace

TMainForm::TMainForm(Context& ctx, TOptionForm& optionForm) : ctx_(ctx), optionForm_(optionForm) {
  setObjectName("MainForm");
  // "MainForm" in Japanese; the English windows carry the program's name
  // until the pointer read-out and SCAN's frame path replace it.
  setWindowTitle(QCoreApplication::translate("Captions", "MainForm"));
  setFont(WindowFont());

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // Every button is 41x17 at x 8, with tops 24 apart from 8 to 152.
  const auto makeButton = [this](const char* name, const QString& text, int top) {
    auto* button = new QPushButton(text, Panel1);
    button->setObjectName(name);
    button->setGeometry(8, top, 41, 17);
    return button;
  };
  Button4 = makeButton("Button4", QCoreApplication::translate("MainForm", "設定"), 8);
  Button1 = makeButton("Button1", "LOAD", 32);
  Button2 = makeButton("Button2", "SCAN", 56);
  Button3 = makeButton("Button3", "SAVE", 80);
  Button5 = makeButton("Button5", "3D", 104);
  Button6 = makeButton("Button6", QCoreApplication::translate("MainForm", "撮影"), 128);
  Button7 = makeButton("Button7", QCoreApplication::translate("MainForm", "校正"), 152);
  RadioGroup1 = new RadioGroup("Area", {"Scan", "Ref"}, 1, Panel1);
  RadioGroup1->setObjectName("RadioGroup1");
  // Area starts on Scan.
  RadioGroup1->SetIndex(0);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  // The view keeps its own size, so scroll bars appear whenever it is larger than the box.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without a parent; setWidget hands it to the scroll area.
  Image1 = new ImageView(nullptr);
  Image1->setObjectName("Image1");
  Image1->resize(kBlankViewWidth, kBlankViewHeight);
  ScrollBox1->setWidget(Image1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Runs Timer1Timer every 10 ms once started; it is not started here.
  Timer1->setInterval(10);

  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Image1->onMouseDown = [this](int x, int y) { Image1MouseDown(x, y); };
  Image1->onMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
  Image1->onMouseUp = [this](int x, int y) { Image1MouseUp(x, y); };
  // Leaving the view clears the pointer read-out.
  Image1->onLeave = [this] { ShowPointer(StatusBar1, std::nullopt); };
  // The marked rectangles, outlined over the picture.
  Image1->outlines = [this] {
    const auto outline = [](const PixelRect& r, QColor colour) {
      return ImageView::Outline{r.x1, r.y1, r.x2, r.y2, colour};
    };
    return std::vector<ImageView::Outline>{outline(ctx_.workspace.scanRect, ScanRectColour()),
                                           outline(ctx_.workspace.referenceRect, ReferenceRectColour())};
  };

  // Small enough for any screen, large enough that the Area box never covers
  // a button and the status bar stays.
  setMinimumSize(kMinimumWidth, kButtonsBottom + kGapAboveArea + kAreaGroupHeight + 1 + kStatusBarHeight);
  resize(527, 378);
  move(588, 467);
  ArrangeControls();
}

void TMainForm::ArrangeControls() {
  const int clientWidth = width();
  const int clientHeight = height();
  // Clamped so that a very short window gives no negative heights.
  const int aboveStatus = std::max(0, clientHeight - kStatusBarHeight);
  StatusBar1->setGeometry(0, aboveStatus, clientWidth, kStatusBarHeight);
  Panel1->setGeometry(clientWidth - kPanelWidth, 0, kPanelWidth, aboveStatus);
  // The group sits one pixel above the panel's bottom. At the starting height 378, aboveStatus is
  // 359 and the group's top is 318.
  RadioGroup1->setGeometry(1, std::max(0, aboveStatus - 1 - kAreaGroupHeight), kPanelWidth - 2,
                           kAreaGroupHeight);
  ScrollBox1->setGeometry(0, 0, std::max(0, clientWidth - kPanelWidth), aboveStatus);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeControls();
  FormResize();
}

// The refresh runs through RunHandler's callback and once more afterwards, so the option form
// matches the settings whether or not the handler failed.
bool TMainForm::Run(const std::function<void()>& handler) {
  const bool ok = RunHandler(ctx_.platform, handler, [this] { optionForm_.Refresh(); });
  optionForm_.Refresh();
  Image1->update();  // the rectangles' outlines
  return ok;
}

void TMainForm::Button1Click() {
  auto* platform = dynamic_cast<QtPlatform*>(&ctx_.platform);
  // A change in ChosenCount shows that LOAD's dialog really chose something.
  const int chosenBefore = platform != nullptr ? platform->ChosenCount() : 0;
  const bool ok = Run([this] { capture::LoadFrameOrVideoCommand(ctx_, video_); });
  // What LOAD loaded, or why the picture did not change; a cancelled dialog
  // leaves the status as it was.
  if (ok && platform != nullptr && platform->ChosenCount() != chosenBefore)
    StatusBar1->showMessage(LoadStatus(ctx_, platform->LastChosen()));
}
void TMainForm::Button2Click() {
  auto* platform = dynamic_cast<QtPlatform*>(&ctx_.platform);
  const bool withRectangle = !ctx_.workspace.scanRect.Empty();
  std::unique_ptr<ScanProgress> progress;
  if (withRectangle && platform != nullptr) {
    // The dialog's length is the number of sequence files, capped at MaxFrames.
    const int frames = CountSequenceFiles(ctx_.workspace.sequenceName, PointCloudStore::MaxFrames);
    progress = std::make_unique<ScanProgress>(
        this, QString::fromStdString(ComposeFramePath(ctx_.workspace.sequenceName, 0)), frames,
        [this](int k, const QString& file) {
          StatusBar1->showMessage(ScanFrameStatus(k, QFileInfo(file).fileName()));
        });
    platform->SetScanProgress(progress.get());
  }
  if (view3DForm_ != nullptr) view3DForm_->BeginScan();
  QString error;
  const bool ok = Run([this, &error] {
    try {
      if (video_.empty())
        ScanButtonCommand(ctx_);
      else
        capture::ScanVideoCommand(ctx_, video_);
    } catch (const std::exception& e) {
      // The translated message is kept for the summary, then rethrown so that Run records the
      // failure.
      error = TranslateMessage(e.what());
      throw;
    }
  });
  if (platform != nullptr) platform->SetScanProgress(nullptr);
  if (view3DForm_ != nullptr) Run([this] { view3DForm_->EndScan(); });
  // Cancelled is read before the dialog is destroyed.
  const bool cancelled = progress && progress->Cancelled();
  if (progress) {
    progress.reset();
    activateWindow();  // back from the dialog, so that the shortcuts work at once
  }
  // Without a scan rectangle, this message replaces any summary.
  if (!withRectangle) {
    StatusBar1->showMessage(
        QCoreApplication::translate("StatusLine", "スキャン範囲がありません (Area: Scan でドラッグ)"));
    return;
  }
  const int next = ctx_.workspace.frameCounter + 1;
  const std::string nextPath = ComposeFramePath(ctx_.workspace.sequenceName, next);
  // The first matching reason wins: error, cancel, frame limit, end of video, otherwise
  // StopAtFrame on the next path. With frameCounter 41, the next frame is 42.
  const ScanStop stop = !ok                                  ? ScanStop::Error
                        : cancelled                          ? ScanStop::Cancelled
                        : next >= PointCloudStore::MaxFrames ? ScanStop::LimitReached
                        : !video_.empty()                    ? ScanStop::VideoEnded
                                                             : StopAtFrame(nextPath);
  StatusBar1->showMessage(
      ScanSummaryStatus(ctx_, stop, QFileInfo(QString::fromStdString(nextPath)).fileName(), error));
}
void TMainForm::Button3Click() {
  std::optional<SavedModelFile> saved;
  Run([this, &saved] { saved = SaveButtonCommand(ctx_); });
  if (saved) StatusBar1->showMessage(SavedStatus(*saved));
}

void TMainForm::Button4Click() {
  Run([this] {
    ApplyModeColours(ctx_.settings);
    optionForm_.Refresh();
    optionForm_.show();
    optionForm_.raise();
    optionForm_.activateWindow();
  });
}

void TMainForm::Button5Click() {
  Run([this] {
    if (view3DForm_ != nullptr) view3DForm_->Open();
  });
}

void TMainForm::Button6Click() {
  // Nothing happens while no capture form is set.
  if (captureForm_ == nullptr) return;
  captureForm_->show();
  captureForm_->raise();
  captureForm_->activateWindow();
}

void TMainForm::Button7Click() {
  if (calibrationForm_ == nullptr) return;
  calibrationForm_->show();
  calibrationForm_->raise();
  calibrationForm_->activateWindow();
}

void TMainForm::FormResize() {
  // Outer size: the scroll box's frame and scroll bars included, in
  // picture pixels at the view's zoom (screen pixels at 100 %).
  ctx_.calib.viewWidth = qRound(ScrollBox1->width() / Image1->Zoom());
  ctx_.calib.viewHeight = qRound(ScrollBox1->height() / Image1->Zoom());
}

void TMainForm::Image1MouseDown(int x, int y) {
  Run([&] { km::Image1MouseDown(ctx_, x, y); });
}
void TMainForm::Image1MouseMove(int x, int y) {
  // The read-out is updated outside Run, so it follows the pointer even when the handler fails.
  ShowPointer(StatusBar1, QPoint(x, y));
  Run([&] { km::Image1MouseMove(ctx_, x, y); });
}
void TMainForm::Image1MouseUp(int x, int y) {
  Run([&] { km::Image1MouseUp(ctx_, x, y); });
}
void TMainForm::Timer1Timer() {
  Run([this] { km::Timer1Timer(ctx_); });
}

}  // namespace km::gui
