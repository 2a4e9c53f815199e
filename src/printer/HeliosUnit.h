// The thermal printer on the loop (address 8, "HELIOS"): answers its status
// poll from the process-wide status word, takes data bytes as listener into
// the line intake, resets on device clear, and opens its window at the first
// byte. The window outlives the device (a restart's new device attaches to
// it); the link closes it at the program's end.
#pragma once

#include <cstdint>
#include <string>

#include "core/DeviceUnit.h"
#include "printer/HeliosState.h"
#include "printer/LineIntake.h"

namespace hpil {

class HeliosWindowSeam;

class XHeliosDevice : public XDevice {
 public:
  // state outlives the device (the Link owns it); window may be null, the
  // printer then keeps its status and line without showing anything.
  XHeliosDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                std::uint8_t accessoryID, HeliosState& state, HeliosWindowSeam* window);
  ~XHeliosDevice() override;

  void DeviceClear() override;
  bool HandleFrame(Frame& frame) override;

  // Status 0x0060, escape parser idle, line dropped unprinted. Loop thread.
  void ResetPrinter();
  // Loop thread: opens the window if there is none, then takes the byte.
  void PrintByte(std::uint8_t b);

  // Creates and shows the window if none exists (a hidden one counts),
  // resetting the printer when it was created. Either thread: on the window
  // thread the line part of the reset is left to the loop thread.
  void ShowPrinterWindow();
  // Closes and frees the window, if any. Either thread.
  void ClosePrinterWindow();

  HeliosState& State() { return State_; }

 private:
  bool OpenWindow();

  HeliosState& State_;
  HeliosWindowSeam* Window_;
  LineIntake Intake_;
};

}  // namespace hpil
