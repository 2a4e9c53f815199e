// A pseudo-terminal standing in for a host port: the device under test opens
// the slave path, the test reads and writes the master side.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hpil::test {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsOpen() const { return Master_ >= 0; }
  // The side the test holds (its line settings are the slave's).
  int MasterFd() const { return Master_; }
  // The path a device opens, e.g. "/dev/pts/7".
  const std::string& SlavePath() const { return SlavePath_; }

  // Bytes the host port delivers to the device.
  void Write(const std::vector<std::uint8_t>& bytes);
  // Collects what the device wrote until count bytes came or the deadline passed.
  std::vector<std::uint8_t> Read(std::size_t count,
                                 std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Bytes waiting on the master side now (what the device wrote, or an echo).
  int MasterBytesWaiting() const;
  // True once no slave is open any more (the device closed its port).
  bool WaitHangup(std::chrono::milliseconds wait = std::chrono::seconds(5));

  // Keeps a slave descriptor of the test's own so that it can see how many
  // bytes wait for the device; open it before the device opens the port.
  void WatchSlave();
  int SlaveBytesWaiting() const;

 private:
  int Master_ = -1;
  int Watcher_ = -1;
  std::string SlavePath_;
};

}  // namespace hpil::test
