// The Calibration window: opened by the main window's 校正 button, it takes
// chessboard photos from the button and from a drop, lists each with its
// error or "no board found", solves the camera and saves the file that
// kelmorph-batch calibrate-camera writes for the same photos; "Use for
// scanning" makes it the settings' Geometry.

#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "app/ui_language.h"
#include "fake_dialogs.h"
#include "image_io/image_writers.h"
#include "synth/chessboard_photos.h"

using km::Vector3;
using km::gui::Shell;
using km::gui::testing::FakeDialogs;

namespace {
QString Utf8(const char* text) { return QString::fromUtf8(text); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class CalibrationWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void CameraFromPhotosSavesWhatTheBatchToolWrites() {
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    km::synth::PhotoCamera camera;
    camera.model = {560, 560, 321.5, 238.5, {-0.1, 0, 0, 0, 0}};
    camera.width = 640;
    camera.height = 480;
    const km::ChessboardSpec board{7, 5, 25};
    const auto poses = km::synth::ChessboardViewPoses(camera, board, 5);
    QCOMPARE(poses.size(), size_t(5));
    for (size_t i = 0; i < poses.size(); ++i)
      km::WriteJpegFile((d + QString("board%1.jpg").arg(i)).toStdString(),
                        km::synth::RenderChessboardPhoto(camera, board, poses[i], 11 + i), 90);
    km::Raster blank;
    blank.Resize(640, 480);
    km::WriteJpegFile((d + "blank.jpg").toStdString(), blank, 90);
    {
      QFile earlier(d + "earlier.json");
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      earlier.write(
          "{\"kelmorph_scanner_calibration\": 1, \"laser_planes\": [[0.5, 0, -0.866, 200]], "
          "\"note\": \"rig 2\"}");
    }

    std::unique_ptr<Shell> shell;
    FakeDialogs* dialogs = nullptr;
    km::gui::testing::MakeShell(shell, dialogs);
    QTest::mouseClick(shell->MainForm.Button7, Qt::LeftButton);
    km::gui::TCalibrationForm& form = shell->CalibrationForm;
    QVERIFY(form.isVisible());
    form.BoardEdit->setText("7x5");
    form.SquareBox->setValue(25);

    // The laser step needs a camera first.
    form.StepBox->setCurrentIndex(1);
    emit form.StepBox->activated(1);
    QVERIFY(!form.AddPhotos({d + "board0.jpg"}));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY2(dialogs->messages[0].contains(Utf8("カメラがありません")), qPrintable(dialogs->messages[0]));
    dialogs->messages.clear();
    form.StepBox->setCurrentIndex(0);
    emit form.StepBox->activated(0);

    // The file whose other keys the result keeps.
    dialogs->openAnswers.push_back(d + "earlier.json");
    QTest::mouseClick(form.OpenButton, Qt::LeftButton);
    QCOMPARE(form.FileLabel->text(), QString("earlier.json"));

    // Two photos from the button's dialog: too few to solve.
    dialogs->openAnswers.push_back(d + "board0.jpg");
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QVERIFY(form.AddPhotos({d + "board1.jpg"}));
    QCOMPARE(form.PhotoList->count(), 2);
    QVERIFY2(form.RmsLabel->text().contains(Utf8("2 枚 (3 枚以上")), qPrintable(form.RmsLabel->text()));
    // The rest dropped on the window, in the order of their names.
    QMimeData data;
    QList<QUrl> urls;
    for (const char* name : {"board4.jpg", "board2.jpg", "blank.jpg", "board3.jpg", "earlier.json"})
      urls << QUrl::fromLocalFile(d + name);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(form.PhotoList->count(), 6);
    QVERIFY(dialogs->messages.empty());
    QVERIFY(form.RmsLabel->text().startsWith("RMS: 0."));
    QVERIFY(!form.Picture->pixmap().isNull());
    QVERIFY(form.ResultLabel->text().contains(Utf8("レーザー面 1")));

    dialogs->saveAnswers.push_back(d + "window.json");
    QTest::mouseClick(form.SaveButton, Qt::LeftButton);
    QVERIFY(dialogs->messages.empty());

    // The batch tool on the same photos in the same order: the same errors
    // and the same file.
    const QStringList photos = {"board0.jpg", "board1.jpg", "blank.jpg",
                                "board2.jpg", "board3.jpg", "board4.jpg"};
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    batch.start(KELMORPH_BATCH_EXE, QStringList{"calibrate-camera"} + photos +
                                        QStringList{"--board", "7x5", "--square", "25", "--calibration",
                                                    "earlier.json", "-o", "batch.json"});
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    const QString out = QString::fromUtf8(batch.readAllStandardOutput());
    for (int i = 0; i < photos.size(); ++i) {
      const QString item = form.PhotoList->item(i)->text();
      QVERIFY2(item.startsWith(photos[i] + ": "), qPrintable(item));
      const QString line = photos[i] == "blank.jpg" ? "no board: blank.jpg" : "image " + item;
      QVERIFY2(out.contains(line + "\n"), qPrintable(line + " not in\n" + out));
    }
    QVERIFY(form.PhotoList->item(2)->text().endsWith(Utf8("ボードが見つかりません")));
    QVERIFY(out.contains(form.RmsLabel->text().toLower() + "\n"));
    const QByteArray saved = ReadAll(d + "window.json");
    QVERIFY(saved.contains("\"note\": \"rig 2\""));
    QCOMPARE(saved, ReadAll(d + "batch.json"));

    // Use for scanning: the settings' Geometry is the saved file.
    QTest::mouseClick(form.UseButton, Qt::LeftButton);
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(shell->ctx.settings.calibrationFile, (d + "window.json").toStdString());
    QCOMPARE(shell->OptionForm.GeometryBox->currentIndex(), 1);

    // The laser step with the camera just found: the board across a laser
    // plane at 30 degrees, turned a different way in each of three photos;
    // the line found on the board in each, and the plane through them.
    const Vector3 normal{std::cos(30 * M_PI / 180), 0, -std::sin(30 * M_PI / 180)};
    const km::LaserPlane truth{normal, -normal.Dot({0, 0, 450})};
    const Vector3 middle{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2, 0};
    // The second and third with their laser-off photos beside them, as
    // the Capture window names them; those are backgrounds, not photos.
    QStringList laserPhotos;
    for (int i = 0; i < 3; ++i) {
      const km::Matrix3 turn = km::AxisAngleRotation({0, 1, 0}, 0.5 * std::sin(i * 1.3 + 0.4)) *
                               km::AxisAngleRotation({1, 0, 0}, 0.45 * std::cos(i * 0.9));
      const Vector3 centre{(i - 1) * 20 * std::sin(30 * M_PI / 180), (i - 1) * 25.0,
                           450 + (i - 1) * 20 * std::cos(30 * M_PI / 180)};
      const km::RigidMotion pose{turn, centre - turn * middle};
      laserPhotos << d + QString("Obj%1.jpg").arg(i + 1, 4, 10, QChar('0'));
      km::WriteJpegFile(laserPhotos.back().toStdString(),
                        km::synth::RenderChessboardPhoto(camera, board, pose, 40 + i, truth), 90);
      if (i == 0) continue;
      laserPhotos << d + QString("Off%1.jpg").arg(i + 1, 4, 10, QChar('0'));
      km::WriteJpegFile(laserPhotos.back().toStdString(),
                        km::synth::RenderChessboardPhoto(camera, board, pose, 50 + i), 90);
    }
    form.StepBox->setCurrentIndex(1);
    emit form.StepBox->activated(1);
    QCOMPARE(form.PhotoList->count(), 0);
    QVERIFY(form.AddPhotos(laserPhotos));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(form.PhotoList->count(), 3);
    QVERIFY(form.PhotoList->item(2)->text().startsWith("Obj0003.jpg: "));
    for (int i = 0; i < 3; ++i) {
      const QString item = form.PhotoList->item(i)->text();
      const int points = item.section(Utf8("レーザー線 "), 1).section(' ', 0, 0).toInt();
      QVERIFY2(points > 50, qPrintable(item));
    }
    // About a third of a pixel at this camera's 1.2 px per mm.
    const double rmsMm = form.RmsLabel->text().section(' ', 1, 1).toDouble();
    QVERIFY2(rmsMm > 0 && rmsMm < 0.5, qPrintable(form.RmsLabel->text()));
    QVERIFY(!form.Picture->pixmap().isNull());
    dialogs->saveAnswers.push_back(d + "laser.json");
    QTest::mouseClick(form.SaveButton, Qt::LeftButton);
    const km::ScannerCalibration withLaser = km::ReadScannerCalibrationFile((d + "laser.json").toStdString());
    QCOMPARE(withLaser.laserPlanes.size(), size_t(1));  // the plane of the file opened, replaced
    QVERIFY(std::acos(std::min(1.0, withLaser.laserPlanes[0].normal.Dot(truth.normal))) < 1 * M_PI / 180);
    QVERIFY(std::abs(withLaser.laserPlanes[0].d - truth.d) < 2);
    QVERIFY(withLaser.camera.has_value());
  }

  void TextsInEnglish() {
    qputenv("KELMORPH_LANG", "en");
    {
      std::unique_ptr<Shell> shell;
      FakeDialogs* dialogs = nullptr;
      km::gui::testing::MakeShell(shell, dialogs);
      QCOMPARE(shell->CalibrationForm.windowTitle(), QString("Calibration"));
      QCOMPARE(shell->CalibrationForm.UseButton->text(), QString("Use for scanning"));
      QCOMPARE(shell->CalibrationForm.StepBox->itemText(2), QString("Turntable"));
      QVERIFY(shell->CalibrationForm.StepBox->toolTip().startsWith("Step: Camera = "));
      QCOMPARE(shell->OptionForm.GeometryBox->itemText(1), QString("Calibration file"));
    }
    qputenv("KELMORPH_LANG", "ja");
    km::InstallUiLanguage(km::UiLanguage::Japanese);
  }
};

int main(int argc, char** argv) {
  km::gui::KelMorphApplication app(argc, argv);
  CalibrationWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "calibration_window_test.moc"
