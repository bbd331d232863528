#pragma once
// The About box: name, version, licence and the libraries the application
// uses. F1 opens it from a window; it is a separate dialog, so the windows'
// own layout stays as it is.

#include <QString>
#include <QWidget>

namespace km::gui {

// The box's text (rich text): version, licence, and each library with the
// version it was built against and its licence.
QString AboutText();

// Shows the About box, modal over parent, until it is closed; its details
// hold the licence's full text.
void ShowAboutBox(QWidget* parent);

// Makes F1 open the About box while window (or any of its children) is the
// active window.
void AddAboutShortcut(QWidget* window);

}  // namespace km::gui
