// The board's dialect without any I/O: command lines, the lines the board
// sends, and what they mean for the command in flight.

#include "devices/board_dialect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace km::devices {
namespace {

TEST(BoardDialect, CommandLinesEndInCrLfWithPlainNumbers) {
  EXPECT_EQ(SpeedCommand(200), "G1F200\r\n");
  EXPECT_EQ(MoveCommand(12.5), "G1X12.5\r\n");
  EXPECT_EQ(MoveCommand(-1.8), "G1X-1.8\r\n");
  EXPECT_EQ(MoveCommand(1e-7), "G1X0\r\n");  // never "-0" or an exponent
  EXPECT_EQ(MoveCommand(-1e-7), "G1X0\r\n");
  EXPECT_EQ(MoveCommand(358.2000001), "G1X358.2\r\n");
  EXPECT_EQ(LaserCommand(1, true), "M71T1\r\n");
  EXPECT_EQ(LaserCommand(2, false), "M70T2\r\n");
  EXPECT_THROW(LaserCommand(3, true), std::invalid_argument);
  EXPECT_THROW(MoveCommand(std::nan("")), std::invalid_argument);
  EXPECT_EQ(CommandName("G1X10\r\n"), "G1X10");
  EXPECT_EQ(CommandName("\x18"), "Ctrl-X");
  // A move's answer comes when it ends: its time at the speed plus the margin.
  EXPECT_DOUBLE_EQ(MoveReplySeconds(350, 10, 100, 2), 5.4);
}

// Each row: the bytes as they arrive (in pieces), and where the command
// stands after each piece.
struct ExchangeCase {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<ReplyState> states;
  std::string message;  // of the last step
};

TEST(BoardDialect, ExchangeTable) {
  using S = ReplyState;
  const std::vector<ExchangeCase> cases = {
      {"ok", {"ok\r\n"}, {S::Done}, ""},
      {"ok in pieces", {"o", "k", "\r", "\n"}, {S::Waiting, S::Waiting, S::Done}, ""},
      {"LF only", {"ok\n"}, {S::Done}, ""},
      {"trailing space", {"ok  \r\n"}, {S::Done}, ""},
      {"no line end yet", {"ok"}, {S::Waiting}, ""},
      {"other lines first", {"[MSG:Caution]\r\n\r\n", "ok\r\n"}, {S::Waiting, S::Done}, ""},
      {"error", {"error: Bad number format\r\n"}, {S::Refused}, "error: Bad number format"},
      {"alarm", {"ALARM: Hard limit\r\n"}, {S::Refused}, "ALARM: Hard limit"},
      {"reset banner", {"Horus 0.2 ['$' for help]\r\n"}, {S::Restarted}, "Horus 0.2 ['$' for help]"},
      {"garbage", {std::string("o\x81\xfe k\r\n")}, {S::Garbled}, ""},
      {"NUL byte", {std::string("ok\0\r\n", 5)}, {S::Garbled}, ""},
      {"not ok", {"okay\r\n"}, {S::Waiting}, ""},
      {"error before ok wins", {"error: x\r\nok\r\n"}, {S::Refused}, "error: x"},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandExchange exchange(MoveCommand(10));
    std::vector<ReplyState> states;
    ReplyStep step;
    for (const std::string& piece : c.pieces) {
      step = exchange.Feed(piece);
      states.push_back(step.state);
      if (step.state != S::Waiting) break;  // the caller stops feeding here
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(step.message, c.message);
  }
}

// After a command that got no answer in time, its late answer is passed
// over as its own, not taken for the next command's.
TEST(BoardDialect, LateAnswersOfEarlierCommandsArePassedOver) {
  CommandExchange one(LaserCommand(1, false), 1);
  EXPECT_EQ(one.Feed("ok\r\n").state, ReplyState::Waiting);
  EXPECT_EQ(one.Feed("ok\r\n").state, ReplyState::Done);
  CommandExchange two(LaserCommand(1, false), 2);
  EXPECT_EQ(two.Feed("error: 9\r\nok\r\nerror: 2\r\n").state, ReplyState::Refused);
  CommandExchange reset(LaserCommand(1, false), 3);
  EXPECT_EQ(reset.Feed("Horus 0.2\r\n").state, ReplyState::Restarted);
  EXPECT_EQ(reset.StaleAnswers(), 0);
}

TEST(BoardDialect, BannerAwaitedPastTheEndOfAnEarlierSession) {
  BannerWait wait;
  EXPECT_FALSE(wait.Feed("ok\r\nerror: 5\r\n"));
  EXPECT_FALSE(wait.Feed(std::string("\xf0\x8c\x13\r\n")));  // noise at a wrong baud rate
  EXPECT_FALSE(wait.Feed("Hor"));
  EXPECT_TRUE(wait.Feed("us 0.2 ['$' for help]\r\n"));
  EXPECT_EQ(wait.Banner(), "Horus 0.2 ['$' for help]");
}

}  // namespace
}  // namespace km::devices
