#pragma once
// A simulated scanner board: a real serial peer on a pseudo-terminal that
// speaks the board's dialect, holds the turntable's angle and the lasers'
// state (which the synthetic camera renders), and can be told to misbehave
// once, at a chosen command, in each of the ways real boards and cables do.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace km::devices {

enum class SimFaultKind {
  None,
  NoBanner,    // answers Ctrl-X with noise, as at a wrong baud rate
  DroppedOk,   // carries the command out but never answers
  ErrorReply,  // "error: ..." instead of carrying it out
  LateReply,   // answers after lateSeconds
  Reset,       // restarts instead of answering: banner, lasers and motor off
  LinkClosed,  // closes its end of the line
  Garbage,     // bytes that are no text instead of the answer
};

struct SimFault {
  SimFaultKind kind = SimFaultKind::None;
  int atCommand = 1;  // the command it strikes (1: the first line after Ctrl-X)
  double lateSeconds = 3;
};

// "dropped-ok@5" and the like: the fault's name, "@", the command's number.
std::optional<SimFault> ParseSimFault(const std::string& text);
const char* SimFaultName(SimFaultKind kind);

class SimulatedBoard {
 public:
  explicit SimulatedBoard(SimFault fault = {});
  ~SimulatedBoard();
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  // The terminal to open as the board's serial port ("/dev/pts/7").
  const std::string& PortPath() const { return portPath_; }

  // The platform's angle in the board's degrees, the lasers' and motor's state.
  double Angle() const { return angle_.load(); }
  bool LaserOn(int laser) const { return laser == 1 ? laser1_.load() : laser2_.load(); }
  bool MotorOn() const { return motor_.load(); }
  // Command lines received after the first Ctrl-X.
  int CommandCount() const { return commands_.load(); }

 private:
  void Serve();
  void Handle(const std::string& line);
  void Reply(const std::string& text);
  void Restart();

  SimFault fault_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal lives until the program opens it
  std::string portPath_;
  std::atomic<bool> stop_{false};
  std::atomic<double> angle_{0};
  std::atomic<bool> laser1_{false}, laser2_{false}, motor_{false};
  std::atomic<int> commands_{0};
  double speed_ = 200;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace km::devices
