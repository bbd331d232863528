/*
 * Runs calibrate-camera on four rendered chessboard photos and one blank photo, seeded with an
 * earlier calibration file. It checks the printed per-photo lines and RMS, and that the written
 * JSON holds the image size and camera matrix while keeping the earlier file's other keys. Then it
 * checks that too few boards give status 2 and no file, and that bad arguments give usage status
 * 1.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "image_io/image_writers.h"
#include "synth/chessboard_photos.h"
#include "tests/batch/batch_runner.h"

namespace km {
namespace {

// calibrate-camera as a user runs it: photos with and without the board, a
// file of an earlier step whose keys it keeps, fewer than three boards.
TEST(CalibrateCameraCommand, WritesTheCameraKeepingTheFilesOtherKeys) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  synth::PhotoCamera camera;
  // The fitted matrix checked below is expected to begin with 5, as this model's first value, 560,
  // does.
  camera.model = {560, 560, 321.5, 238.5, {-0.1, 0, 0, 0, 0}};
  camera.width = 640;
  camera.height = 480;
  const ChessboardSpec board{7, 5, 25};
  // Four poses are asked for; the assertion makes sure all four came back before any is rendered.
  const auto poses = synth::ChessboardViewPoses(camera, board, 4);
  ASSERT_EQ(poses.size(), 4u);
  std::string photos;
  for (size_t i = 0; i < poses.size(); ++i) {
    WriteJpegFile(d + "/board" + std::to_string(i) + ".jpg",
                  synth::RenderChessboardPhoto(camera, board, poses[i], 7 + i), 90);
    photos += " board" + std::to_string(i) + ".jpg";
  }
  // A default raster of the camera's size shows no board and must be reported by name as "no
  // board".
  Raster blank;
  blank.Resize(640, 480);
  WriteJpegFile(d + "/blank.jpg", blank, 90);
  {
    std::ofstream earlier(d + "/earlier.json");
    earlier << "{\"kelmorph_scanner_calibration\": 1, \"laser_planes\": [[1, 0, 0, 5]], \"note\": \"rig 2\"}";
  }

  const auto run =
      test::RunBatch(d,
                     "calibrate-camera" + photos +
                         " blank.jpg --board 7x5 --square 25 --calibration earlier.json -o out.json",
                     d + "/err.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("no board: blank.jpg\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("image board3.jpg: "), std::string::npos) << run.out;
  // The RMS text must begin with 0., i.e. below 1.
  EXPECT_NE(run.out.find("rms: 0."), std::string::npos) << run.out;
  const std::string file = test::ReadAll(d + "/out.json");
  EXPECT_NE(file.find("\"image_size\": [640, 480]"), std::string::npos) << file;
  EXPECT_NE(file.find("\"camera_matrix\": [5"), std::string::npos) << file;
  // The laser planes and the note come only from earlier.json, so finding them proves the tool
  // kept that file's keys.
  EXPECT_NE(file.find("\"laser_planes\": [[1, 0, 0, 5]]"), std::string::npos) << file;
  EXPECT_NE(file.find("\"note\": \"rig 2\""), std::string::npos) << file;

  // Two boards are not enough: an error, and no file.
  const auto few = test::RunBatch(
      d, "calibrate-camera board0.jpg board1.jpg blank.jpg --board 7x5 --square 25 -o few.json",
      d + "/err.txt", "KELMORPH_LANG=en");
  EXPECT_EQ(few.status, 2);
  EXPECT_NE(few.err.find("Fewer than 3 photos show the chessboard"), std::string::npos) << few.err;
  // ReadAll of a file that does not exist returns an empty string, so this checks that no file was
  // written.
  EXPECT_TRUE(test::ReadAll(d + "/few.json").empty());

  // Usage errors.
  EXPECT_EQ(
      test::RunBatch(d, "calibrate-camera board0.jpg --board 7 --square 25 -o x.json", d + "/err.txt").status,
      1);
  // This scan invocation is also expected to end with usage status 1.
  EXPECT_EQ(test::RunBatch(d, "scan board0.jpg --scan-rect 1,1,5,5 --angles a.txt", d + "/err.txt").status,
            1);
}

}  // namespace
}  // namespace km
