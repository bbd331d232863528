// Takes the README's and docs/DEMO.md's window screenshots in Japanese and
// in English: runs the desktop shell on a demo folder (written by
// `kelmorph-batch demo DIR`) through the demo's steps (settings LOAD, LOAD
// Ref.jpg, the reference rectangle, Ref_read, LOAD Obj0001.jpg, the scan
// rectangle, SCAN) and grabs, for LANG ja and en,
//   OUT/main-window-LANG.png      the main window after SCAN: outlines, status line
//   OUT/settings-window-LANG.png  the settings window after Ref_read
//   OUT/scan-progress-LANG.png    SCAN's progress dialog during the run
// Built as a target; run by window-screenshots.sh on a virtual display.
//   window-screenshots DIR OUT

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "docs/screenshots/screenshot_driver.h"

namespace {

using km::gui::QtFileDialogSpec;
using namespace km::screenshots;

void Shoot(const QString& dir, const QString& out, const QJsonObject& scene, const char* language) {
  qputenv("KELMORPH_LANG", language);
  auto dialogs = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs& script = *dialogs;
  km::gui::Shell shell(std::move(dialogs));
  shell.MainForm.resize(700, 640);
  shell.MainForm.move(0, 0);
  shell.MainForm.show();
  Settle();

  shell.MainForm.Button4Click();
  shell.OptionForm.move(710, 0);
  script.answers = {dir + "/kelmorph.cfg"};
  shell.OptionForm.Button4Click();
  script.answers = {dir + "/" + scene["referenceFrame"].toString()};
  shell.MainForm.Button1Click();
  Drag(shell, RectFrom(scene["referenceRect"].toObject()), 1);
  shell.OptionForm.Button2Click();
  Settle();
  std::printf("%s after Ref_read: %s\n", language,
              shell.MainForm.StatusBar1->currentMessage().toUtf8().constData());
  shell.OptionForm.grab().save(out + "/settings-window-" + language + ".png");

  script.answers = {dir + "/" + scene["firstFrame"].toString()};
  shell.MainForm.Button1Click();
  const km::PixelRect scanRect = RectFrom(scene["scanRect"].toObject());
  // The reference rectangle of Ref.jpg stays marked; both show as outlines.
  Drag(shell, scanRect, 0);

  // The progress dialog, grabbed once it has shown a few frames.
  bool grabbed = false;
  QTimer spy;
  spy.setInterval(0);
  QObject::connect(&spy, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (grabbed || progress == nullptr || progress->value() < 5) return;
    progress->grab().save(out + "/scan-progress-" + language + ".png");
    grabbed = true;
  });
  spy.start();
  shell.MainForm.Button2Click();
  spy.stop();
  shell.MainForm.ScrollBox1->horizontalScrollBar()->setValue(scanRect.x1 - 60);
  shell.MainForm.ScrollBox1->verticalScrollBar()->setValue(scanRect.y1 - 60);
  Settle();
  shell.MainForm.grab().save(out + "/main-window-" + language + ".png");
  std::printf("%s after SCAN: %s\n", language,
              shell.MainForm.StatusBar1->currentMessage().toUtf8().constData());

  // SAVE as DXF: its status line, printed.
  shell.OptionForm.RadioGroup1->SetIndex(2);
  shell.ctx.settings.RadioGroup1.index = 2;
  script.answers = {out + "/Obj0001.dxf"};
  shell.MainForm.Button3Click();
  std::printf("%s after SAVE: %s\n", language,
              shell.MainForm.StatusBar1->currentMessage().toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const std::optional<ScreenshotInput> input = ReadScreenshotInput(argc, argv, "window-screenshots", status);
  if (!input) return status;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  km::gui::KelMorphApplication app(qtArgc, qtArgv);
  for (const char* language : {"ja", "en"}) Shoot(input->dir, input->out, input->scene, language);
  return 0;
}
