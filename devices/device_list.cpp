/*
 * Lists capture devices for the user to choose from. Cameras are found by scanning /dev for
 * "video" followed by digits, and serial ports by asking Qt's QSerialPortInfo. Each list is
 * sorted, so its order stays the same between calls.
 */
#include "devices/device_list.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace km::devices {

std::vector<FoundDevice> FindCameras() {
  std::vector<std::pair<int, FoundDevice>> found;
  std::error_code error;
  // If /dev cannot be opened, the error_code overload yields an end iterator, so the list is empty
  // rather than an exception being thrown.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    // Only "video" followed by 1 to 6 digits passes, so std::stoi below stays within int. "video"
    // alone and "video0a" are skipped.
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    const std::string number = name.substr(5);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        number.size() > 6)
      continue;
    FoundDevice device{entry.path().string(), {}};
    std::ifstream sysName("/sys/class/video4linux/" + name + "/name");
    std::getline(sysName, device.description);
    found.emplace_back(std::stoi(number), device);
  }
  // Sorted by number, so video10 comes after video9 rather than after video1.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FoundDevice> cameras;
  cameras.reserve(found.size());
  for (auto& [number, device] : found) cameras.push_back(std::move(device));
  return cameras;
}

std::vector<FoundDevice> FindSerialPorts() {
  std::vector<FoundDevice> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    ports.push_back({info.systemLocation().toStdString(), info.description().toStdString()});
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return ports;
}

}  // namespace km::devices
