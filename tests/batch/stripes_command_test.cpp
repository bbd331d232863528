// kelmorph-batch stripes, and the laser-line detector's options of scan,
// run as a user runs them.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <string>

#include "image_io/image_writers.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 40;
constexpr double kLaserColumn = 120.4;

// Adds a red Gaussian line (standard deviation 1.3 px) at column to every row.
void AddRedLine(Raster& frame, double column, double height) {
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const double d = x - column;
      uint8_t& red = frame.Row(y)[3 * x + 2];
      red = static_cast<uint8_t>(std::min(255L, std::lround(red + height * std::exp(-0.5 * d * d / 1.69))));
    }
}

// A grey view with a red printed line at column 40: the laser-off frame,
// and the same with the laser at kLaserColumn.
Raster LaserOff() {
  Raster frame = test::DarkFrame(kWidth, kHeight);
  for (auto& p : frame.pixels) p = 70;
  AddRedLine(frame, 40, 120);
  return frame;
}
Raster LaserOn() {
  Raster frame = LaserOff();
  AddRedLine(frame, kLaserColumn, 120);
  return frame;
}

QJsonObject Json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

test::BatchRun RunIn(const test::TempDir& dir, const std::string& args) {
  return test::RunBatch(dir.path(), args, dir.File("stderr.txt"));
}

// Every row of the rectangle is in both maps; with the laser-off frame the
// printed line is gone and each row holds the laser's sub-pixel centre;
// rows below the frame hold -1.
TEST(StripesCommand, PrintsEveryRowOfTheRectangle) {
  test::TempDir dir;
  WriteBmpFile(dir.File("Obj0001.bmp"), LaserOn());
  WriteBmpFile(dir.File("off.bmp"), LaserOff());
  const test::BatchRun run = RunIn(
      dir, "stripes Obj0001.bmp --scan-rect 190,5,10,45 --detector laser --laser red --background off.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  const QJsonObject json = Json(run.out);
  ASSERT_EQ(json.keys(), (QStringList{"detected", "stored"})) << run.out;
  for (const char* map : {"detected", "stored"}) {
    const QJsonObject rows = json[map].toObject();
    EXPECT_EQ(rows.size(), 41) << map;
    for (int y = 5; y <= 45; ++y) {
      const double column = rows[QString::number(y)].toDouble(-100);
      if (y < kHeight)
        EXPECT_NEAR(column, kLaserColumn, 0.3) << map << " row " << y;
      else
        EXPECT_EQ(column, -1) << map << " row " << y;
    }
  }

  // Without the laser-off frame the printed line competes in every row.
  const test::BatchRun alone = RunIn(dir, "stripes Obj0001.bmp --scan-rect 10,5,190,39 --detector laser");
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_NE(Json(alone.out)["detected"].toObject()["20"].toDouble(-100),
            Json(run.out)["detected"].toObject()["20"].toDouble());
}

// scan with the laser detector and a numbered laser-off sequence: each
// frame takes its own laser-off frame, and a missing one ends the scan
// with an error naming it rather than scanning that frame without it.
TEST(StripesCommand, ScanTakesTheLaserOffFrameOfEachFrame) {
  test::TempDir dir;
  for (const char* name : {"Obj0001.bmp", "Obj0002.bmp", "Obj0003.bmp"})
    WriteBmpFile(dir.File(name), LaserOn());
  for (const char* name : {"Off0001.bmp", "Off0002.bmp", "Off0003.bmp"})
    WriteBmpFile(dir.File(name), LaserOff());
  const std::string scan =
      "scan Obj0001.bmp --scan-rect 10,0,190,39 --detector laser --laser red --background Off0001.bmp -o "
      "out.csv";
  const test::BatchRun run = RunIn(dir, scan);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("frames: 3 points: 120 "), std::string::npos) << run.out;

  std::remove(dir.File("Off0003.bmp").c_str());
  const test::BatchRun missing = RunIn(dir, scan);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("Off0003.bmp"), std::string::npos) << missing.err;
}

TEST(StripesCommand, RefusesUnknownChoices) {
  test::TempDir dir;
  WriteBmpFile(dir.File("Obj0001.bmp"), LaserOn());
  for (const char* args :
       {"--detector sonar", "--detector laser --laser purple", "--laser red --laser green"}) {
    const test::BatchRun run = RunIn(dir, std::string("stripes Obj0001.bmp --scan-rect 0,0,10,10 ") + args);
    EXPECT_EQ(run.status, 1) << args;
  }
}

}  // namespace
}  // namespace km
