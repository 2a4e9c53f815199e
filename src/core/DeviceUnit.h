// The generic loop device: addressing, auto-addressing, clears and the
// answers to the ready frames for a device with nothing more specific to say.
//
// Threads: the loop thread runs every virtual operation and is the only one
// that changes the device's address and status. Listener and Talker are
// atomic: the window thread may look at them, and the display device becomes
// talker when the user sends text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Frame.h"

namespace hpil {

class LoopCore;
namespace test {
struct DeviceProbe;
}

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

  std::uint8_t Address() const { return Address_; }
  std::uint8_t AccessoryID() const { return AccessoryID_; }
  std::uint8_t Status() const { return Status_; }
  bool Listener() const { return Listener_.load(); }
  bool Talker() const { return Talker_.load(); }
  // The identification text, the name with CR LF.
  const std::string& DeviceID() const { return DeviceID_; }
  // Name without the CR LF.
  std::string Name() const;

  virtual void DeviceClear() {}
  virtual void InterfaceClear();
  virtual void SendNext() {}
  // Returns true to pass the frame on, false when consumed. May rewrite the
  // frame for the devices that follow (auto-addressing).
  virtual bool HandleFrame(Frame& frame);

 protected:
  void SetStatus(std::uint8_t status) { Status_ = status; }
  void SetListener(bool on) { Listener_ = on; }
  void SetTalker(bool on) { Talker_ = on; }

  LoopCore& Loop;

 private:
  friend struct test::DeviceProbe;  // tests put a device in a state directly

  std::uint8_t Address_;
  const std::uint8_t AccessoryID_;
  std::uint8_t Status_ = 0;
  std::atomic<bool> Listener_{false};
  std::atomic<bool> Talker_{false};
  const std::string DeviceID_;
};

}  // namespace hpil
