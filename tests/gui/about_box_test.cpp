// The About box: F1 opens it from either window, it names the version,
// the licence and the libraries, and the windows keep their layout.

#include "app/gui/about_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/gui/shell.h"
#include "fake_dialogs.h"
#include "kelmorph_version.h"

using km::gui::Shell;

class AboutBoxTest : public QObject {
  Q_OBJECT

 private:
  // Presses F1 on window and returns the text of the modal box it opened
  // (closing it), or an empty text when none opened.
  static QString TextOfBoxOpenedByF1(QWidget& window) {
    QString seen;
    QTimer::singleShot(0, [&seen] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen = box->windowTitle() + "\n" + box->text() + "\n" + box->detailedText();
        box->accept();
      }
    });
    QTest::keyClick(&window, Qt::Key_F1);
    return seen;
  }

 private slots:
  void textNamesVersionLicenceAndLibraries() {
    const QString text = km::gui::AboutText();
    QVERIFY2(text.contains(QStringLiteral("Kel-Morph " KELMORPH_VERSION)), qPrintable(text));
    QVERIFY2(text.contains("MIT License"), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Qt " QT_VERSION_STR)), qPrintable(text));
    QVERIFY2(text.contains("GNU LGPL version 3"), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("libjpeg-turbo [0-9]+\\.[0-9]+")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("OpenCV \\(calib3d, imgproc, core\\) 4\\.[0-9]+")),
             qPrintable(text));
  }

  void f1OpensTheBoxFromEitherWindow_data() {
    QTest::addColumn<bool>("settingsWindow");
    QTest::newRow("main window") << false;
    QTest::newRow("settings window") << true;
  }

  void f1OpensTheBoxFromEitherWindow() {
    QFETCH(bool, settingsWindow);
    Shell shell(std::make_unique<km::gui::testing::FakeDialogs>());
    QWidget& window =
        settingsWindow ? static_cast<QWidget&>(shell.OptionForm) : static_cast<QWidget&>(shell.MainForm);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QList<QWidget*> childrenBefore = window.findChildren<QWidget*>();
    const QRect geometryBefore = window.geometry();

    const QString seen = TextOfBoxOpenedByF1(window);
    QVERIFY2(seen.startsWith("About Kel-Morph\n"), qPrintable(seen));
    QVERIFY2(seen.contains(QStringLiteral("Kel-Morph " KELMORPH_VERSION)), qPrintable(seen));
    QVERIFY2(seen.contains("Permission is hereby granted, free of charge"), qPrintable(seen));

    // The box is a dialog of its own: nothing was added to the window.
    QCOMPARE(window.findChildren<QWidget*>(), childrenBefore);
    QCOMPARE(window.geometry(), geometryBefore);
  }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
