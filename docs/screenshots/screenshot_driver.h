#pragma once
// What the screenshot programs share: file dialogs answered from a script,
// and a drag of a rectangle on the image view as a user makes it.

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <cstdio>
#include <deque>
#include <optional>

#include "app/gui/shell.h"

namespace km::screenshots {

using km::gui::QtFileDialogSpec;

// Answers the file dialogs from a queue; message boxes go to stderr.
class ScriptedDialogs : public km::gui::DialogProvider {
 public:
  std::deque<QString> answers;

  void ShowMessage(QWidget*, const QString& text) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  }
  std::optional<QString> OpenFile(QWidget*, const QtFileDialogSpec&) override { return Next(); }
  std::optional<QString> SaveFile(QWidget*, const QtFileDialogSpec&) override { return Next(); }

 private:
  std::optional<QString> Next() {
    if (answers.empty()) return std::nullopt;
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

inline km::PixelRect RectFrom(const QJsonObject& o) {
  return {o["x1"].toInt(), o["y1"].toInt(), o["x2"].toInt(), o["y2"].toInt()};
}

inline void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Scrolls the view so that the rectangle sits in it, then drags from its
// first corner to its second with Area at `area` (0 Scan, 1 Ref).
inline void Drag(km::gui::Shell& shell, const km::PixelRect& r, int area) {
  km::gui::TMainForm& form = shell.MainForm;
  form.RadioGroup1->SetIndex(area);
  form.ScrollBox1->horizontalScrollBar()->setValue(r.x1 - 40);
  form.ScrollBox1->verticalScrollBar()->setValue(r.y1 - 40);
  Settle();
  form.Image1MouseDown(r.x1, r.y1);
  form.Image1MouseMove((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  form.Image1MouseMove(r.x2, r.y2);
  form.Image1MouseUp(r.x2, r.y2);
  Settle();
}

// The demo folder's scene.json (rectangles and ground truth); nullopt when
// it cannot be read.
inline std::optional<QJsonObject> ReadDemoScene(const QString& dir) {
  QFile file(dir + "/scene.json");
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace km::screenshots
