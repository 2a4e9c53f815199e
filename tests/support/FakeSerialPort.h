// An interface port in memory: bytes pushed by the test are read by the loop
// driver, and what the driver writes is collected. Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/SerialPort.h"

namespace hpil::test {

class FakeSerialPort : public SerialPort {
 public:
  std::deque<std::uint8_t> Incoming;  // read by the driver, front first
  std::vector<std::uint8_t> Written;  // everything the driver wrote

  bool ReadLineSettings() override { return true; }
  bool ApplyLineSettings(const LineSettings&) override { return true; }
  void Purge() override { Incoming.clear(); }
  void PurgeOutput() override {}
  int BytesWaiting() override { return static_cast<int>(Incoming.size()); }
  bool ReadByte(std::uint8_t& byte) override {
    if (Incoming.empty()) return false;
    byte = Incoming.front();
    Incoming.pop_front();
    return true;
  }
  bool Write(const std::uint8_t* bytes, std::size_t count, int) override {
    Written.insert(Written.end(), bytes, bytes + count);
    return true;
  }
  WaitResult WaitReadable(int, int) override {
    return Incoming.empty() ? WaitResult::Timeout : WaitResult::Readable;
  }
};

}  // namespace hpil::test
