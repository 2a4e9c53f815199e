#include "core/DeviceUnit.h"

#include "core/LoopCore.h"

namespace hpil {

using namespace frames;

XDevice::XDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                 std::uint8_t accessoryID)
    : Address(address), AccessoryID(accessoryID), DeviceID(name + "\r\n"), Loop(loop) {}

std::string XDevice::Name() const {
  return DeviceID.size() >= 2 ? DeviceID.substr(0, DeviceID.size() - 2) : DeviceID;
}

void XDevice::InterfaceClear() {
  Listener = false;
  Talker = false;
}

bool XDevice::HandleFrame(Frame& frame) {
  const bool isTerminator = Address == Terminator;
  // Exact values first; a row whose condition is false falls through to the
  // address groups (none of these values lies in one).
  switch (frame) {
    case SDC:
      if (Listener) DeviceClear();
      return true;
    case DCL:
      DeviceClear();
      return true;
    case UNL:
      Listener = false;
      return true;
    case UNT:
      Talker = false;
      return true;
    case IFC:
      InterfaceClear();
      return true;
    case AAU:
      if (!isTerminator) Address = Unconfigured;
      return true;
    case LPD:
      Loop.ClearReplies();
      return true;
    case NRD:
      if (Talker) {
        Loop.ClearReplies();
        Loop.QueueReply(NRD);
        Loop.QueueReply(ETO);
      }
      return true;
    case SDA:
      if (Talker) {
        Loop.ClearReplies();
        Loop.QueueReply(SDA);
      }
      return true;
    case SST:
      if (Talker) {
        Loop.ClearReplies();
        Loop.QueueReply(Status);
        Loop.QueueReply(ETO);
      }
      return true;
    case SDI:
      if (Talker || isTerminator) {
        Loop.ClearReplies();
        for (unsigned char c : DeviceID) Loop.QueueReply(c);
        Loop.QueueReply(ETO);
        return false;
      }
      return true;
    case SAI:
      if (Talker || isTerminator) {
        Loop.ClearReplies();
        Loop.QueueReply(AccessoryID);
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
      if (a == Address) Listener = true;
      return true;
    case TAD:
      Talker = (a == Address);
      return true;
    case AAD:
      if (isTerminator) {
        Loop.ClearReplies();
        Loop.QueueReply(frame);
        return false;
      }
      if (Address == Unconfigured && a < Unconfigured) {
        Address = static_cast<std::uint8_t>(a);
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
