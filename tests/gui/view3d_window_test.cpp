// The 3D window: opened by the main window's "3D" button, it follows a SCAN
// profile by profile, shows the model and the store's points, and draws
// exactly the picture kelmorph-batch draws of the same model.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "fake_dialogs.h"
#include "render/model_picture.h"
#include "render/software_renderer.h"
#include "render/view_model.h"
#include "synth/scene_files.h"
#include "synth/synthetic_scene.h"

using km::gui::Shell;
using km::gui::testing::FakeDialogs;

namespace {

// Pixels of the picture that are not background.
long long Drawn(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  long long drawn = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) drawn += rgb.pixel(x, y) != km::kViewBackground;
  return drawn;
}

QString RectArg(const km::PixelRect& r) {
  return QString("%1,%2,%3,%4").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
}

}  // namespace

class View3DWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  km::synth::SyntheticScene scene_;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<Shell> shell_;

  Shell& Make() {
    MakeShell(shell_, dialogs_);
    shell_->MainForm.show();
    return *shell_;
  }
  QString File(const char* name) const { return root_.filePath(name); }

  // The scene's settings and first frame loaded, the scan rectangle marked:
  // ready for SCAN.
  void PrepareScan(Shell& shell) {
    km::ReadSettingsFile(shell.ctx, File(km::synth::kSceneSettingsFileName).toStdString());
    km::LoadFramePath(shell.ctx, File("Obj0001.jpg").toStdString());
    shell.ctx.workspace.scanRect = scene_.scanRect;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    km::synth::SceneOptions options;
    options.object = km::synth::SynthObjectKind::Vase;
    options.frames = 18;  // 20 degree steps: a full turn that closes
    options.width = 640;
    options.height = 480;
    scene_ = km::synth::MakeSyntheticScene(options);
    km::synth::WriteSyntheticScene(scene_, root_.path().toStdString(), km::synth::FrameFormat::Jpeg);
  }

  void cleanup() {
    shell_.reset();
    dialogs_ = nullptr;
  }

  // Below SAVE, as large as the other buttons and as far from SAVE as they
  // are from each other.
  void buttonBelowSave() {
    auto& form = Make().MainForm;
    QCOMPARE(form.Button5->text(), QString("3D"));
    QCOMPARE(form.Button5->parentWidget(), form.Panel1);
    QCOMPARE(form.Button5->size(), form.Button3->size());
    QCOMPARE(form.Button5->y() - form.Button3->y(), form.Button3->y() - form.Button2->y());
    QCOMPARE(form.Button5->x(), form.Button3->x());
  }

  // An empty store shows nothing and says so; the window closes and opens
  // again.
  void opensOnAnEmptyStoreClosesAndReopens() {
    Shell& shell = Make();
    auto& view = shell.View3DForm;
    QVERIFY(!view.isVisible());
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.windowTitle(), QString("3D"));
    QCOMPARE(Drawn(view.View->grab().toImage()), 0);
    QCOMPARE(view.StatusLabel->text(), QString("0 triangles"));
    view.PointsBox->setChecked(true);
    view.FitView();
    QTest::keyClick(view.View, Qt::Key_3);
    QVERIFY(view.close());
    QVERIFY(!view.isVisible());
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(dialogs_->messages.empty());
  }

  // With the window open, every profile SCAN completes is drawn before the
  // next frame, as the model or as points; afterwards the window shows the
  // whole model (a closed solid here) and, switched, the store's points.
  void followsTheScanThenShowsTheModel_data() {
    QTest::addColumn<bool>("points");
    QTest::newRow("model") << false;
    QTest::newRow("points") << true;
  }
  void followsTheScanThenShowsTheModel() {
    QFETCH(bool, points);
    Shell& shell = Make();
    auto& view = shell.View3DForm;
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.PointsBox->setChecked(points);
    PrepareScan(shell);

    std::vector<long long> drawnPerProfile;
    std::vector<size_t> triangles;
    const auto notify = shell.platform.onProfileScanned;
    shell.platform.onProfileScanned = [&](int profile) {
      notify(profile);
      drawnPerProfile.push_back(Drawn(view.View->Picture()));
      triangles.push_back(view.ShownMesh().triangles.size());
    };
    QTest::mouseClick(shell.MainForm.Button2, Qt::LeftButton);
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(static_cast<int>(drawnPerProfile.size()), scene_.frames);
    QCOMPARE(triangles.front(), size_t{0});  // one profile: no strip yet
    for (size_t k = 1; k < triangles.size(); ++k) {
      QVERIFY(triangles[k] > triangles[k - 1]);
      QVERIFY(drawnPerProfile[k] > 0);
    }

    QVERIFY(view.ShownMesh().closed);
    QVERIFY(Drawn(view.View->grab().toImage()) > 1000);
    QVERIFY(view.StatusLabel->text().endsWith(points ? " points" : "triangles, closed solid"));
    view.PointsBox->setChecked(!points);
    QVERIFY(Drawn(view.View->grab().toImage()) > 1000);
    QVERIFY(view.StatusLabel->text().endsWith(points ? "triangles, closed solid" : " points"));
  }

  // The mouse and the keys move the camera; Fit and the named views put it
  // back; Refresh rebuilds with changed thinning texts and reports a bad one.
  void cameraControlsAndRefresh() {
    Shell& shell = Make();
    auto& view = shell.View3DForm;
    PrepareScan(shell);
    QTest::mouseClick(shell.MainForm.Button2, Qt::LeftButton);
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const km::ViewCamera fitted = view.Camera();
    const QImage before = view.View->Picture();

    QTest::mousePress(view.View, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view.View, QPoint(140, 110));
    QTest::mouseRelease(view.View, Qt::LeftButton, {}, QPoint(140, 110));
    QVERIFY(view.Camera().yawDegrees != fitted.yawDegrees);
    QVERIFY(view.Camera().pitchDegrees != fitted.pitchDegrees);
    QTest::mousePress(view.View, Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseMove(view.View, QPoint(130, 80));
    QTest::mouseRelease(view.View, Qt::RightButton, {}, QPoint(130, 80));
    QCOMPARE(view.Camera().panX, 30.0);
    QCOMPARE(view.Camera().panY, -20.0);
    QWheelEvent wheel(QPointF(50, 60), view.View->mapToGlobal(QPointF(50, 60)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.View, &wheel);
    QVERIFY(qAbs(view.Camera().scale / fitted.scale - 1.2) < 1e-9);
    QVERIFY(view.View->Picture() != before);

    QTest::mouseClick(view.FitButton, Qt::LeftButton);
    QCOMPARE(view.Camera().panX, 0.0);
    QCOMPARE(view.Camera().scale, fitted.scale);
    const struct {
      Qt::Key key;
      double yaw, pitch;
    } keys[] = {{Qt::Key_1, 0, 0}, {Qt::Key_2, 90, 0}, {Qt::Key_3, 0, 90}};
    for (const auto& k : keys) {
      QTest::keyClick(view.View, k.key);
      QCOMPARE(view.Camera().yawDegrees, k.yaw);
      QCOMPARE(view.Camera().pitchDegrees, k.pitch);
    }

    const size_t defaultTriangles = view.ShownMesh().triangles.size();
    shell.ctx.settings.Edit(4).text = "3";
    QCOMPARE(view.ShownMesh().triangles.size(), defaultTriangles);  // not before Refresh
    QTest::mouseClick(view.RefreshButton, Qt::LeftButton);
    QVERIFY(view.ShownMesh().triangles.size() > defaultTriangles);
    shell.ctx.settings.Edit(3).text = "x";
    QTest::mouseClick(view.RefreshButton, Qt::LeftButton);
    QCOMPARE(view.ShownMesh().triangles.size(), size_t{0});
    QVERIFY(view.StatusLabel->text().contains("x"));
    QVERIFY(dialogs_->messages.empty());
  }

  // Closing the main window ends the program while the 3D window is open.
  void closingTheMainWindowEndsTheProgram() {
    Shell& shell = Make();
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.View3DForm));
    QTimer::singleShot(0, &shell.MainForm, [&shell] { shell.MainForm.close(); });
    QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });  // the program went on
    QCOMPARE(qApp->exec(), 0);
  }

  // The window's picture of the scanned model is the picture
  // kelmorph-batch scan --preview writes for the same frames and settings.
  void windowDrawsWhatTheBatchToolDraws() {
    Shell& shell = Make();
    auto& view = shell.View3DForm;
    QTest::mouseClick(shell.MainForm.Button5, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PrepareScan(shell);
    QTest::mouseClick(shell.MainForm.Button2, Qt::LeftButton);
    const QImage window = view.View->Picture();
    QCOMPARE(window.size(), view.View->size());

    QProcess batch;
    batch.setWorkingDirectory(root_.path());
    batch.start(KELMORPH_BATCH_EXE,
                {"scan", "Obj0001.jpg", "--settings", km::synth::kSceneSettingsFileName, "--scan-rect",
                 RectArg(scene_.scanRect), "-o", "identity.ply", "--preview", "identity.png",
                 "--preview-size", QString("%1x%2").arg(window.width()).arg(window.height())});
    QVERIFY(batch.waitForFinished(60000));
    QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
    const QImage picture(File("identity.png"));
    QVERIFY(Drawn(window) > 1000);
    QVERIFY(picture.convertToFormat(QImage::Format_RGB32) == window);
  }
};

int main(int argc, char** argv) {
  km::gui::KelMorphApplication app(argc, argv);
  View3DWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "view3d_window_test.moc"
