#pragma once
// What the screenshot programs share: their arguments and the demo's scene,
// file dialogs answered from a script, and a drag of a rectangle on the
// image view as a user makes it.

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

// What a screenshot program is given: the demo's folder, the folder the
// pictures go to, and the demo's scene.json (rectangles and ground truth).
struct ScreenshotInput {
  QString dir, out;
  QJsonObject scene;
};

// Reads the program's two arguments and the demo's scene.json. On a fault
// it says so on standard error and returns nullopt, with `status` the exit
// status: 1 for wrong arguments, 2 when scene.json cannot be read or is not
// a JSON object.
inline std::optional<ScreenshotInput> ReadScreenshotInput(int argc, char** argv, const char* program,
                                                          int& status) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DEMO_DIR OUT_DIR\n", program);
    status = 1;
    return std::nullopt;
  }
  ScreenshotInput input{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), {}};
  QFile file(input.dir + "/scene.json");
  QJsonParseError error{};
  const QJsonDocument json =
      file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
  if (!file.isOpen() || error.error != QJsonParseError::NoError || !json.isObject()) {
    std::fprintf(stderr, "%s/scene.json cannot be read\n", argv[1]);
    status = 2;
    return std::nullopt;
  }
  input.scene = json.object();
  return input;
}

}  // namespace km::screenshots
