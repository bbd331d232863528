// Window tests of the main window, the Qt platform layer and the
// application's error display.

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/gui/error_display.h"
#include "app/gui/kelmorph_application.h"
#include "app/gui/shell.h"
#include "common/errors.h"
#include "image_io/image_writers.h"
#include "fake_dialogs.h"

using km::gui::Shell;
using km::gui::testing::FakeDialogs;

namespace {

// A raster with a distinct colour in every pixel: blue = column, green =
// row, red = column + row (low bytes).
km::Raster Gradient(int width, int height) {
  // Each pixel gets its own colour, and it wraps at 256 through the uint8_t casts: in the 200 by
  // 150 picture, (37, 11) is blue 37, green 11, red 48, and (199, 149) has red 348 - 256 = 92.
  km::Raster raster;
  raster.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows hold three bytes per pixel, blue first; the tests read them back as QColor(pixel[2],
      // pixel[1], pixel[0]).
      uint8_t* pixel = raster.Row(y) + 3 * x;
      pixel[0] = static_cast<uint8_t>(x);
      pixel[1] = static_cast<uint8_t>(y);
      pixel[2] = static_cast<uint8_t>(x + y);
    }
  }
  return raster;
}

// An object whose every event handler fails.
class ThrowingObject : public QObject {
 public:
  // Every event sent to it throws a km::KelError, so escapedExceptionIsShownAndTheLoopGoesOn can
  // check what the application does with an exception that leaves a handler.
  bool event(QEvent*) override { throw km::KelError("handler failed"); }
};

}  // namespace

// Each slot builds its own Shell through Make, and cleanup drops it after every slot, so no window
// state, queued answer or recorded message carries over to the next test.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // This does not own the FakeDialogs: the shell owns it, so the pointer is valid only while
  // shell_ holds that shell, and cleanup clears both together.
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<Shell> shell_;

  // Replaces any earlier shell, which also destroys its dialog provider, so a second call leaves
  // dialogs_ pointing at a new provider with empty queues.
  Shell& Make() {
    return MakeShell(shell_, dialogs_);
  }

 private slots:
  void cleanup() {
    shell_.reset();
    dialogs_ = nullptr;
  }

  void startUpState() {
    Shell& shell = Make();
    auto& form = shell.MainForm;
    QCOMPARE(qApp->applicationName(), QString("Kel-Morph"));
    // The view size is stored when the window is first shown, not before.
    QCOMPARE(shell.ctx.calib.viewWidth, 0);
    QCOMPARE(shell.ctx.calib.viewHeight, 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QString("MainForm"));
    QCOMPARE(shell.platform.Caption(), std::string("MainForm"));
    // The numbers fit together: the scroll box's 471 plus the panel's 56 give the width of 527,
    // and the scroll box's 359 plus the status bar's 19 give the height of 378.
    QCOMPARE(form.size(), QSize(527, 378));
    QCOMPARE(form.ScrollBox1->geometry(), QRect(0, 0, 471, 359));
    QCOMPARE(form.Panel1->geometry(), QRect(471, 0, 56, 359));
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 359, 527, 19));
    QCOMPARE(form.StatusBar1->currentMessage(), QString());
    // QRect::bottom() is top + height - 1, so with a height of 40 the group spans rows 318 to 357,
    // two pixels above the status bar at 359.
    QCOMPARE(form.RadioGroup1->geometry().bottom(), 359 - 2);
    QCOMPARE(form.RadioGroup1->height(), 40);
    QCOMPARE(form.RadioGroup1->title(), QString("Area"));
    QCOMPARE(form.RadioGroup1->ItemCount(), 2);
    QCOMPARE(form.RadioGroup1->Item(0)->text(), QString("Scan"));
    QCOMPARE(form.RadioGroup1->Item(1)->text(), QString("Ref"));
    QCOMPARE(form.RadioGroup1->Index(), 0);
    QCOMPARE(shell.platform.AreaChoice(), 0);
    const struct {
      QPushButton* button;
      const char* text;
      int top;
    } buttons[] = {{form.Button4, "設定", 8},
                   {form.Button1, "LOAD", 32},
                   {form.Button2, "SCAN", 56},
                   {form.Button3, "SAVE", 80}};
    // The four buttons share x 8 and a 41 by 17 size, and each sits 24 pixels below the one
    // before.
    for (const auto& b : buttons) {
      QCOMPARE(b.button->text(), QString::fromUtf8(b.text));
      QCOMPARE(b.button->geometry(), QRect(8, b.top, 41, 17));
    }
    // Image1 has this 2048 by 1536 size before any picture is shown; ShowPicture resizes it to the
    // picture, as the later tests check.
    QCOMPARE(form.Image1->geometry(), QRect(0, 0, 2048, 1536));
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 10);
    QCOMPARE(shell.ctx.calib.viewWidth, 471);
    QCOMPARE(shell.ctx.calib.viewHeight, 359);
    QVERIFY(!shell.OptionForm.isVisible());
    QCOMPARE(shell.OptionForm.windowTitle(), QString("OptionForm"));
    QCOMPARE(form.Image1->cursor().shape(), Qt::ArrowCursor);
  }

  // The panel keeps its 56 width and the status bar its 19 height, so resizing to 700 by 500
  // leaves 644 by 481 for the scroll box, and the stored view size follows it.
  void resizeStoresOuterViewSize() {
    Shell& shell = Make();
    shell.MainForm.show();
    shell.MainForm.resize(700, 500);
    QCOMPARE(shell.MainForm.ScrollBox1->size(), QSize(644, 481));
    QCOMPARE(shell.ctx.calib.viewWidth, 644);
    QCOMPARE(shell.ctx.calib.viewHeight, 481);
    QCOMPARE(shell.MainForm.Panel1->geometry(), QRect(644, 0, 56, 481));
  }

  void pictureShownAtOneToOneInBgrOrder() {
    Shell& shell = Make();
    shell.MainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.MainForm));
    const km::Raster raster = Gradient(200, 150);
    shell.platform.ShowPicture(raster);
    QCOMPARE(shell.MainForm.Image1->size(), QSize(200, 150));
    QVERIFY(shell.platform.Picture() == raster);

    // grab() renders Image1 as it is on screen. Matching each point against the swapped bytes
    // shows that the view turns the raster's blue-first bytes into the right colours; at (37, 11)
    // it expects red 48, green 11, blue 37.
    const QImage shown = shell.MainForm.Image1->grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(37, 11), QPoint(199, 149)}) {
      const uint8_t* pixel = raster.Row(p.y()) + 3 * p.x();
      QCOMPARE(shown.pixelColor(p), QColor(pixel[2], pixel[1], pixel[0]));
    }
  }

  void canvasDrawsOnTheViewsCopyOnly() {
    Shell& shell = Make();
    shell.MainForm.show();
    const km::Raster raster = Gradient(64, 48);
    shell.platform.ShowPicture(raster);
    km::Canvas& canvas = shell.platform.ViewCanvas();
    QCOMPARE(canvas.PenColour(), (km::Rgb{0, 0, 0}));
    QCOMPARE(shell.platform.ImageViewCanvas().Mode(), km::PenMode::Copy);

    // Drawing goes to the view's own copy, Picture(); the raster passed to ShowPicture stays as it
    // was, which is why the two can be compared here.
    canvas.SetPenMode(km::PenMode::NotXor);
    canvas.FrameRect(5, 5, 30, 20);
    QVERIFY(!(shell.platform.Picture() == raster));
    // The view shows the overlay at once.
    const QImage shown = shell.MainForm.Image1->grab().toImage();
    const uint8_t* pixel = shell.platform.Picture().Row(5) + 3 * 5;
    QCOMPARE(shown.pixelColor(5, 5), QColor(pixel[2], pixel[1], pixel[0]));
    // Not-xor twice restores the picture.
    canvas.FrameRect(5, 5, 30, 20);
    QVERIFY(shell.platform.Picture() == raster);

    // A new picture drops the overlay and resets the pen.
    canvas.SetPenColour(km::Rgb{255, 0, 0});
    canvas.FrameRect(1, 1, 9, 9);
    // The red frame is not undone here; ShowPicture replaces the copy, brings the pen back to
    // black and sets the mode to Copy.
    shell.platform.ShowPicture(raster);
    QVERIFY(shell.platform.Picture() == raster);
    QCOMPARE(canvas.PenColour(), (km::Rgb{0, 0, 0}));
    QCOMPARE(shell.platform.ImageViewCanvas().Mode(), km::PenMode::Copy);
  }

  // Frames of a sequence are decoded into the view's picture beside the
  // working raster: the view shows each frame (its size too), the picture
  // is the working raster byte for byte, and a frame that fails leaves the
  // picture with what was drawn on it.
  void decodedFramesAreThePictureTheViewShows() {
    Shell& shell = Make();
    shell.MainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.MainForm));
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    km::WriteJpegFile(path("Obj0001.jpg"), Gradient(200, 150), 95);
    km::WriteJpegFile(path("Obj0002.jpg"), Gradient(120, 90), 95);
    km::WriteBmpFile(path("Obj0003.bmp"), Gradient(90, 70));
    // working and picture below are references, so each later check sees the state after the most
    // recent load.
    km::LoadFramePath(shell.ctx, path("Obj0001.jpg"));
    const km::Raster& working = shell.ctx.workspace.workingRaster;
    const km::Raster& picture = shell.platform.Picture();
    QCOMPARE(working.width, 200);
    QVERIFY(picture == working);

    shell.platform.ViewCanvas().FrameRect(2, 2, 150, 100);
    QVERIFY(!(picture == working));
    // Index k loads the frame numbered k + 1: index 1 is Obj0002.jpg, 120 wide, and the earlier
    // overlay is gone because the picture is decoded again.
    QVERIFY(km::LoadSequenceFrame(shell.ctx, 1));
    QCOMPARE(working.width, 120);
    QVERIFY(picture == working);
    QCOMPARE(shell.MainForm.Image1->size(), QSize(120, 90));
    const QImage shown = shell.MainForm.Image1->grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(61, 33), QPoint(119, 89)}) {
      const uint8_t* pixel = working.Row(p.y()) + 3 * p.x();
      QCOMPARE(shown.pixelColor(p), QColor(pixel[2], pixel[1], pixel[0]));
    }

    // The sequence name came from a .jpg file, so the extension is set here by hand to reach
    // Obj0003.bmp at index 2.
    shell.ctx.workspace.sequenceName.extension = ".bmp";
    QVERIFY(km::LoadSequenceFrame(shell.ctx, 2));
    // BMP keeps every byte, so only this frame can be compared with Gradient exactly; the lossy
    // JPEG frames are only compared with the picture.
    QVERIFY(working == Gradient(90, 70));
    QVERIFY(picture == working);

    shell.platform.ViewCanvas().FrameRect(2, 2, 50, 40);
    const km::Raster workingBefore = working, pictureBefore = picture;
    // Index 3 means Obj0004: first no file at all, then a four-byte file that starts with "BM".
    // Both loads return false, and the working raster and the picture, overlay included, are left
    // as they were.
    QVERIFY(!km::LoadSequenceFrame(shell.ctx, 3));  // no such file
    QFile notBmp(dir.filePath("Obj0004.bmp"));
    QVERIFY(notBmp.open(QIODevice::WriteOnly) && notBmp.write("BM\0\0", 4) == 4);
    notBmp.close();
    QVERIFY(!km::LoadSequenceFrame(shell.ctx, 3));  // not a BMP
    QVERIFY(working == workingBefore);
    QVERIFY(picture == pictureBefore);
  }

  void scrollPositionsStayInRange() {
    Shell& shell = Make();
    shell.MainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.MainForm));
    shell.platform.ShowPicture(Gradient(1000, 800));
    const QSize visible = shell.MainForm.ScrollBox1->viewport()->size();
    // Each position is clamped to the picture size minus the visible viewport, and values below 0
    // go to 0, so 100000 ends up at 1000 - visible width and -16 ends up at 0.
    shell.platform.SetScrollX(100000);
    shell.platform.SetScrollY(100000);
    QCOMPARE(shell.platform.ScrollX(), 1000 - visible.width());
    QCOMPARE(shell.platform.ScrollY(), 800 - visible.height());
    shell.platform.SetScrollX(-16);
    shell.platform.SetScrollY(40);
    QCOMPARE(shell.platform.ScrollX(), 0);
    QCOMPARE(shell.platform.ScrollY(), 40);
    // A smaller picture pulls the positions back into its range.
    shell.platform.ShowPicture(Gradient(100, 80));
    QCOMPARE(shell.platform.ScrollX(), 0);
    QCOMPARE(shell.platform.ScrollY(), 0);
  }

  void platformCaptionCursorTimerAndArea() {
    Shell& shell = Make();
    auto& form = shell.MainForm;
    // The caption is the main window's title, read back through the platform unchanged.
    shell.platform.SetCaption("X:-3 Y:12");
    QCOMPARE(form.windowTitle(), QString("X:-3 Y:12"));
    QCOMPARE(shell.platform.Caption(), std::string("X:-3 Y:12"));
    // Hourglass shows as Qt::WaitCursor on the image view.
    shell.platform.SetViewCursor(km::CursorShape::Hourglass);
    QCOMPARE(form.Image1->cursor().shape(), Qt::WaitCursor);
    shell.platform.SetViewCursor(km::CursorShape::Arrow);
    QCOMPARE(form.Image1->cursor().shape(), Qt::ArrowCursor);
    shell.platform.StartTimer();
    QVERIFY(form.Timer1->isActive());
    shell.platform.StopTimer();
    QVERIFY(!form.Timer1->isActive());
    form.show();
    QTest::mouseClick(form.RadioGroup1->Item(1), Qt::LeftButton);
    QCOMPARE(shell.platform.AreaChoice(), 1);
  }

  // A filter is made of "|"-separated pairs of description and pattern. Each pair becomes
  // "description (patterns)" with ";" replaced by spaces, a description with no pattern after it
  // is dropped, and an empty filter gives no entries.
  void dialogFilterConversion_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("load") << QString::fromUtf8(
                                 "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|Raw CSVファイル|*.csv|全て|*.*")
                          << QStringList{QString::fromUtf8("画像ファイル (*.jpg *.bmp *.png *.tif *.tiff)"),
                                         QString::fromUtf8("Raw CSVファイル (*.csv)"),
                                         QString::fromUtf8("全て (*.*)")};
    QTest::newRow("settings") << QString::fromUtf8("Kel Morph設定ファイル|*.cfg")
                              << QStringList{QString::fromUtf8("Kel Morph設定ファイル (*.cfg)")};
    QTest::newRow("dangling description") << QString("A|*.a|B") << QStringList{"A (*.a)"};
    QTest::newRow("empty") << QString() << QStringList{};
  }

  void dialogFilterConversion() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(km::gui::ConvertDialogFilter(filter.toStdString()), expected);
  }

  void fileDialogRequestsReachTheProvider() {
    Shell& shell = Make();
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    km::FileDialogRequest request;
    request.filter = "VRML File|*.wrl|DXF File|*.dxf|CSV File|*.csv";
    // filterIndex counts pairs from 1, so 2 picks the DXF entry; index 9 below is past the three
    // pairs, so no entry is selected.
    request.filterIndex = 2;
    request.fileName = "Obj0001.dxf";
    request.initialDir = ".";
    request.overwritePrompt = true;
    dialogs_->saveAnswers.push_back(dir.filePath("model.dxf"));
    QCOMPARE(shell.platform.SaveFileDialog(request), dir.filePath("model.dxf").toStdString());
    QCOMPARE(dialogs_->saveSpecs.size(), size_t(1));
    const km::gui::QtFileDialogSpec& spec = dialogs_->saveSpecs[0];
    QCOMPARE(spec.selectedFilter, QString("DXF File (*.dxf)"));
    QCOMPARE(spec.fileName, QString("Obj0001.dxf"));
    QCOMPARE(spec.directory, previous);  // "." is the current directory
    QVERIFY(spec.confirmOverwrite);
    // The dialog leaves the current directory at the chosen folder, where
    // the next dialog opens.
    QCOMPARE(QDir::currentPath(), QDir(dir.path()).absolutePath());
    QVERIFY(QDir::setCurrent(previous));

    // Cancel, and a filter index outside the pairs selects no entry.
    request.filterIndex = 9;
    request.overwritePrompt = false;
    // Nothing is queued in openAnswers, so FakeDialogs answers Cancel, the result is empty and the
    // current directory stays where it was.
    QVERIFY(!shell.platform.OpenFileDialog(request).has_value());
    QCOMPARE(dialogs_->openSpecs.back().selectedFilter, QString());
    QVERIFY(!dialogs_->openSpecs.back().confirmOverwrite);
    QCOMPARE(QDir::currentPath(), previous);
  }

  void messagesGoThroughTheProvider() {
    Shell& shell = Make();
    // The UTF-8 std::string reaches the provider as the same text converted to a QString.
    shell.platform.ShowMessage("スキャン終了");
    QCOMPARE(dialogs_->messages, std::vector<QString>{QString::fromUtf8("スキャン終了")});
  }

  void escapedExceptionIsShownAndTheLoopGoesOn() {
    auto* app = static_cast<km::gui::KelMorphApplication*>(qApp);
    std::vector<std::string> shown;
    app->SetErrorDisplay([&shown](const std::string& text) { shown.push_back(text); });
    ThrowingObject object;
    QEvent event(QEvent::User);
    // sendEvent returns false for the handler that threw. The exception's text goes to the display
    // function instead of ending the program.
    QCOMPARE(QCoreApplication::sendEvent(&object, &event), false);
    QCOMPARE(shown, std::vector<std::string>{"handler failed"});
    // Events are still delivered afterwards.
    QTimer::singleShot(0, [&shown] { shown.push_back("later"); });
    QTRY_COMPARE(shown.size(), size_t(2));
    // The display is reset to an empty function because the lambda captures `shown`, a local that
    // is gone once the test returns.
    app->SetErrorDisplay({});
  }

  void loadThenDragMarksTheChosenRectangle() {
    Shell& shell = Make();
    auto& form = shell.MainForm;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTemporaryDir dir;
    const QString path = dir.filePath("Obj0001.bmp");
    QImage frame(1000, 800, QImage::Format_RGB888);
    frame.fill(QColor(90, 120, 150));
    QVERIFY(frame.save(path, "BMP"));
    dialogs_->openAnswers.push_back(path);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(dialogs_->openSpecs.size(), size_t(1));
    // LOAD's dialog opens with the image-file entry of its filter selected.
    QCOMPARE(dialogs_->openSpecs[0].selectedFilter,
             QString::fromUtf8("画像ファイル (*.jpg *.bmp *.png *.tif *.tiff)"));
    QCOMPARE(form.Image1->size(), QSize(1000, 800));
    QCOMPARE(shell.ctx.calib.imageWidth, 1000);
    const km::Raster& workingRaster = shell.ctx.workspace.workingRaster;
    QVERIFY(shell.platform.Picture() == workingRaster);

    // The press starts Timer1, and the timer runs until the release.
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(20, 30));
    QVERIFY(form.Timer1->isActive());
    QTest::mouseMove(form.Image1, QPoint(80, 60));
    // Mouse moves over the view put the pointer's picture coordinates in the window title.
    QCOMPARE(form.windowTitle(), QString("X:80 Y:60"));
    // The band shows on the view's copy, never on the working raster.
    QVERIFY(!(shell.platform.Picture() == workingRaster));
    const QImage shown = form.Image1->grab().toImage();
    // The band is only an outline: its corner (20, 30) changes colour, while (50, 45) inside the
    // rectangle from (20, 30) to (80, 60) keeps the fill colour.
    QVERIFY(shown.pixelColor(20, 30) != QColor(90, 120, 150));
    QCOMPARE(shown.pixelColor(50, 45), QColor(90, 120, 150));

    // Near the view's right edge every tick scrolls 16 pixels.
    QTest::mouseMove(form.Image1, QPoint(460, 60));
    QCOMPARE(shell.platform.ScrollX(), 16);
    form.Timer1Timer();
    QCOMPARE(shell.platform.ScrollX(), 32);
    QCOMPARE(form.ScrollBox1->horizontalScrollBar()->value(), 32);

    // Released outside the frame (the view keeps the pointer while held):
    // the end corner is clamped into the frame, the band is gone.
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(-10, 900));
    QVERIFY(!form.Timer1->isActive());
    const km::PixelRect scan = shell.ctx.workspace.scanRect;
    QCOMPARE(QRect(QPoint(scan.x1, scan.y1), QPoint(scan.x2, scan.y2)),
             QRect(QPoint(20, 30), QPoint(0, 799)));
    QVERIFY(shell.platform.Picture() == workingRaster);

    // With Area "Ref" a drag with the right button sets the other rectangle.
    QTest::mouseClick(form.RadioGroup1->Item(1), Qt::LeftButton);
    QTest::mousePress(form.Image1, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseMove(form.Image1, QPoint(120, 40));
    QTest::mouseRelease(form.Image1, Qt::RightButton, {}, QPoint(120, 40));
    const km::PixelRect ref = shell.ctx.workspace.referenceRect;
    // The reference rectangle is also stored in press-then-release order, without sorting, and the
    // scan rectangle's x2 of 0 shows the right-button drag did not touch it.
    QCOMPARE(QRect(QPoint(ref.x1, ref.y1), QPoint(ref.x2, ref.y2)), QRect(QPoint(200, 100), QPoint(120, 40)));
    QCOMPARE(shell.ctx.workspace.scanRect.x2, 0);
    QVERIFY(dialogs_->messages.empty());
  }

  // SAVE with nothing scanned says so and asks nothing; after a scan, a
  // read-only target is refused with a message and stays as it was.
  void saveButtonRefusesNothingScannedAndReadOnlyTargets() {
    Shell& shell = Make();
    auto& form = shell.MainForm;
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // With nothing scanned, SAVE shows the message and opens no save dialog, so saveSpecs stays
    // empty.
    QCOMPARE(dialogs_->messages, std::vector<QString>{QString::fromUtf8("保存するデータがありません")});
    QVERIFY(dialogs_->saveSpecs.empty());

    QTemporaryDir dir;
    QImage frame(64, 48, QImage::Format_RGB888);
    frame.fill(QColor(10, 10, 10));
    QVERIFY(frame.save(dir.filePath("Obj0001.bmp"), "BMP"));
    dialogs_->openAnswers.push_back(dir.filePath("Obj0001.bmp"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The scan rectangle is set directly to the whole 64 by 48 frame (inclusive corners 63, 47)
    // instead of being dragged.
    shell.ctx.workspace.scanRect = km::PixelRect{0, 0, 63, 47};
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    const QString locked = dir.filePath("locked.dxf");
    QFile file(locked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    // Owner-read alone makes the file read-only for SAVE.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    // Messages from LOAD or SCAN are cleared, so the one message counted below comes from SAVE.
    dialogs_->messages.clear();
    dialogs_->saveAnswers.push_back(locked);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(dialogs_->saveSpecs.size(), size_t(1));
    QCOMPARE(dialogs_->messages.size(), size_t(1));
    QVERIFY2(dialogs_->messages[0].contains("read-only") && dialogs_->messages[0].contains(locked),
             qPrintable(dialogs_->messages[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
  }

  void handlerErrorLeavesEarlierChanges() {
    Shell& shell = Make();
    bool ran = false;
    // The test expects RunHandler to return false when the first callable throws, to show the
    // exception's text through the provider, and still to run the second callable. The form then
    // shows the "partial" text set before the throw: changes made before the throw stay in place.
    const bool ok = km::gui::RunHandler(
        shell.platform,
        [&] {
          ran = true;
          shell.ctx.settings.Edit(29).text = "partial";
          throw km::ConversionError("'x' は整数ではありません");
        },
        [&] { shell.OptionForm.Refresh(); });
    QVERIFY(ran);
    QVERIFY(!ok);
    QCOMPARE(dialogs_->messages, std::vector<QString>{QString::fromUtf8("'x' は整数ではありません")});
    QCOMPARE(shell.OptionForm.Edit(29)->text(), QString("partial"));
  }
};

int main(int argc, char** argv) {
  // The application is built before qExec, so qApp is a KelMorphApplication, which
  // escapedExceptionIsShownAndTheLoopGoesOn relies on when it casts it.
  km::gui::KelMorphApplication app(argc, argv);
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
