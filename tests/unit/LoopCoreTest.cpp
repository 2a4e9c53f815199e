// Wire codec and reply queue.
#include <gtest/gtest.h>

#include <vector>

#include "core/DeviceUnit.h"
#include "core/InterfaceLine.h"
#include "core/InterfaceUnit.h"
#include "core/LoopCore.h"
#include "core/WireCodec.h"
#include "support/DeviceProbe.h"
#include "support/FakeSerialPort.h"

namespace hpil {
namespace {

// The cases show frames below 0xF8 going out as one byte and larger ones as a prefix, 0xF8 plus
// the bits above the low byte, followed by the low byte. For example 0x421 has 4 above its low
// byte, so it becomes 0xFC, then 0x21.
TEST(WireCodec, EncodesOneOrTwoBytes) {
  struct Case { Frame In; std::vector<std::uint8_t> Bytes; };
  const Case cases[] = {
      {0x000, {0x00}},       {0x041, {0x41}},       {0x0F7, {0xF7}},       {0x0F8, {0xF8, 0xF8}},
      {0x0FF, {0xF8, 0xFF}}, {0x20D, {0xFA, 0x0D}}, {0x421, {0xFC, 0x21}}, {0x540, {0xFD, 0x40}},
      {0x58A, {0xFD, 0x8A}}, {0x700, {0xFF, 0x00}}, {0x7FF, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    const WireBytes w = EncodeFrame(c.In);
    EXPECT_EQ(std::vector<std::uint8_t>(w.Bytes, w.Bytes + w.Count), c.Bytes) << std::hex << c.In;
    FrameDecoder decoder;
    std::optional<Frame> got;
    // Only the last byte's result is kept. So the check passes only if that final byte yields the
    // whole frame.
    for (std::uint8_t b : c.Bytes) got = decoder.Push(b);
    EXPECT_EQ(got, c.In);
  }
}

// A byte at or above 0xF8 that follows a prefix is taken as the low byte, not as a new prefix:
// 0xFF after 0xFC completes 0x4FF.
TEST(WireCodec, ByteAfterPrefixIsAlwaysTheLowByte) {
  FrameDecoder decoder;
  // A prefix alone yields nothing; the decoder waits for the low byte.
  EXPECT_FALSE(decoder.Push(0xFC));
  EXPECT_EQ(decoder.Push(0xFF), Frame(0x4FF));
  EXPECT_FALSE(decoder.Push(0xF8));
  EXPECT_EQ(decoder.Push(0x41), Frame(0x041));
  // With no prefix pending, a plain byte is a whole frame each time it arrives.
  EXPECT_EQ(decoder.Push(0x41), Frame(0x041));
}

TEST(ReplyQueue, KeepsOrderAndDropsBeyondCapacity) {
  LoopCore loop;
  // Forty frames go in but only the first 32 stay. Frames 32 to 39 are the ones dropped, not the
  // oldest.
  for (Frame f = 0; f < 40; ++f) loop.QueueReply(f);
  EXPECT_EQ(loop.QueuedCount(), 32u);
  EXPECT_FALSE(loop.TakeArmedReply()) << "nothing goes out before the writer is armed";
  std::vector<Frame> out;
  for (;;) {
    // Each arming lets exactly one queued frame out. The loop ends once the queue is empty and
    // arming finds nothing to send.
    loop.ArmIfPending();
    auto f = loop.TakeArmedReply();
    if (!f) break;
    out.push_back(*f);
    EXPECT_FALSE(loop.TakeArmedReply()) << "one frame per arming";
  }
  ASSERT_EQ(out.size(), 32u);
  for (Frame f = 0; f < 32; ++f) EXPECT_EQ(out[f], f);
}

TEST(ReplyQueue, ServiceRequestArmsEvenWhenFull) {
  LoopCore loop;
  loop.RequestService();
  // With an empty queue the service request goes out at once as 0x700.
  EXPECT_EQ(loop.TakeArmedReply(), Frame(0x700));
  for (Frame f = 0; f < 32; ++f) loop.QueueReply(f);
  // With 32 frames queued the request finds no room. Arming sends frame 0 instead, which leaves 31
  // queued.
  loop.RequestService();
  EXPECT_EQ(loop.TakeArmedReply(), Frame(0x000)) << "the 0x700 is lost, the oldest goes out";
  EXPECT_EQ(loop.QueuedCount(), 31u);
}

TEST(ReplyQueue, ClearRepliesDropsTalkerAndDisarms) {
  LoopCore loop;
  XDevice device(loop, 1, "D", 0);
  test::DeviceProbe::SetTalker(device, true);
  loop.SetPendingTalker(&device);
  // The talker is offered while nothing is queued; one queued reply is enough to hide it.
  EXPECT_EQ(loop.IdlePendingTalker(), &device);
  loop.QueueReply(1);
  EXPECT_EQ(loop.IdlePendingTalker(), nullptr) << "asked only when the queue is empty";
  loop.ArmIfPending();
  // Clearing drops the queue, the pending talker and the arming together. A reply queued
  // afterwards waits until something arms it again.
  loop.ClearReplies();
  EXPECT_EQ(loop.PendingTalker(), nullptr);
  EXPECT_EQ(loop.QueuedCount(), 0u);
  loop.QueueReply(2);
  EXPECT_FALSE(loop.TakeArmedReply());
  loop.SetPendingTalker(&device);
  loop.ClearReplies();
  EXPECT_EQ(loop.IdlePendingTalker(), nullptr);
}

// A stop request reaches only the driver that runs when it is made: one made
// with no driver, or after the driver left, must not stop the next one.
TEST(DriverStop, RequestLivesOnlyWhileADriverRuns) {
  LoopCore loop;
  loop.RequestStop();
  EXPECT_FALSE(loop.StopRequested()) << "no driver runs";
  loop.BeginDriverRun();
  loop.RequestStop();
  EXPECT_TRUE(loop.StopRequested());
  loop.AcknowledgeStop();
  EXPECT_FALSE(loop.StopRequested());
  loop.RequestStop();
  EXPECT_FALSE(loop.StopRequested()) << "the driver has left";

  // The factory opens nothing, so the line runs only on the fake port adopted below.
  InterfaceLine line(loop, "PTY", LineSettings{}, [](const std::string&) { return nullptr; });
  line.Adopt(std::make_unique<test::FakeSerialPort>());
  XInterface driver(loop, line, {}, 0);
  driver.Start();
  loop.RequestStop();  // at once: not lost before the thread looks
  driver.Join();
  EXPECT_FALSE(driver.Running());
  EXPECT_FALSE(loop.StopRequested()) << "acknowledged by the driver";
}

// The driver asks a streaming device for more only while it still talks.
TEST(DriverPass, StreamingDeviceThatLostTalkerIsNotAsked) {
  // Counts how often the driver asks for more and queues one frame per request, so the fake port
  // shows what was written.
  struct Streamer : XDevice {
    using XDevice::XDevice;
    int Asked = 0;
    void SendNext() override {
      ++Asked;
      Loop.QueueReply(0x041);
    }
  };
  LoopCore loop;
  Streamer device(loop, 1, "S", 0);
  InterfaceLine line(loop, "PTY", LineSettings{}, [](const std::string&) { return nullptr; });
  auto owned = std::make_unique<test::FakeSerialPort>();
  test::FakeSerialPort& port = *owned;
  line.Adopt(std::move(owned));
  XInterface driver(loop, line, {&device}, 0);
  test::DeviceProbe::SetTalker(device, true);
  loop.SetPendingTalker(&device);
  // After this echo, one Pass asks the talking device once and writes the frame it queued, 0x41,
  // to the port.
  port.Incoming.push_back(0x41);  // our last frame coming back
  driver.Pass();
  EXPECT_EQ(device.Asked, 1);
  EXPECT_EQ(port.Written, std::vector<std::uint8_t>{0x41});
  test::DeviceProbe::SetTalker(device, false);  // as UNT leaves it
  port.Incoming.push_back(0x41);
  driver.Pass();
  // The driver checks the device's talker flag, not only the loop's pending talker, before asking.
  EXPECT_EQ(device.Asked, 1) << "no longer asked, though still PendingTalker";
  EXPECT_EQ(loop.PendingTalker(), &device);
}

}  // namespace
}  // namespace hpil
