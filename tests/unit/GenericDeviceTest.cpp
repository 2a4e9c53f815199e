// The generic frame handler: exact values, conditions and address groups.
#include <gtest/gtest.h>

#include "support/Replies.h"

#include <vector>

#include "core/DeviceUnit.h"
#include "core/LoopCore.h"
#include "devices/ControllerUnit.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;


// Drives XDevice::HandleFrame one frame at a time and checks whether the frame is passed on, how
// it is changed, the address, listener and talker flags afterwards, the DeviceClear calls and the
// replies left in the loop's queue. The table test sets the starting state through DeviceProbe and
// seeds a stale reply, then compares one whole row. Rows that answer show the stale reply
// replaced, rows that don't answer show it kept, and LPD shows the queue emptied. The later tests
// chain several devices, passing a frame on while HandleFrame returns true, to check
// auto-addressing and that IFC and DCL reach every device.
struct DeviceState {
  std::uint8_t Address;
  bool Listener;
  bool Talker;
};

// One row: the state before, the frame in, whether it is passed on, the frame after, the state
// after, the queue after and the DeviceClear count.
struct HandlerCase {
  const char* Name;
  DeviceState Before;
  Frame In;
  // HandleFrame's return value; false means the device answered or kept the frame, and the offer
  // lambda below stops there.
  bool PassOn;
  Frame Out;  // the frame as the next device sees it
  DeviceState After;
  // Everything left in the reply queue, the stale 0x0AA included when the row leaves it untouched.
  std::vector<Frame> Queued;
  int Clears;  // DeviceClear calls
};

// Counts both clear hooks, so a row can tell DCL and SDC, which reach DeviceClear, apart from IFC,
// which reaches InterfaceClear.
class CountingDevice : public XDevice {
 public:
  using XDevice::XDevice;
  int Clears = 0;
  int InterfaceClears = 0;
  void DeviceClear() override { ++Clears; }
  void InterfaceClear() override {
    ++InterfaceClears;
    // Without this call the base reset would be skipped, and the listener flag would survive IFC
    // in the Ifc row and in the test below.
    XDevice::InterfaceClear();
  }
};

class GenericHandlerTable : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(GenericHandlerTable, FrameHasTheStatedEffect) {
  const HandlerCase& c = GetParam();
  LoopCore loop;
  // Address 5 is the one LAD + 5 and TAD + 5 select; the fourth argument, 0x4E, is what the
  // SaiTalker row gets back.
  CountingDevice device(loop, 5, "DEV", 0x4E);
  test::DeviceProbe::SetAddress(device, c.Before.Address);
  test::DeviceProbe::SetListener(device, c.Before.Listener);
  test::DeviceProbe::SetTalker(device, c.Before.Talker);
  loop.QueueReply(0x0AA);  // stale reply: answers must replace it, other rows keep it

  // HandleFrame takes the frame by reference and may change it, as AAD does when a device takes an
  // address.
  Frame frame = c.In;
  EXPECT_EQ(device.HandleFrame(frame), c.PassOn);
  EXPECT_EQ(frame, c.Out);
  EXPECT_EQ(device.Address(), c.After.Address);
  EXPECT_EQ(device.Listener(), c.After.Listener);
  EXPECT_EQ(device.Talker(), c.After.Talker);
  EXPECT_EQ(device.Clears, c.Clears);
  EXPECT_EQ(test::DrainReplies(loop), c.Queued);
}

const std::vector<Frame> Stale = {0x0AA};
// The SDI answer: the name given to the constructor, then CR, LF and ETO.
const std::vector<Frame> DevId = {'D', 'E', 'V', 0x0D, 0x0A, ETO};

// Worked AAD rows: an unconfigured device (31) given AAD + 1 takes address 1 and passes on AAD +
// 2; given AAD + 30 it takes 30 and answers AAD + 31 instead of passing it on. A device at 255
// keeps its address through AAU, returns any AAD unchanged and answers SDI without being a talker.
// An unconfigured device at 31 neither listens after UNL nor talks after UNT.
INSTANTIATE_TEST_SUITE_P(
    Rows, GenericHandlerTable,
    ::testing::Values(
        HandlerCase{"SdcListening", {5, true, false}, SDC, true, SDC, {5, true, false}, Stale, 1},
        HandlerCase{"SdcNotListening", {5, false, false}, SDC, true, SDC, {5, false, false}, Stale, 0},
        HandlerCase{"Dcl", {5, false, false}, DCL, true, DCL, {5, false, false}, Stale, 1},
        HandlerCase{"Unl", {5, true, true}, UNL, true, UNL, {5, false, true}, Stale, 0},
        HandlerCase{"Unt", {5, true, true}, UNT, true, UNT, {5, true, false}, Stale, 0},
        HandlerCase{"UnlUnconfiguredDoesNotListen", {31, false, false}, UNL, true, UNL, {31, false, false}, Stale, 0},
        HandlerCase{"UntUnconfiguredDoesNotTalk", {31, false, false}, UNT, true, UNT, {31, false, false}, Stale, 0},
        HandlerCase{"Ifc", {5, true, true}, IFC, true, IFC, {5, false, false}, Stale, 0},
        HandlerCase{"Aau", {5, false, false}, AAU, true, AAU, {31, false, false}, Stale, 0},
        HandlerCase{"AauTerminatorStays", {255, false, false}, AAU, true, AAU, {255, false, false}, Stale, 0},
        HandlerCase{"LpdEmptiesQueue", {5, false, true}, LPD, true, LPD, {5, false, true}, {}, 0},
        HandlerCase{"NrdTalker", {5, false, true}, NRD, true, NRD, {5, false, true}, {NRD, ETO}, 0},
        HandlerCase{"NrdNotTalker", {5, false, false}, NRD, true, NRD, {5, false, false}, Stale, 0},
        HandlerCase{"SdaTalker", {5, false, true}, SDA, true, SDA, {5, false, true}, {SDA}, 0},
        HandlerCase{"SdaTerminatorSilent", {255, false, false}, SDA, true, SDA, {255, false, false}, Stale, 0},
        HandlerCase{"SstTalker", {5, false, true}, SST, true, SST, {5, false, true}, {0x000, ETO}, 0},
        HandlerCase{"SstTerminatorSilent", {255, false, false}, SST, true, SST, {255, false, false}, Stale, 0},
        HandlerCase{"SdiTalker", {5, false, true}, SDI, false, SDI, {5, false, true}, DevId, 0},
        HandlerCase{"SdiTerminator", {255, false, false}, SDI, false, SDI, {255, false, false}, DevId, 0},
        HandlerCase{"SdiNotTalker", {5, false, false}, SDI, true, SDI, {5, false, false}, Stale, 0},
        HandlerCase{"SaiTalker", {5, false, true}, SAI, false, SAI, {5, false, true}, {0x04E, ETO}, 0},
        HandlerCase{"SaiNotTalker", {5, false, false}, SAI, true, SAI, {5, false, false}, Stale, 0},
        HandlerCase{"LadOwn", {5, false, false}, LAD + 5, true, LAD + 5, {5, true, false}, Stale, 0},
        HandlerCase{"LadOtherKeepsListener", {5, true, false}, LAD + 6, true, LAD + 6, {5, true, false}, Stale, 0},
        HandlerCase{"TadOwn", {5, false, false}, TAD + 5, true, TAD + 5, {5, false, true}, Stale, 0},
        HandlerCase{"TadOtherUntalks", {5, false, true}, TAD + 6, true, TAD + 6, {5, false, false}, Stale, 0},
        HandlerCase{"AadConfiguredPasses", {5, false, false}, AAD + 1, true, AAD + 1, {5, false, false}, Stale, 0},
        HandlerCase{"AadTakesAddress", {31, false, false}, AAD + 1, true, AAD + 2, {1, false, false}, Stale, 0},
        HandlerCase{"Aad30AnswersAad31", {31, false, false}, AAD + 30, false, AAD + 31, {30, false, false}, {AAD + 31}, 0},
        HandlerCase{"Aad31PassesUnconfigured", {31, false, false}, AAD + 31, true, AAD + 31, {31, false, false}, Stale, 0},
        HandlerCase{"AadTerminatorReturnsIt", {255, false, false}, AAD + 10, false, AAD + 10, {255, false, false}, {AAD + 10}, 0},
        HandlerCase{"RfcChangesNothing", {5, true, true}, RFC, true, RFC, {5, true, true}, Stale, 0},
        HandlerCase{"IdentifyPasses", {5, true, true}, IDY_SRQ, true, IDY_SRQ, {5, true, true}, Stale, 0},
        HandlerCase{"DataPasses", {5, true, true}, 0x041, true, 0x041, {5, true, true}, Stale, 0}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.Name); });

// IFC then DCL go straight to each device: IFC drops a's listener flag through the base
// InterfaceClear, and DCL calls DeviceClear on both whether or not they listen, unlike SDC.
TEST(GenericHandler, IfcCallsInterfaceClearAndDclReachesEveryDevice) {
  LoopCore loop;
  CountingDevice a(loop, 1, "A", 1), b(loop, 2, "B", 2);
  test::DeviceProbe::SetListener(a, true);
  for (XDevice* d : {static_cast<XDevice*>(&a), static_cast<XDevice*>(&b)}) {
    Frame f = IFC;
    d->HandleFrame(f);
    f = DCL;
    d->HandleFrame(f);
  }
  EXPECT_EQ(a.InterfaceClears, 1);
  EXPECT_EQ(b.InterfaceClears, 1);
  EXPECT_EQ(a.Clears, 1);
  EXPECT_EQ(b.Clears, 1);
  EXPECT_FALSE(a.Listener());
}

// Nine controllers at addresses 1 to 9 and a device at 255 form a loop; offer hands each frame on
// until a device returns false.
TEST(GenericHandler, AutoAddressingNumbersTheLoopInOrder) {
  LoopCore loop;
  std::vector<std::unique_ptr<XDevice>> devices;
  for (int i = 0; i < 9; ++i) devices.push_back(std::make_unique<XController>(loop, i + 1, "D", 0));
  devices.push_back(std::make_unique<XDevice>(loop, 255, "NONE", 255));
  auto offer = [&](Frame f) {
    for (auto& d : devices)
      if (!d->HandleFrame(f)) break;
  };
  offer(AAU);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(devices[i]->Address(), 31);
  EXPECT_EQ(devices[9]->Address(), 255);
  // AAD + 1 walks the loop: each controller takes the number it receives and passes on one more,
  // so the ninth passes AAD + 10 to the last device, which returns it as the only reply.
  offer(AAD + 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(devices[i]->Address(), i + 1);
  EXPECT_EQ(test::DrainReplies(loop), std::vector<Frame>{AAD + 10});
}

// Each address frame goes to both devices: LAD adds a listener without removing the other, while
// TAD + 6 makes five stop talking.
TEST(GenericHandler, ListenersAccumulateTalkersReplaceEachOther) {
  LoopCore loop;
  XDevice five(loop, 5, "FIVE", 0), six(loop, 6, "SIX", 0);
  for (Frame f : {Frame(LAD + 5), Frame(LAD + 6), Frame(TAD + 5), Frame(TAD + 6)}) {
    Frame g = f;
    five.HandleFrame(g);
    g = f;
    six.HandleFrame(g);
  }
  EXPECT_TRUE(five.Listener());
  EXPECT_TRUE(six.Listener());
  EXPECT_FALSE(five.Talker());
  EXPECT_TRUE(six.Talker());
}

}  // namespace
}  // namespace hpil
