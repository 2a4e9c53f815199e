// The cassette drive in the running link, driven by the test controller.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "devices/TapeUnit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "support/TapeProbe.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;
using MessageHost = test::RecordingHost;

XTapeDevice* TapeOf(LinkHarness& link) {
  return link.TheLink.TapeDevice();
}

// Receives count stream frames, sending each back around the loop; the
// last one is kept (not sent back), so the stream stops there.
std::vector<Frame> ReceiveStream(test::TestController& ctl, std::size_t count) {
  std::vector<Frame> got;
  while (got.size() < count) {
    const std::optional<Frame> f = ctl.Receive();
    if (!f) break;
    got.push_back(*f);
    if (got.size() < count) ctl.Echo(*f);
  }
  return got;
}

TEST(TapeLink, FormatWriteTwoRecordsAndStreamThemBack) {
  MessageHost host;
  LinkHarness link(&host);
  link.Folder.Write("TAPE.LIF", "");
  ASSERT_TRUE(link.Start());
  EXPECT_EQ(host.MessageCount(), 0u);
  test::TestController& ctl = link.Ctl();

  std::vector<Frame> records;
  for (int i = 0; i < 512; ++i) records.push_back(static_cast<Frame>((i * 7 + i / 256) & 0xFF));
  ctl.Send(LAD + 2);
  ctl.Send(DDL + 5);  // format
  ctl.Send(DDL + 2);
  for (Frame f : records) ctl.Send(f);  // two records; the drive moves on by itself
  ctl.Send(DDL + 4);  // back to record 0
  ctl.Send(0x000);
  ctl.Send(0x000);
  ctl.Send(UNL);
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 2);
  ctl.Send(SDA);
  std::vector<Frame> got = ReceiveStream(ctl, 513);
  ASSERT_EQ(got.size(), 513u);
  EXPECT_EQ(std::vector<Frame>(got.begin(), got.begin() + 512), records);
  EXPECT_EQ(got[512], 0x0FF) << "the stream runs on into the formatted record 2";

  // SST ends the stream and reads a sound status.
  EXPECT_EQ(ctl.Transact(SST), (std::vector<Frame>{0x000, ETO}));
  ctl.Send(DDT + 3);
  EXPECT_EQ(ctl.Transact(SDA), (std::vector<Frame>{0x000, 0x003, 0x001, ETO}));

  const std::string image = link.Folder.Read("TAPE.LIF");
  ASSERT_EQ(image.size(), 131072u);
  for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(Frame(std::uint8_t(image[i])), records[i]) << i;
  EXPECT_EQ(image.find_first_not_of('\xFF', 512), std::string::npos);
}

TEST(TapeLink, MissingImageIsReportedOnceAndTheDriveStillAnswers) {
  MessageHost host;
  LinkHarness link(&host);
  std::remove(link.Folder.File("TAPE.LIF").c_str());
  ASSERT_TRUE(link.Start());
  ASSERT_EQ(host.MessageCount(), 1u);
  EXPECT_EQ(host.Messages()[0],
            "Cannot open file: " + link.Folder.File("TAPE.LIF") + "\nNo such file or directory.");
  test::TestController& ctl = link.Ctl();
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 3);
  EXPECT_EQ(ctl.Transact(SST), (std::vector<Frame>{20, ETO}));
  EXPECT_EQ(ctl.Transact(SDA), (std::vector<Frame>{0x000, 0x000, 0x000, ETO}));
}

// The window thread picks other images while the loop thread streams. Each
// pick is made just after a frame is sent back, so it meets the loop thread
// taking that frame: every frame still comes, each is a byte of one of the
// images (or of the buffer a reopen cleared), and the drive ends up on the
// image picked last.
TEST(TapeLink, ReopeningWhileStreamingKeepsTheLoopSound) {
  MessageHost host;
  LinkHarness link(&host);
  link.Folder.Write("A.LIF", std::string(131072, 'A'));
  link.Folder.Write("B.LIF", std::string(630784, 'B'));
  link.Folder.Write("hpil-server.ini",
                    "[Interface]\nPort=PTY\n[TapeDevice]\nFileName=" + link.Folder.File("A.LIF") + "\n");
  ASSERT_TRUE(link.Start());
  XTapeDevice* tape = TapeOf(link);
  ASSERT_NE(tape, nullptr);
  test::TestController& ctl = link.Ctl();
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 2);
  ctl.Send(SDA);

  // Picks alternate between B and A, one every few frames at changing
  // distances; the last pick is A. Then the stream runs on for a while.
  constexpr int Picks = 400;
  int picks = 0;
  int gap = 1;
  std::vector<Frame> strays;
  for (int sent = 0, untilPick = gap; picks < Picks || sent < Picks * 8; ++sent) {
    const std::optional<Frame> f = ctl.Receive();
    ASSERT_TRUE(f.has_value()) << "the stream stalled after " << sent << " frames and " << picks << " picks";
    if (*f != 'A' && *f != 'B' && *f != 0) strays.push_back(*f);
    ctl.Echo(*f);
    if (picks < Picks && --untilPick == 0) {
      tape->OpenImage(link.Folder.File(picks % 2 ? "A.LIF" : "B.LIF"));
      ++picks;
      gap = gap % 5 + 1;
      untilPick = gap;
    }
  }
  ASSERT_TRUE(ctl.Receive().has_value());  // the last frame is kept: the stream stops

  EXPECT_TRUE(strays.empty()) << strays.size() << " unexpected frames, first " << strays.front();
  EXPECT_EQ(host.Messages(), std::vector<std::string>{});
  EXPECT_EQ(tape->FileName(), link.Folder.File("A.LIF"));
  // The loop still answers, and the drive is on the last image.
  EXPECT_EQ(ctl.Transact(SST), (std::vector<Frame>{0x000, ETO}));
  ctl.Send(DDT + 2);
  ctl.Send(SDA);
  EXPECT_EQ(ReceiveStream(ctl, 1), (std::vector<Frame>{'A'}));
}

TEST(TapeLink, ShutdownSavesTheImagePickedInTheWindowAndARestartOpensIt) {
  MessageHost host;
  LinkHarness link(&host);
  link.Folder.Write("TAPE.LIF", std::string(131072, '\0'));
  link.Folder.Write("OTHER.LIF", std::string(630784, '\0'));
  ASSERT_TRUE(link.Start());
  TapeOf(link)->OpenImage(link.Folder.File("OTHER.LIF"));
  link.Shutdown();
  EXPECT_EQ(link.Settings.ReadText("TapeDevice", "FileName", ""), link.Folder.File("OTHER.LIF"));

  ASSERT_TRUE(link.Start());
  EXPECT_EQ(TapeOf(link)->FileName(), link.Folder.File("OTHER.LIF"));
  EXPECT_EQ(test::TapeProbe(*TapeOf(link)).RecordGroups, 10);
  EXPECT_EQ(host.MessageCount(), 0u) << "the image was let go at shutdown and opens again";
}

// A buffer-1 stream ends with its ETO: the drive is no longer the pending
// talker, so the next command gets its own answer and no stray data byte.
TEST(TapeLink, BufferOneStreamEndsWithItsEto) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 1);
  const std::vector<Frame> stream = ctl.Transact(SDA);
  ASSERT_EQ(stream.size(), 257u);
  EXPECT_EQ(stream.back(), ETO);
  ctl.Send(DDT + 3);  // the position report, still talker
  EXPECT_EQ(ctl.Transact(SDA), (std::vector<Frame>{0x000, 0x000, 0x000, ETO}));
}

}  // namespace
}  // namespace hpil
