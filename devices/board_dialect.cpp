/*
 * Builds the command lines sent to the board and interprets the bytes it returns. Bytes pass
 * through a BoardLineSplitter, which keeps the unfinished line between Feed calls. Each complete
 * line is classified, and CommandExchange or BannerWait decide from its kind what the reply means.
 * CommandExchange also holds a count of stale answers, lowered by one for each answer it passes
 * over.
 */
#include "devices/board_dialect.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace km::devices {
namespace {

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The number as the firmware's parser reads it: fixed point, at most three
// decimals, no trailing zeros.
std::string NumberText(double value) {
  // "%.3f" would print a NaN or an infinity as letters rather than digits, so such a value is
  // refused before formatting.
  if (!std::isfinite(value)) throw std::invalid_argument("board command with a number that is not finite");
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string s(text);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

BoardLine ClassifyBoardLine(std::string_view line) {
  BoardLine result{BoardLineKind::Other, std::string(line)};
  // Any control byte other than tab, or any byte from DEL up (every non-ASCII byte included),
  // makes the whole line Garbage before its text is examined.
  for (const char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u >= 0x7f) {
      result.kind = BoardLineKind::Garbage;
      return result;
    }
  }
  std::string_view t = line;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t == "ok")
    result.kind = BoardLineKind::Ok;
  else if (StartsWith(t, "error:") || StartsWith(t, "ALARM:"))
    result.kind = BoardLineKind::Error;
  else if (StartsWith(t, kBannerStart))
    result.kind = BoardLineKind::Banner;
  return result;
}

std::vector<std::string> BoardLineSplitter::Feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    // A CR LF pair ends only one line, because the LF finds pending_ empty. pending_ is cleared
    // after the move since a moved-from string's contents are unspecified.
    if (c == '\r' || c == '\n') {
      if (!pending_.empty()) lines.push_back(std::move(pending_));
      pending_.clear();
    } else {
      pending_ += c;
    }
  }
  return lines;
}

std::string SpeedCommand(double degreesPerSecond) { return "G1F" + NumberText(degreesPerSecond) + "\r\n"; }
std::string MoveCommand(double angleDegrees) { return "G1X" + NumberText(angleDegrees) + "\r\n"; }

std::string LaserCommand(int laser, bool on) {
  if (laser < 1 || laser > kLaserCount) throw std::invalid_argument("no such laser");
  return std::string(on ? "M71T" : "M70T") + std::to_string(laser) + "\r\n";
}

std::string CommandName(std::string_view commandLine) {
  while (!commandLine.empty() && (commandLine.back() == '\n' || commandLine.back() == '\r'))
    commandLine.remove_suffix(1);
  // A lone reset byte is named Ctrl-X in messages rather than shown as an invisible character.
  if (commandLine.size() == 1 && commandLine[0] == kResetByte) return "Ctrl-X";
  return std::string(commandLine);
}

double MoveReplySeconds(double fromDegrees, double toDegrees, double degreesPerSecond, double marginSeconds) {
  // A speed of zero or below gives the margin alone. For example, moving 0 to 90 degrees at 30 per
  // second with a 2 s margin waits 3 + 2 = 5 s.
  const double move = degreesPerSecond > 0 ? std::abs(toDegrees - fromDegrees) / degreesPerSecond : 0;
  return move + marginSeconds;
}

ReplyStep CommandExchange::Feed(std::string_view bytes) {
  for (const std::string& line : lines_.Feed(bytes)) {
    const BoardLine l = ClassifyBoardLine(line);
    switch (l.kind) {
      case BoardLineKind::Ok:
      case BoardLineKind::Error:
        // While earlier answers are still due, this answer is counted off as theirs and the loop
        // moves on to the next line.
        if (stale_ > 0) {
          --stale_;
          break;
        }
        // Returning at the first deciding line leaves any later lines from the same bytes
        // unexamined.
        if (l.kind == BoardLineKind::Ok) return {ReplyState::Done, {}};
        return {ReplyState::Refused, l.text};
      case BoardLineKind::Banner:
        stale_ = 0;  // a restarted board owes nothing
        return {ReplyState::Restarted, l.text};
      case BoardLineKind::Garbage:
        return {ReplyState::Garbled, {}};
      case BoardLineKind::Other:
        break;
    }
  }
  // No deciding line arrived: the state is Waiting, and any partial line is kept for the next
  // Feed.
  return {};
}

bool BannerWait::Feed(std::string_view bytes) {
  for (const std::string& line : lines_.Feed(bytes)) {
    if (ClassifyBoardLine(line).kind == BoardLineKind::Banner) {
      banner_ = line;
      return true;
    }
  }
  return false;
}

}  // namespace km::devices
