// Every command's --help in one layout: "usage: kelmorph-batch COMMAND ..."
// with every option the text speaks of in the usage lines, then the text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_runner.h"

namespace {

std::string ErrFile() {
  return (std::filesystem::temp_directory_path() / ("kelmorph_help_" + std::to_string(getpid()) + ".txt")).string();
}

// The commands the top-level help lists.
std::vector<std::string> Commands() {
  const km::test::BatchRun run = km::test::RunBatch("", "--help", ErrFile());
  std::vector<std::string> names;
  std::istringstream in(run.out);
  bool inList = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "commands:") {
      inList = true;
    } else if (inList && line.rfind("  ", 0) == 0) {
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else {
      inList = false;
    }
  }
  return names;
}

std::set<std::string> Options(const std::string& text) {
  static const std::regex option(R"((?:^|[\s\[|(])(--[a-z][a-z-]*))");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

TEST(BatchHelp, EveryCommandShowsOneUsageLayoutNamingEveryOptionItDescribes) {
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 7u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const km::test::BatchRun run = km::test::RunBatch("", command + " --help", ErrFile());
    ASSERT_EQ(run.status, 0) << run.err;
    // "usage: kelmorph-batch COMMAND", then its arguments or the line's end.
    const std::string head = "usage: kelmorph-batch " + command;
    EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
    EXPECT_TRUE(run.out.size() > head.size() && (run.out[head.size()] == ' ' || run.out[head.size()] == '\n'))
        << run.out;
    EXPECT_EQ(run.out.find("Options:"), std::string::npos) << run.out;
    // The usage lines: the first and those indented under it.
    std::istringstream in(run.out);
    std::string usage, body, line;
    std::getline(in, usage);
    while (std::getline(in, line) && line.rfind(" ", 0) == 0) usage += "\n" + line;
    body = line;
    for (; std::getline(in, line);) body += "\n" + line;
    const std::set<std::string> inUsage = Options(usage);
    for (const std::string& option : Options(body))
      EXPECT_TRUE(inUsage.count(option)) << option << " is described but not in the usage lines:\n" << usage;

    // A wrong option: status 1, the reason, then the same usage.
    const km::test::BatchRun wrong = km::test::RunBatch("", command + " --no-such-option", ErrFile());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("\n" + run.out.substr(0, run.out.find('\n') + 1)), std::string::npos) << wrong.err;
  }
  std::filesystem::remove(ErrFile());
}

}  // namespace
