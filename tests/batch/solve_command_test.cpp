// kelmorph-batch solve, run as a user runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_runner.h"
#include "tests/calib/default_settings_file.h"

namespace {

namespace fs = std::filesystem;

using km::test::BatchRun;
using km::test::ReadAll;

// Each test gets a folder named after the test and the process id, so neither tests nor concurrent
// test processes share files; it is removed before use in case an earlier run left it, and removed
// again when the fixture ends.
struct SolveCommandTest : ::testing::Test {
  fs::path dir;

  SolveCommandTest() {
    dir = fs::temp_directory_path() /
          ("kelmorph_solve_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~SolveCommandTest() override { fs::remove_all(dir); }

  // Runs kelmorph-batch with the arguments (no spaces in them).
  BatchRun Batch(const std::string& args) const {
    // The working directory is left empty, so every file reaches the program as an absolute path
    // built from dir.
    return km::test::RunBatch("", args, (dir / "stderr.txt").string());
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const fs::path path = dir / name;
    // Binary mode writes the bytes as given, CR LF line ends included, which the line-end test
    // depends on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

const auto& kDefaultFile = km::test::kDefaultSettingsFile;

// Only the first occurrence is replaced, and from must occur, since find's npos used as a position
// makes replace throw out_of_range.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  return s.replace(s.find(from), from.size(), to);
}

// Parses "name: value" lines into the five values.
std::vector<double> Values(const std::string& out) {
  // The output must begin with these five lines in this order; a missing or out-of-order line
  // gives an empty vector, which the callers' size checks then report.
  std::vector<double> values;
  std::istringstream lines(out);
  const char* names[] = {"XL: ", "h: ", "Z0: ", "f: ", "centerX: "};
  std::string line;
  for (const char* name : names) {
    if (!std::getline(lines, line) || line.rfind(name, 0) != 0) return {};
    // stod reads the number after the label, so "h: 50.1518" gives 50.1518.
    values.push_back(std::stod(line.substr(std::string(name).size())));
  }
  return values;
}

TEST_F(SolveCommandTest, DefaultsPrintTheKnownFitAndSaveTheDefaultFile) {
  const fs::path saved = dir / "out.cfg";
  const BatchRun run = Batch("solve --frame-size 2048x1536 --save-settings " + saved.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto v = Values(run.out);
  ASSERT_EQ(v.size(), 5u) << run.out;
  // Each tolerance matches the digits printed, for example 924.477 within 0.001.
  EXPECT_NEAR(v[0], 924.477, 0.001);
  EXPECT_NEAR(v[1], 50.1518, 0.0001);
  EXPECT_NEAR(v[2], 85.0216, 0.0001);
  EXPECT_NEAR(v[3], 1483.89, 0.01);
  EXPECT_NEAR(v[4], 2.38689, 0.00001);
  // Saving with no settings loaded must reproduce the default file byte for byte, CR LF line ends
  // included.
  EXPECT_EQ(ReadAll(saved), kDefaultFile);
}

TEST_F(SolveCommandTest, SettingsFileIsLoadedBeforeTheSolve) {
  // The default file with LF line ends gives the same fit; a moved rotation
  // centre changes only centerX.
  std::string lf;
  // Dropping every CR turns CR LF into LF, and output equal to the run without --settings shows
  // the file was read and gave the same values.
  for (char c : std::string(kDefaultFile))
    if (c != '\r') lf += c;
  const BatchRun same = Batch("solve --frame-size 2048x1536 --settings " + WriteFile("lf.cfg", lf));
  ASSERT_EQ(same.status, 0) << same.err;
  const BatchRun defaults = Batch("solve --frame-size 2048x1536");
  EXPECT_EQ(same.out, defaults.out);

  const BatchRun moved = Batch("solve --frame-size 2048x1536 --settings " +
                               WriteFile("moved.cfg", Replaced(kDefaultFile, " 1080 ,", " 1000 ,")));
  ASSERT_EQ(moved.status, 0) << moved.err;
  const auto a = Values(defaults.out), b = Values(moved.out);
  ASSERT_EQ(b.size(), 5u);
  // The first four values must match exactly, with no tolerance, and only centerX may differ.
  EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 4), std::vector<double>(b.begin(), b.begin() + 4));
  EXPECT_NE(a[4], b[4]);
}

// Reference points no fit reaches (real coordinates a thousand times too
// large) or all at one place keep the values the search ends with, as
// stored files may hold them, and a warning on standard error says why; a
// fit says nothing.
TEST_F(SolveCommandTest, NoFitIsSaidBesideTheValues) {
  std::string large = kDefaultFile, equal = kDefaultFile;
  // Each row pairs one reference point's real coordinates as the file writes them with the same
  // point scaled by a thousand; equal instead sets all five to -3, 0.
  const char* const real[][2] = {{" -3.000000 , 0.000000 ", " -3000.000000 , 0.000000 "},
                                 {" -13.000000 , 0.000000 ", " -13000.000000 , 0.000000 "},
                                 {" -13.000000 , -10.000000 ", " -13000.000000 , -10000.000000 "},
                                 {" -23.000000 , -10.000000 ", " -23000.000000 , -10000.000000 "},
                                 {" -23.000000 , -20.000000 ", " -23000.000000 , -20000.000000 "}};
  for (const auto& r : real) {
    large = Replaced(large, r[0], r[1]);
    equal = Replaced(equal, r[0], " -3.000000 , 0.000000 ");
  }
  // values is text the output must contain: the values the search ends with in the large case, and
  // f: 0 in the equal case.
  const struct {
    const char* name;
    std::string file;
    const char* values;
    const char* warning;
  } cases[] = {
      {"large.cfg", large, "XL: 9999\nh: 9999\nZ0: 9999\nf: 9999\n",
       "kelmorph-batch: warning: 校正の探索で当てはまる値が見つかりませんでした"},
      {"equal.cfg", equal, "f: 0\n", "kelmorph-batch: warning: 校正の当てはめが成り立ちません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchRun run = Batch("solve --frame-size 2048x1536 --settings " + WriteFile(c.name, c.file));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.values), std::string::npos) << run.out;
    // rfind at position 0 checks that the warning opens standard error; status stays 0 because the
    // values are still printed.
    EXPECT_EQ(run.err.rfind(c.warning, 0), 0u) << run.err;
  }
  // The default file fits, so standard error stays empty.
  EXPECT_EQ(Batch("solve --frame-size 2048x1536").err, "");
}

TEST_F(SolveCommandTest, FailuresExitWithTwoAndTheMessage) {
  // 768 is half of 1536, the frame height given; the first two cases make the solve's arithmetic
  // fail, and the last two fail on opening or saving, with a message that names the file.
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      // Row 2 on the centre row of a 1536-row frame.
      {"--settings " + WriteFile("centre.cfg", Replaced(kDefaultFile, " 995 ", " 768 ")),
       "0 による浮動小数点数除算"},
      // A real Y that fits a double but not a float.
      {"--settings " + WriteFile("huge.cfg", Replaced(kDefaultFile, "-13.000000", "1e300")),
       "浮動小数点数のオーバーフロー"},
      {"--settings " + (dir / "absent.cfg").string(), "absent.cfg"},
      {"--save-settings " + (dir / "no" / "folder" / "x.cfg").string(), "x.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const BatchRun run = Batch("solve --frame-size 2048x1536 " + c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// KELMORPH_LANG=en prints the core's messages in English, fixed and
// patterned alike; ja prints them as they are.
TEST_F(SolveCommandTest, MessagesFollowKelmorphLang) {
  const std::string centre = WriteFile("centre.cfg", Replaced(kDefaultFile, " 995 ", " 768 "));
  const std::string absent = (dir / "absent.cfg").string();
  struct Case {
    const char* language;
    std::string args;
    std::string message;
  } cases[] = {
      {"en", "--settings " + centre, "Floating-point division by zero\n"},
      {"ja", "--settings " + centre, "0 による浮動小数点数除算\n"},
      {"en", "--settings " + absent, "Cannot open the settings file '" + absent + "': "},
      {"ja", "--settings " + absent, "設定ファイル '" + absent + "' を開けません: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.args);
    // The variable is set only around this one run and removed at once, so later cases and tests
    // start without it.
    setenv("KELMORPH_LANG", c.language, 1);
    const BatchRun run = Batch("solve --frame-size 2048x1536 " + c.args);
    unsetenv("KELMORPH_LANG");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(SolveCommandTest, UsageErrorsExitWithOne) {
  // Each is refused before any work: no frame size, a size without x, a zero width, a stray
  // argument and an unknown option, all with status 1 and nothing on standard output.
  for (const char* args : {"solve", "solve --frame-size 2048", "solve --frame-size 0x10",
                           "solve --frame-size 2048x1536 extra", "solve --frame-size 2048x1536 --nonsense"}) {
    SCOPED_TRACE(args);
    const BatchRun run = Batch(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("usage: kelmorph-batch solve"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
