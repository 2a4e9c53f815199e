// The LIF reader and the export on the cassette drive's open image.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LoopCore.h"
#include "devices/TapeContents.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;
using test::LifImage;

class TapeContents : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  Host Quiet;
  LoopCore Loop{&Quiet};

  std::unique_ptr<XTapeDevice> Drive(const std::string& contents) {
    Folder.Write("TAPE.LIF", contents);
    return std::make_unique<XTapeDevice>(Loop, 2, "CASSETE", 0x10, Folder.File("TAPE.LIF"));
  }
  // Writes one record through the drive's frames, as the calculator does.
  static void WriteRecord(XTapeDevice& drive, int record, const std::uint8_t* bytes) {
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
  EXPECT_EQ(ReadTapeVolume(*drive).Verdict, LifVerdict::NoImage);
  EXPECT_EQ(ReadTapeVolume(*drive).Summary(), "no image open");
}

TEST_F(TapeContents, WritesThroughTheDriveChangeTheStampAndWhatIsRead) {
  const std::string before = LifImage(512).Label("TAPE01", 2, 2).EndMark(0).Text();
  auto drive = Drive(before);
  const std::uint64_t opened = drive->ChangeStamp();
  EXPECT_EQ(ReadTapeVolume(*drive).Entries.size(), 0u);
  EXPECT_EQ(Folder.Read("TAPE.LIF"), before) << "reading wrote nothing";
  EXPECT_EQ(drive->ChangeStamp(), opened) << "reading is no change";

  LifImage after(512);
  after.Label("TAPE01", 2, 2).Entry(0, "PROG", 0xE080, 4, 1).EndMark(1).Data(4, 1, 0x33);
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
  EXPECT_FALSE(ExportTapeFile(*drive, seen.Entries[0]));
  EXPECT_TRUE(ExportTapeFile(*drive, ReadTapeVolume(*drive).Entries[0]));
}

TEST_F(TapeContents, LargeImageHoldsTheLargeMedium) {
  auto drive = Drive(std::string(630784, '\xFF'));
  const LifVolume volume = ReadTapeVolume(*drive);
  EXPECT_EQ(volume.Verdict, LifVerdict::EmptyMedium);
  EXPECT_EQ(volume.TotalBlocks, 2464);
}

}  // namespace
}  // namespace hpil
