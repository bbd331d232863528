#pragma once
// The cameras and serial ports on this machine, for the capture's choice.

#include <string>
#include <vector>

namespace km::devices {

struct FoundDevice {
  std::string path;         // "/dev/video0", "/dev/ttyUSB0"
  std::string description;  // the driver's name for it, when it gives one
};

// Video4Linux devices under /dev (video0, video1, ...) in number order.
std::vector<FoundDevice> FindCameras();
// Serial ports as Qt's serial module finds them.
std::vector<FoundDevice> FindSerialPorts();

}  // namespace km::devices
