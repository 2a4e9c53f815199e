/*
 * Handles the frames that every loop device answers in the same way. Each frame is matched first
 * against the exact command and ready frames, then against the listen, talk and auto-address
 * groups. The listener and talker flags decide which clears and replies apply. Each reply first
 * empties the LoopCore reply queue and then queues this device's frames. The return value tells
 * the loop whether to pass the frame on, and an auto-address frame may be rewritten in place
 * before it travels on.
 */
#include "core/DeviceUnit.h"

#include "core/LoopCore.h"

namespace hpil {

using namespace frames;

XDevice::XDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                 std::uint8_t accessoryID)
    : Loop(loop), Address_(address), AccessoryID_(accessoryID), DeviceID_(name + "\r\n") {}

std::string XDevice::Name() const {
  // Strips the CR LF that the constructor appended; the size check only guards the substring
  // arithmetic.
  return DeviceID_.size() >= 2 ? DeviceID_.substr(0, DeviceID_.size() - 2) : DeviceID_;
}

void XDevice::InterfaceClear() {
  Listener_ = false;
  Talker_ = false;
}

bool XDevice::HandleFrame(Frame& frame) {
  // The terminator (address 255) answers identification and auto-address frames itself, and AAU
  // leaves its address alone.
  const bool isTerminator = Address_ == Terminator;
  // Exact values first; a row whose condition is false falls through to the
  // address groups (none of these values lies in one).
  switch (frame) {
    case SDC:
      if (Listener_) DeviceClear();
      return true;
    case DCL:
      DeviceClear();
      return true;
    case UNL:
      Listener_ = false;
      return true;
    case UNT:
      Talker_ = false;
      return true;
    case IFC:
      InterfaceClear();
      return true;
    case AAU:
      if (!isTerminator) Address_ = Unconfigured;
      return true;
    case LPD:
      Loop.ClearReplies();
      return true;
    case NRD:
      if (Talker_) {
        Loop.ClearReplies();
        Loop.QueueReply(NRD);
        Loop.QueueReply(ETO);
      }
      return true;
    case SDA:
      if (Talker_) {
        Loop.ClearReplies();
        Loop.QueueReply(SDA);
      }
      return true;
    case SST:
      if (Talker_) {
        Loop.ClearReplies();
        Loop.QueueReply(Status_);
        Loop.QueueReply(ETO);
      }
      return true;
    case SDI:
      if (Talker_ || isTerminator) {
        Loop.ClearReplies();
        for (unsigned char c : DeviceID_) Loop.QueueReply(c);
        Loop.QueueReply(ETO);
        // The answer consumes the frame, so it is not passed on to the devices that follow.
        return false;
      }
      return true;
    case SAI:
      if (Talker_ || isTerminator) {
        Loop.ClearReplies();
        Loop.QueueReply(AccessoryID_);
        Loop.QueueReply(ETO);
        return false;
      }
      return true;
    default:
      break;
  }

  const unsigned a = FrameParameter(frame);
  switch (FrameGroup(frame)) {
    case LAD:
      if (a == Address_) Listener_ = true;
      return true;
    case TAD:
      // Unlike LAD, which only adds a listener, any talk address other than this device's own
      // turns talker off.
      Talker_ = (a == Address_);
      return true;
    case AAD:
      if (isTerminator) {
        Loop.ClearReplies();
        Loop.QueueReply(frame);
        return false;
      }
      // An unconfigured device takes the address carried in the frame and passes on the next one:
      // AAD|3 gives it address 3 and travels on as AAD|4. When a is 30 the next address would be
      // 31 (Unconfigured), so the rewritten frame goes back as the reply instead of travelling on.
      if (Address_ == Unconfigured && a < Unconfigured) {
        Address_ = static_cast<std::uint8_t>(a);
        frame = static_cast<Frame>(AAD | (a + 1));
        if (a + 1 == Unconfigured) {
          Loop.ClearReplies();
          Loop.QueueReply(frame);
          return false;
        }
      }
      return true;
    default:
      return true;
  }
}

}  // namespace hpil
