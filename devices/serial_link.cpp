// The board's link over a serial port (Qt's serial module), used
// synchronously from the thread that drives the board.

#include <QSerialPort>

#include "devices/scanner_board.h"

namespace km::devices {
namespace {

// Every call blocks the calling thread until it is done or times out; port errors other than a
// plain timeout become BoardLinkLost.
class SerialLink : public BoardLink {
 public:
  SerialLink(const std::string& port, int baud) : name_(port), baud_(baud) {
    port_.setPortName(QString::fromStdString(port));
    port_.setBaudRate(baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // A port that cannot be opened is a plain BoardError naming the port and the reason, not a
    // lost link.
    if (!port_.open(QIODevice::ReadWrite))
      throw BoardError(FillMessage(kBoardPortMessage, port, port_.errorString().toStdString()));
  }

  void Write(std::string_view bytes) override {
    const qint64 written = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // A short write counts as a lost link.
    if (written != static_cast<qint64>(bytes.size())) Lost();
    // Waits in steps of up to 1 s until the driver's buffer is empty, so Write returns only once
    // the bytes have gone out.
    while (port_.bytesToWrite() > 0) {
      if (!port_.waitForBytesWritten(1000)) Lost();
    }
  }

  std::string Read(std::chrono::milliseconds timeout) override {
    // Bytes already buffered come back at once, without waiting. Otherwise it waits up to the
    // timeout for the first bytes and returns whatever has arrived, which may be less than a whole
    // line.
    if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(static_cast<int>(timeout.count()))) {
      // A timeout alone returns an empty string; any other port error is a lost link.
      if (port_.error() != QSerialPort::NoError && port_.error() != QSerialPort::TimeoutError) Lost();
      return {};
    }
    const QByteArray bytes = port_.readAll();
    return bytes.toStdString();
  }

  std::string PortName() const override { return name_; }
  int Baud() const override { return baud_; }

 private:
  [[noreturn]] void Lost() { throw BoardLinkLost(FillMessage(kBoardLinkLostMessage, name_)); }

  QSerialPort port_;
  std::string name_;
  int baud_;
};

}  // namespace

std::unique_ptr<BoardLink> OpenSerialLink(const std::string& port, int baud) {
  return std::make_unique<SerialLink>(port, baud);
}

}  // namespace km::devices
