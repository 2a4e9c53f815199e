// The thermal printer at loop address 8, driven through the real link by the
// test controller, with a recording window.
#include <gtest/gtest.h>

#include <vector>

#include "core/DeviceUnit.h"
#include "printer/HeliosUnit.h"
#include "support/FakeHeliosWindow.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace frames;
using test::FakeHeliosWindow;
using test::LinkHarness;

constexpr Frame Printer = 8;

// Window is declared before Link, so it is destroyed after it; the link keeps a pointer to it
// through Services.HeliosWindow.
class HeliosOnTheLoop : public ::testing::Test {
 protected:
  FakeHeliosWindow Window;
  LinkHarness Link;
  void SetUp() override {
    // The fake window is attached before the link starts, so the printer reaches it when its first
    // data byte opens a window; HeliosWithoutWindow below runs with none attached.
    Link.TheLink.Services.HeliosWindow = &Window;
    ASSERT_TRUE(Link.Start());
  }
  test::TestController& Ctl() { return Link.Ctl(); }
  HeliosState& State() { return Link.TheLink.Helios; }

  // Makes the printer the talker and polls it; Transact collects the two status bytes and the
  // closing ETO.
  std::vector<Frame> ReadStatus() {
    Ctl().Send(TAD + Printer);
    return Ctl().Transact(SST);
  }
  // Listen address, data, then UNL, so no later frame in the test lands on the printer as data.
  void SendToPrinter(const std::vector<Frame>& data) {
    Ctl().Send(LAD + Printer);
    for (Frame f : data) Ctl().Send(f);
    Ctl().Send(UNL);
  }
};

// Splits the 16-bit status high byte first: 0x4260 gives frames 0x42, 0x60, then ETO.
std::vector<Frame> StatusAnswer(std::uint16_t status) {
  return {Frame(status >> 8), Frame(status & 0xFF), ETO};
}

TEST_F(HeliosOnTheLoop, StatusPollAtProgramStartReportsZeroAndOpensNothing) {
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0000));
  EXPECT_EQ(Window.Shows(), 0);
}

TEST_F(HeliosOnTheLoop, FirstDataByteOpensTheWindowResetsThePrinterAndStartsTheLine) {
  // Not addressed: the byte passes by and opens nothing.
  EXPECT_TRUE(Ctl().SendExpectingSilence('X'));
  EXPECT_EQ(Window.Shows(), 0);

  // The END bit of a data frame makes no difference.
  SendToPrinter({'A', EndBit | 'B'});
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0060));
  EXPECT_EQ(Window.Shows(), 1);

  SendToPrinter({'C', '\r'});
  ASSERT_TRUE(Window.WaitForLines(1));
  const std::vector<test::PrintedLine> lines = Window.Lines();
  EXPECT_EQ(lines[0].Buffer, (std::vector<std::uint8_t>{'A', 'B', 'C'}));
  // Each single-width character takes 14 of the 336 units, so three leave 294.
  EXPECT_EQ(lines[0].RoomLeft, 336 - 3 * 14);
  EXPECT_EQ(Window.Shows(), 1) << "an open window is not opened again";
}

TEST_F(HeliosOnTheLoop, StatusPollAndLoopPowerDownClearTheServiceRequestOnly) {
  SendToPrinter({'\n'});  // opens the window
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0060));
  // Both bits are set directly in the shared state; the first poll reports 0x4260, and the second
  // shows that only 0x4000 was cleared, while the key's 0x0200 stays.
  State().Status.Set(helios::PrintKey | helios::ServiceRequest);  // the Print key held
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x4260));
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0260)) << "the poll cleared the request";

  State().Status.Set(helios::ServiceRequest);
  Ctl().Send(LPD);
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0260)) << "LPD clears the request, not the key";
}

TEST_F(HeliosOnTheLoop, DeviceClearDropsHalfALineAndResetsTheModes) {
  struct Clear {
    const char* Name;
    std::vector<Frame> Frames;
    bool Resets;
  };
  const Clear clears[] = {
      {"DCL", {DCL}, true},
      {"SDC while listening", {LAD + Printer, SDC}, true},
      {"SDC to another listener", {UNL, LAD + 3, SDC}, false},
  };
  // Each case prints exactly one line (C then CR), so this running count tells WaitForLines which
  // line to wait for.
  std::size_t printed = 0;
  for (const Clear& c : clears) {
    SCOPED_TRACE(c.Name);
    Ctl().Send(LAD + Printer);
    // Each case starts with double width set and AB buffered, so a reset shows as a line holding
    // only C at single width.
    for (Frame f : std::vector<Frame>{0xD4, 'A', 'B'}) Ctl().Send(f);  // double width, half a line
    for (Frame f : c.Frames) Ctl().Send(f);
    SendToPrinter({'C', '\r'});
    ASSERT_TRUE(Window.WaitForLines(++printed));
    const test::PrintedLine line = Window.Lines().back();
    if (c.Resets) {
      EXPECT_EQ(line.Buffer, (std::vector<std::uint8_t>{'C'}));
      EXPECT_EQ(line.RoomLeft, 336 - 14) << "single width again";
      EXPECT_EQ(line.Status & 0x00FF, helios::AfterReset | helios::EndOfLine);
    } else {
      EXPECT_EQ(line.Buffer, (std::vector<std::uint8_t>{0xD4, 'A', 'B', 'C'}));
      // Without a reset, double width would still be set when the next case starts; this DCL
      // restores the starting mode.
      Ctl().Send(DCL);
    }
  }
  EXPECT_EQ(Window.LineCount(), printed) << "a clear prints nothing";
}

// Status lives in Link.TheLink.Helios, which outlasts Shutdown and Start, so 0x0061 reads back
// unchanged after the restart.
TEST_F(HeliosOnTheLoop, StatusOutlivesARestartAndTheWindowClosesWithTheDevice) {
  SendToPrinter({0xD1});  // lower case
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0061));
  Link.Shutdown();
  EXPECT_EQ(Window.Closes(), 1);
  ASSERT_TRUE(Link.Start());
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0061));
  SendToPrinter({'a'});  // the window opens again, with a reset
  EXPECT_EQ(ReadStatus(), StatusAnswer(0x0060));
  EXPECT_EQ(Window.Shows(), 2);
}

TEST_F(HeliosOnTheLoop, RestartKeepsTheWindowForTheNextDevice) {
  SendToPrinter({'A', '\r'});
  ASSERT_TRUE(Window.WaitForLines(1));
  ASSERT_EQ(Window.Shows(), 1);
  // A restart shutdown keeps the window; the harness's plain Shutdown closes it, which the final
  // count of one close shows.
  Link.TheLink.Shutdown(/*restart=*/true);
  EXPECT_EQ(Window.Closes(), 0);
  ASSERT_TRUE(Link.Start());
  SendToPrinter({'B', '\r'});
  ASSERT_TRUE(Window.WaitForLines(2));
  EXPECT_EQ(Window.Shows(), 1) << "attached, not opened again";
  Link.Shutdown();
  EXPECT_EQ(Window.Closes(), 1);
}

// With no window attached, 0xD1 still sets lower case (status 0x0001), and the CR takes A's line,
// so only 'b' remains buffered.
TEST(HeliosWithoutWindow, KeepsStatusAndTakesLines) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  link.Ctl().Send(LAD + Printer);
  for (Frame f : std::vector<Frame>{0xD1, 'A', '\r', 'B'}) link.Ctl().Send(f);
  link.Ctl().Send(TAD + Printer);
  EXPECT_EQ(link.Ctl().Transact(SST), StatusAnswer(0x0001));
  link.Shutdown();  // the loop thread has finished with the line
  EXPECT_EQ(link.TheLink.Helios.Line.LineBuffer, (std::vector<std::uint8_t>{'b'}));
}

}  // namespace
}  // namespace hpil
