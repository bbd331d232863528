#pragma once
// Keyboard shortcuts and file drops of the two windows:
//   main window: Ctrl+O LOAD, Ctrl+S SAVE, F5 SCAN, Ctrl+, 設定; a dropped
//   frame (.jpg, .bmp, .png, .tif, .tiff) is loaded as if chosen in LOAD's dialog;
//   settings window: Ctrl+R Ref_read; a dropped .cfg is loaded as if chosen
//   in its LOAD's dialog.
// Esc cancels a running SCAN in its progress dialog.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace km::gui {

class QtPlatform;
class TMainForm;
class TOptionForm;

void AddWindowShortcuts(TMainForm& mainForm, TOptionForm& optionForm);

// Lets window take a dropped local file whose extension (lower case, no
// dot) is in extensions; onDrop gets its path.
void AcceptFileDrops(QWidget& window, const QStringList& extensions,
                     std::function<void(const QString&)> onDrop);

// The two windows' drops: through the platform's next open dialog, then the
// window's own LOAD handler.
void AddWindowDrops(QtPlatform& platform, TMainForm& mainForm, TOptionForm& optionForm);

}  // namespace km::gui
