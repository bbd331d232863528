// The windows as a newcomer meets them, in Japanese and in English: the
// language choice and the translated texts, tooltips, the status line, SCAN's
// progress dialog and its Cancel, the outlines of the marked rectangles, file
// drops and the keyboard shortcuts.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <memory>

#include "app/gui/shell.h"
#include "app/gui/status_line.h"
#include "app/gui/view_zoom.h"
#include "app/ui_language.h"
#include "calib/calibration_residuals.h"
#include "common/errors.h"
#include "export/save_command.h"
#include "fake_dialogs.h"
#include "image_io/image_writers.h"
#include "scan/scan_run.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

using km::PixelRect;
using km::UiLanguage;
using km::gui::Shell;
using km::gui::testing::FakeDialogs;

namespace {

bool HasJapanese(const QString& text) {
  static const QRegularExpression kana(QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
  return text.contains(kana);
}

// Sends a drag of one local file onto window and drops it there, with the
// path also as text, as file managers send it.
void DropFile(QWidget& window, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(path);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
}

}  // namespace

class NewcomerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  // Rendered scenes: Obj0001.jpg .. Obj0003.jpg and their settings. The
  // Rotation scene's frames show the object only; the Scan-mode scene's
  // show the reference body below it.
  QString scene_, scanModeScene_;
  PixelRect scanRect_, referenceRect_, scanModeScanRect_, scanModeReferenceRect_;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<Shell> shell_;

  Shell& Make(const QByteArray& language) {
    qputenv("KELMORPH_LANG", language);
    return MakeShell(shell_, dialogs_);
  }

  QString SceneFile(const QString& name) const { return QDir(scene_).filePath(name); }

  // Shows the main window, loads the scene's settings and first frame by
  // dropping them on the windows, and drags the scan rectangle.
  Shell& Loaded(const QByteArray& language) {
    Shell& shell = Make(language);
    shell.MainForm.show();
    shell.MainForm.activateWindow();
    if (!QTest::qWaitForWindowActive(&shell.MainForm)) qWarning("main window not active");
    // Dropped on one of its edits: loaded, not typed into the edit.
    shell.ctx.settings.Edit(1).text = "999";
    shell.OptionForm.Refresh();
    DropFile(*shell.OptionForm.Edit(3), SceneFile(km::synth::kSceneSettingsFileName));
    DropFile(shell.MainForm, SceneFile("Obj0001.jpg"));
    Drag(Qt::LeftButton, scanRect_);
    return shell;
  }

  void Drag(Qt::MouseButton button, const PixelRect& rect) {
    auto& form = shell_->MainForm;
    QTest::mousePress(form.Image1, button, {}, QPoint(rect.x1, rect.y1));
    QTest::mouseMove(form.Image1, QPoint(rect.x2, rect.y2));
    QTest::mouseRelease(form.Image1, button, {}, QPoint(rect.x2, rect.y2));
  }

  static QString Text(UiLanguage language, const char* japanese, const char* english) {
    return language == UiLanguage::English ? QString::fromUtf8(english) : QString::fromUtf8(japanese);
  }

  static void AddLanguageRows() {
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("ja") << QByteArray("ja");
    QTest::newRow("en") << QByteArray("en");
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    km::synth::SceneOptions options;
    options.object = km::synth::SynthObjectKind::Vase;
    options.mode = km::synth::SynthMode::Rotation;
    options.frames = 3;
    options.width = 640;
    options.height = 480;
    const km::synth::SyntheticScene scene = km::synth::MakeSyntheticScene(options);
    scene_ = QDir(root_.path()).filePath("scene");
    scanRect_ = scene.scanRect;
    referenceRect_ = scene.referenceRect;
    km::synth::WriteSyntheticScene(scene, scene_.toStdString(), km::synth::FrameFormat::Jpeg);

    options.object = km::synth::SynthObjectKind::Cylinder;
    options.mode = km::synth::SynthMode::Scan;
    options.frames = 1;
    const km::synth::SyntheticScene scanMode = km::synth::MakeSyntheticScene(options);
    scanModeScene_ = QDir(root_.path()).filePath("scanmode");
    scanModeScanRect_ = scanMode.scanRect;
    scanModeReferenceRect_ = scanMode.referenceRect;
    km::synth::WriteSyntheticScene(scanMode, scanModeScene_.toStdString(), km::synth::FrameFormat::Jpeg);
  }

  void cleanup() {
    shell_.reset();
    dialogs_ = nullptr;
    qputenv("KELMORPH_LANG", "ja");
    km::InstallUiLanguage(UiLanguage::Japanese);
  }

  void languageChoice_data() {
    QTest::addColumn<QString>("kelmorphLang");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<bool>("english");
    QTest::newRow("variable en over a Japanese desktop") << "en" << QStringList{"ja-JP"} << true;
    QTest::newRow("variable ja over an English desktop") << "JA" << QStringList{"en-US"} << false;
    QTest::newRow("Japanese desktop") << "" << QStringList{"ja-JP", "en-US"} << false;
    QTest::newRow("German desktop") << "" << QStringList{"de-DE"} << true;
    QTest::newRow("Japanese second only") << "" << QStringList{"en-GB", "ja"} << true;
    QTest::newRow("C locale: no UI language") << "" << QStringList{} << true;
    QTest::newRow("unknown variable falls back") << "fr" << QStringList{"ja"} << false;
  }
  void languageChoice() {
    QFETCH(QString, kelmorphLang);
    QFETCH(QStringList, system);
    QFETCH(bool, english);
    QCOMPARE(km::ChooseUiLanguage(kelmorphLang, system) == UiLanguage::English, english);
  }

  // Messages of the core and the dialogs' filter descriptions, through the
  // platform the windows use.
  void messagesAndFilters_data() { AddLanguageRows(); }
  void messagesAndFilters() {
    QFETCH(QByteArray, language);
    Shell& shell = Make(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    QCOMPARE(lang, language == "en" ? UiLanguage::English : UiLanguage::Japanese);
    const struct {
      std::string core;
      QString expected;
    } cases[] = {
        {km::kScanFinishedMessage, Text(lang, "Scan終了しました", "Scan finished")},
        {"'1,5' は浮動小数点数ではありません",
         Text(lang, "'1,5' は浮動小数点数ではありません", "'1,5' is not a valid decimal number")},
        {km::kZeroDivideMessage, Text(lang, "0 による浮動小数点数除算", "Floating-point division by zero")},
        // A variable part that looks like a place marker stays as it is.
        {"設定ファイル '/tmp/%2 a.cfg' を開けません: No such file",
         Text(lang, "設定ファイル '/tmp/%2 a.cfg' を開けません: No such file",
              "Cannot open the settings file '/tmp/%2 a.cfg': No such file")},
        {"/tmp/x.dxf: Permission denied", "/tmp/x.dxf: Permission denied"},
    };
    for (const auto& c : cases) shell.platform.ShowMessage(c.core);
    QCOMPARE(dialogs_->messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) QCOMPARE(dialogs_->messages[i], cases[i].expected);

    QCOMPARE(km::gui::ConvertDialogFilter("画像ファイル|*.jpg;*.bmp|メタセコイアFile|*.mqo|全て|*.*"),
             (QStringList{Text(lang, "画像ファイル (*.jpg *.bmp)", "Image files (*.jpg *.bmp)"),
                          Text(lang, "メタセコイアFile (*.mqo)", "Metasequoia File (*.mqo)"),
                          Text(lang, "全て (*.*)", "All (*.*)")}));
  }

  // Captions and labels in the language, and a tooltip in the same language
  // on every control of both windows.
  void textsAndToolTips_data() { AddLanguageRows(); }
  void textsAndToolTips() {
    QFETCH(QByteArray, language);
    Shell& shell = Make(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    QCOMPARE(shell.MainForm.Button4->text(), Text(lang, "設定", "Setup"));
    QCOMPARE(shell.OptionForm.CheckBox4->text(), Text(lang, "正面に向ける", "Face front"));
    QCOMPARE(shell.OptionForm.Button1->text(), Text(lang, "更新", "Update"));
    QCOMPARE(shell.MainForm.Button1->text(), QString("LOAD"));
    for (QWidget* window :
         {static_cast<QWidget*>(&shell.MainForm), static_cast<QWidget*>(&shell.OptionForm)}) {
      QList<QWidget*> controls;
      // Buttons and edits, and the radio groups as a whole (not their items).
      for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool group = dynamic_cast<km::gui::RadioGroup*>(w) != nullptr;
        const bool inGroup = dynamic_cast<km::gui::RadioGroup*>(w->parentWidget()) != nullptr;
        if (group || (!inGroup && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w))))
          controls << w;
      }
      QVERIFY(controls.size() > 10 || window == &shell.MainForm);
      for (QWidget* control : controls) {
        const QString tip = control->toolTip();
        QVERIFY2(!tip.isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(HasJapanese(tip) == (lang == UiLanguage::Japanese),
                 qPrintable(control->objectName() + ": " + tip));
      }
    }
    // Units where the value has one, and the outline legend on the Area group.
    QVERIFY(shell.OptionForm.Edit(3)->toolTip().contains(Text(lang, "実単位", "real units")));
    QVERIFY(shell.OptionForm.Edit(5)->toolTip().contains(Text(lang, "画像の画素", "image pixels")));
    QVERIFY(shell.OptionForm.Edit(1)->toolTip().contains(Text(lang, "度", "degrees")));
    const QString legend = shell.MainForm.RadioGroup1->toolTip();
    QVERIFY2(legend.contains(Text(lang, "緑", "green")) && legend.contains(Text(lang, "橙", "orange")),
             qPrintable(legend));
  }

  // PNG and TIFF frames dropped on the main window are loaded as LOAD
  // loads them, whatever the extension's letter case.
  void droppedPngAndTiffFramesLoad() {
    Shell& shell = Make("ja");
    km::Raster frame;
    frame.Resize(7, 5);
    for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<uint8_t>(i * 7);
    const QDir dir(root_.path());
    km::WritePngFile(dir.filePath("Png0001.png").toStdString(), frame);
    km::WriteTiffFile(dir.filePath("Tif0001.TIFF").toStdString(), frame);
    for (const char* name : {"Png0001.png", "Tif0001.TIFF"}) {
      shell.ctx.workspace.workingRaster = km::Raster{};
      DropFile(shell.MainForm, dir.filePath(name));
      QVERIFY2(shell.ctx.workspace.workingRaster == frame, name);
      QCOMPARE(shell.ctx.workspace.sequenceName.baseName, std::string(name).substr(0, 3));
    }
  }

  // F5 opens the modal progress dialog and scans until the next frame is
  // missing; the status line follows the run; Ctrl+S saves and reports.
  void scanWithProgressThenSave_data() { AddLanguageRows(); }
  void scanWithProgressThenSave() {
    QFETCH(QByteArray, language);
    Shell& shell = Loaded(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    auto& form = shell.MainForm;
    QVERIFY2(dialogs_->openSpecs.empty(), "drops open no dialog");
    QVERIFY(shell.ctx.settings.Edit(1).text != "999");
    QVERIFY(!shell.OptionForm.Edit(3)->text().contains(".cfg"));
    QCOMPARE(form.Image1->size(), QSize(640, 480));
    QCOMPARE(shell.ctx.workspace.scanRect, scanRect_);

    QStringList labels, statuses;
    bool blocked = true;
    QTimer spy;
    spy.setInterval(0);
    connect(&spy, &QTimer::timeout, this, [&] {
      auto* dialog = QApplication::activeModalWidget();
      auto* progress = qobject_cast<QProgressDialog*>(dialog);
      if (progress == nullptr) return;
      blocked = blocked && progress->isModal() && progress->isVisible();
      if (!labels.contains(progress->labelText())) labels << progress->labelText();
      if (!statuses.contains(form.StatusBar1->currentMessage()))
        statuses << form.StatusBar1->currentMessage();
    });
    spy.start();
    QTest::keyClick(&form, Qt::Key_F5);
    spy.stop();
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(shell.ctx.workspace.frameCounter, 2);
    QVERIFY(blocked);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY2(labels.size() >= 2, qPrintable(labels.join(" | ")));
    // The scene's three frames counted ahead: the bar reads k of 3.
    const QString third =
        Text(lang, "フレーム 3 / 3\nObj0003.jpg\n経過時間 ", "Frame 3 of 3\nObj0003.jpg\nElapsed ");
    QVERIFY2(std::any_of(labels.begin(), labels.end(), [&](const QString& l) { return l.startsWith(third); }),
             qPrintable(labels.join(" | ")));
    QVERIFY2(statuses.contains(Text(lang, "フレーム 3: Obj0003.jpg", "frame 3: Obj0003.jpg")),
             qPrintable(statuses.join(" | ")));

    int points = 0;
    for (int k = 0; k < 3; ++k) points += shell.ctx.store->lastIndex[k] + 1;
    QVERIFY(points > 300);
    QCOMPARE(form.StatusBar1->currentMessage(),
             Text(lang, "3 フレーム、%1 点 — 停止: 次のフレーム Obj0004.jpg がありません",
                  "3 frames, %1 points — stopped: next frame Obj0004.jpg missing")
                 .arg(points));

    const QString saved = QDir(root_.path()).filePath("model-" + language + ".dxf");
    dialogs_->saveAnswers.push_back(saved);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFile::exists(saved));
    const km::ModelFileStats stats =
        km::WriteModelFile(shell.ctx, QDir(root_.path()).filePath("again.dxf").toStdString());
    QVERIFY(stats.vertices > 0 && stats.faces > 0);
    QCOMPARE(form.StatusBar1->currentMessage(), Text(lang, "model-%1.dxf を保存しました: 頂点 %2、面 %3",
                                                     "Saved model-%1.dxf: %2 vertices, %3 faces")
                                                    .arg(QString(language))
                                                    .arg(stats.vertices)
                                                    .arg(stats.faces));
  }

  // Esc in the progress dialog ends the run after the frame in work: its
  // profile is kept, the next frame is never read, clicks elsewhere are
  // ignored while the dialog is up.
  void escCancelsTheRun_data() { AddLanguageRows(); }
  void escCancelsTheRun() {
    QFETCH(QByteArray, language);
    Shell& shell = Loaded(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    auto& form = shell.MainForm;
    shell.ctx.store->lastIndex[1] = 77;
    dialogs_->saveAnswers.push_back(QDir(root_.path()).filePath("never.dxf"));
    QTimer::singleShot(0, this, [&form] {
      auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (progress == nullptr) return;
      // A click on SAVE as the window system delivers it: the dialog blocks it.
      const QPoint save = form.Button3->mapTo(&form, form.Button3->rect().center());
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, save);
      QTest::keyClick(progress, Qt::Key_Escape);
    });
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(shell.ctx.workspace.frameCounter, 0);
    const int points = shell.ctx.store->lastIndex[0] + 1;
    QVERIFY(points > 100);
    QCOMPARE(shell.ctx.store->lastIndex[1], 77);
    QVERIFY(dialogs_->saveSpecs.empty());
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(form.StatusBar1->currentMessage(), Text(lang, "1 フレーム、%1 点 — 停止: キャンセルされました",
                                                     "1 frame, %1 points — stopped: cancelled")
                                                    .arg(points));
    QCOMPARE(shell.platform.Caption(), std::string());  // frame 1 was never loaded
  }

  // The status line says why a run stopped early: a next frame that cannot
  // be decoded, or an error (shown in its message box too, translated).
  void scanStopReasons_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("unreadable");  // else: a step text that is no number
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("ja unreadable") << QByteArray("ja") << true
                                   << QString::fromUtf8(
                                          "2 フレーム、%1 点 — 停止: 次のフレーム Obj0003.jpg を読めません")
                                   << QString();
    QTest::newRow("en unreadable") << QByteArray("en") << true
                                   << "2 frames, %1 points — stopped: next frame Obj0003.jpg unreadable"
                                   << QString();
    QTest::newRow("ja error") << QByteArray("ja") << false
                              << QString::fromUtf8(
                                     "0 フレーム、%1 点 — 停止: 'x' は浮動小数点数ではありません")
                              << QString::fromUtf8("'x' は浮動小数点数ではありません");
    QTest::newRow("en error") << QByteArray("en") << false
                              << "0 frames, %1 points — stopped: 'x' is not a valid decimal number"
                              << "'x' is not a valid decimal number";
  }
  void scanStopReasons() {
    QFETCH(QByteArray, language);
    QFETCH(bool, unreadable);
    QFETCH(QString, status);
    QFETCH(QString, message);
    // The scene's first two frames, and a third that is no JPEG.
    QTemporaryDir copy;
    for (const char* name : {"Obj0001.jpg", "Obj0002.jpg"})
      QVERIFY(QFile::copy(SceneFile(name), copy.filePath(name)));
    QFile broken(copy.filePath("Obj0003.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a frame");
    broken.close();

    Shell& shell = Loaded(language);
    auto& form = shell.MainForm;
    dialogs_->openAnswers.push_back(copy.filePath("Obj0001.jpg"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    Drag(Qt::LeftButton, scanRect_);
    if (!unreadable) shell.ctx.settings.Edit(1).text = "x";
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    int points = 0;
    for (int k = 0; k < (unreadable ? 2 : 0); ++k) points += shell.ctx.store->lastIndex[k] + 1;
    QCOMPARE(form.StatusBar1->currentMessage(), status.arg(points));
    if (message.isEmpty()) {
      QVERIFY(points > 200);
      QVERIFY(dialogs_->messages.empty());
    } else {
      QCOMPARE(dialogs_->messages, std::vector<QString>{message});
    }
  }

  // The pointer's pixel in the status bar, the two rectangles outlined
  // above the picture (the picture itself untouched), Ctrl+O, Ctrl+, and
  // Ctrl+R with the calibration residual in the status bar.
  void pointerOutlinesAndReferenceRead_data() { AddLanguageRows(); }
  void pointerOutlinesAndReferenceRead() {
    QFETCH(QByteArray, language);
    Shell& shell = Make(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    auto& form = shell.MainForm;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    dialogs_->openAnswers.push_back(QDir(scanModeScene_).filePath(km::synth::kSceneSettingsFileName));
    QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(shell.OptionForm.isVisible());
    QTest::mouseClick(shell.OptionForm.Button4, Qt::LeftButton);
    dialogs_->openAnswers.push_back(QDir(scanModeScene_).filePath("Obj0001.jpg"));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(form.Image1->size(), QSize(640, 480));

    QTest::mouseMove(form.Image1, QPoint(10, 10));
    QTest::mouseMove(form.Image1, QPoint(80, 60));
    auto* pointer = form.StatusBar1->findChild<QLabel*>("PointerLabel");
    QVERIFY(pointer != nullptr);
    QCOMPARE(pointer->text(), Text(lang, "画素 X 80, Y 60", "pixel x 80, y 60"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.Image1, &leave);
    QVERIFY(pointer->text().isEmpty());

    Drag(Qt::LeftButton, scanModeScanRect_);
    QTest::mouseClick(form.RadioGroup1->Item(1), Qt::LeftButton);
    Drag(Qt::RightButton, scanModeReferenceRect_);
    QVERIFY(shell.platform.Picture() == shell.ctx.workspace.workingRaster);
    form.ScrollBox1->resize(700, 560);  // the whole picture in view for the grab
    const QImage shown = form.Image1->grab().toImage();
    const auto corner = [](const PixelRect& r) { return QPoint(std::min(r.x1, r.x2), std::min(r.y1, r.y2)); };
    const auto farCorner = [](const PixelRect& r) {
      return QPoint(std::max(r.x1, r.x2) - 1, std::max(r.y1, r.y2) - 1);
    };
    QCOMPARE(shown.pixelColor(corner(scanModeScanRect_)), km::gui::ScanRectColour());
    QCOMPARE(shown.pixelColor(farCorner(scanModeScanRect_)), km::gui::ScanRectColour());
    QCOMPARE(shown.pixelColor(corner(scanModeReferenceRect_)), km::gui::ReferenceRectColour());
    QCOMPARE(shown.pixelColor(farCorner(scanModeReferenceRect_)), km::gui::ReferenceRectColour());
    // Inside the outline the picture shows as it is.
    const QPoint inside = corner(scanModeScanRect_) + QPoint(1, 1);
    const uint8_t* pixel = shell.ctx.workspace.workingRaster.Row(inside.y()) + 3 * inside.x();
    QCOMPARE(shown.pixelColor(inside), QColor(pixel[2], pixel[1], pixel[0]));

    QTest::keyClick(&shell.OptionForm, Qt::Key_R, Qt::ControlModifier);
    QVERIFY2(dialogs_->messages.empty(),
             qPrintable(QStringList(dialogs_->messages.begin(), dialogs_->messages.end()).join(" | ")));
    QVERIFY(shell.ctx.calib.residualsPx.has_value());
    const QString largest =
        QString::fromStdString(km::ResidualText(km::LargestResidual(*shell.ctx.calib.residualsPx)));
    QCOMPARE(form.StatusBar1->currentMessage(),
             Text(lang, "校正の最大残差: %1", "Largest calibration residual: %1").arg(largest));
    QCOMPARE(shell.OptionForm.ResidualLabel->text(), largest);
  }

  // What LOAD did, in the status bar; a frame LOAD could not decode is
  // refused by SCAN (the earlier frame is still shown) with a message in the
  // window's language, as is SAVE with nothing scanned; the dialogs open
  // where the last one chose a file; the captions name the program in English.
  void loadFeedbackAndRefusals_data() { AddLanguageRows(); }
  void loadFeedbackAndRefusals() {
    QFETCH(QByteArray, language);
    const QString startDir = QDir::currentPath();
    QTemporaryDir other;
    QFile broken(other.filePath("Obj0001.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a frame");
    broken.close();

    Shell& shell = Make(language);
    const UiLanguage lang = km::InstalledUiLanguage();
    auto& form = shell.MainForm;
    QCOMPARE(form.windowTitle(), Text(lang, "MainForm", "Kel-Morph"));
    QCOMPARE(shell.OptionForm.windowTitle(), Text(lang, "OptionForm", "Kel-Morph — Settings"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.StatusBar1->showMessage("stale");

    dialogs_->openAnswers.push_back(SceneFile(km::synth::kSceneSettingsFileName));
    shell.OptionForm.Button4Click();  // its LOAD
    QCOMPARE(form.StatusBar1->currentMessage(),
             Text(lang, "設定ファイル kelmorph.cfg を読み込みました", "Loaded settings file kelmorph.cfg"));
    dialogs_->openAnswers.push_back(SceneFile("Obj0001.jpg"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.StatusBar1->currentMessage(),
             Text(lang, "Obj0001.jpg を読み込みました: 640 x 480", "Loaded Obj0001.jpg: 640 x 480"));
    // The settings dialog chose the scene's folder: LOAD opened there.
    QCOMPARE(dialogs_->openSpecs.back().directory, QDir(scene_).absolutePath());
    Drag(Qt::LeftButton, scanRect_);

    dialogs_->openAnswers.push_back(other.filePath("Obj0001.jpg"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.StatusBar1->currentMessage(),
             Text(lang, "Obj0001.jpg: JPEG または BMP のフレームとして読めません",
                  "Obj0001.jpg: not a JPEG or BMP frame"));
    QCOMPARE(form.Image1->size(), QSize(640, 480));  // the frame before stays on view
    shell.ctx.store->lastIndex[0] = -1;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    const QString refused = Text(lang, "フレーム '%1' を読み込めません", "Cannot read the frame '%1'")
                                .arg(other.filePath("Obj0001.jpg"));
    QCOMPARE(dialogs_->messages, std::vector<QString>{refused});
    QVERIFY2(form.StatusBar1->currentMessage().endsWith(refused),
             qPrintable(form.StatusBar1->currentMessage()));
    QCOMPARE(shell.ctx.store->lastIndex[0], -1);

    dialogs_->saveAnswers.push_back(other.filePath("never.dxf"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(dialogs_->messages.back(), Text(lang, "保存するデータがありません", "There is no data to save"));
    QVERIFY(dialogs_->saveSpecs.empty());

    // The last LOAD chose the other folder: the settings dialog opens there.
    dialogs_->saveAnswers.push_back(QString());
    shell.OptionForm.Button3Click();  // its SAVE
    QCOMPARE(dialogs_->saveSpecs.back().directory, QDir(other.path()).absolutePath());
    QVERIFY(QDir::setCurrent(startDir));
  }

  // Made small, the main window keeps its buttons, the Area box below them
  // and the status bar.
  void mainWindowMinimumSize() {
    Shell& shell = Make("en");
    auto& form = shell.MainForm;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(120, 80);
    QVERIFY2(form.width() >= 300 && form.height() >= 180,
             qPrintable(QString("%1 x %2").arg(form.width()).arg(form.height())));
    const QRect area = form.RadioGroup1->geometry();
    for (QWidget* button :
         {form.Button4, form.Button1, form.Button2, form.Button3, form.Button5, form.Button6, form.Button7}) {
      QVERIFY2(!button->geometry().intersects(area), qPrintable(button->objectName()));
      QVERIFY(form.Panel1->rect().contains(button->geometry()));
    }
    QVERIFY(form.Panel1->rect().contains(area));
    QVERIFY(form.rect().contains(form.StatusBar1->geometry()));
    QVERIFY(form.StatusBar1->height() > 0);
  }

  // Zoomed, the pointer, the drags, the caption and the scroll positions
  // still speak of picture pixels; 1 brings back 100 % exactly.
  void zoomKeepsPicturePixels() {
    Shell& shell = Make("en");
    auto& form = shell.MainForm;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    dialogs_->openAnswers.push_back(SceneFile("Obj0001.jpg"));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    const QSize oneToOne = form.Image1->size();
    QCOMPARE(oneToOne, QSize(640, 480));
    const int viewWidth = shell.ctx.calib.viewWidth;

    QTest::keyClick(&form, Qt::Key_Plus);
    QCOMPARE(form.Image1->Zoom(), 1.5);
    QTest::keyClick(&form, Qt::Key_Plus);
    QCOMPARE(form.Image1->Zoom(), 2.0);
    QCOMPARE(form.Image1->size(), QSize(1280, 960));
    QCOMPARE(shell.ctx.calib.viewWidth, qRound(viewWidth / 2.0));

    form.ScrollBox1->horizontalScrollBar()->setValue(0);
    form.ScrollBox1->verticalScrollBar()->setValue(0);
    QTest::mouseMove(form.Image1, QPoint(201, 101));
    QCOMPARE(form.windowTitle(), QString("X:100 Y:50"));
    QCOMPARE(form.StatusBar1->findChild<QLabel*>("PointerLabel")->text(), QString("pixel x 100, y 50"));
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(40, 60));
    QTest::mouseMove(form.Image1, QPoint(200, 160));
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(200, 160));
    QCOMPARE(shell.ctx.workspace.scanRect, (PixelRect{20, 30, 100, 80}));
    shell.platform.SetScrollX(16);
    QCOMPARE(form.ScrollBox1->horizontalScrollBar()->value(), 32);
    QCOMPARE(shell.platform.ScrollX(), 16);

    QTest::keyClick(&form, Qt::Key_Minus);
    QCOMPARE(form.Image1->Zoom(), 1.5);
    QTest::keyClick(&form, Qt::Key_0);
    const QSize fitted = form.Image1->size();
    QVERIFY2(fitted.width() <= form.ScrollBox1->width() && fitted.height() <= form.ScrollBox1->height() &&
                 (fitted.width() >= form.ScrollBox1->width() - 4 ||
                  fitted.height() >= form.ScrollBox1->height() - 4),
             qPrintable(QString("%1 x %2").arg(fitted.width()).arg(fitted.height())));
    QTest::keyClick(&form, Qt::Key_1);
    QCOMPARE(form.Image1->Zoom(), 1.0);
    QCOMPARE(form.Image1->size(), oneToOne);
    QCOMPARE(shell.ctx.calib.viewWidth, viewWidth);

    // Ctrl + wheel over the view.
    QWidget* viewport = form.ScrollBox1->viewport();
    QWheelEvent up(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &up);
    QCOMPARE(form.Image1->Zoom(), 1.5);
    QCOMPARE(km::gui::NextZoom(8, true), 8.0);
    QCOMPARE(km::gui::NextZoom(0.125, false), 0.125);
  }
};

QTEST_MAIN(NewcomerTest)
#include "newcomer_test.moc"
