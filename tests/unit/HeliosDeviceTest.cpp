// The printer's frame handler on its own: what it consumes and what it queues.
#include <gtest/gtest.h>

#include "support/Replies.h"

#include <vector>

#include "core/LoopCore.h"
#include "printer/HeliosUnit.h"
#include "support/FakeHeliosWindow.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;


struct FrameCase {
  const char* Name;
  bool Listener;
  bool Talker;
  Frame In;
  bool PassOn;
  std::vector<Frame> Queued;
  std::size_t LineBytes;  // bytes taken into the line
};

TEST(HeliosFrames, ConsumesOnlyItsStatusPoll) {
  const FrameCase cases[] = {
      {"SST while talker: two status bytes and ETO, consumed", false, true, SST, false,
       {0x42, 0x61, ETO}, 0},
      {"SST while not talker: passed on, nothing queued", false, false, SST, true, {0x0AA}, 0},
      {"data while listener: printed and passed on", true, false, 'A', true, {0x0AA}, 1},
      {"data while not listener: passed on untouched", false, true, 'A', true, {0x0AA}, 0},
      {"LPD: the queue is emptied, passed on", false, true, LPD, true, {}, 0},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LoopCore loop;
    HeliosState state;
    test::FakeHeliosWindow window;
    XHeliosDevice device(loop, 8, "HELIOS", 0x20, state, &window);
    state.Status.Store(0x4261);
    test::DeviceProbe::SetListener(device, c.Listener);
    test::DeviceProbe::SetTalker(device, c.Talker);
    loop.QueueReply(0x0AA);  // a stale reply: the poll replaces it
    Frame frame = c.In;
    EXPECT_EQ(device.HandleFrame(frame), c.PassOn);
    EXPECT_EQ(test::DrainReplies(loop), c.Queued);
    EXPECT_EQ(state.Line.LineBuffer.size(), c.LineBytes);
  }
}

TEST(HeliosWindow, OpeningAWindowResetsThePrinterOnlyWhenItCreatesOne) {
  LoopCore loop;
  HeliosState state;
  test::FakeHeliosWindow window;
  XHeliosDevice device(loop, 8, "HELIOS", 0x20, state, &window);
  device.PrintByte(0xD1);  // opens the window; lower case
  device.PrintByte('A');
  device.ShowPrinterWindow();  // already open: nothing happens
  EXPECT_EQ(window.Shows(), 1);
  EXPECT_EQ(state.Status.Load(), helios::AfterReset | helios::LowerCase);

  // Closed and opened again from the main window, half a line pending.
  device.ClosePrinterWindow();
  device.ShowPrinterWindow();
  EXPECT_EQ(window.Shows(), 2);
  EXPECT_EQ(state.Status.Load(), helios::AfterReset);
  for (std::uint8_t b : {'B', '\r'}) device.PrintByte(b);
  ASSERT_EQ(window.LineCount(), 1u);
  EXPECT_EQ(window.Lines()[0].Buffer, (std::vector<std::uint8_t>{'B'}));
}

}  // namespace
}  // namespace hpil
