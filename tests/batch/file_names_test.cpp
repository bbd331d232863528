// File names are bytes: kelmorph-batch opens and writes exactly the names it
// is given, also those that are not UTF-8.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image_io/image_writers.h"
#include "tests/batch/batch_runner.h"
#include "tests/scan/frame_fixtures.h"

namespace km {
namespace {

TEST(FileNames, NamesThatAreNotUtf8AreOpenedAndWrittenAsGiven) {
  test::TempDir dir;
  // "café" in Latin-1, and a byte that starts a UTF-8 sequence it does not
  // finish; then a UTF-8 name for comparison.
  for (const std::string& base : {std::string("caf\xe9"), std::string("x\xc3-"), std::string("caf\xc3\xa9")}) {
    SCOPED_TRACE(base);
    for (int k = 0; k < 2; ++k) {
      Raster frame = test::DarkFrame(640, 300);
      test::DrawLine(frame, 20, 280, [k](int y) { return 480 + k + y / 16; });
      WriteJpegFile(dir.File(base + "000" + std::to_string(k + 1) + ".jpg"), frame, 90);
    }
    const std::string err = dir.File("stderr.txt");
    test::BatchRun run = test::RunBatch(dir.path(), "frames " + base + "0001.jpg", err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2 frames"), std::string::npos) << run.out;

    const std::string model = base + "-model.csv";
    run = test::RunBatch(dir.path(), "scan " + base + "0001.jpg --scan-rect 400,8,600,290 -o " + model, err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File(model)));
    EXPECT_NE(run.out.find("frames: 2 "), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace km
