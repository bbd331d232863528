#pragma once
// Little-endian binary fields for the binary model writers, whatever the
// host's byte order.

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace km {

class BinaryOutput {
 public:
  explicit BinaryOutput(std::ostream& out) : out_(out) {}
  ~BinaryOutput() { Flush(); }
  BinaryOutput(const BinaryOutput&) = delete;
  BinaryOutput& operator=(const BinaryOutput&) = delete;

  void U8(std::uint8_t value) { buffer_.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
  void Bytes(std::string_view bytes) { buffer_.append(bytes); }
  // Hands everything buffered to the stream; called every few hundred
  // kilobytes by the writers and at the end.
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
  void FlushIfFull() {
    if (buffer_.size() >= kFlushSize) Flush();
  }

 private:
  static constexpr std::size_t kFlushSize = 1 << 18;
  std::ostream& out_;
  std::string buffer_;
};

}  // namespace km
