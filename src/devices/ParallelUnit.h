// The host parallel port device ("LPTPORT"): bytes it hears as listener go to
// a parallel port of the host, which is open only while data flows.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DeviceUnit.h"
#include "host/ParallelPort.h"

namespace hpil {

// Opens a host parallel port by name; null when it cannot be opened.
using ParallelPortOpener = std::function<std::unique_ptr<ParallelPort>(const std::string& name)>;

class XParallelDevice : public XDevice {
 public:
  // The opener defaults to the host's ports (tests hand in fakes).
  XParallelDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                  std::uint8_t accessoryID, ParallelPortOpener opener = {});
  ~XParallelDevice() override;

  // The host port's name. The window thread may replace it at any time; it
  // is used at the next open.
  void SetPort(const std::string& port);
  std::string Port() const;

  // Loop thread.
  bool Opened() const { return PortHandle_ != nullptr; }
  void ClosePort();
  void WriteByte(std::uint8_t byte);
  void DeviceClear() override;
  void InterfaceClear() override;
  bool HandleFrame(Frame& frame) override;

 private:
  ParallelPortOpener Opener_;
  mutable std::mutex PortLock_;
  std::string Port_ = "LPT1";
  std::unique_ptr<ParallelPort> PortHandle_;  // open while not null
};

}  // namespace hpil
