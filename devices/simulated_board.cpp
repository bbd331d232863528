/*
 * Runs a simulated board on a pseudo-terminal. The constructor opens the terminal and starts a
 * thread whose Serve loop reads the master side, restarts on Ctrl-X, splits the bytes into lines
 * and hands each one to Handle. Handle numbers every line, applies the command to the atomic
 * angle, laser and motor state that other threads read, and answers through Reply. The configured
 * fault replaces or delays that answer once, at its command number. The destructor stops the loop
 * through stop_ before closing the descriptors.
 */
#include "devices/simulated_board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "devices/board_dialect.h"

namespace km::devices {
namespace {

constexpr const char* kSimBanner = "Horus 0.2 ['$' for help]";
// A simulated move never takes longer than this, whatever the speed.
constexpr double kLongestSimMove = 5;

struct FaultName {
  SimFaultKind kind;
  const char* name;
};
// One table serves both directions: SimFaultName looks kinds up here and ParseSimFault looks up
// names. None is absent, so its name comes out as "none".
constexpr FaultName kFaultNames[] = {
    {SimFaultKind::NoBanner, "no-banner"}, {SimFaultKind::DroppedOk, "dropped-ok"},
    {SimFaultKind::ErrorReply, "error"},   {SimFaultKind::LateReply, "late-reply"},
    {SimFaultKind::Reset, "reset"},        {SimFaultKind::LinkClosed, "link-closed"},
    {SimFaultKind::Garbage, "garbage"},
};

// The number after the command's letters ("G1X12.5" → 12.5 after "G1X").
std::optional<double> NumberAfter(const std::string& line, const std::string& prefix) {
  // The prefix must start the line and something must follow it, so "G1X" alone gives no value.
  if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size()) return std::nullopt;
  const std::string rest = line.substr(prefix.size());
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  // The whole rest must parse and be finite: "G1X12a" and "G1Xinf" give no value.
  if (end == rest.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

const char* SimFaultName(SimFaultKind kind) {
  for (const FaultName& f : kFaultNames)
    if (f.kind == kind) return f.name;
  return "none";
}

std::optional<SimFault> ParseSimFault(const std::string& text) {
  const size_t at = text.find('@');
  const std::string name = text.substr(0, at);
  SimFault fault;
  bool known = false;
  for (const FaultName& f : kFaultNames) {
    if (name == f.name) {
      fault.kind = f.kind;
      known = true;
    }
  }
  // Without "@" the fault keeps atCommand 1 and so strikes the first command.
  if (!known) return std::nullopt;
  if (at != std::string::npos) {
    const std::string number = text.substr(at + 1);
    // At most six digits keeps stoi within an int. "reset@12" strikes command 12, while "reset@",
    // "reset@x" and "reset@0" are rejected.
    if (number.empty() || number.size() > 6 || !std::all_of(number.begin(), number.end(), ::isdigit))
      return std::nullopt;
    fault.atCommand = std::stoi(number);
    if (fault.atCommand < 1) return std::nullopt;
  }
  return fault;
}

SimulatedBoard::SimulatedBoard(SimFault fault) : fault_(fault) {
  termios raw{};
  // Raw mode, so bytes pass through unchanged, with no echo or line editing.
  cfmakeraw(&raw);
  cfsetispeed(&raw, B115200);
  cfsetospeed(&raw, B115200);
  char name[256] = {};
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // Close-on-exec, so child processes do not inherit the terminal's ends.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  portPath_ = name;
  // Started last, once master_ and portPath_ are set, since Serve reads master_.
  thread_ = std::thread([this] { Serve(); });
}

SimulatedBoard::~SimulatedBoard() {
  // Serve notices stop_ within one 20 ms poll, or after the command it is handling returns, such
  // as a move of up to 5 s.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Descriptors closed by a LinkClosed fault are already -1 and are skipped.
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void SimulatedBoard::Reply(const std::string& text) {
  if (closed_) return;
  const std::string bytes = text + "\r\n";
  size_t done = 0;
  while (done < bytes.size()) {
    // Loops over partial writes and retries after a signal; any other write error silently drops
    // the rest of the answer.
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// The speed is kept across a restart.
void SimulatedBoard::Restart() {
  laser1_ = false;
  laser2_ = false;
  motor_ = false;
  angle_ = 0;
}

void SimulatedBoard::Serve() {
  BoardLineSplitter lines;
  bool greeted = false;
  while (!stop_ && !closed_) {
    pollfd p{master_, POLLIN, 0};
    // The short poll lets the loop check stop_ about every 20 ms.
    if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
    char buffer[512];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::string bytes(buffer, static_cast<size_t>(n));
    // Ctrl-X anywhere restarts the board: what came before it is forgotten.
    const size_t reset = bytes.rfind(kResetByte);
    if (reset != std::string::npos) {
      lines.Clear();
      bytes.erase(0, reset + 1);
      Restart();
      greeted = true;
      if (fault_.kind == SimFaultKind::NoBanner)
        Reply("\xf0\x8c\x13\xfe\x80\x99");
      else
        Reply(kSimBanner);
    }
    // Before the first Ctrl-X every line is ignored and left uncounted.
    if (!greeted) continue;
    for (const std::string& line : lines.Feed(bytes)) {
      Handle(line);
      if (closed_ || stop_) break;
    }
  }
}

void SimulatedBoard::Handle(const std::string& line) {
  // Every line is counted, understood or not, and later Ctrl-X bytes do not reset the count, so a
  // fault strikes at most once.
  const int number = ++commands_;
  const bool struck = fault_.kind != SimFaultKind::None && number == fault_.atCommand;
  const SimFaultKind fault = struck ? fault_.kind : SimFaultKind::None;
  // Serve's loop ends on closed_, so the board stays silent from then on.
  if (fault == SimFaultKind::LinkClosed) {
    closed_ = true;
    close(master_);
    close(slave_);
    master_ = slave_ = -1;
    return;
  }
  if (fault == SimFaultKind::Reset) {
    Restart();
    Reply(kSimBanner);
    return;
  }
  if (fault == SimFaultKind::ErrorReply) {
    Reply("error: Simulated fault");
    return;
  }
  if (fault == SimFaultKind::Garbage) {
    Reply("o\x81\xfe\x07k");
    return;
  }

  bool understood = true;
  if (const auto speed = NumberAfter(line, "G1F")) {
    if (*speed > 0) speed_ = *speed;
  } else if (const auto angle = NumberAfter(line, "G1X")) {
    // The move takes its distance over the speed, capped at kLongestSimMove. From 0 to 90 at 200
    // degrees per second it sleeps 0.45 s; 0 to 3600 would take 18 s and sleeps 5 s. speed_ only
    // ever takes values above 0.
    const double seconds = std::min(std::abs(*angle - angle_.load()) / speed_, kLongestSimMove);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    angle_ = *angle;
  } else if (line == "G50") {
    angle_ = 0;
  } else if (line == "M17") {
    motor_ = true;
  } else if (line == "M18") {
    motor_ = false;
  } else if (line == "M71T1" || line == "M70T1") {
    // The third character is '1' for the on command and '0' for the off command.
    laser1_ = line[2] == '1';
  } else if (line == "M71T2" || line == "M70T2") {
    laser2_ = line[2] == '1';
  } else {
    understood = false;
  }
  // The command has already taken effect; only its answer is withheld.
  if (fault == SimFaultKind::DroppedOk) return;
  if (fault == SimFaultKind::LateReply)
    std::this_thread::sleep_for(std::chrono::duration<double>(fault_.lateSeconds));
  Reply(understood ? "ok" : "error: Unsupported command");
}

}  // namespace km::devices
