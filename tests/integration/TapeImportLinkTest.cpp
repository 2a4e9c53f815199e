// A file put on the tape from outside the loop while the server runs, read
// back by the test controller through the drive's frames as a calculator
// reads it: the directory record, then the file's data records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/LifLayout.h"
#include "devices/LifWriter.h"
#include "devices/TapeContents.h"
#include "devices/TapeUnit.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"

namespace hpil {
namespace {

using namespace frames;

// Reads record `record` through the loop: seek as listener, then stream
// buffer 0 as talker, each byte sent back around the loop but the last;
// SST ends the stream.
std::vector<std::uint8_t> ReadRecordThroughLoop(test::TestController& ctl, int record) {
  for (Frame f : {Frame(LAD + 2), Frame(DDL + 4), Frame(record >> 8), Frame(record & 0xFF), Frame(UNL),
                  Frame(TAD + 2), Frame(DDT + 2), Frame(SDA)})
    ctl.Send(f);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < 256) {
    const std::optional<Frame> f = ctl.Receive();
    if (!f || !IsDataFrame(*f)) break;
    bytes.push_back(DataByte(*f));
    if (bytes.size() < 256) ctl.Echo(*f);
  }
  ctl.Transact(SST);
  // Done with the drive; the probe proves the loop has taken the UNT.
  EXPECT_TRUE(ctl.SendExpectingSilence(UNT));
  return bytes;
}

TEST(TapeImportLink, FileImportedWhileTheServerRunsReadsBackThroughTheLoop) {
  test::RecordingHost host;
  test::LinkHarness link(&host);
  test::LifImage tape(512);
  tape.Label("TAPE01", 2, 2, 2, 1, 256).Entry(0, "FIRST", 0xE080, 4, 1).EndMark(1).Data(4, 1, 0x21);
  link.Folder.Write("TAPE.LIF", tape.Text());
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  EXPECT_EQ(ReadRecordThroughLoop(ctl, 4), std::vector<std::uint8_t>(tape.Bytes.begin() + 4 * 256,
                                                                       tape.Bytes.begin() + 5 * 256));

  // A two-block program imported from the window's side, between frames.
  test::LifImage one(5);
  one.Label("EXPORT", 2, 1).Entry(0, "NEWPROG", 0xE080, 3, 2).EndMark(1).Data(3, 2, 0x5A);
  std::string reason;
  const auto file = ParseOneFileLif(one.Bytes, reason);
  ASSERT_TRUE(file) << reason;
  const LifResult result = ChangeTapeVolume(*link.TheLink.TapeDevice(), [&](MediumWriter& m, std::int64_t blocks) {
    return ImportLifFile(m, blocks, *file, false);
  });
  ASSERT_TRUE(result.Done()) << result.Error;

  // The calculator reads the directory and finds the entry in slot 1 ...
  const std::vector<std::uint8_t> directory = ReadRecordThroughLoop(ctl, 2);
  ASSERT_EQ(directory.size(), 256u);
  const std::uint8_t* entry = directory.data() + lif::entry::Size;
  EXPECT_EQ(std::string(entry, entry + 10), "NEWPROG   ");
  EXPECT_EQ(lif::Be16(entry + lif::entry::Type), 0xE080);
  const std::uint32_t start = lif::Be32(entry + lif::entry::Start);
  ASSERT_EQ(lif::Be32(entry + lif::entry::Blocks), 2u);
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(lif::Be16(directory.data() + 2 * lif::entry::Size + lif::entry::Type), lif::EndOfDirectory);
  // ... then the data records, as they were in the one-file LIF.
  for (std::uint32_t b = 0; b < 2; ++b) {
    const std::vector<std::uint8_t> record = ReadRecordThroughLoop(ctl, static_cast<int>(start + b));
    EXPECT_EQ(record, std::vector<std::uint8_t>(one.Bytes.begin() + (3 + b) * 256, one.Bytes.begin() + (4 + b) * 256))
        << "record " << start + b;
  }
  EXPECT_EQ(host.MessageCount(), 0u);
}

}  // namespace
}  // namespace hpil
