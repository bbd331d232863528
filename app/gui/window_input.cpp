/*
 * Connects keyboard shortcuts and file drops to the two windows' click handlers. Each shortcut is
 * a QShortcut owned by its window. Each window gets one DropFilter, installed on the window and on
 * its line edits, which accepts a drag only if it carries exactly one local file with a listed
 * extension. On a drop, the callback gives the platform the file's absolute path for its next open
 * dialog, then calls the window's LOAD handler.
 */
#include "app/gui/window_input.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include "app/gui/main_form.h"
#include "app/gui/option_form.h"
#include "app/gui/qt_platform.h"
#include "image_io/frame_formats.h"

namespace km::gui {

namespace {

void AddShortcut(QWidget& window, const QKeySequence& keys, std::function<void()> action) {
  auto* shortcut = new QShortcut(keys, &window);
  // The window is the connection's context, so the action is dropped along with the window.
  QObject::connect(shortcut, &QShortcut::activated, &window, std::move(action));
}

// Takes drag-enter and drop events of its window.
class DropFilter : public QObject {
 public:
  DropFilter(QWidget& window, QStringList extensions, std::function<void(const QString&)> onDrop)
      : QObject(&window), extensions_(std::move(extensions)), onDrop_(std::move(onDrop)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Enter and move are answered alike, so a drag that qualifies is accepted wherever it moves
    // over the window.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      // Drags that do not qualify fall through to the normal handling, which lets an edit take
      // plain text.
      if (DroppedPath(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedPath(drop->mimeData());
      if (path.isEmpty()) return false;
      drop->acceptProposedAction();
      onDrop_(path);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // The one local file of the drop with an accepted extension, or empty.
  QString DroppedPath(const QMimeData* data) const {
    // A drag with several files or none is refused as a whole.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    // The suffix is lowercased before the lookup, so .JPG matches "jpg".
    return extensions_.contains(QFileInfo(path).suffix().toLower()) ? path : QString();
  }

  QStringList extensions_;
  std::function<void(const QString&)> onDrop_;
};

}  // namespace

void AddWindowShortcuts(TMainForm& mainForm, TOptionForm& optionForm) {
  AddShortcut(mainForm, QKeySequence(Qt::CTRL | Qt::Key_O), [&mainForm] { mainForm.Button1Click(); });
  AddShortcut(mainForm, QKeySequence(Qt::CTRL | Qt::Key_S), [&mainForm] { mainForm.Button3Click(); });
  AddShortcut(mainForm, QKeySequence(Qt::Key_F5), [&mainForm] { mainForm.Button2Click(); });
  AddShortcut(mainForm, QKeySequence(Qt::CTRL | Qt::Key_Comma), [&mainForm] { mainForm.Button4Click(); });
  AddShortcut(optionForm, QKeySequence(Qt::CTRL | Qt::Key_R), [&optionForm] { optionForm.Button2Click(); });
}

void AcceptFileDrops(QWidget& window, const QStringList& extensions,
                     std::function<void(const QString&)> onDrop) {
  // Without this flag the window gets no drag events for the filter to see.
  window.setAcceptDrops(true);
  auto* filter = new DropFilter(window, extensions, std::move(onDrop));
  window.installEventFilter(filter);
  // An edit would take a dropped file's path as text: a file of the kind
  // the window loads is the window's drop there too.
  for (QLineEdit* edit : window.findChildren<QLineEdit*>()) edit->installEventFilter(filter);
}

void AddWindowDrops(QtPlatform& platform, TMainForm& mainForm, TOptionForm& optionForm) {
  QStringList frameExtensions;
  // Each extension drops its first character, the leading dot, so ".tiff" becomes "tiff".
  for (const FrameFormatInfo& format : FrameFormats())
    frameExtensions << QString::fromLatin1(format.extension.substr(1).data(),
                                           static_cast<qsizetype>(format.extension.size() - 1));
  // LOAD takes videos too.
  frameExtensions << "mp4"
                  << "avi"
                  << "mkv"
                  << "mov"
                  << "webm";
  AcceptFileDrops(mainForm, frameExtensions, [&platform, &mainForm](const QString& path) {
    // The path is made absolute before it becomes the dialog's answer.
    platform.AnswerNextOpenDialog(QFileInfo(path).absoluteFilePath());
    mainForm.Button1Click();
  });
  AcceptFileDrops(optionForm, {"cfg"}, [&platform, &optionForm](const QString& path) {
    platform.AnswerNextOpenDialog(QFileInfo(path).absoluteFilePath());
    optionForm.Button4Click();
  });
}

}  // namespace km::gui
