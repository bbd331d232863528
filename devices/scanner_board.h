#pragma once
// The scanner board: turntable motor and two line lasers behind a serial
// line, driven command by command in the board's dialect (board_dialect.h).
// Every command waits for its answer; a refusal, a restart of the board, a
// lost link, unreadable bytes or no answer in time is a BoardError naming
// the command. However the board's use ends (the run's end, Cancel, an
// error, the object's destruction), the lasers are switched off first and
// then the motor (SwitchOff).

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "devices/device_messages.h"

namespace km::devices {

class BoardError : public KelError {
 public:
  using KelError::KelError;
};

// The link itself is gone (unplugged, closed by the other end).
class BoardLinkLost : public BoardError {
 public:
  using BoardError::BoardError;
};

// The byte link to the board.
class BoardLink {
 public:
  virtual ~BoardLink() = default;
  // Writes all bytes; BoardLinkLost when the link is lost.
  virtual void Write(std::string_view bytes) = 0;
  // The bytes that arrive within the timeout (empty when none);
  // BoardLinkLost when the link is lost.
  virtual std::string Read(std::chrono::milliseconds timeout) = 0;
  virtual std::string PortName() const = 0;
  virtual int Baud() const = 0;
};

// A serial port at the baud rate, 8 data bits, no parity, one stop bit, no
// flow control. BoardError when it cannot be opened.
std::unique_ptr<BoardLink> OpenSerialLink(const std::string& port, int baud);

struct BoardOptions {
  double speedDegreesPerSecond = 200;
  double bannerSeconds = 2;        // the wait for the banner after Ctrl-X
  double replyMarginSeconds = 2;   // added to a move's time; the wait for any other answer
  double motorOnPauseSeconds = 1;  // after M17, for the motor to hold
};

class ScannerBoard {
 public:
  ScannerBoard(std::unique_ptr<BoardLink> link, BoardOptions options);
  ~ScannerBoard();
  ScannerBoard(const ScannerBoard&) = delete;
  ScannerBoard& operator=(const ScannerBoard&) = delete;

  // Ctrl-X and the banner, then the speed, position 0 and the motor on.
  void Connect();
  // To the absolute angle in the board's degrees; returns when the move has ended.
  void MoveTo(double degrees);
  // Laser 1 or 2 on or off.
  void SetLaser(int laser, bool on);
  // Every laser off, then the motor off; never throws, whatever the link's
  // state; the answers are awaited only briefly. Does nothing when nothing
  // was sent since the last time, or no board ever answered.
  void SwitchOff() noexcept;

  double Angle() const { return angle_; }
  const std::string& Banner() const { return banner_; }
  const BoardOptions& Options() const { return options_; }

 private:
  void Send(const std::string& line, double timeoutSeconds);

  std::unique_ptr<BoardLink> link_;
  BoardOptions options_;
  std::string banner_;
  double angle_ = 0;
  bool answered_ = false;  // a banner came once: there is a board to switch off
  bool linkLost_ = false;
  bool switchedOff_ = false;
  int answersDue_ =
      0;  // answers of commands that timed out, still to come  // nothing sent since the last SwitchOff
};

}  // namespace km::devices
