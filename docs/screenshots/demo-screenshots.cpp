// Takes the window screenshots of docs/DEMO.md: runs the desktop shell on a
// demo folder (written by `kelmorph-batch demo DIR`) and presses its buttons
// through their handlers, as a user would, with the file dialogs answered
// from a script. Grabs
//   OUT/demo-ref-read.png  the main window on Ref.jpg after Ref_read, with
//                          the settings window beside it
//   OUT/demo-scan.png      the main window after SCAN: the last frame and its trace
//   OUT/demo-3d.png        the 3D window after SCAN: the model SAVE writes
// A target of the build, run by demo-screenshots.sh.
//   demo-screenshots DIR OUT

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "docs/screenshots/screenshot_driver.h"

namespace {

using km::gui::QtFileDialogSpec;
using namespace km::screenshots;

QImage Grab(QWidget& widget) {
  Settle();
  return widget.grab().toImage();
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const std::optional<ScreenshotInput> input = ReadScreenshotInput(argc, argv, "demo-screenshots", status);
  if (!input) return status;
  const QString& dir = input->dir;
  const QString& out = input->out;
  const QJsonObject& scene = input->scene;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  km::gui::KelMorphApplication app(qtArgc, qtArgv);

  auto dialogs = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs& script = *dialogs;
  km::gui::Shell shell(std::move(dialogs));
  app.SetErrorDisplay([&shell](const std::string& text) { shell.platform.ShowMessage(text); });
  shell.MainForm.resize(700, 640);
  shell.MainForm.move(0, 0);
  shell.MainForm.show();
  Settle();

  // 設定, then the settings window's LOAD of kelmorph.cfg.
  shell.MainForm.Button4Click();
  shell.OptionForm.move(710, 0);
  script.answers = {dir + "/kelmorph.cfg"};
  shell.OptionForm.Button4Click();

  // LOAD Ref.jpg, Area Ref, drag the reference rectangle, Ref_read.
  script.answers = {dir + "/" + scene["referenceFrame"].toString()};
  shell.MainForm.Button1Click();
  Drag(shell, RectFrom(scene["referenceRect"].toObject()), 1);
  shell.OptionForm.Button2Click();
  const QImage main = Grab(shell.MainForm), settings = Grab(shell.OptionForm);
  QImage both(main.width() + 8 + settings.width(), std::max(main.height(), settings.height()),
              QImage::Format_RGB32);
  both.fill(QColor(64, 64, 64));
  {
    QPainter painter(&both);
    painter.drawImage(0, 0, main);
    painter.drawImage(main.width() + 8, 0, settings);
  }
  both.save(out + "/demo-ref-read.png");

  // LOAD Obj0001.jpg, Area Scan, drag the scan rectangle, SCAN.
  script.answers = {dir + "/" + scene["firstFrame"].toString()};
  shell.MainForm.Button1Click();
  Drag(shell, RectFrom(scene["scanRect"].toObject()), 0);
  shell.MainForm.Button2Click();
  Grab(shell.MainForm).save(out + "/demo-scan.png");

  // 3D: the window after the scan, turned a little by a drag.
  shell.View3DForm.resize(520, 480);
  shell.MainForm.Button5Click();
  Settle();
  shell.View3DForm.View->onCameraMove([](km::ViewCamera& camera) { camera.Orbit(-30, 10); });
  Grab(shell.View3DForm).save(out + "/demo-3d.png");

  app.SetErrorDisplay({});
  return 0;
}
