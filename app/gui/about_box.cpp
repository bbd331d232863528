/*
 * Builds the About box's rich text from the application version and one list row per linked
 * library, then shows it in a modal message box whose details pane holds the full licence text.
 * LibraryCredits gathers fixed rows for Qt, libjpeg-turbo and OpenCV and appends the rows reported
 * by WriterLibraries(). AboutText turns those rows into an HTML list, which both ShowAboutBox and
 * the F1 shortcut from AddAboutShortcut display.
 */
#include "app/gui/about_box.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QtGlobal>
#include <cstdio>

#include "chessboard/chessboard.h"
#include "export/mesh_writers.h"
#include "kelmorph_licence.h"
#include "kelmorph_version.h"

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

// libjpeg-turbo gives its version as bare tokens (2.1.5): make it a string.
#define KM_STRINGIFY_VALUE(x) KM_STRINGIFY(x)
#define KM_STRINGIFY(x) #x

namespace km::gui {

namespace {

// One credit row; version is a QString because the Qt row fills its placeholder at run time, while
// name and licence stay std::string.
struct LibraryCredit {
  std::string name;
  QString version;
  std::string licence;
};

// Every library the application links, one row each.
QList<LibraryCredit> LibraryCredits() {
  QList<LibraryCredit> credits = {
      {"Qt", QStringLiteral(QT_VERSION_STR " (running %1)").arg(QString::fromLatin1(qVersion())),
       "GNU LGPL version 3"},
      {"libjpeg-turbo", QStringLiteral(KM_STRINGIFY_VALUE(LIBJPEG_TURBO_VERSION)),
       "IJG License, BSD 3-Clause License and zlib License"},
      {"OpenCV (calib3d, imgproc, core)", QString::fromStdString(ChessboardLibraryVersion()),
       "Apache License 2.0"},
  };
  // Writer libraries follow the three fixed rows, in the order WriterLibraries() gives them.
  for (const WriterLibrary& library : WriterLibraries()) {
    credits.push_back({library.name, QString::fromStdString(library.version), library.licence});
  }
  return credits;
}

}  // namespace

QString AboutText() {
  QString text = QStringLiteral(
                     "<h3>Kel-Morph %1</h3>"
                     "<p>Light-section 3D scanning: photographed light stripes in, 3D models out.</p>"
                     "<p>Copyright &copy; 2026 The Kel-Morph developers.<br>"
                     "Released under the MIT License; its full text is under Show Details.</p>"
                     "<p>Libraries used:</p><ul>")
                     .arg(QStringLiteral(KELMORPH_VERSION));
  for (const LibraryCredit& library : LibraryCredits()) {
    // The three-string arg() fills %1 to %3 in one pass, so a percent sign inside a value is not
    // read as a placeholder; the version is HTML-escaped before entering the rich text.
    text += QStringLiteral("<li>%1 %2: %3</li>")
                .arg(QString::fromStdString(library.name), library.version.toHtmlEscaped(),
                     QString::fromStdString(library.licence));
  }
  text += QStringLiteral("</ul>");
  return text;
}

void ShowAboutBox(QWidget* parent) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Kel-Morph"), AboutText(), QMessageBox::Ok,
                  parent);
  box.setObjectName("AboutBox");
  // Rich text is set explicitly so the h3, p and ul tags render as markup rather than depending on
  // Qt's format guess.
  box.setTextFormat(Qt::RichText);
  box.setDetailedText(QString::fromUtf8(kKelMorphLicence));
  box.exec();
}

void AddAboutShortcut(QWidget* window) {
  // Parented to window, so the shortcut is deleted with it; WindowShortcut makes it fire while
  // that window or any child is in the active window.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
  shortcut->setContext(Qt::WindowShortcut);
  // Using window as the connection's context object ends the connection when the window is
  // destroyed.
  QObject::connect(shortcut, &QShortcut::activated, window, [window] { ShowAboutBox(window); });
}

}  // namespace km::gui
