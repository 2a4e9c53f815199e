// The generic loop device: addressing, auto-addressing, clears and the
// answers to the ready frames for a device with nothing more specific to say.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Frame.h"

namespace hpil {

class LoopCore;

class XDevice {
 public:
  // The constructor plays the part of the virtual constructor Create:
  // address, name (DeviceID gets CR LF appended) and accessory ID.
  XDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
          std::uint8_t accessoryID);
  virtual ~XDevice() = default;
  XDevice(const XDevice&) = delete;
  XDevice& operator=(const XDevice&) = delete;

  static constexpr std::uint8_t Unconfigured = 31;
  static constexpr std::uint8_t Terminator = 255;

  std::uint8_t Address;
  std::uint8_t AccessoryID;
  std::uint8_t Status = 0;
  // Atomic because the window thread may look at them (and the display
  // device sets Talker when the user sends text).
  std::atomic<bool> Listener{false};
  std::atomic<bool> Talker{false};
  std::string DeviceID;

  // Name without the CR LF.
  std::string Name() const;

  virtual void DeviceClear() {}
  virtual void InterfaceClear();
  virtual void SendNext() {}
  // Returns true to pass the frame on, false when consumed. May rewrite the
  // frame for the devices that follow (auto-addressing).
  virtual bool HandleFrame(Frame& frame);

 protected:
  LoopCore& Loop;
};

}  // namespace hpil
