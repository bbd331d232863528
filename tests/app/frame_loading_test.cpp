/*
 * Checks how a chosen frame path is split into directory, base name, number text, extension and
 * display name, and how the path of the frame k steps further is built from that split.
 * LoadFrameCommand runs on a HeadlessPlatform whose queued openAnswers are returned as the user's
 * choice, and an empty queue acts as Cancel. LoadSequenceFrame then walks the sequence that the
 * choice started. DecodeFrameFile is fed empty, cut, damaged and misnamed files, and each must
 * fail without a message and leave the raster shown before. State passes between calls through the
 * Context's workspace and calib, so each sequence step uses the sequenceName set by the last load.
 */
#include "frames/frame_loading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "common/errors.h"
#include "headless/headless_platform.h"
#include "image_io/frame_formats.h"
#include "image_io/image_writers.h"
#include "tests/app/frame_fixtures.h"
#include "app/context.h"

namespace km {
namespace {

using test::Bytes;

// -------------------------------------------------------------- naming ---

struct FiveParts {
  // Expected values for the five SequenceName fields, compared one by one so that a failure names
  // the field that differs.
  std::string directory, baseName, numberText, extension, displayName;
};

// One row of the split table: the input path and the five parts it must give.
struct SplitCase {
  const char* path;
  FiveParts parts;
};

// Lets googletest print a failing row as its path instead of raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }

class SplitFramePathTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFramePathTest, GivesTheFiveParts) {
  const SequenceName got = SplitFramePath(GetParam().path);
  const FiveParts& want = GetParam().parts;
  EXPECT_EQ(got.directory, want.directory);
  EXPECT_EQ(got.baseName, want.baseName);
  EXPECT_EQ(got.numberText, want.numberText);
  EXPECT_EQ(got.extension, want.extension);
  EXPECT_EQ(got.displayName, want.displayName);
}

// The rows show the rule. The extension is the file's suffix lowercased. The number text is four
// characters starting eight before the end of the file name (nine for ".tiff"), with the start
// clamped to zero, and the base name is what precedes it. For "/s/image.jpg" the name has nine
// characters, so the number starts at 1 and is "mage", leaving "i". The display name is the file
// name without its last four (or five) characters.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitFramePathTest,
    testing::Values(SplitCase{"/scan/Obj0001.JPG", {"/scan/", "Obj", "0001", ".jpg", "Obj0001"}},
                    SplitCase{"/scan/OBJ0001.Jpg", {"/scan/", "OBJ", "0001", ".jpg", "OBJ0001"}},
                    SplitCase{"/scan/Obj0001.BMP", {"/scan/", "Obj", "0001", ".bmp", "Obj0001"}},
                    // The last four characters are the extension, whatever they hold.
                    SplitCase{"/scan/Obj0001.jpeg", {"/scan/", "Obj0", "001.", ".jpeg", "Obj0001."}},
                    SplitCase{"/s/image.jpg", {"/s/", "i", "mage", ".jpg", "image"}},
                    // PNG and TIFF: the frame format's extension whole, ".tiff" too.
                    SplitCase{"/scan/Obj0001.png", {"/scan/", "Obj", "0001", ".png", "Obj0001"}},
                    SplitCase{"/scan/Obj0001.TIF", {"/scan/", "Obj", "0001", ".tif", "Obj0001"}},
                    SplitCase{"/scan/Obj0001.tiff", {"/scan/", "Obj", "0001", ".tiff", "Obj0001"}},
                    SplitCase{"/scan/Obj0001.TiFF", {"/scan/", "Obj", "0001", ".tiff", "Obj0001"}},
                    SplitCase{"/s/0001.tiff", {"/s/", "", "0001", ".tiff", "0001"}},
                    SplitCase{"/s/a.tiff", {"/s/", "", "a.ti", ".tiff", "a"}},
                    SplitCase{"/s/Obj12345.jpg", {"/s/", "Obj1", "2345", ".jpg", "Obj12345"}},
                    SplitCase{"/s/0001.bmp", {"/s/", "", "0001", ".bmp", "0001"}},
                    SplitCase{"/s/a.bmp", {"/s/", "", "a.bm", ".bmp", "a"}},
                    SplitCase{"abc", {"", "", "abc", "", ""}},
                    SplitCase{"Obj0001.jpg", {"", "Obj", "0001", ".jpg", "Obj0001"}},
                    // A dot in a folder name is no extension.
                    SplitCase{"/v1.2/frame", {"/v1.2/", "", "fram", "", "f"}},
                    SplitCase{"/scan/", {"/scan/", "", "", "", ""}},
                    // Lengths count bytes: the folder's UTF-8 name stays whole.
                    SplitCase{"/データ/Obj0001.Jpg", {"/データ/", "Obj", "0001", ".jpg", "Obj0001"}}));

// A composition row: the chosen path, the step k added to its number, and the path expected.
struct ComposeCase {
  const char* chosen;
  int k;
  const char* expected;
};

void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.chosen << " k=" << c.k; }

class ComposeFramePathTest : public testing::TestWithParam<ComposeCase> {};

// ComposeFramePath reads only workspace.sequenceName here; the platform is there because Context
// is built from one, and no files exist, so the lower-case extension is used.
TEST_P(ComposeFramePathTest, NumbersTheFrameKAbove) {
  HeadlessPlatform platform;
  Context ctx(platform);
  ctx.workspace.sequenceName = SplitFramePath(GetParam().chosen);
  EXPECT_EQ(ComposeFramePath(ctx, GetParam().k), GetParam().expected);
}

// The number text is read as a signed integer, k is added, and the sum is written with at least
// four digits after any sign. 9999 + 1 gives "10000". "Obj19999" splits as "Obj1" and "9999", so
// +1 gives "Obj110000". 5 - 10 gives "-0005", and "+001" + 1 gives "0002".
INSTANTIATE_TEST_SUITE_P(Numbers, ComposeFramePathTest,
                         testing::Values(ComposeCase{"/scan/Obj0001.JPG", 1, "/scan/Obj0002.jpg"},
                                         ComposeCase{"/scan/Obj0001.jpg", 0, "/scan/Obj0001.jpg"},
                                         ComposeCase{"/scan/Obj9999.jpg", 1, "/scan/Obj10000.jpg"},
                                         ComposeCase{"/s/Obj12345.jpg", 1, "/s/Obj12346.jpg"},
                                         ComposeCase{"/s/Obj19999.jpg", 1, "/s/Obj110000.jpg"},
                                         ComposeCase{"/s/0001.bmp", 718, "/s/0719.bmp"},
                                         ComposeCase{"/s/Obj0005.jpg", -10, "/s/Obj-0005.jpg"},
                                         ComposeCase{"/s/Obj-001.jpg", 0, "/s/Obj-0001.jpg"},
                                         ComposeCase{"/s/Obj+001.jpg", 1, "/s/Obj0002.jpg"}));

// A number text that is no integer raises ConversionError naming that text, from ComposeFramePath
// and also out of LoadSequenceFrame.
TEST(ComposeFramePath, NumberTextThatIsNoIntegerRaisesTheConversionError) {
  HeadlessPlatform platform;
  Context ctx(platform);
  ctx.workspace.sequenceName = SplitFramePath("/s/image.jpg");
  try {
    ComposeFramePath(ctx, 1);
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'mage' は整数ではありません");
  }
  EXPECT_THROW(LoadSequenceFrame(ctx, 1), ConversionError);
}

// ------------------------------------------------------------- loading ---

class FrameLoading : public testing::Test {
 protected:
  // The view is made smaller than the 25 x 17 first frame, so a scroll position can be set and its
  // reset after a load observed.
  FrameLoading() {
    platform_.visibleWidth = 8;  // small view, so that the frames can scroll
    platform_.visibleHeight = 6;
  }
  // Every file a test writes lies in dir_, so all of them are removed with the temporary folder.
  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  // Loads a first frame the way the user does and checks it arrived.
  void LoadFirst(const std::string& name, const Raster& frame) {
    // The file is written as BMP whatever its name, and its path is queued so that the next open
    // dialog returns it; the ASSERT leaves the helper with a fatal failure when the load did not
    // show exactly this raster.
    WriteBmpFile(Path(name), frame);
    platform_.openAnswers.push_back(Path(name));
    LoadFrameCommand(ctx_);
    ASSERT_EQ(ctx_.workspace.workingRaster, frame);
  }

  QTemporaryDir dir_;
  HeadlessPlatform platform_;
  // Built from platform_, which is therefore declared above it so that it is constructed first.
  Context ctx_{platform_};
  // Its odd size gives half sizes of 12 and 8 after rounding down.
  const Raster first_ = test::GradientRaster(25, 17);
};

// A second load replaces the raster and records the new size in calib, but leaves the scan and
// reference rectangles and the frame counter as they were.
TEST_F(FrameLoading, LoadShowsTheFrameAndRecordsItsSize) {
  LoadFirst("Old0001.bmp", first_);
  ctx_.workspace.scanRect = {1, 2, 3, 4};
  ctx_.workspace.referenceRect = {5, 6, 7, 8};
  ctx_.workspace.frameCounter = 12;
  // Scrolled away from 0 so that the reset done by the load can be seen.
  platform_.SetScrollX(5);
  platform_.SetScrollY(5);
  const std::string path = Path("Obj0001.JPG");
  test::WriteTestJpeg(path, test::GradientRaster(65, 47), false, false);
  platform_.openAnswers.push_back(path);

  LoadFrameCommand(ctx_);

  // Request 0 came from LoadFirst, so index 1 is the dialog of the load under test.
  ASSERT_EQ(platform_.openRequests.size(), 2u);
  EXPECT_EQ(platform_.openRequests[1].filter,
            "画像ファイル|*.jpg;*.bmp;*.png;*.tif;*.tiff|Raw CSVファイル|*.csv|全て|*.*");
  EXPECT_EQ(platform_.openRequests[1].filterIndex, 1);
  EXPECT_EQ(platform_.openRequests[1].initialDir, ".");
  const SequenceName& name = ctx_.workspace.sequenceName;
  EXPECT_EQ(name.directory, dir_.path().toStdString() + "/");
  EXPECT_EQ(name.extension, ".jpg");
  EXPECT_EQ(name.displayName, "Obj0001");
  EXPECT_EQ(ctx_.workspace.workingRaster.width, 65);
  EXPECT_EQ(ctx_.workspace.workingRaster.height, 47);
  EXPECT_EQ(platform_.picture_, ctx_.workspace.workingRaster);
  EXPECT_EQ(ctx_.calib.imageWidth, 65);
  EXPECT_EQ(ctx_.calib.imageHeight, 47);
  // Half sizes are the image sizes halved and rounded down: 65 gives 32 and 47 gives 23.
  EXPECT_EQ(ctx_.calib.halfWidth, 32.0f);
  EXPECT_EQ(ctx_.calib.halfHeight, 23.0f);
  EXPECT_EQ(platform_.ScrollX(), 0);
  EXPECT_EQ(platform_.ScrollY(), 0);
  EXPECT_EQ(ctx_.workspace.scanRect, (PixelRect{1, 2, 3, 4}));
  EXPECT_EQ(ctx_.workspace.referenceRect, (PixelRect{5, 6, 7, 8}));
  EXPECT_EQ(ctx_.workspace.frameCounter, 12);
  EXPECT_TRUE(platform_.messages.empty());
}

TEST_F(FrameLoading, CancelOnlyEndsTheDrag) {
  LoadFirst("Obj0001.bmp", first_);
  ctx_.workspace.workingRect = {1, 2, 3, 4};
  ctx_.workspace.dragging = 1;
  const SequenceName before = ctx_.workspace.sequenceName;

  LoadFrameCommand(ctx_);  // no answer queued: Cancel

  // Cancel still opened the dialog; only the drag state is cleared, while the name, raster and
  // calibration remain.
  EXPECT_EQ(platform_.openRequests.size(), 2u);
  EXPECT_EQ(ctx_.workspace.workingRect, PixelRect{});
  EXPECT_EQ(ctx_.workspace.dragging, 0);
  EXPECT_EQ(ctx_.workspace.sequenceName.displayName, before.displayName);
  EXPECT_EQ(ctx_.workspace.workingRaster, first_);
  EXPECT_EQ(ctx_.calib.imageWidth, 25);
}

// A damaged frame and a CSV file both take the name and the scroll position
// of the chosen file but leave the frame, its size and the view as they were.
TEST_F(FrameLoading, ChosenFileThatDoesNotDecodeKeepsThePreviousFrame) {
  // Neither file gives a raster: the .jpg holds only eight bytes and the .csv a line of text.
  LoadFirst("Obj0001.bmp", first_);
  test::WriteBytes(Path("Bad0001.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'});
  test::WriteBytes(Path("Raw0001.csv"), {'1', ',', '2', '\r', '\n'});
  for (const char* chosen : {"Bad0001.jpg", "Raw0001.csv"}) {
    // The scroll is moved before each attempt so that its reset is seen for both files.
    platform_.SetScrollX(4);
    platform_.SetScrollY(3);
    ASSERT_EQ(platform_.ScrollX(), 4);
    platform_.openAnswers.push_back(Path(chosen));
    LoadFrameCommand(ctx_);
    // The name changes even though decoding fails; "Bad0001" and "Raw0001", the first seven
    // characters, are the display names.
    EXPECT_EQ(ctx_.workspace.sequenceName.displayName, std::string(chosen).substr(0, 7));
    EXPECT_EQ(platform_.ScrollX(), 0) << chosen;
    EXPECT_EQ(platform_.ScrollY(), 0) << chosen;
    EXPECT_EQ(ctx_.workspace.workingRaster, first_) << chosen;
    EXPECT_EQ(platform_.picture_, first_) << chosen;
    EXPECT_EQ(ctx_.calib.imageWidth, 25);
    EXPECT_EQ(ctx_.calib.imageHeight, 17);
    EXPECT_EQ(ctx_.calib.halfWidth, 12.0f);
  }
  EXPECT_TRUE(platform_.messages.empty());
}

// LoadSequenceFrame(ctx_, k) loads the frame k numbers above the chosen one, here 9 + 1 giving
// "Obj0010". It shows that frame and returns true, while calib keeps the first frame's 25 x 17.
TEST_F(FrameLoading, SequenceFramesReplaceTheRasterButNotTheRecordedSize) {
  LoadFirst("Obj0009.bmp", first_);
  const Raster second = test::SolidRaster(30, 9, Rgb{1, 2, 3});
  WriteBmpFile(Path("Obj0010.bmp"), second);

  EXPECT_TRUE(LoadSequenceFrame(ctx_, 1));
  EXPECT_EQ(ctx_.workspace.workingRaster, second);
  EXPECT_EQ(platform_.picture_, second);
  EXPECT_EQ(ctx_.calib.imageWidth, 25);
  EXPECT_EQ(ctx_.calib.imageHeight, 17);
  EXPECT_EQ(ctx_.calib.halfWidth, 12.0f);

  // Obj0011.bmp does not exist: the end of the sequence.
  EXPECT_FALSE(LoadSequenceFrame(ctx_, 2));
  EXPECT_EQ(ctx_.workspace.workingRaster, second);
  EXPECT_EQ(platform_.picture_, second);
}

TEST_F(FrameLoading, AfterSaveTheSequenceCarriesTheModelExtensionAndEnds) {
  LoadFirst("Obj0001.bmp", first_);
  WriteBmpFile(Path("Obj0002.bmp"), test::SolidRaster(4, 4, Rgb{9, 9, 9}));
  // With ".dxf" as extension the composed path names a file that was never written, although
  // Obj0002.bmp exists, so LoadSequenceFrame finds nothing.
  ctx_.workspace.sequenceName.extension = ".dxf";
  EXPECT_EQ(ComposeFramePath(ctx_, 1), Path("Obj0002.dxf"));
  // No next frame: a scan would otherwise store the shown frame 719 times.
  EXPECT_FALSE(LoadSequenceFrame(ctx_, 1));
  EXPECT_EQ(ctx_.workspace.workingRaster, first_);
  EXPECT_TRUE(platform_.messages.empty());
}

// A camera names every file of a sequence with the same capitals; the next
// frame is found under the chosen file's spelling when the lower-case name
// does not exist, and under the lower-case name when it does.
TEST_F(FrameLoading, CapitalExtensionsFollowTheChosenFilesSpelling) {
  // The three frames have widths 25, 30 and 7, so each load can be told apart by width alone.
  const Raster second = test::SolidRaster(30, 9, Rgb{1, 2, 3});
  const Raster third = test::SolidRaster(7, 5, Rgb{4, 5, 6});
  for (const std::string ext : {".BMP", ".Bmp", ".JPG", ".PNG", ".TIF", ".TIFF", ".Tiff"}) {
    SCOPED_TRACE(ext);
    // The base comes from the two letters after the dot and the extension's length: ".TIFF" gives
    // "CamTI5", ".Tiff" "CamTi5" and ".TIF" "CamTI4". No two spellings share a sequence, so files
    // of earlier rounds never match later names.
    const std::string base = "Cam" + ext.substr(1, 2) + std::to_string(ext.size());
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    const auto write = [&](const std::string& path, const Raster& r) {
      // The writer is found by the lower-case extension, so each file's content matches its format
      // whatever the spelling of its name.
      FindFrameFormat(lower)->writeFile(path, r);
    };
    write(Path(base + "0001" + ext), first_);
    write(Path(base + "0002" + ext), second);
    write(Path(base + "0003" + ext), third);
    platform_.openAnswers.push_back(Path(base + "0001" + ext));
    LoadFrameCommand(ctx_);
    EXPECT_EQ(ctx_.workspace.sequenceName.extension, lower);
    EXPECT_EQ(ctx_.workspace.sequenceName.displayName, base + "0001");
    // Only the capitalised file exists, so the composed path takes the chosen file's spelling
    // while sequenceName.extension stays lower case.
    EXPECT_EQ(ComposeFramePath(ctx_, 1), Path(base + "0002" + ext));
    ASSERT_TRUE(LoadSequenceFrame(ctx_, 1));
    EXPECT_EQ(ctx_.workspace.workingRaster.width, 30);
    ASSERT_TRUE(LoadSequenceFrame(ctx_, 2));
    EXPECT_EQ(ctx_.workspace.workingRaster.width, 7);
    EXPECT_FALSE(LoadSequenceFrame(ctx_, 3));
    // Past the last frame neither spelling exists and the stored lower-case extension is used;
    // ext.substr(0, 0) is empty.
    EXPECT_EQ(ComposeFramePath(ctx_, 3), Path(base + "0004" + ext.substr(0, 0)) + ctx_.workspace.sequenceName.extension);
  }
  // Both spellings present: the lower-case name, as always.
  WriteBmpFile(Path("Both0001.BMP"), first_);
  // Both0002.BMP and Both0002.bmp now exist; the step must load third, the raster under the
  // lower-case name.
  WriteBmpFile(Path("Both0002.BMP"), second);
  WriteBmpFile(Path("Both0002.bmp"), third);
  platform_.openAnswers.push_back(Path("Both0001.BMP"));
  LoadFrameCommand(ctx_);
  ASSERT_TRUE(LoadSequenceFrame(ctx_, 1));
  EXPECT_EQ(ctx_.workspace.workingRaster, third);
  // After SAVE the model's extension ends the sequence as before.
  ctx_.workspace.sequenceName.extension = ".dxf";
  // No Both0002.dxf exists in any spelling, so the stored extension is used as it stands.
  EXPECT_EQ(ComposeFramePath(ctx_, 1), Path("Both0002.dxf"));
}

// ----------------------------------------------------------- bad input ---

Bytes ValidJpeg(const QTemporaryDir& dir, bool progressive) {
  // Writes a 40 x 32 JPEG with the test encoder into dir and returns its bytes; progressive
  // chooses the progressive layout. Every damaged JPEG below starts from these bytes.
  const std::string path = dir.filePath("valid.jpg").toStdString();
  test::WriteTestJpeg(path, test::GradientRaster(40, 32), false, progressive);
  return test::ReadBytes(path);
}

// A 3 x 2 BMP from the fixture builder, with 24 pixel bytes all 0x55.
Bytes ValidBmp() {
  test::BmpLayout l;
  l.width = 3;
  l.height = 2;
  l.pixels.assign(2 * 12, 0x55);
  return test::BuildBmp(l);
}

// A 40 x 32 PNG written by WritePngFile and read back as bytes.
Bytes ValidPng(const QTemporaryDir& dir) {
  const std::string path = dir.filePath("valid.png").toStdString();
  WritePngFile(path, test::GradientRaster(40, 32));
  return test::ReadBytes(path);
}

// An uncompressed 8-bit colour TIFF of 4 x 3 pixels with its directory
// before the pixels (as some cameras write it), so that a file cut in its
// pixels still has a complete header.
Bytes DirectoryFirstTiff() {
  // Little-endian header ("II", 42), then the offset 8 of the single directory, which starts right
  // after it.
  Bytes b = {'I', 'I', 42, 0};
  test::Put32(b, 8);
  // The directory's size fixes the offsets. The 8-byte header, a 2-byte entry count, 10 entries of
  // 12 bytes and a 4-byte next-directory offset give bitsAt = 134. The three 16-bit sample sizes
  // take 6 more, so pixelsAt = 140 and the file ends at 176.
  const uint32_t entries = 10, bitsAt = 8 + 2 + entries * 12 + 4, pixelsAt = bitsAt + 6;
  test::Put16(b, entries);
  // Each entry is tag, type, count and value, in that order, 12 bytes in all.
  const auto entry = [&b](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    test::Put16(b, tag);
    test::Put16(b, type);
    test::Put32(b, count);
    test::Put32(b, value);
  };
  entry(256, 3, 1, 4);          // width
  entry(257, 3, 1, 3);          // height
  entry(258, 3, 3, bitsAt);     // 8, 8, 8 bits
  entry(259, 3, 1, 1);          // no compression
  entry(262, 3, 1, 2);          // RGB
  entry(273, 4, 1, pixelsAt);   // the one strip's offset
  entry(277, 3, 1, 3);          // samples per pixel
  entry(278, 3, 1, 3);          // rows per strip
  entry(279, 4, 1, 4 * 3 * 3);  // the strip's bytes
  entry(284, 3, 1, 1);          // interleaved
  test::Put32(b, 0);            // no next directory
  // Three sample sizes at bitsAt, then 36 pixel bytes where byte i is 20 * i, cut to 8 bits.
  for (int i = 0; i < 3; ++i) test::Put16(b, 8);
  for (int i = 0; i < 4 * 3 * 3; ++i) b.push_back(static_cast<uint8_t>(20 * i));
  return b;
}

// The offset of a PNG chunk's type (IDAT, IEND).
size_t FindChunk(const Bytes& b, const char* type) {
  // Starts at 8 to step over the signature and returns the first offset where the four type bytes
  // match, which is the type field, not the length field four bytes before it.
  for (size_t i = 8; i + 4 <= b.size(); ++i) {
    if (std::equal(type, type + 4, b.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  }
  // Records the failure without stopping the caller, which then goes on with offset 0.
  ADD_FAILURE() << "chunk not found";
  return 0;
}

// Returns the offset of the first 0xFF byte followed by marker, scanning from the start of the
// file.
size_t FindMarker(const Bytes& b, uint8_t marker) {
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == marker) return i;
  }
  ADD_FAILURE() << "marker not found";
  return 0;
}

// Never grows the file: a keep beyond its size leaves it whole.
Bytes Cut(Bytes b, size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

// One damaged or misnamed file: its test name, the extension it is saved under, and its builder.
// make receives the temporary folder because some builders write a valid file there first.
struct BadInput {
  const char* name;
  const char* extension;
  std::function<Bytes(const QTemporaryDir&)> make;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

std::vector<BadInput> BadInputs() {
  // Builds a valid baseline JPEG and hands patch the bytes and the offset returned by
  // FindMarker(b, 0xC0).
  auto withSof = [](std::function<void(Bytes&, size_t)> patch) {
    return [patch](const QTemporaryDir& d) {
      Bytes b = ValidJpeg(d, false);
      patch(b, FindMarker(b, 0xC0));
      return b;
    };
  };
  // A BMP whose header claims w x h but which carries only 24 pixel bytes; a negative h is stored
  // as given.
  auto bmpHeader = [](int32_t w, int32_t h) {
    return [w, h](const QTemporaryDir&) {
      test::BmpLayout l;
      l.width = w;
      l.height = h;
      l.pixels.assign(24, 0x55);
      return test::BuildBmp(l);
    };
  };
  return {
      {"empty_jpg", ".jpg", [](const QTemporaryDir&) { return Bytes{}; }},
      {"empty_bmp", ".bmp", [](const QTemporaryDir&) { return Bytes{}; }},
      {"jpeg_cut_in_scan", ".jpg",
       [](const QTemporaryDir& d) {
         Bytes b = ValidJpeg(d, false);
         // Cuts halfway between the 0xDA marker and the end of the file.
         return Cut(b, (FindMarker(b, 0xDA) + b.size()) / 2);
       }},
      {"jpeg_without_end_marker", ".jpg",
       [](const QTemporaryDir& d) {
         Bytes b = ValidJpeg(d, false);
         return Cut(b, b.size() - 2);
       }},
      {"progressive_jpeg_cut", ".jpg",
       [](const QTemporaryDir& d) {
         Bytes b = ValidJpeg(d, true);
         return Cut(b, b.size() * 3 / 4);
       }},
      {"jpeg_marker_inside_scan", ".jpg",
       [](const QTemporaryDir& d) {
         Bytes b = ValidJpeg(d, false);
         const size_t scan = FindMarker(b, 0xDA);
         // The two bytes after the marker give that segment's length big-endian, so data is the
         // first byte after the segment; two bytes 40 further on are then overwritten.
         const size_t data = scan + 2 + (b[scan + 2] << 8 | b[scan + 3]);
         b[data + 40] = 0xFF;
         b[data + 41] = 0xD9;
         return b;
       }},
      {"jpeg_bad_precision", ".jpg", withSof([](Bytes& b, size_t sof) { b[sof + 4] = 13; })},
      {"jpeg_claims_65000_square", ".jpg", withSof([](Bytes& b, size_t sof) {
         // Writes 65000 big-endian into the two 16-bit fields at sof + 5 and sof + 7.
         for (size_t i : {sof + 5, sof + 7}) {
           b[i] = 65000 >> 8;
           b[i + 1] = 65000 & 0xff;
         }
       })},
      {"jpeg_zero_width", ".jpg", withSof([](Bytes& b, size_t sof) { b[sof + 7] = b[sof + 8] = 0; })},
      {"bmp_named_jpg", ".jpg", [](const QTemporaryDir&) { return ValidBmp(); }},
      {"text_named_jpg", ".jpg", [](const QTemporaryDir&) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }},
      {"jpeg_named_bmp", ".bmp", [](const QTemporaryDir& d) { return ValidJpeg(d, false); }},
      {"text_named_bmp", ".bmp",
       [](const QTemporaryDir&) {
         return Bytes{'B', 'M', 'x', '\n'};
       }},
      {"bmp_cut_in_pixels", ".bmp",
       [](const QTemporaryDir&) {
         Bytes b = ValidBmp();
         return Cut(b, b.size() - 5);
       }},
      {"bmp_header_only", ".bmp", [](const QTemporaryDir&) { return Cut(ValidBmp(), 54); }},
      {"bmp_claims_100000_square", ".bmp", bmpHeader(100000, 100000)},
      {"bmp_claims_100000_square_top_down", ".bmp", bmpHeader(100000, -100000)},
      {"bmp_negative_width", ".bmp", bmpHeader(-3, 2)},
      {"bmp_zero_width", ".bmp", bmpHeader(0, 2)},
      {"bmp_zero_height", ".bmp", bmpHeader(3, 0)},
      {"bmp_pixels_past_the_end", ".bmp",
       [](const QTemporaryDir&) {
         Bytes b = ValidBmp();
         // Bytes 10 and 11 hold the pixel data offset low byte first, so this gives 0x1000, far
         // past the end of the small file.
         b[10] = 0x00;
         b[11] = 0x10;  // pixel data at 4096
         return b;
       }},
      {"empty_png", ".png", [](const QTemporaryDir&) { return Bytes{}; }},
      {"png_signature_and_header_only", ".png", [](const QTemporaryDir& d) { return Cut(ValidPng(d), 33); }},
      {"png_cut_in_pixels", ".png",
       [](const QTemporaryDir& d) {
         Bytes b = ValidPng(d);
         // Cuts halfway between the IDAT and IEND type fields.
         return Cut(b, (FindChunk(b, "IDAT") + FindChunk(b, "IEND")) / 2);
       }},
      {"png_without_end_chunk", ".png",
       [](const QTemporaryDir& d) {
         Bytes b = ValidPng(d);
         // Cutting 4 bytes before IEND's type also drops its length field, so the file ends right
         // after the chunk before it.
         return Cut(b, FindChunk(b, "IEND") - 4);
       }},
      {"png_pixels_damaged", ".png",
       [](const QTemporaryDir& d) {
         Bytes b = ValidPng(d);
         b[FindChunk(b, "IDAT") + 20] ^= 0x5A;  // the chunk's checksum no longer matches
         return b;
       }},
      {"jpeg_named_png", ".png", [](const QTemporaryDir& d) { return ValidJpeg(d, false); }},
      {"tiff_named_png", ".png", [](const QTemporaryDir&) { return DirectoryFirstTiff(); }},
      {"empty_tif", ".tif", [](const QTemporaryDir&) { return Bytes{}; }},
      {"tiff_header_only", ".tif", [](const QTemporaryDir&) { return Cut(DirectoryFirstTiff(), 8); }},
      {"tiff_cut_in_directory", ".tif", [](const QTemporaryDir&) { return Cut(DirectoryFirstTiff(), 60); }},
      {"tiff_cut_in_pixels", ".tif",
       [](const QTemporaryDir&) {
         Bytes b = DirectoryFirstTiff();
         return Cut(b, b.size() - 5);
       }},
      {"tiff_cut_in_pixels_named_tiff", ".tiff",
       [](const QTemporaryDir&) {
         Bytes b = DirectoryFirstTiff();
         return Cut(b, b.size() - 20);
       }},
      {"tiff_without_directory", ".tif",
       [](const QTemporaryDir& d) {
         // Written by Qt: the directory comes after the pixels.
         const std::string path = d.filePath("valid.tif").toStdString();
         WriteTiffFile(path, test::GradientRaster(40, 32));
         Bytes b = test::ReadBytes(path);
         // Drops the last 30 bytes, where the layout written by Qt puts the directory.
         return Cut(b, b.size() - 30);
       }},
      {"png_named_tif", ".tif", [](const QTemporaryDir& d) { return ValidPng(d); }},
      {"rle8_cut_after_first_row", ".bmp",
       [](const QTemporaryDir&) {
         test::BmpLayout l;
         l.width = 3;
         l.height = 2;
         l.bitCount = 8;
         l.compression = 1;
         l.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
         l.pixels = {1, 3, 1, 0, 1, 1, 0, 0, 0, 3};
         return test::BuildBmp(l);
       }},
  };
}

class BadFrameFile : public testing::TestWithParam<BadInput> {};

TEST_P(BadFrameFile, FailsAndKeepsThePreviousFrame) {
  QTemporaryDir dir;
  HeadlessPlatform platform;
  Context ctx(platform);
  const Raster previous = test::GradientRaster(6, 5);
  const std::string good = dir.filePath("good.bmp").toStdString();
  WriteBmpFile(good, previous);
  // A good frame is decoded first, so the checks below can see that a failed decode leaves it
  // shown.
  ASSERT_TRUE(DecodeFrameFile(ctx, good, ".bmp"));

  const std::string path = dir.filePath(QString("bad") + GetParam().extension).toStdString();
  test::WriteBytes(path, GetParam().make(dir));
  // The decode must return false, keep both the raster and the picture, and add no message on the
  // platform.
  EXPECT_FALSE(DecodeFrameFile(ctx, path, GetParam().extension));
  EXPECT_EQ(ctx.workspace.workingRaster, previous);
  EXPECT_EQ(platform.picture_, previous);
  EXPECT_TRUE(platform.messages.empty());
}

// Each case's name becomes the test name, so a failure points at the damage it covers.
INSTANTIATE_TEST_SUITE_P(DamagedOrForeign, BadFrameFile, testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// The intact files the damaged ones above are made from decode.
TEST(BadFrameFile, TheUndamagedFilesDecode) {
  QTemporaryDir dir;
  Raster out;
  const Bytes tiff = DirectoryFirstTiff(), png = ValidPng(dir);
  ASSERT_TRUE(DecodeTiffBytes(tiff.data(), tiff.size(), out));
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 3);
  // PixelAt(out, 1, 0) is the second pixel of the first row, strip bytes 3, 4 and 5, which hold
  // 60, 80 and 100.
  EXPECT_EQ(test::PixelAt(out, 1, 0), (Rgb{60, 80, 100}));  // stored as red, green, blue
  EXPECT_TRUE(DecodePngBytes(png.data(), png.size(), out));
  EXPECT_EQ(out, test::GradientRaster(40, 32));
}

TEST(BadFrameFile, MissingOrUnreadableFilesFail) {
  QTemporaryDir dir;
  HeadlessPlatform platform;
  Context ctx(platform);
  for (const char* ext : {".jpg", ".bmp", ".png", ".tif"}) {
    const std::string missing = dir.filePath(QString("missing") + ext).toStdString();
    EXPECT_FALSE(DecodeFrameFile(ctx, missing, ext));
    // A folder opens on this system but cannot be read.
    const std::string folder = dir.filePath(QString("folder") + ext).toStdString();
    // A folder named with the frame's extension gives a path that exists but holds no file.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(DecodeFrameFile(ctx, folder, ext)) << folder;
    if (geteuid() != 0) {  // root reads whatever the mode says
      const std::string locked = dir.filePath(QString("locked") + ext).toStdString();
      FindFrameFormat(ext)->writeFile(locked, test::GradientRaster(4, 4));
      // Mode 0 removes every permission, so opening for reading fails for a user other than root.
      ASSERT_EQ(chmod(locked.c_str(), 0), 0);
      EXPECT_FALSE(DecodeFrameFile(ctx, locked, ext)) << locked;
    }
  }
  // No decode in the loop succeeded, so the raster never left its empty state.
  EXPECT_TRUE(ctx.workspace.workingRaster.Empty());
}

}  // namespace
}  // namespace km
