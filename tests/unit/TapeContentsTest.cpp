// The LIF reader and the export on the cassette drive's open image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "core/LoopCore.h"
#include "devices/LifText.h"
#include "devices/TapeContents.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;
using test::LifImage;

// Each test gets its own scratch folder and a loop with a quiet host.
class TapeContents : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  Host Quiet;
  LoopCore Loop{&Quiet};

  // Writes the image file first, then opens a cassette drive at address 2 on it.
  std::unique_ptr<XTapeDevice> Drive(const std::string& contents) {
    Folder.Write("TAPE.LIF", contents);
    return std::make_unique<XTapeDevice>(Loop, 2, "CASSETE", 0x10, Folder.File("TAPE.LIF"));
  }
  // Writes one record through the drive's frames, as the calculator does.
  static void WriteRecord(XTapeDevice& drive, int record, const std::uint8_t* bytes) {
    // Makes the drive a listener directly, without addressing frames. DDL+4 with the record's high
    // and low bytes comes next, then DDL+2, then exactly 256 data bytes. Record 4 is sent as bytes
    // 0 and 4.
    test::DeviceProbe::SetListener(drive, true);
    for (Frame f : {Frame(DDL + 4), Frame(record >> 8), Frame(record & 0xFF), Frame(DDL + 2)}) drive.HandleFrame(f);
    for (int i = 0; i < 256; ++i) {
      Frame f = bytes[i];
      drive.HandleFrame(f);
    }
  }
};

TEST_F(TapeContents, DriveWithoutImageHasNoVolume) {
  auto drive = std::make_unique<XTapeDevice>(Loop, 2, "CASSETE", 0x10, Folder.File("MISSING.LIF"));
  // A drive whose image file does not exist reads as NoImage.
  EXPECT_EQ(ReadTapeVolume(*drive).Verdict, LifVerdict::NoImage);
  EXPECT_EQ(ReadTapeVolume(*drive).Summary(), "no image open");
}

TEST_F(TapeContents, WritesThroughTheDriveChangeTheStampAndWhatIsRead) {
  const std::string before = LifImage(512).Label("TAPE01", 2, 2).EndMark(0).Text();
  auto drive = Drive(before);
  // The stamp at open, to tell reads from writes.
  const std::uint64_t opened = drive->ChangeStamp();
  EXPECT_EQ(ReadTapeVolume(*drive).Entries.size(), 0u);
  // Reading the volume neither writes the file nor changes the stamp.
  EXPECT_EQ(Folder.Read("TAPE.LIF"), before) << "reading wrote nothing";
  EXPECT_EQ(drive->ChangeStamp(), opened) << "reading is no change";

  LifImage after(512);
  after.Label("TAPE01", 2, 2).Entry(0, "PROG", 0xE080, 4, 1).EndMark(1).Data(4, 1, 0x33);
  // Record 4 (file data) is written before record 2, which holds the new directory entry.
  WriteRecord(*drive, 4, after.Bytes.data() + 4 * 256);
  WriteRecord(*drive, 2, after.Bytes.data() + 2 * 256);
  EXPECT_NE(drive->ChangeStamp(), opened);

  const LifVolume volume = ReadTapeVolume(*drive);
  EXPECT_EQ(volume.Verdict, LifVerdict::LifVolume);
  EXPECT_EQ(volume.TotalBlocks, 512);
  ASSERT_EQ(volume.Entries.size(), 1u);
  EXPECT_EQ(volume.Entries[0].Name, "PROG");

  const auto exported = ExportTapeFile(*drive, volume.Entries[0]);
  ASSERT_TRUE(exported);
  // From byte 3*256 on, the export equals record 4 of the image.
  EXPECT_TRUE(std::equal(exported->begin() + 3 * 256, exported->end(), after.Bytes.begin() + 4 * 256));
}

TEST_F(TapeContents, ExportRefusesAnEntryTheCalculatorHasChangedSince) {
  LifImage image(512);
  image.Label("TAPE01", 2, 2).Entry(0, "PROG", 0xE080, 4, 1).EndMark(1);
  auto drive = Drive(image.Text());
  const LifVolume seen = ReadTapeVolume(*drive);
  ASSERT_EQ(seen.Entries.size(), 1u);

  image.Entry(0, "OTHER", 0xE080, 4, 1);  // the slot now holds another file
  WriteRecord(*drive, 2, image.Bytes.data() + 2 * 256);
  // The entry read before the directory slot was rewritten is refused. A fresh read of the same
  // slot is accepted.
  EXPECT_FALSE(ExportTapeFile(*drive, seen.Entries[0]));
  EXPECT_TRUE(ExportTapeFile(*drive, ReadTapeVolume(*drive).Entries[0]));
}

TEST_F(TapeContents, LargeImageHoldsTheLargeMedium) {
  // 630784 bytes of 0xFF is 630784/256 = 2464 blocks, read as an empty medium.
  auto drive = Drive(std::string(630784, '\xFF'));
  const LifVolume volume = ReadTapeVolume(*drive);
  EXPECT_EQ(volume.Verdict, LifVerdict::EmptyMedium);
  EXPECT_EQ(volume.TotalBlocks, 2464);
}

// A change from the window waits for the calculator to be done with the
// drive: refused while a transfer is under way, done once it has rested.
TEST_F(TapeContents, ChangeIsRefusedInTheMiddleOfATransferOnly) {
  LifImage image(512);
  image.Label("TAPE01", 2, 2).Entry(0, "PROG", 0xE080, 4, 1).EndMark(1);
  auto drive = Drive(image.Text());
  // The transfer clock starts one hour past its epoch and moves only when the test adds to `now`.
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  drive->SetTransferClock([&now] { return now; });
  const auto purge = [](MediumWriter& m, std::int64_t blocks) { return PurgeLifFile(m, blocks, "PROG"); };

  // The write leaves the drive a listener, which counts as a transfer under way one second later.
  WriteRecord(*drive, 2, image.Bytes.data() + 2 * 256);  // leaves the drive a listener
  now += std::chrono::seconds(1);
  const std::uint64_t stamp = drive->ChangeStamp();
  // While busy, the change is refused with DriveBusyText, and neither the file nor the stamp
  // changes.
  EXPECT_EQ(ChangeTapeVolume(*drive, purge).Error, DriveBusyText);
  EXPECT_EQ(Folder.Read("TAPE.LIF"), image.Text());
  EXPECT_EQ(drive->ChangeStamp(), stamp);

  // Once unaddressed, the drive accepts a change at once.
  test::DeviceProbe::SetListener(*drive, false);  // unaddressed at once: no transfer can be under way
  EXPECT_TRUE(ChangeTapeVolume(*drive, [](MediumWriter& m, std::int64_t blocks) {
                return RenameLifFile(m, blocks, "PROG", "NEW");
              }).Done());
  test::DeviceProbe::SetListener(*drive, true);
  Frame ddl = DDL + 7;
  // A frame after re-addressing starts the rest period again.
  drive->HandleFrame(ddl);
  now += std::chrono::milliseconds(1999);
  // 1999 ms after that frame the drive is still busy. 2 ms later, at 2001 ms, it is idle though
  // still addressed.
  EXPECT_EQ(ChangeTapeVolume(*drive, purge).Error, DriveBusyText);
  now += std::chrono::milliseconds(2);  // still addressed, but idle
  const LifResult done = ChangeTapeVolume(*drive, [](MediumWriter& m, std::int64_t blocks) {
    return PurgeLifFile(m, blocks, "NEW");
  });
  EXPECT_TRUE(done.Done()) << done.Error;
  EXPECT_NE(drive->ChangeStamp(), stamp);
  // The purge leaves one purged entry in the directory.
  EXPECT_EQ(ReadTapeVolume(*drive).PurgedEntries, 1);
}

// Initialise and pack replace the image whole: the drive reopens the new
// file at once, takes the geometry from it and holds its lock again.
TEST_F(TapeContents, ReplacedImageIsReopenedAndLockedAgain) {
  // 700*256 bytes reads as 2464 blocks, the larger medium, although the file is not that long.
  auto drive = Drive(std::string(700 * 256, 'x'));
  EXPECT_EQ(ReadTapeVolume(*drive).TotalBlocks, 2464);
  const LifResult result = ChangeTapeVolume(*drive, [](MediumWriter& m, std::int64_t) {
    return InitLifVolume(m, LifMediumKind::Cassette, "FRESH", LifDateNow());
  });
  ASSERT_TRUE(result.Done()) << result.Error;
  const LifVolume volume = ReadTapeVolume(*drive);
  EXPECT_EQ(volume.Verdict, LifVerdict::LifVolume);
  EXPECT_EQ(volume.Label, "FRESH");
  // The new cassette volume is 512 blocks, and the file shrinks to 512*256 = 131072 bytes.
  EXPECT_EQ(volume.TotalBlocks, 512);
  EXPECT_EQ(Folder.Read("TAPE.LIF").size(), 131072u);

  int error = 0;
  std::int64_t length = 0;
  // A second open of the image fails with EWOULDBLOCK, because the reopened drive holds its lock.
  const int second = OpenTapeImage(Folder.File("TAPE.LIF"), O_RDWR, error, length);
  EXPECT_EQ(second, -1) << "the reopened drive holds the image's lock";
  EXPECT_EQ(error, EWOULDBLOCK);
  // Closes the descriptor only if the open unexpectedly succeeded.
  if (second >= 0) ::close(second);

  // A text file put on the tape reads back through the drive.
  std::string reason;
  // Converts plain text to LIF text named NOTE. On failure `reason` holds the cause.
  const auto text = PlainToLifText("HELLO\n", "NOTE", LifDateNow(), reason);
  ASSERT_TRUE(text) << reason;
  ASSERT_TRUE(ChangeTapeVolume(*drive, [&](MediumWriter& m, std::int64_t blocks) {
                return ImportLifFile(m, blocks, *text, false);
              }).Done());
  const auto entry = ReadTapeVolume(*drive).Entries.at(0);
  // The entry's text, read back through the drive, equals the imported plain text.
  EXPECT_EQ(TapeFileText(*drive, entry, reason).value_or("?"), "HELLO\n") << reason;
}

}  // namespace
}  // namespace hpil
