/*
 * Drives the board over a BoardLink one command line at a time. Connect resets the board, waits
 * for its banner, then sets the speed, the zero and the motor. MoveTo and SetLaser each go through
 * Send, which waits for the answer until a deadline and turns every failure into a BoardError.
 * Send and SwitchOff share the flags: linkLost_ and answered_ decide whether switching off is
 * worth trying, and every Send clears switchedOff_ so the next SwitchOff runs again.
 */
#include "devices/scanner_board.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "devices/board_dialect.h"

namespace km::devices {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up and clamps negatives to zero: 0.0004 s gives 1 ms rather than 0, and -3 s gives 0 ms.
std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, seconds) * 1000)));
}

}  // namespace

// Replaces each "%1" with first and each "%2" with second; any other "%" is copied as it is, so
// "50%" or "%3" stay unchanged.
std::string FillMessage(const char* pattern, const std::string& first, const std::string& second) {
  std::string text(pattern);
  // Both parts in one pass: a part that holds "%2" stays as it is.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

ScannerBoard::ScannerBoard(std::unique_ptr<BoardLink> link, BoardOptions options)
    : link_(std::move(link)), options_(options) {}

ScannerBoard::~ScannerBoard() { SwitchOff(); }

// Each Read gets only the time left before the banner deadline, so a board that trickles bytes
// cannot stretch the wait past bannerSeconds; BannerWait decides when the banner is complete.
void ScannerBoard::Connect() {
  const std::string port = link_->PortName();
  const std::string baud = std::to_string(link_->Baud());
  link_->Write(std::string(1, kResetByte));
  BannerWait wait;
  const auto deadline = Clock::now() + Milliseconds(options_.bannerSeconds);
  bool answered = false;
  while (!answered) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw BoardError(FillMessage(kBoardSilentMessage, port, baud));
    answered = wait.Feed(link_->Read(left));
  }
  banner_ = wait.Banner();
  // Set before the setup commands, so a failure among them still leaves SwitchOff a board to
  // switch off.
  answered_ = true;
  // Matches the zero command below, which makes the board's present position 0.
  angle_ = 0;
  Send(SpeedCommand(options_.speedDegreesPerSecond), options_.replyMarginSeconds);
  Send(kZeroCommand, options_.replyMarginSeconds);
  Send(kMotorOnCommand, options_.replyMarginSeconds);
  // The pause follows the motor-on answer, so Connect returns only once the motor has been on for
  // motorOnPauseSeconds.
  std::this_thread::sleep_for(Milliseconds(options_.motorOnPauseSeconds));
}

void ScannerBoard::MoveTo(double degrees) {
  // The wait is the move's own time from the stored angle plus the reply margin; angle_ changes
  // only after the answer, so a failed move keeps the last confirmed angle.
  Send(MoveCommand(degrees),
       MoveReplySeconds(angle_, degrees, options_.speedDegreesPerSecond, options_.replyMarginSeconds));
  angle_ = degrees;
}

void ScannerBoard::SetLaser(int laser, bool on) {
  Send(LaserCommand(laser, on), options_.replyMarginSeconds);
}

void ScannerBoard::Send(const std::string& line, double timeoutSeconds) {
  const std::string name = CommandName(line);
  // Cleared before writing, so even a command that fails marks the board as needing the next
  // SwitchOff.
  switchedOff_ = false;
  try {
    link_->Write(line);
    CommandExchange exchange(line, answersDue_);
    const auto deadline = Clock::now() + Milliseconds(timeoutSeconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        // Its answer may still come: the next command passes it over.
        answersDue_ = exchange.StaleAnswers() + 1;
        throw BoardError(FillMessage(kBoardNoAnswerMessage, name));
      }
      const ReplyStep step = exchange.Feed(link_->Read(left));
      // Any final reply, even a refusal, settles the stale answers, so the count goes back to 0.
      if (step.state != ReplyState::Waiting) answersDue_ = 0;
      switch (step.state) {
        case ReplyState::Waiting:
          continue;
        case ReplyState::Done:
          return;
        case ReplyState::Refused:
          throw BoardError(FillMessage(kBoardRefusedMessage, name, step.message));
        case ReplyState::Restarted:
          // A reset board has its lasers and motor off and forgets its position.
          throw BoardError(FillMessage(kBoardRestartedMessage, name));
        case ReplyState::Garbled:
          throw BoardError(FillMessage(kBoardGarbledMessage, name));
      }
    }
  } catch (const BoardLinkLost&) {
    // Recorded so SwitchOff does not try to talk over a link that is gone; other BoardErrors pass
    // through this catch untouched.
    linkLost_ = true;
    throw;
  }
}

void ScannerBoard::SwitchOff() noexcept {
  if (linkLost_ || !answered_ || switchedOff_ || !link_) return;
  // Briefly: a board that does not answer has had its chance already.
  const double wait = std::min(options_.replyMarginSeconds, 0.5);
  for (int laser = 1; laser <= kLaserCount; ++laser) {
    try {
      Send(LaserCommand(laser, false), wait);
    } catch (const std::exception&) {
      // A lost link ends the attempt; any other failure on one laser still lets the next laser and
      // the motor be tried.
      if (linkLost_) return;
    }
  }
  try {
    Send(kMotorOffCommand, wait);
  } catch (const std::exception&) {
  }
  // Set even when commands failed, so a second call does nothing until another Send.
  switchedOff_ = true;
}

}  // namespace km::devices
