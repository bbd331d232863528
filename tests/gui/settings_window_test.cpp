// Window tests of the settings window: defaults, the mode colouring of the
// 設定 button, the solve behind 更新 and the Mode group, conversion errors
// and the settings file's dialogs.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/context.h"
#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "common/numbers.h"
#include "fake_dialogs.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

using km::gui::Shell;
using km::gui::TOptionForm;
using km::gui::testing::FakeDialogs;

namespace {
// Builds a QString from UTF-8 bytes, so the Japanese captions and messages expected below compare
// as text.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Clicks a check box or radio button on its indicator (a click beyond the
// end of its text does not count as a click on it).
void ClickIndicator(QAbstractButton* button) {
  // The point (6, half the height) is near the left edge and centred vertically, where the
  // indicator is drawn. The empty {} passes no keyboard modifiers.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
}  // namespace

// QTest::qExec in main runs each private slot as one test, with cleanup after each one. Every test
// therefore starts from a new Shell that Make builds.
class SettingsWindowTest : public QObject {
  Q_OBJECT

 private:
  // MakeShell fills this in. Tests queue answers in openAnswers and saveAnswers, then read back
  // the messages and the recorded dialog specs. cleanup sets it to null after resetting the shell,
  // so no test sees a pointer left over from an earlier test.
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<Shell> shell_;

  // MakeShell fills both members. Only the main window is shown here; the settings window stays
  // hidden until a test shows it or presses the main window's Button4, as defaults checks.
  Shell& Make() {
    MakeShell(shell_, dialogs_);
    shell_->MainForm.show();
    return *shell_;
  }

  // The five mode-dependent edits, in the order Edit1, Edit2, Edit15,
  // Edit16, Edit27: true where the background is the "in use" colour.
  static QList<bool> InUse(const TOptionForm& form) {
    QList<bool> result;
    // Any Base colour other than the window colour counts as not in use. For example, Slide yields
    // {false, true, false, false, false}.
    for (int n : {1, 2, 15, 16, 27})
      result << (form.Edit(n)->palette().color(QPalette::Base) == TOptionForm::WindowColour());
    return result;
  }

  // Joins the four result edits, 29 to 32, with '|'. Before any solve the four empty texts give
  // "|||".
  static QString ResultTexts(const Shell& shell) {
    QStringList texts;
    for (int n = 29; n <= 32; ++n) texts << shell.OptionForm.Edit(n)->text();
    return texts.join('|');
  }

  // Formats XL, h, Z0 and f from ctx.calib with GeneralNumberText, in the same order as
  // ResultTexts. After a successful solve the two strings are equal.
  static QString ExpectedResultTexts(const Shell& shell) {
    const auto& c = shell.ctx.calib;
    QStringList texts;
    for (float value : {c.XL, c.h, c.Z0, c.f}) texts << QString::fromStdString(km::GeneralNumberText(value));
    return texts.join('|');
  }

 private slots:
  // Destroys the shell and its windows after each test, so no widget or model state carries over
  // into the next test.
  void cleanup() {
    shell_.reset();
    dialogs_ = nullptr;
  }

  void defaults() {
    Shell& shell = Make();
    const TOptionForm& form = shell.OptionForm;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QString("OptionForm"));
    // Each entry pairs an edit number with its default text. Edits 29 to 32 hold solve results and
    // are empty until a solve runs.
    const struct {
      int edit;
      const char* text;
    } texts[] = {{1, "1.8"},   {2, "0.5"},  {33, "20"},  {3, "0.5"},   {4, "30"},   {5, "1096"}, {6, "796"},
                 {17, "-3"},   {18, "0"},   {13, "739"}, {14, "1290"}, {25, "-23"}, {26, "-20"}, {15, "1080"},
                 {16, "1366"}, {27, "-31"}, {29, ""},    {30, ""},     {31, ""},    {32, ""}};
    for (const auto& t : texts) QCOMPARE(form.Edit(t.edit)->text(), QString(t.text));
    // Edit(n) must be null exactly for n == 28. Every other edit from 1 to 33 exists and is named
    // Edit<n>.
    for (int n = 1; n <= 33; ++n) {
      // Edit28 (a real Z for the rotation centre) does not exist.
      QCOMPARE(form.Edit(n) == nullptr, n == 28);
      if (n != 28) QCOMPARE(form.Edit(n)->objectName(), QString("Edit%1").arg(n));
    }
    QCOMPARE(form.RadioGroup2->title(), QString("Mode"));
    QCOMPARE(form.RadioGroup2->Item(2)->text(), QString("Scan"));
    QCOMPARE(form.RadioGroup2->Index(), 0);
    QCOMPARE(form.RadioGroup1->title(), QString("Output mode"));
    QCOMPARE(form.RadioGroup1->Item(4)->text(), QString("RAW CSV"));
    QCOMPARE(form.RadioGroup1->Index(), 2);
    QCOMPARE(form.RadioGroup3->title(), QString("Lighting"));
    QCOMPARE(form.RadioGroup3->Item(1)->text(), QString("Step"));
    QCOMPARE(form.RadioGroup3->Index(), 0);
    // Lighting's two items side by side.
    QCOMPARE(form.RadioGroup3->Item(0)->y(), form.RadioGroup3->Item(1)->y());
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(form.CheckBox1->text().isEmpty());
    QCOMPARE(form.CheckBox3->text(), QString("Filter"));
    QVERIFY(form.CheckBox3->isChecked());
    QCOMPARE(form.CheckBox4->text(), Utf8("正面に向ける"));
    QVERIFY(form.CheckBox4->isChecked());
    QCOMPARE(form.Button1->text(), Utf8("更新"));
    QCOMPARE(form.Button2->text(), QString("Ref_read"));
    QCOMPARE(form.Button3->text(), QString("SAVE"));
    QCOMPARE(form.Button4->text(), QString("LOAD"));
    QStringList labels;
    // Gathers the text of every QLabel child, so each expected caption only needs to appear
    // somewhere in the window.
    for (const QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
    for (const char* expected :
         {"deg", "mm", "最低差分値", "光傾き補正", "Error threshold", "Max polygon length", "画面座標",
          "実座標", "X座標", "Y座標", "Z座標", "1", "5", "回転中心", "XL:", "h:", "Z0:", "f:"})
      QVERIFY2(labels.contains(Utf8(expected)), expected);
    // contains alone would pass with one "Y座標" label, so this count checks that both are present.
    QCOMPARE(labels.count(Utf8("Y座標")), 2);
  }

  // One row per mode index: 0 is Rotation, 1 is Slide, 2 is Scan. Each list follows InUse's order:
  // Edit1, Edit2, Edit15, Edit16, Edit27.
  void settingsButtonColoursByMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<bool>>("inUse");
    QTest::newRow("Rotation") << 0 << QList<bool>{true, false, true, true, true};
    QTest::newRow("Slide") << 1 << QList<bool>{false, true, false, false, false};
    QTest::newRow("Scan") << 2 << QList<bool>{false, false, false, false, false};
  }

  void settingsButtonColoursByMode() {
    QFETCH(int, mode);
    QFETCH(QList<bool>, inUse);
    Shell& shell = Make();
    // Writes the mode straight into the model and notifies the platform. The next check proves
    // this alone does not recolour: all five edits still show the window colour.
    shell.ctx.settings.RadioGroup2.index = mode;
    shell.platform.SettingsChanged();
    QCOMPARE(InUse(shell.OptionForm), (QList<bool>{true, true, true, true, true}));
    // Pressing the main window's Button4 opens the settings window and applies the colouring for
    // the current mode.
    QTest::mouseClick(shell.MainForm.Button4, Qt::LeftButton);
    QVERIFY(shell.OptionForm.isVisible());
    QCOMPARE(InUse(shell.OptionForm), inUse);
    // Each edit's Base colour must also agree with the model's colour field for it, Window or
    // Border.
    for (int n : {1, 2, 15, 16, 27}) {
      const QColor expected = shell.ctx.settings.Edit(n).colour == km::EditColour::Window
                                  ? TOptionForm::WindowColour()
                                  : TOptionForm::BorderColour();
      QCOMPARE(shell.OptionForm.Edit(n)->palette().color(QPalette::Base), expected);
    }
    // Only the solve ticks the light-tilt box, never the 設定 button.
    QVERIFY(!shell.OptionForm.CheckBox1->isChecked());
    // If the two colours were equal, InUse could not tell the rows apart and the test would prove
    // nothing.
    QVERIFY(TOptionForm::BorderColour() != TOptionForm::WindowColour());
  }

  void secondPressRecoloursAndRaisesTheSameWindow() {
    Shell& shell = Make();
    QTest::mouseClick(shell.MainForm.Button4, Qt::LeftButton);
    // Waits until the window is actually shown, so the second press acts on a visible window.
    QVERIFY(QTest::qWaitForWindowExposed(&shell.OptionForm));
    shell.ctx.settings.RadioGroup2.index = 2;
    shell.platform.SettingsChanged();
    QTest::mouseClick(shell.MainForm.Button4, Qt::LeftButton);
    QVERIFY(shell.OptionForm.isVisible());
    QCOMPARE(InUse(shell.OptionForm), (QList<bool>{false, false, false, false, false}));
    // Exactly one top-level widget named OptionForm means the second press reused the existing
    // window instead of making a new one.
    int settingsWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "OptionForm") ++settingsWindows;
    QCOMPARE(settingsWindows, 1);
    // Closing only hides it; its values stay.
    shell.OptionForm.Edit(3)->selectAll();
    QTest::keyClicks(shell.OptionForm.Edit(3), "0.25");
    // close() returns true when the close is accepted. The window is then hidden but kept, so
    // Edit3 still holds 0.25 after it reopens.
    QVERIFY(shell.OptionForm.close());
    QVERIFY(!shell.OptionForm.isVisible());
    QTest::mouseClick(shell.MainForm.Button4, Qt::LeftButton);
    QVERIFY(shell.OptionForm.isVisible());
    QCOMPARE(shell.OptionForm.Edit(3)->text(), QString("0.25"));
  }

  void typingGoesIntoTheModelAndLogicWritesShowAtOnce() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    // selectAll makes the typed text replace the default "20" instead of being appended to it.
    form.Edit(33)->selectAll();
    QTest::keyClicks(form.Edit(33), "20.9");
    QCOMPARE(shell.ctx.settings.Edit(33).text, std::string("20.9"));
    // CheckBox3 starts ticked, so a single click must make the model false.
    ClickIndicator(form.CheckBox3);
    QCOMPARE(shell.ctx.settings.CheckBox3, false);
    ClickIndicator(form.RadioGroup3->Item(1));
    QCOMPARE(shell.ctx.settings.RadioGroup3.index, 1);
    ClickIndicator(form.RadioGroup1->Item(4));
    QCOMPARE(shell.ctx.settings.RadioGroup1.index, 4);

    // What the logic writes shows as soon as the platform hears of it.
    auto& model = shell.ctx.settings;
    model.Edit(5).text = "1200";
    model.Edit(29).text = "924.5";
    model.CheckBox1 = true;
    // Index -1 means no Output mode item is selected. The refresh must then uncheck all five
    // items, 0 to 4.
    model.RadioGroup1.index = -1;
    model.Edit(2).colour = km::EditColour::Border;
    shell.platform.SettingsChanged();
    QCOMPARE(form.Edit(5)->text(), QString("1200"));
    QCOMPARE(form.Edit(29)->text(), QString("924.5"));
    QVERIFY(form.CheckBox1->isChecked());
    QCOMPARE(form.RadioGroup1->Index(), -1);
    for (int i = 0; i < 5; ++i) QVERIFY(!form.RadioGroup1->Item(i)->isChecked());
    QCOMPARE(form.Edit(2)->palette().color(QPalette::Base), TOptionForm::BorderColour());
    // Refreshing wrote nothing back into the model.
    QCOMPARE(model.RadioGroup1.index, -1);
    QCOMPARE(model.Edit(33).text, std::string("20.9"));
  }

  void modeClickRunsTheSolve() {
    Shell& shell = Make();
    // Half sizes set before any solve. With 1024 and 768, Slide's XL text begins "924.47";
    // updateButtonSolvesWithTheTextsAsTyped relies on that value to show the difference when they
    // are unset.
    shell.ctx.calib.halfWidth = 1024;
    shell.ctx.calib.halfHeight = 768;
    TOptionForm& form = shell.OptionForm;
    form.show();
    // A click on the item already selected is no change: nothing runs.
    ClickIndicator(form.RadioGroup2->Item(0));
    // Item 0 is already the default selection, so the click changes nothing and all four results
    // stay empty.
    QCOMPARE(ResultTexts(shell), QString("|||"));

    ClickIndicator(form.RadioGroup2->Item(1));
    QCOMPARE(shell.ctx.settings.RadioGroup2.index, 1);
    // Only the prefix is checked here; the comparison on the next line ties all four texts to the
    // calibration values.
    QVERIFY2(form.Edit(29)->text().startsWith("924.47"), qPrintable(form.Edit(29)->text()));
    QCOMPARE(ResultTexts(shell), ExpectedResultTexts(shell));
    // The solve coloured the mode fields for Slide.
    QCOMPARE(InUse(form), (QList<bool>{false, true, false, false, false}));

    // Scan mode: the solve ticks the light-tilt box, which stays ticked.
    ClickIndicator(form.RadioGroup2->Item(2));
    // Scan ticks CheckBox1. Switching back to Rotation does not clear it.
    QVERIFY(form.CheckBox1->isChecked());
    ClickIndicator(form.RadioGroup2->Item(0));
    QVERIFY(form.CheckBox1->isChecked());
  }

  void updateButtonSolvesWithTheTextsAsTyped() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    // Before any frame is loaded the centring uses pixel (0, 0).
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.Edit(29)->text().isEmpty());
    QCOMPARE(ResultTexts(shell), ExpectedResultTexts(shell));
    QVERIFY(!form.Edit(29)->text().startsWith("924.47"));
    const QString before = ResultTexts(shell);
    form.Edit(5)->selectAll();
    // Changing Edit5 from 1096 to 1100 must change at least one result. This shows the solve reads
    // the typed text.
    QTest::keyClicks(form.Edit(5), "1100");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(ResultTexts(shell) != before);
    QCOMPARE(ResultTexts(shell), ExpectedResultTexts(shell));
    // A successful solve opens no message dialog.
    QVERIFY(dialogs_->messages.empty());
  }

  // Real coordinates a thousand times too large leave no fit: the results
  // stay as the search leaves them (9999) and the status bar says why.
  void noFitIsSaidInTheStatusBar() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    // Edits 17 to 26 hold real coordinates. Appending "000" multiplies each by 1000, e.g. -3
    // becomes -3000. That only works because every default is a whole number, which is checked
    // first.
    for (int n = 17; n <= 26; ++n) {
      const QString text = form.Edit(n)->text();  // whole numbers: "-13", "0", ...
      QVERIFY(!text.contains('.'));
      form.Edit(n)->selectAll();
      QTest::keyClicks(form.Edit(n), text + "000");
    }
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Both the first and the last result edit keep the 9999 value left by the search.
    QCOMPARE(form.Edit(29)->text(), QString("9999"));
    QCOMPARE(form.Edit(32)->text(), QString("9999"));
    const QString expected = Utf8("校正の探索で当てはまる値が見つかりませんでした");
    QVERIFY2(shell.MainForm.StatusBar1->currentMessage().startsWith(expected),
             qPrintable(shell.MainForm.StatusBar1->currentMessage()));
    // The residual label's tooltip carries the same message as the status bar.
    QVERIFY(form.ResidualLabel->toolTip().startsWith(expected));
    QVERIFY(dialogs_->messages.empty());
  }

  void conversionErrorIsShownAndLeavesTheWindowUsable() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    // Slide, selected without running anything: the colours are still those
    // of Rotation, so the solve's first step (colouring) is visible.
    shell.ctx.settings.RadioGroup2.index = 1;
    // Only the model changes here. The edit colours stay those of Rotation until a solve colours
    // them.
    shell.platform.SettingsChanged();
    form.Edit(17)->selectAll();
    // Non-numeric text in a real coordinate makes the solve stop at conversion, after its
    // colouring step.
    QTest::keyClicks(form.Edit(17), "abc");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Exactly one message, quoting the bad text, and no result edit is written.
    QCOMPARE(dialogs_->messages, std::vector<QString>{Utf8("'abc' は浮動小数点数ではありません")});
    QCOMPARE(ResultTexts(shell), QString("|||"));
    // The colouring ran before the conversion failed, so Slide's colours show even though the
    // solve stopped.
    QCOMPARE(InUse(form), (QList<bool>{false, true, false, false, false}));
    QCOMPARE(form.Edit(17)->text(), QString("abc"));

    // Corrected, the same button works.
    form.Edit(17)->selectAll();
    QTest::keyClicks(form.Edit(17), "-3");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Still just the earlier message: the corrected solve added none and filled all four results.
    QCOMPARE(dialogs_->messages.size(), size_t(1));
    QCOMPARE(ResultTexts(shell), ExpectedResultTexts(shell));
    QVERIFY(!form.Edit(29)->text().isEmpty());
  }

  void settingsFileSaveAndLoadThroughTheDialogs() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    QTemporaryDir dir;
    const QString path = dir.filePath("kelmorph.cfg");

    // Cancelled: no file.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(dialogs_->saveSpecs.size(), size_t(1));
    QVERIFY(!QFile::exists(path));
    const km::gui::QtFileDialogSpec& spec = dialogs_->saveSpecs[0];
    QCOMPARE(spec.nameFilters, QStringList{Utf8("Kel Morph設定ファイル (*.cfg)")});
    QCOMPARE(spec.selectedFilter, Utf8("Kel Morph設定ファイル (*.cfg)"));
    QCOMPARE(spec.fileName, QString("kelmorph.cfg"));
    // The save dialog must ask before overwriting an existing file.
    QVERIFY(spec.confirmOverwrite);

    form.Edit(1)->selectAll();
    // Typed as "1.80" before saving, it reads back as "1.8" after LOAD, so the trailing zero is
    // not kept through the round trip.
    QTest::keyClicks(form.Edit(1), "1.80");
    dialogs_->saveAnswers.push_back(path);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(dialogs_->messages.empty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first line of the file is this header, ending in CRLF.
    QCOMPARE(file.readLine(), QByteArray("#KEL MORPH CONFIG FILE Ver. 1.0\r\n"));
    file.close();

    // Change a few fields, then LOAD brings the saved texts back.
    form.Edit(5)->selectAll();
    QTest::keyClicks(form.Edit(5), "1");
    // Unticks CheckBox4 and picks Step for Lighting. LOAD must restore the tick and index 0, along
    // with Edit5's 1096.
    ClickIndicator(form.CheckBox4);
    ClickIndicator(form.RadioGroup3->Item(1));
    dialogs_->openAnswers.push_back(path);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    // The open dialog proposes the same file name and filter as the save dialog.
    QCOMPARE(dialogs_->openSpecs.size(), size_t(1));
    QCOMPARE(dialogs_->openSpecs[0].fileName, QString("kelmorph.cfg"));
    QCOMPARE(dialogs_->openSpecs[0].nameFilters, QStringList{Utf8("Kel Morph設定ファイル (*.cfg)")});
    QCOMPARE(form.Edit(1)->text(), QString("1.8"));
    QCOMPARE(form.Edit(5)->text(), QString("1096"));
    QVERIFY(form.CheckBox4->isChecked());
    QCOMPARE(form.RadioGroup3->Index(), 0);
    QVERIFY(dialogs_->messages.empty());
  }

  // The detector row: colour and laser-off frame only with the laser-line
  // detector; the choices go into the settings, the browse button's file
  // into the Background field, and a settings file's lines come back.
  void detectorChoicesReachTheSettings() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    // With the default detector, index 0, the laser colour box and the browse button start
    // disabled.
    QVERIFY(!form.LaserBox->isEnabled());
    QVERIFY(!form.BackgroundButton->isEnabled());
    form.DetectorBox->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices. The test
    // emits it so the form's handler runs.
    emit form.DetectorBox->activated(1);
    QCOMPARE(shell.ctx.settings.detector.index, int(km::kDetectorLaserLine));
    QVERIFY(form.LaserBox->isEnabled());
    form.LaserBox->setCurrentIndex(1);
    emit form.LaserBox->activated(1);
    QCOMPARE(shell.ctx.settings.laser.index, int(km::kLaserGreen));
    // The browse button's open dialog returns this queued path.
    dialogs_->openAnswers.push_back("/scans/Off0001.png");
    QTest::mouseClick(form.BackgroundButton, Qt::LeftButton);
    QCOMPARE(form.BackgroundEdit->text(), QString("/scans/Off0001.png"));
    QCOMPARE(shell.ctx.settings.background, std::string("/scans/Off0001.png"));

    QTemporaryDir dir;
    const QString path = dir.filePath("laser.cfg");
    dialogs_->saveAnswers.push_back(path);
    // Saves with the laser-line detector, green and the background path. The steps that follow
    // clear these values, so the LOAD has something to restore.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    form.BackgroundEdit->selectAll();
    QTest::keyClick(form.BackgroundEdit, Qt::Key_Delete);
    QCOMPARE(shell.ctx.settings.background, std::string());
    form.DetectorBox->setCurrentIndex(0);
    emit form.DetectorBox->activated(0);
    // Going back to detector 0 also disables the Background edit.
    QVERIFY(!form.BackgroundEdit->isEnabled());
    dialogs_->openAnswers.push_back(path);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    // LOAD restores the detector, the laser colour and the background path from the file.
    QCOMPARE(form.DetectorBox->currentIndex(), 1);
    QCOMPARE(form.LaserBox->currentIndex(), 1);
    QCOMPARE(form.BackgroundEdit->text(), QString("/scans/Off0001.png"));
    QVERIFY(dialogs_->messages.empty());
  }

  // Geometry: "Calibration file" reads the chosen file at once and refuses
  // one a scan cannot use, the choice staying as it was; the choice goes
  // into the settings and a settings file brings it back.
  void geometryChoiceReadsTheCalibrationFile() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    QCOMPARE(form.GeometryBox->currentIndex(), 0);
    QTemporaryDir dir;
    // Writes text into a file in the temporary directory and returns its path. Whether the write
    // succeeded is not checked.
    const auto write = [&dir](const char* name, const char* text) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::WriteOnly);
      file.write(text);
      return dir.filePath(name);
    };
    // A usable file: the marker key, a camera matrix and one laser plane.
    const QString good =
        write("rig.json",
              "{\"kelmorph_scanner_calibration\": 1, \"camera_matrix\": [800, 800, 320, 240], "
              "\"laser_planes\": [[0.5, 0, -0.866, 200]]}");
    // Each refused file is paired with a word its error message must contain. The second file has
    // a camera matrix but no laser_planes.
    const struct {
      const char* name;
      const char* text;
      const char* reason;
    } bad[] = {
        {"notes.json", "scan notes", "not JSON"},
        {"camera.json", "{\"kelmorph_scanner_calibration\": 1, \"camera_matrix\": [800, 800, 320, 240]}",
         "laser_planes"}};
    for (const auto& b : bad) {
      // Chosen in the box without a file yet: the dialog opens.
      dialogs_->openAnswers.push_back(write(b.name, b.text));
      // Imitates a user choosing Calibration file while none is set. The dialog opens and takes
      // the queued answer.
      form.GeometryBox->setCurrentIndex(1);
      emit form.GeometryBox->activated(1);
      QCOMPARE(dialogs_->messages.size(), size_t(1));
      QVERIFY2(
          dialogs_->messages[0].contains(Utf8("校正ファイル")) && dialogs_->messages[0].contains(b.reason),
          qPrintable(dialogs_->messages[0]));
      dialogs_->messages.clear();
      // A refused file leaves the box on index 0 and calibrationFile empty.
      QCOMPARE(form.GeometryBox->currentIndex(), 0);
      QCOMPARE(shell.ctx.settings.calibrationFile, std::string());
    }
    // The dialog offers a JSON filter followed by an all-files filter.
    QCOMPARE(dialogs_->openSpecs.back().nameFilters,
             (QStringList{Utf8("校正ファイル (*.json)"), Utf8("全て (*.*)")}));

    dialogs_->openAnswers.push_back(good);
    // GeometryButton opens the dialog directly. The accepted file switches the box to 1, and the
    // label shows only the file name.
    QTest::mouseClick(form.GeometryButton, Qt::LeftButton);
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(form.GeometryBox->currentIndex(), 1);
    QCOMPARE(form.GeometryFileLabel->text(), QString("rig.json"));
    QCOMPARE(shell.ctx.settings.calibrationFile, good.toStdString());

    const QString settings = dir.filePath("rig.cfg");
    dialogs_->saveAnswers.push_back(settings);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // Choosing index 0 clears calibrationFile. Loading the saved settings then restores index 1,
    // the label and the path.
    form.GeometryBox->setCurrentIndex(0);
    emit form.GeometryBox->activated(0);
    QCOMPARE(shell.ctx.settings.calibrationFile, std::string());
    dialogs_->openAnswers.push_back(settings);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(form.GeometryBox->currentIndex(), 1);
    QCOMPARE(form.GeometryFileLabel->text(), QString("rig.json"));
    QCOMPARE(shell.ctx.settings.calibrationFile, good.toStdString());

    // Back to the reference body, then the same file again without a dialog.
    const size_t dialogsOpened = dialogs_->openSpecs.size();
    form.GeometryBox->setCurrentIndex(0);
    emit form.GeometryBox->activated(0);
    form.GeometryBox->setCurrentIndex(1);
    emit form.GeometryBox->activated(1);
    // No new dialog opens. The earlier file is used again, even though calibrationFile was cleared
    // while index 0 was selected.
    QCOMPARE(dialogs_->openSpecs.size(), dialogsOpened);
    QCOMPARE(shell.ctx.settings.calibrationFile, good.toStdString());
    QVERIFY(dialogs_->messages.empty());
  }

  void settingsFileSaveStopsAtAWholeNumberError() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    form.Edit(4)->selectAll();
    QTest::keyClicks(form.Edit(4), "30.0");
    // Edit4 must be a whole number. "30.0" is refused before the save dialog opens, so no save
    // spec is recorded.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(dialogs_->messages, std::vector<QString>{Utf8("'30.0' は整数ではありません")});
    QVERIFY(dialogs_->saveSpecs.empty());
  }

  // With Sub-pixel ticked, Ref_read shows corners between rows and their
  // small residuals; SAVE keeps the fractions and LOAD brings them back, so
  // that 更新 solves to the same texts.
  void subpixelRefReadShowsCornersBetweenRowsAndTheyLoadBack() {
    Shell& shell = Make();
    TOptionForm& form = shell.OptionForm;
    form.show();
    QTemporaryDir dir;
    km::synth::SceneOptions options;
    // One synthetic 640×480 frame, written as JPEG into the temporary directory together with the
    // scene's settings file.
    options.frames = 1;
    options.width = 640;
    options.height = 480;
    const km::synth::SyntheticScene scene = km::synth::MakeSyntheticScene(options);
    km::synth::WriteSyntheticScene(scene, dir.path().toStdString(), km::synth::FrameFormat::Jpeg);
    dialogs_->openAnswers.push_back(dir.filePath(km::synth::kSceneSettingsFileName));
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    // Makes Ref.jpg the current frame and uses the scene's reference rectangle, so Ref_read
    // searches where the synthetic corners are.
    km::LoadFramePath(shell.ctx, dir.filePath("Ref.jpg").toStdString());
    shell.ctx.workspace.referenceRect = scene.referenceRect;
    // Ticks Sub-pixel (CheckBox5) before Ref_read, so the corner rows can be fractional.
    ClickIndicator(form.CheckBox5);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY2(dialogs_->messages.empty(),
             qPrintable(QStringList(dialogs_->messages.begin(), dialogs_->messages.end()).join(" | ")));
    // Edits 6, 8, 10, 12 and 14 hold the rows of the five corners. Each must be within 0.15 of the
    // scene's true row.
    for (int j = 0; j < 5; ++j) {
      const double row = form.Edit(6 + 2 * j)->text().toDouble();
      QVERIFY2(std::abs(row - scene.referenceCorners[static_cast<size_t>(j)].row) < 0.15,
               qPrintable(form.Edit(6 + 2 * j)->text()));
    }
    // A residual label starting "0.0" means a value below 0.1.
    QVERIFY2(form.ResidualLabel->text().startsWith("0.0"), qPrintable(form.ResidualLabel->text()));
    const QString solved = ResultTexts(shell);
    const float firstRow = form.Edit(6)->text().toFloat();

    const QString path = dir.filePath("saved.cfg");
    dialogs_->saveAnswers.push_back(path);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    form.Edit(6)->selectAll();
    // Overwrites Edit6 with "1", so the LOAD must restore the fractional row and not keep the
    // typed one.
    QTest::keyClicks(form.Edit(6), "1");
    dialogs_->openAnswers.push_back(path);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(form.Edit(6)->text().toFloat(), firstRow);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Identical results show that 更新 solved from the restored fractional rows.
    QCOMPARE(ResultTexts(shell), solved);
    QVERIFY(dialogs_->messages.empty());
  }
};

int main(int argc, char** argv) {
  // The application object must exist before any widget is made; qExec then runs each private slot
  // with cleanup after it.
  km::gui::KelMorphApplication app(argc, argv);
  SettingsWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_window_test.moc"
