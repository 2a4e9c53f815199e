// Wire codec and reply queue.
#include <gtest/gtest.h>

#include <vector>

#include "core/DeviceUnit.h"
#include "core/LoopCore.h"
#include "core/WireCodec.h"

namespace hpil {
namespace {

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
    for (std::uint8_t b : c.Bytes) got = decoder.Push(b);
    EXPECT_EQ(got, c.In);
  }
}

TEST(WireCodec, ByteAfterPrefixIsAlwaysTheLowByte) {
  FrameDecoder decoder;
  EXPECT_FALSE(decoder.Push(0xFC));
  EXPECT_EQ(decoder.Push(0xFF), Frame(0x4FF));
  EXPECT_FALSE(decoder.Push(0xF8));
  EXPECT_EQ(decoder.Push(0x41), Frame(0x041));
  EXPECT_EQ(decoder.Push(0x41), Frame(0x041));
}

TEST(ReplyQueue, KeepsOrderAndDropsBeyondCapacity) {
  LoopCore loop;
  for (Frame f = 0; f < 40; ++f) loop.QueueReply(f);
  EXPECT_EQ(loop.QueuedCount(), 32u);
  EXPECT_FALSE(loop.TakeArmedReply()) << "nothing goes out before the writer is armed";
  std::vector<Frame> out;
  for (;;) {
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
  EXPECT_EQ(loop.TakeArmedReply(), Frame(0x700));
  for (Frame f = 0; f < 32; ++f) loop.QueueReply(f);
  loop.RequestService();
  EXPECT_EQ(loop.TakeArmedReply(), Frame(0x000)) << "the 0x700 is lost, the oldest goes out";
  EXPECT_EQ(loop.QueuedCount(), 31u);
}

TEST(ReplyQueue, ClearRepliesDropsTalkerAndDisarms) {
  LoopCore loop;
  XDevice device(loop, 1, "D", 0);
  device.Talker = true;
  loop.SetPendingTalker(&device);
  EXPECT_EQ(loop.TalkerToAsk(), &device);
  loop.QueueReply(1);
  EXPECT_EQ(loop.TalkerToAsk(), nullptr) << "asked only when the queue is empty";
  loop.ArmIfPending();
  loop.ClearReplies();
  EXPECT_EQ(loop.PendingTalker(), nullptr);
  EXPECT_EQ(loop.QueuedCount(), 0u);
  loop.QueueReply(2);
  EXPECT_FALSE(loop.TakeArmedReply());
  loop.SetPendingTalker(&device);
  device.Talker = false;
  loop.ClearReplies();
  loop.SetPendingTalker(&device);
  EXPECT_EQ(loop.TalkerToAsk(), nullptr) << "a device that lost Talker is not asked";
}

}  // namespace
}  // namespace hpil
