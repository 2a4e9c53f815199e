/*
 * Connects the loop's frames to the printer: a status poll is answered from the shared status
 * word, a data byte as listener goes through PrintByte into the line intake, and device clear
 * resets the printer. Creating the window stores the reset status; the line part of that reset
 * runs at once in PrintByte, or is left as a flag for the loop thread when ShowPrinterWindow
 * creates the window.
 */
#include "printer/HeliosUnit.h"

#include "core/LoopCore.h"
#include "printer/HeliosWindowSeam.h"

namespace hpil {

using namespace frames;

XHeliosDevice::XHeliosDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                             std::uint8_t accessoryID, HeliosState& state,
                             HeliosWindowSeam* window)
    : XDevice(loop, address, name, accessoryID),
      State_(state),
      Window_(window),
      Intake_(state, window) {}

// The window outlives the device: the link closes it at the end, not at a restart.
XHeliosDevice::~XHeliosDevice() = default;

void XHeliosDevice::ResetPrinter() {
  State_.Status.Store(helios::AfterReset);
  Intake_.ResetPrinterLine();
}

void XHeliosDevice::DeviceClear() { ResetPrinter(); }

bool XHeliosDevice::OpenWindow() {
  // True only when this call created the window; with no seam or an existing window nothing
  // changes.
  if (Window_ == nullptr || Window_->WindowExists()) return false;
  Window_->ShowPrinterWindow();
  // Showing can still leave no window, and then no reset is made.
  if (!Window_->WindowExists()) return false;
  State_.Status.Store(helios::AfterReset);
  return true;
}

void XHeliosDevice::ShowPrinterWindow() {
  // The line reset is only flagged here; the intake takes it before its next byte.
  if (OpenWindow()) State_.LineResetPending = true;
}

void XHeliosDevice::ClosePrinterWindow() {
  if (Window_ != nullptr) Window_->ClosePrinterWindow();
}

void XHeliosDevice::PrintByte(std::uint8_t b) {
  // The line is reset before the byte, so the byte that opened the window starts a fresh line.
  if (OpenWindow()) Intake_.ResetPrinterLine();
  Intake_.PutByte(b);
}

bool XHeliosDevice::HandleFrame(Frame& frame) {
  if (frame == LPD) {
    State_.Status.Clear(helios::ServiceRequest);
  } else if (frame == SST && Talker()) {
    Loop.ClearReplies();
    // Both bytes from one snapshot, taken together with clearing the request.
    const std::uint16_t status = State_.Status.FetchClear(helios::ServiceRequest);
    // A status of 0x4260 goes out as 0x42, then 0x60, then ETO, while the stored word keeps only
    // 0x0260.
    Loop.QueueReply(static_cast<Frame>(status >> 8));
    Loop.QueueReply(static_cast<Frame>(status & 0xFF));
    Loop.QueueReply(ETO);
    // The poll is answered here, so the base handler never sees it.
    return false;
  } else if (IsDataFrame(frame) && Listener()) {
    PrintByte(DataByte(frame));
  }
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
