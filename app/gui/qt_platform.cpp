/*
 * Implements the desktop platform layer: the program's requests for messages, file dialogs,
 * caption, cursor, picture, scroll positions, timer and scan progress become calls on the attached
 * main and settings windows and on a replaceable dialog provider. Until Attach gives it windows,
 * or after Attach(nullptr, nullptr), the window-backed calls do nothing or return 0 or an empty
 * value. A file request goes through MakeSpec to the provider and comes back through Chosen, which
 * counts and records the choice and turns the path into bytes. Several calls first refresh the
 * settings window.
 */
#include "app/gui/qt_platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollBar>

#include "app/gui/main_form.h"
#include "app/gui/option_form.h"
#include "app/gui/scan_progress.h"
#include "app/ui_language.h"

namespace km::gui {

// Walks the pipe-separated list in pairs, so parts[i] is a description and parts[i + 1] its
// patterns, and stops when no pattern follows. Example: "Bitmap|*.bmp;*.dib|All|*.*" splits into 4
// parts; i = 0 yields "Bitmap (*.bmp *.dib)" with the description passed through
// TranslateFilterDescription, and i = 2 yields "All (*.*)". An empty string splits into one empty
// part and so gives no entries.
QStringList ConvertDialogFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList nameFilters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // Empty pieces from doubled or trailing semicolons are skipped, so "*.a;;*.b;" still becomes
    // "*.a *.b".
    const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
    nameFilters << QString("%1 (%2)").arg(TranslateFilterDescription(parts[i]), patterns);
  }
  return nameFilters;
}

// --- real dialogs ---

void QtDialogProvider::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, "Kel-Morph", text, QMessageBox::Ok, parent);
  box.exec();
}

namespace {
// Shared by OpenFile and SaveFile: open mode accepts only an existing file, save mode any name. A
// spec field left empty keeps the dialog's default. The result is nullopt on cancel or when
// nothing is selected, otherwise the first selected path.
std::optional<QString> RunFileDialog(QWidget* parent, const QtFileDialogSpec& spec,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt asks before overwriting by default; the question is turned off unless the spec asks for it.
  if (!spec.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(spec.nameFilters);
  if (!spec.selectedFilter.isEmpty()) dialog.selectNameFilter(spec.selectedFilter);
  if (!spec.directory.isEmpty()) dialog.setDirectory(spec.directory);
  if (!spec.fileName.isEmpty()) dialog.selectFile(spec.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}
}  // namespace

std::optional<QString> QtDialogProvider::OpenFile(QWidget* parent, const QtFileDialogSpec& spec) {
  return RunFileDialog(parent, spec, QFileDialog::AcceptOpen);
}

// Set up like RunFileDialog but in ExistingFiles mode and without a proposed file name; a
// cancelled dialog gives an empty list.
QStringList QtDialogProvider::OpenFiles(QWidget* parent, const QtFileDialogSpec& spec) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(spec.nameFilters);
  if (!spec.selectedFilter.isEmpty()) dialog.selectNameFilter(spec.selectedFilter);
  if (!spec.directory.isEmpty()) dialog.setDirectory(spec.directory);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

std::optional<QString> QtDialogProvider::SaveFile(QWidget* parent, const QtFileDialogSpec& spec) {
  return RunFileDialog(parent, spec, QFileDialog::AcceptSave);
}

// --- canvas ---

void ImageCanvas::ScheduleUpdate() {
  // update() only queues a repaint, so several drawing calls in a row are painted together; with
  // no view set, the drawing still lands in the raster.
  if (view_ != nullptr) view_->update();
}

void ImageCanvas::LineTo(int x, int y) {
  canvas_.LineTo(x, y);
  ScheduleUpdate();
}

void ImageCanvas::FrameRect(int x1, int y1, int x2, int y2) {
  canvas_.FrameRect(x1, y1, x2, y2);
  ScheduleUpdate();
}

void ImageCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  canvas_.Ellipse(x1, y1, x2, y2);
  ScheduleUpdate();
}

// --- platform ---

QtPlatform::QtPlatform(std::unique_ptr<DialogProvider> dialogs)
    : dialogs_(std::move(dialogs)), canvas_(&picture_) {}

QtPlatform::~QtPlatform() = default;

// Passing nullptr for both detaches the platform, and the canvas then draws without scheduling
// repaints.
void QtPlatform::Attach(TMainForm* mainForm, TOptionForm* optionForm) {
  mainForm_ = mainForm;
  optionForm_ = optionForm;
  canvas_.SetView(mainForm_ != nullptr ? mainForm_->Image1 : nullptr);
}

// A dialog opened while the settings window is active sits over it; with no active window the main
// window, possibly nullptr, is the parent.
QWidget* QtPlatform::DialogParent() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return mainForm_;
}

void QtPlatform::ShowMessage(const std::string& text) {
  // The settings window shows what the operation has changed so far.
  SettingsChanged();
  dialogs_->ShowMessage(DialogParent(), TranslateMessage(text));
}

// filterIndex counts from 1: with filters "A|*.a|B|*.b" and filterIndex 2 the dialog opens on the
// second entry, "B (*.b)" before translation; 0 or an index past the end leaves the dialog's own
// choice.
QtFileDialogSpec QtPlatform::MakeSpec(const FileDialogRequest& request) const {
  QtFileDialogSpec spec;
  spec.nameFilters = ConvertDialogFilter(request.filter);
  if (request.filterIndex >= 1 && request.filterIndex <= spec.nameFilters.size())
    spec.selectedFilter = spec.nameFilters[request.filterIndex - 1];
  // File names are bytes; Qt's own encoding of them both ways.
  spec.fileName = QFile::decodeName(QByteArray::fromStdString(request.fileName));
  spec.directory = QFile::decodeName(QByteArray::fromStdString(request.initialDir));
  // A dialog without a folder of its own, or with ".", opens in the current
  // directory, which the last dialog left at the folder it chose.
  if (spec.directory.isEmpty() || spec.directory == QLatin1String(".")) spec.directory = QDir::currentPath();
  spec.confirmOverwrite = request.overwritePrompt;
  return spec;
}

// A cancel passes through as nullopt and leaves the count and the last choice unchanged. The
// returned path is in the file system's byte encoding, matching what MakeSpec decoded.
std::optional<std::string> QtPlatform::Chosen(const std::optional<QString>& path, bool fromDialog) {
  if (!path) return std::nullopt;
  ++chosenCount_;
  lastChosen_ = *path;
  // A file dialog leaves the current directory at the folder it chose, so
  // that the next LOAD, SAVE or settings dialog opens there. Every file is
  // opened by its full path, so nothing else depends on it; a dropped file
  // chose no folder.
  if (fromDialog) QDir::setCurrent(QFileInfo(*path).absolutePath());
  return QFile::encodeName(*path).toStdString();
}

// A prepared drop answer is used once and cleared before Chosen, so the next call shows a real
// dialog; with fromDialog false the current directory stays where it was.
std::optional<std::string> QtPlatform::OpenFileDialog(const FileDialogRequest& request) {
  SettingsChanged();
  if (nextOpenAnswer_) {
    const QString path = *nextOpenAnswer_;
    nextOpenAnswer_.reset();
    return Chosen(path, false);
  }
  return Chosen(dialogs_->OpenFile(DialogParent(), MakeSpec(request)), true);
}

std::optional<std::string> QtPlatform::SaveFileDialog(const FileDialogRequest& request) {
  SettingsChanged();
  // Unlike the open dialog, no prepared answer is consulted here.
  return Chosen(dialogs_->SaveFile(DialogParent(), MakeSpec(request)), true);
}

void QtPlatform::SetCaption(const std::string& caption) {
  if (mainForm_ != nullptr) mainForm_->setWindowTitle(QString::fromStdString(caption));
}

std::string QtPlatform::Caption() const {
  return mainForm_ != nullptr ? mainForm_->windowTitle().toStdString() : std::string();
}

void QtPlatform::SetViewCursor(CursorShape shape) {
  if (mainForm_ == nullptr) return;
  // Only two shapes are told apart: the hourglass becomes the wait cursor, every other shape the
  // arrow.
  mainForm_->Image1->setCursor(shape == CursorShape::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor);
}

void QtPlatform::RepaintNow() {
  SettingsChanged();
  // repaint() paints at once instead of waiting for the event loop, so the window shows progress
  // during a long operation.
  if (mainForm_ != nullptr) mainForm_->repaint();
}

// The view draws on its own copy of the raster; pen colour and mode go back to black and copy for
// each new picture. With no main window only the copy and the pen reset happen.
void QtPlatform::ShowPicture(const Raster& raster) {
  picture_ = raster;
  canvas_.SetPenColour(Rgb{0, 0, 0});
  canvas_.SetPenMode(PenMode::Copy);
  if (mainForm_ == nullptr) return;
  mainForm_->Image1->SetPicture(&picture_);
  // The scroll box follows the new size and keeps its positions in range.
  mainForm_->Image1->ResizeForPicture(picture_.width, picture_.height);
}

// Scroll positions are picture pixels; the scroll bars count screen pixels
// of the zoomed view (the same at 100 %).
int QtPlatform::ScrollX() const {
  if (mainForm_ == nullptr) return 0;
  // Example: at zoom 2 a bar value of 300 reads as 150 picture pixels, and SetScrollX(150) writes
  // 300 back.
  return qRound(mainForm_->ScrollBox1->horizontalScrollBar()->value() / mainForm_->Image1->Zoom());
}

int QtPlatform::ScrollY() const {
  if (mainForm_ == nullptr) return 0;
  return qRound(mainForm_->ScrollBox1->verticalScrollBar()->value() / mainForm_->Image1->Zoom());
}

void QtPlatform::SetScrollX(int x) {
  if (mainForm_ != nullptr)
    mainForm_->ScrollBox1->horizontalScrollBar()->setValue(qRound(x * mainForm_->Image1->Zoom()));
}

void QtPlatform::SetScrollY(int y) {
  if (mainForm_ != nullptr)
    mainForm_->ScrollBox1->verticalScrollBar()->setValue(qRound(y * mainForm_->Image1->Zoom()));
}

void QtPlatform::StartTimer() {
  if (mainForm_ != nullptr) mainForm_->Timer1->start();
}

void QtPlatform::StopTimer() {
  if (mainForm_ != nullptr) mainForm_->Timer1->stop();
}

// With no main window this gives 0, the first entry's index.
int QtPlatform::AreaChoice() const { return mainForm_ != nullptr ? mainForm_->RadioGroup1->Index() : 0; }

void QtPlatform::ProfileScanned(int profile) {
  if (onProfileScanned) onProfileScanned(profile);
}

bool QtPlatform::ScanCancelRequested(int nextFrame, const std::string& nextPath) {
  // With no progress dialog set, between runs, a scan is never cancelled; otherwise Step shows the
  // next frame and reports a cancel.
  return scanProgress_ != nullptr && scanProgress_->Step(nextFrame, QString::fromStdString(nextPath));
}

void QtPlatform::SettingsChanged() {
  if (optionForm_ != nullptr) optionForm_->Refresh();
}

}  // namespace km::gui
