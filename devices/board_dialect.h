#pragma once
// The scanner board's serial dialect, without any I/O: the G-code lines the
// program sends, and what the bytes the board sends back mean for the
// command in flight. The firmware is a Grbl derivative for turntable
// scanners: Ctrl-X resets it and it greets with a banner line ("Horus 0.2
// ['$' for help]"); every command line ends in CR LF and is answered by
// "ok" (a move only once it has ended), "error: TEXT" or "ALARM: TEXT"; an
// empty line gets no answer at all, so none is ever sent.

#include <string>
#include <string_view>
#include <vector>

namespace km::devices {

inline constexpr int kDefaultBaud = 115200;
inline constexpr char kResetByte = 0x18;  // Ctrl-X
inline constexpr const char* kBannerStart = "Horus";
inline constexpr int kLaserCount = 2;

// One line from the board.
enum class BoardLineKind {
  Ok,       // "ok"
  Error,    // "error: TEXT" or "ALARM: TEXT"
  Banner,   // "Horus ...": the board has (re)started
  Garbage,  // bytes that are no text: noise on the line or a wrong baud rate
  Other,    // any other text (help, settings, messages): no reply
};
struct BoardLine {
  BoardLineKind kind = BoardLineKind::Other;
  std::string text;  // the line without its end
};
BoardLine ClassifyBoardLine(std::string_view line);

// Splits the byte stream into lines; CR, LF and CR LF each end one, and
// empty lines are dropped. Keeps a partial line for the next call.
class BoardLineSplitter {
 public:
  std::vector<std::string> Feed(std::string_view bytes);
  void Clear() { pending_.clear(); }

 private:
  std::string pending_;
};

// The command lines (with their CR LF). A number is written with at most
// three decimals and no exponent ("G1X12.5").
std::string SpeedCommand(double degreesPerSecond);  // G1F<speed>
std::string MoveCommand(double angleDegrees);       // G1X<absolute angle>
std::string LaserCommand(int laser, bool on);       // M71T<n> on, M70T<n> off
inline constexpr const char* kZeroCommand = "G50\r\n";
inline constexpr const char* kMotorOnCommand = "M17\r\n";
inline constexpr const char* kMotorOffCommand = "M18\r\n";
// The command's text without its line end, for messages.
std::string CommandName(std::string_view commandLine);

// Seconds to wait for a move's "ok": the move's time at the set speed plus
// the margin.
double MoveReplySeconds(double fromDegrees, double toDegrees, double degreesPerSecond, double marginSeconds);

// What the lines received so far mean for the command in flight.
enum class ReplyState {
  Waiting,    // no answer yet
  Done,       // "ok"
  Refused,    // "error:" or "ALARM:" (message names the command and the text)
  Restarted,  // a banner: the board was reset and has forgotten its state
  Garbled,    // bytes that are no text
};
struct ReplyStep {
  ReplyState state = ReplyState::Waiting;
  std::string message;  // the board's text for Refused
};

// The exchange of one command: fed with the bytes as they arrive, it says
// when the answer is complete. Lines other than answers are passed over.
// The board answers every line once, in order: when earlier commands' answers
// are still due (they did not come in time), that many answers ("ok",
// "error:", "ALARM:") are passed over first as theirs.
class CommandExchange {
 public:
  explicit CommandExchange(std::string commandLine, int staleAnswers = 0)
      : command_(std::move(commandLine)), stale_(staleAnswers) {}
  ReplyStep Feed(std::string_view bytes);
  const std::string& Command() const { return command_; }
  // Earlier commands' answers still due.
  int StaleAnswers() const { return stale_; }

 private:
  std::string command_;
  int stale_;
  BoardLineSplitter lines_;
};

// The connection's start: after Ctrl-X, the banner line is awaited; lines
// before it (the end of an earlier session) are passed over.
class BannerWait {
 public:
  // True once the banner has arrived.
  bool Feed(std::string_view bytes);
  const std::string& Banner() const { return banner_; }

 private:
  BoardLineSplitter lines_;
  std::string banner_;
};

}  // namespace km::devices
