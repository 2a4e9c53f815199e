// The display device: shows what it is sent as listener on the console, and
// sends the line the user typed in the main window as talker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/DeviceUnit.h"

namespace hpil {

class ConsoleHolder;
class ConsoleView;

class XDisplayDevice : public XDevice {
 public:
  // console: the program's one console; view: the window it shows in (null:
  // none, the text still goes to the log).
  XDisplayDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                 std::uint8_t accessoryID, ConsoleHolder& console, ConsoleView* view);
  ~XDisplayDevice() override;  // the log reaches the disk when the link stops

  bool HandleFrame(Frame& frame) override;
  void SendNext() override;
  void DeviceClear() override;
  void WriteByte(std::uint8_t byte);

  // Window thread: text to send at the next SDA; replaces unsent text and
  // makes the device talker at once.
  void SetOutText(const std::string& text);

 private:
  ConsoleHolder& Console_;
  ConsoleView* View_;
  // OutText and OutPos are shared with the window thread's SetOutText.
  std::mutex TextLock_;
  std::int32_t OutPos = 0;  // 1-based next character; 0 when not sending
  std::string OutText;
};

}  // namespace hpil
