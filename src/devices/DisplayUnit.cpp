/*
 * Connects the display device to the program's single console: data frames it gets as listener are
 * shown there, a non-data frame writes the buffered log out, and after SDA as talker it sends the
 * text set from the window thread, one character per SendNext call.
 */
#include "devices/DisplayUnit.h"

#include "core/LoopCore.h"
#include "devices/ConsoleUnit.h"

namespace hpil {

using namespace frames;

XDisplayDevice::XDisplayDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                               std::uint8_t accessoryID, ConsoleHolder& console,
                               ConsoleView* view)
    : XDevice(loop, address, name, accessoryID), Console_(console), View_(view) {}

XDisplayDevice::~XDisplayDevice() {
  if (XConsole* console = Console_.Existing()) console->FlushLog();
}

bool XDisplayDevice::HandleFrame(Frame& frame) {
  if (frame == SDA && Talker()) {
    Loop.ClearReplies();
    Loop.SetPendingTalker(this);
    return false;
  }
  if (Listener() && IsDataFrame(frame)) {
    WriteByte(DataByte(frame));
  } else if (!IsDataFrame(frame)) {
    // A command or ready frame ends a burst of text: its log goes to disk.
    XConsole* console = Console_.Existing();
    if (console != nullptr && console->LogPending()) console->FlushLog();
  }
  return XDevice::HandleFrame(frame);
}

void XDisplayDevice::SendNext() {
  std::lock_guard<std::mutex> guard(TextLock_);
  // Example: text "AB" sends 'A', 'B', then ETO; with no text set OutPos is 0 and SDA is sent
  // instead.
  if (OutPos >= 1 && static_cast<std::int32_t>(OutText.size()) >= OutPos) {
    Loop.QueueReply(static_cast<unsigned char>(OutText[static_cast<std::size_t>(OutPos) - 1]));
    ++OutPos;
    return;
  }
  Loop.SetPendingTalker(nullptr);
  Loop.QueueReply(OutPos == 0 ? SDA : ETO);
  OutPos = 0;
  OutText.clear();
}

void XDisplayDevice::DeviceClear() {
  XDevice::DeviceClear();
  // Through NeedConsole, a device clear opens the console when it is closed before blanking it.
  Console_.NeedConsole(View_).Clear();
}

void XDisplayDevice::WriteByte(std::uint8_t byte) { Console_.NeedConsole(View_).PutChar(byte); }

void XDisplayDevice::SetOutText(const std::string& text) {
  std::lock_guard<std::mutex> guard(TextLock_);
  OutText = text;
  OutPos = 1;
  SetTalker(true);
}

}  // namespace hpil
