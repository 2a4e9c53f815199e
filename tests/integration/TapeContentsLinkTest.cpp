// The tape's contents read by another thread while the calculator writes
// the directory through the loop: every read sees a whole directory record,
// before or after a write, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "devices/TapeContents.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace frames;
using test::LifImage;

TEST(TapeContentsLink, ReadsDuringWritesSeeWholeDirectories) {
  test::LinkHarness link;
  LifImage one(512), three(512);
  one.Label("TAPE01", 2, 1).Entry(0, "A", 0xE080, 3, 1).EndMark(1);
  three.Label("TAPE01", 2, 1).Entry(0, "A", 0xE080, 3, 1).Entry(1, "B", 0xE080, 4, 1).Entry(2, "C", 0xE080, 5, 1).EndMark(3);
  link.Folder.Write("TAPE.LIF", one.Text());
  ASSERT_TRUE(link.Start());
  auto* drive = link.TheLink.TapeDevice();
  ASSERT_NE(drive, nullptr);

  std::atomic<bool> writing{true};
  std::set<std::size_t> seen;
  std::set<std::string> strays;
  std::thread reader([&] {
    while (writing) {
      const LifVolume volume = ReadTapeVolume(*drive);
      seen.insert(volume.Entries.size());
      if (volume.Verdict != LifVerdict::LifVolume) strays.insert(volume.Summary());
      std::this_thread::yield();  // leave the drive's lock to the loop now and then
    }
  });
  test::TestController& ctl = link.Ctl();
  ctl.Send(LAD + 2);
  const std::uint64_t before = drive->ChangeStamp();
  for (int i = 0; i < 40; ++i) {
    const LifImage& image = i % 2 ? one : three;
    ctl.Send(DDL + 4);
    ctl.Send(0x000);
    ctl.Send(0x002);
    ctl.Send(DDL + 2);
    for (int b = 0; b < 256; ++b) ctl.Send(image.Bytes[2 * 256 + b]);
  }
  ctl.Send(UNL);
  ctl.Send(TAD + 2);
  // SST answers once the loop has handled every frame before it.
  // Generous: under ThreadSanitizer the reader and the loop take turns slowly.
  EXPECT_EQ(ctl.Transact(SST, std::chrono::seconds(60)), (std::vector<Frame>{0x000, ETO}));
  writing = false;
  reader.join();
  EXPECT_NE(drive->ChangeStamp(), before);
  EXPECT_TRUE(strays.empty()) << *strays.begin();
  for (std::size_t n : seen) EXPECT_TRUE(n == 1 || n == 3) << n << " entries seen";
  EXPECT_EQ(ReadTapeVolume(*drive).Entries.size(), 1u) << "the last write holds one file";
}

}  // namespace
}  // namespace hpil
