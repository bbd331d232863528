// The Capture window: opened by the main window's 撮影 button, it connects
// to the simulated scanner, shows the live picture with its frame rate, and
// "Capture and scan" captures a turn into the folder while SCAN grows the
// model; in Japanese and in English.

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "app/ui_language.h"
#include "fake_dialogs.h"

using km::gui::Shell;
using km::gui::testing::FakeDialogs;

class CaptureWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void CapturesATurnOfTheSimulatedScannerAndScansIt() {
    std::unique_ptr<Shell> shell;
    FakeDialogs* dialogs = nullptr;
    km::gui::testing::MakeShell(shell, dialogs);
    QTest::mouseClick(shell->MainForm.Button6, Qt::LeftButton);
    km::gui::TCaptureForm& form = shell->CaptureForm;
    QVERIFY(form.isVisible());
    const int sim = form.CameraBox->findData(km::gui::kSimulatedDevice);
    QVERIFY(sim >= 0);
    form.CameraBox->setCurrentIndex(sim);
    form.BoardBox->setCurrentIndex(form.BoardBox->findData(km::gui::kSimulatedDevice));
    form.SizeBox->setCurrentIndex(0);  // 640x480
    form.FramesBox->setValue(12);
    form.StepBox->setValue(30);
    QVERIFY(form.Connect());
    QCOMPARE(form.ConnectButton->text(), QString("切断"));
    form.PreviewFrame();
    QVERIFY(!form.Preview->pixmap().isNull());
    QVERIFY(form.RateLabel->text().endsWith("フレーム/秒"));

    QTemporaryDir dir;
    form.FolderEdit->setText(dir.path() + "/take");
    QVERIFY(form.CaptureAndScan());
    QCOMPARE(form.StatusLabel->text(), QString("12 フレームを撮影しました"));
    QCOMPARE(shell->ctx.workspace.frameCounter, 11);
    for (const char* file : {"Obj0012.jpg", "Off0012.jpg", "angles.txt"})
      QVERIFY(std::filesystem::exists((dir.path() + "/take/").toStdString() + file));
    QVERIFY(!std::filesystem::exists((dir.path() + "/take/Obj0013.jpg").toStdString()));
    // A second capture into the same folder is refused, nothing replaced.
    QVERIFY(!form.CaptureAndScan());
    QVERIFY(dialogs->messages.size() >= 1);
    QVERIFY(dialogs->messages.back().contains("は既にあります"));
    form.Disconnect();
    QCOMPARE(form.ConnectButton->text(), QString("接続"));
  }

  void TextsInEnglish() {
    qputenv("KELMORPH_LANG", "en");  // the shell takes its language from it
    {
      std::unique_ptr<Shell> shell;
      FakeDialogs* dialogs = nullptr;
      km::gui::testing::MakeShell(shell, dialogs);
      QCOMPARE(shell->MainForm.Button6->text(), QString("Capt."));
      QCOMPARE(shell->CaptureForm.windowTitle(), QString("Capture"));
      QCOMPARE(shell->CaptureForm.CaptureButton->text(), QString("Capture and scan"));
      QCOMPARE(shell->CaptureForm.ConnectButton->text(), QString("Connect"));
      QVERIFY(shell->CaptureForm.CameraBox->findText("Simulated scanner") >= 0);
    }
    qputenv("KELMORPH_LANG", "ja");
    km::InstallUiLanguage(km::UiLanguage::Japanese);
  }
};

int main(int argc, char** argv) {
  km::gui::KelMorphApplication app(argc, argv);
  CaptureWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "capture_window_test.moc"
