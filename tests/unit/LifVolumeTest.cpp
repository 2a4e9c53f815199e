// The LIF reader and the one-file export, against small volumes built here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/LifExport.h"
#include "devices/LifVolume.h"
#include "support/LifImage.h"

namespace hpil {
namespace {

using test::LifImage;
// Builds small LIF images in memory with LifImage and checks what ReadLifVolume makes of them: the
// verdict, the guess at what a non-volume looks like, the entries, the free blocks and entries,
// and the first note. Reads go through CheckedMedium, which fails the test on any read that starts
// past the end, so cut-off and malformed layouts are also checked for out-of-range reads. Further
// tests cover the text shown for labels, dates and types, and ExportLifFile, whose output is read
// back to show a single-file image carrying the volume's bytes. Block is the image's block size,
// used for byte counts.
constexpr int Block = LifImage::Block;
// The medium size Read passes to the reader unless a case gives one; images shorter than this show
// what the reader does with the part that is missing.
constexpr std::int64_t TapeBlocks = 512;

// Reads from bytes in memory and fails the test at any read that starts past
// the end of the medium.
class CheckedMedium : public MemoryMedium {
 public:
  using MemoryMedium::MemoryMedium;
  // An offset equal to Length is accepted; only a start beyond it fails the test.
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const override {
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, Length()) << "a read starts past the end of the file";
    return MemoryMedium::ReadAt(offset, into, size);
  }
};

// Wraps the bytes in a CheckedMedium, so every volume case also checks read offsets.
LifVolume Read(const std::vector<std::uint8_t>& bytes, std::int64_t blocks = TapeBlocks) {
  return ReadLifVolume(CheckedMedium(bytes), blocks);
}

struct Expected {
  std::string Name, Type;
  std::uint32_t Start, Blocks;
  // True when the entry's blocks reach beyond the end of the image.
  bool PastEnd = false;
};

struct VolumeCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  LifVerdict Verdict;
  std::string LooksLike;  // a part of it
  std::vector<Expected> Entries;
  int Purged, FreeEntries;
  std::int64_t FreeBlocks;
  std::string Note;  // a part of the first note, "" for none
};

// Seeded, so the RandomBytes case gets the same bytes on every run.
std::vector<std::uint8_t> Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<VolumeCase> VolumeCases() {
  std::vector<VolumeCase> cases;
  // Two directory blocks from block 2 give 16 free entries, and blocks 0 to 3 are in use, leaving
  // 508 of 512.
  cases.push_back({"EmptyDirectory", LifImage(512).Label("TAPE01", 2, 2).EndMark(0).Bytes,
                   LifVerdict::LifVolume, "", {}, 0, 16, 508, ""});
  // Four entries in a 16-entry directory leave 12 free; ODD runs from block 10 for 5 blocks and
  // ends at 14, so blocks 0 to 14 are used and 512 - 15 are free.
  cases.push_back({"SeveralFiles",
                   LifImage(512)
                       .Label("TAPE01", 2, 2, 2, 1, 256)
                       .Entry(0, "PROG1", 0xE080, 4, 2)
                       .Entry(1, "REGS", 0xE0D0, 6, 3)
                       .Entry(2, "NOTES", 0x0001, 9, 1)
                       .Entry(3, "ODD", 0x1234, 10, 5)
                       .EndMark(4)
                       .Bytes,
                   LifVerdict::LifVolume,
                   "",
                   {{"PROG1", "E080 HP-41 program", 4, 2},
                    {"REGS", "E0D0 HP-41 data", 6, 3},
                    {"NOTES", "0001 text", 9, 1},
                    {"ODD", "1234", 10, 5}},
                   0,
                   12,
                   512 - 15,
                   ""});
  // GONE is left out of the entries but counted as purged, and its blocks still count: C ends at
  // block 9, so 512 - 10 are free. One directory block holds eight entries, and three used leave
  // five.
  cases.push_back({"PurgedEntryIsSkippedButItsBlocksStayUsed",
                   LifImage(512)
                       .Label("TAPE01", 2, 1)
                       .Entry(0, "A", 0xE080, 3, 2)
                       .Entry(1, "GONE", 0x0000, 5, 4)
                       .Entry(2, "C", 0xE060, 9, 1)
                       .EndMark(3)
                       .Bytes,
                   LifVerdict::LifVolume, "", {{"A", "E080 HP-41 program", 3, 2}, {"C", "E060 HP-41 status", 9, 1}},
                   1, 5, 512 - 10, ""});
  {
    // Eight entries fill the one directory block, so no end mark is needed and no entries are
    // free; the last file ends at block 10, leaving 512 - 11.
    LifImage full(512);
    full.Label("FULL", 2, 1);
    for (int i = 0; i < 8; ++i) full.Entry(i, "F" + std::to_string(i), 0xE080, 3 + i, 1);
    std::vector<Expected> all;
    for (std::uint32_t i = 0; i < 8; ++i) all.push_back({"F" + std::to_string(i), "E080 HP-41 program", 3 + i, 1});
    cases.push_back({"FullDirectoryWithoutEndMark", full.Bytes, LifVerdict::LifVolume, "", all, 0, 0, 512 - 11, ""});
  }
  // A one-block image whose directory starts at block 2 is judged NotLif.
  cases.push_back({"DirectoryPastTheEndOfTheFile", LifImage(1).Label("CUT", 2, 2).Bytes, LifVerdict::NotLif,
                   "directory lies past the end", {}, 0, 0, 0, ""});
  {
    // A full first directory block, and the other three past the end.
    LifImage cut(3);
    // Four directory blocks from block 2, but only the first lies inside the three-block image:
    // its eight entries are still listed, each flagged PastEnd, with a note. Files start at block
    // 6 after the directory, the last ends at 13, so 512 - 14 blocks are free.
    cut.Label("CUT", 2, 4);
    std::vector<Expected> all;
    for (std::uint32_t i = 0; i < 8; ++i) {
      cut.Entry(int(i), "F" + std::to_string(i), 0xE080, 6 + i, 1);
      all.push_back({"F" + std::to_string(i), "E080 HP-41 program", 6 + i, 1, true});
    }
    cases.push_back({"DirectoryRunsOffTheEnd", cut.Bytes, LifVerdict::LifVolume, "", all, 0, 0, 512 - 14,
                     "directory runs past the end"});
  }
  // A zero-block file at block 3 adds no blocks, so only 0 to 2 are used: 509 free, and seven of
  // the eight entries.
  cases.push_back({"ZeroLengthFile",
                   LifImage(512).Label("TAPE01", 2, 1).Entry(0, "EMPTY", 0xE0D0, 3, 0).EndMark(1).Bytes,
                   LifVerdict::LifVolume, "", {{"EMPTY", "E0D0 HP-41 data", 3, 0}}, 0, 7, 509, ""});
  // BIG runs from block 500 through 519, past the 512 blocks, so no blocks are free and the note
  // counts the file.
  cases.push_back({"FilePastTheEndOfTheImage",
                   LifImage(512).Label("TAPE01", 2, 1).Entry(0, "BIG", 0xE080, 500, 20).EndMark(1).Bytes,
                   LifVerdict::LifVolume, "", {{"BIG", "E080 HP-41 program", 500, 20, true}}, 0, 7, 0,
                   "1 file runs past the end"});
  // A five-block image with one file right after its one-block directory is taken for a single
  // exported file: NotLif, with its entry still listed.
  cases.push_back({"SingleExportedFile",
                   LifImage(5).Label("PROG1", 2, 1, 1, 1, 5).Entry(0, "PROG1", 0xE080, 3, 2).EndMark(1).Bytes,
                   LifVerdict::NotLif, "a single file with its own LIF header", {{"PROG1", "E080 HP-41 program", 3, 2}},
                   0, 7, 0, ""});
  // No bytes, a fresh LifImage and an all-zero image are all EmptyMedium, with all 512 blocks
  // free.
  cases.push_back({"NoFile", {}, LifVerdict::EmptyMedium, "", {}, 0, 0, 512, ""});
  cases.push_back({"Formatted", LifImage(512).Bytes, LifVerdict::EmptyMedium, "", {}, 0, 0, 512, ""});
  cases.push_back({"Zeros", LifImage(512, 0x00).Bytes, LifVerdict::EmptyMedium, "", {}, 0, 0, 512, ""});
  // 131072 seeded random bytes, judged NotLif for lack of a label.
  cases.push_back({"RandomBytes", Random(131072, 7), LifVerdict::NotLif, "without a LIF volume label", {}, 0, 0, 0, ""});
  {
    const std::string text = "10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n";
    cases.push_back({"TextFile", std::vector<std::uint8_t>(text.begin(), text.end()), LifVerdict::NotLif,
                     "a text file", {}, 0, 0, 0, ""});
  }
  // A label with zero directory start and length is NotLif.
  cases.push_back({"LabelWithoutDirectory", LifImage(512).Label("NODIR", 0, 0).Bytes, LifVerdict::NotLif,
                   "without a directory", {}, 0, 0, 0, ""});
  // The label's last three fields give 77 × 2 × 16 = 2464 blocks, more than the 512 passed in, so
  // the volume is still read but with a note naming both sizes.
  cases.push_back({"LargerMediumThanTheDrive",
                   LifImage(512).Label("DISK", 2, 1, 77, 2, 16).EndMark(0).Bytes, LifVerdict::LifVolume, "", {}, 0, 8,
                   509, "made for a larger medium (2464 blocks; this drive holds 512 blocks)"});
  // Found by fuzzing: a geometry whose product does not fit in 64 bits.
  cases.push_back({"GeometryBeyondAnyMedium",
                   LifImage(512).Label("HUGE", 2, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF).EndMark(0).Bytes,
                   LifVerdict::LifVolume, "", {}, 0, 8, 509, "made for a larger medium"});
  return cases;
}

class LifVolumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(LifVolumes, GiveTheRightEntriesAndVerdict) {
  const VolumeCase& c = GetParam();
  const LifVolume v = Read(c.Bytes);
  EXPECT_EQ(v.Verdict, c.Verdict) << v.Summary();
  // Together with the next line: the expected text must occur in LooksLike, and both must be empty
  // or non-empty at once, so an empty expectation means no guess at all.
  EXPECT_NE(v.LooksLike.find(c.LooksLike), std::string::npos) << v.LooksLike;
  EXPECT_EQ(c.LooksLike.empty(), v.LooksLike.empty()) << v.LooksLike;
  ASSERT_EQ(v.Entries.size(), c.Entries.size());
  for (std::size_t i = 0; i < c.Entries.size(); ++i) {
    SCOPED_TRACE(c.Entries[i].Name);
    EXPECT_EQ(v.Entries[i].Name, c.Entries[i].Name);
    EXPECT_EQ(LifTypeText(v.Entries[i].Type), c.Entries[i].Type);
    EXPECT_EQ(v.Entries[i].StartBlock, c.Entries[i].Start);
    EXPECT_EQ(v.Entries[i].Bytes(), std::int64_t{c.Entries[i].Blocks} * Block);
    EXPECT_EQ(v.Entries[i].PastEnd, c.Entries[i].PastEnd);
  }
  EXPECT_EQ(v.PurgedEntries, c.Purged);
  // Free counts are checked only for volumes and empty media.
  if (c.Verdict != LifVerdict::NotLif) {
    EXPECT_EQ(v.FreeEntries, c.FreeEntries);
    EXPECT_EQ(v.FreeBlocks, c.FreeBlocks);
  }
  if (c.Note.empty()) {
    EXPECT_TRUE(v.Notes.empty()) << v.Notes.front();
  } else {
    ASSERT_FALSE(v.Notes.empty());
    EXPECT_NE(v.Notes.front().find(c.Note), std::string::npos) << v.Notes.front();
  }
}

// Names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(, LifVolumes, ::testing::ValuesIn(VolumeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LifVolume, VerdictsReadAsTheUserSeesThem) {
  // Summary turns the verdict into text, and for a single exported file it adds the advice to
  // import rather than mount.
  EXPECT_EQ(Read(LifImage(512).Label("T", 2, 1).EndMark(0).Bytes).Summary(), "LIF volume");
  EXPECT_EQ(Read({}).Summary(), "empty medium (format it from the calculator)");
  EXPECT_EQ(Read(LifImage(5).Label("P", 2, 1).Entry(0, "P", 0xE080, 3, 2).EndMark(1).Bytes).Summary(),
            "not a LIF volume: it looks like a single file with its own LIF header (import it rather than mount it)");
}

// A control byte in the label shows as ?, a ten-character name is kept whole, and raw bytes 28 and
// 29 of the entry pass through unchanged.
TEST(LifVolume, LabelAndDirectoryFieldsAreTakenAsTheyStand) {
  LifImage image(512);
  image.Label("MY\x01TP", 2, 2).Entry(0, "LONGNAME10", 0xE080, 4, 1, {0x86, 0x12, 0x31, 0x23, 0x59, 0x00}).EndMark(1);
  const LifVolume v = Read(image.Bytes);
  EXPECT_EQ(v.Label, "MY?TP");
  EXPECT_EQ(v.DirectoryStart, 2u);
  EXPECT_EQ(v.DirectoryBlocks, 2u);
  ASSERT_EQ(v.Entries.size(), 1u);
  EXPECT_EQ(v.Entries[0].Name, "LONGNAME10");
  EXPECT_EQ(LifDateText(v.Entries[0].Date), "1986-12-31 23:59");
  EXPECT_EQ(v.Entries[0].Raw[28], 0x00);
  EXPECT_EQ(v.Entries[0].Raw[29], 0x2A) << "implementation bytes kept";
}

// Only BCD digits count as a date; from these rows, year 69 reads as 2069 and 70 as 1970. Zeros,
// month 13, a non-BCD digit and all-FF bytes each give an empty string.
TEST(LifVolume, DatesAreShownOnlyWhenTheyAreDates) {
  const struct {
    std::array<std::uint8_t, 6> Date;
    const char* Text;
  } cases[] = {
      {{0x24, 0x05, 0x17, 0x14, 0x03, 0x00}, "2024-05-17 14:03"},
      {{0x69, 0x01, 0x01, 0x00, 0x00, 0x00}, "2069-01-01 00:00"},
      {{0x70, 0x01, 0x01, 0x00, 0x00, 0x00}, "1970-01-01 00:00"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, ""},  // no date kept
      {{0x24, 0x13, 0x01, 0x00, 0x00, 0x00}, ""},  // month 13
      {{0x24, 0x1A, 0x01, 0x00, 0x00, 0x00}, ""},  // not BCD
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LifDateText(c.Date), c.Text);
}

// Types without a name show only their four hex digits.
TEST(LifVolume, CommonCalculatorTypesHaveNames) {
  const struct {
    std::uint16_t Type;
    const char* Text;
  } cases[] = {
      {0x0001, "0001 text"},          {0xE040, "E040 HP-41 write-all"}, {0xE050, "E050 HP-41 key assignments"},
      {0xE060, "E060 HP-41 status"},  {0xE080, "E080 HP-41 program"},   {0xE0D0, "E0D0 HP-41 data"},
      {0xE207, "E207 HP-71 binary"},  {0xE214, "E214 HP-71 BASIC"},     {0xE088, "E088 HP-75 BASIC"},
      {0xE0D1, "E0D1"},               {0xFFFE, "FFFE"},
  };
  for (const auto& c : cases) EXPECT_EQ(LifTypeText(c.Type), c.Text);
}

// ---- export -----------------------------------------------------------------

LifImage ThreeFiles() {
  // REGS carries a date and four more bytes for the export to keep, EMPTY has zero blocks, and
  // data fills blocks 4 to 5 and 6 to 8.
  LifImage image(512);
  image.Label("TAPE01", 2, 2, 2, 1, 256)
      .Entry(0, "FIRST", 0xE080, 4, 2)
      .Entry(1, "REGS", 0xE0D0, 6, 3, {0x24, 0x12, 0x24, 0x18, 0x30, 0x15}, {0x01, 0x02, 0x03, 0x04})
      .Entry(2, "EMPTY", 0xE0D0, 9, 0)
      .EndMark(3)
      .Data(4, 2, 0x10)
      .Data(6, 3, 0x80);
  return image;
}

TEST(LifExport, ReadsBackAsOneFileWithTheVolumesBytes) {
  const LifImage image = ThreeFiles();
  const MemoryMedium medium(image.Bytes);
  const LifVolume volume = ReadLifVolume(medium, TapeBlocks);
  ASSERT_EQ(volume.Entries.size(), 3u);
  const LifEntry& regs = volume.Entries[1];

  const auto exported = ExportLifFile(medium, regs, volume.Label);
  ASSERT_TRUE(exported);
  // The export is block 0 with the label, an all-zero block 1, the directory at block 2 and the
  // data from block 3; REGS's three blocks make 3 + 3 in all.
  ASSERT_EQ(exported->size(), std::size_t(3 + 3) * Block);

  // The fixed header fields the command-line utilities look at.
  const auto& e = *exported;
  EXPECT_EQ(e[0], 0x80);
  EXPECT_EQ(e[1], 0x00);
  EXPECT_EQ(std::string(e.begin() + 2, e.begin() + 8), "TAPE01");
  EXPECT_EQ(e[11], 2) << "directory at block 2";
  EXPECT_EQ(e[12], 0x10);
  EXPECT_EQ(e[19], 1) << "one directory block";
  EXPECT_TRUE(std::all_of(e.begin() + Block, e.begin() + 2 * Block, [](auto b) { return b == 0; }));

  // Read back with the default 512 blocks, the export is taken for a single file: NotLif, one
  // entry at block 3, no free blocks and seven free entries in its one directory block.
  const LifVolume back = Read(e);
  EXPECT_EQ(back.Verdict, LifVerdict::NotLif);
  EXPECT_NE(back.LooksLike.find("single file"), std::string::npos);
  EXPECT_EQ(back.Label, "TAPE01");
  ASSERT_EQ(back.Entries.size(), 1u);
  const LifEntry& one = back.Entries[0];
  EXPECT_EQ(one.Name, "REGS");
  EXPECT_EQ(one.Type, 0xE0D0);
  EXPECT_EQ(one.StartBlock, 3u);
  EXPECT_EQ(one.Blocks, 3u);
  EXPECT_EQ(one.Date, regs.Date);
  // Bytes from 28 to the end of the raw entry come over unchanged.
  EXPECT_TRUE(std::equal(one.Raw.begin() + 28, one.Raw.end(), regs.Raw.begin() + 28)) << "implementation bytes";
  EXPECT_FALSE(one.PastEnd);
  EXPECT_EQ(back.FreeBlocks, 0);
  EXPECT_TRUE(back.EndMark);
  EXPECT_EQ(back.FreeEntries, 7);
  // Export blocks 3 onward must equal volume blocks 6 to 8.
  EXPECT_TRUE(std::equal(e.begin() + 3 * Block, e.end(), image.Bytes.begin() + 6 * Block))
      << "the data are the volume's bytes";
}

// EMPTY exports as three blocks, the label, the zero block and the directory, with no data.
TEST(LifExport, ZeroLengthFileIsHeaderAndDirectoryAlone) {
  const LifImage image = ThreeFiles();
  const MemoryMedium medium(image.Bytes);
  const LifVolume volume = ReadLifVolume(medium, TapeBlocks);
  const auto exported = ExportLifFile(medium, volume.Entries[2], volume.Label);
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->size(), std::size_t(3) * Block);
  const LifVolume back = Read(*exported);
  ASSERT_EQ(back.Entries.size(), 1u);
  EXPECT_EQ(back.Entries[0].Name, "EMPTY");
  EXPECT_EQ(back.Entries[0].Blocks, 0u);
}

// LONG wants blocks 10 to 12 of a twelve-block image, so block 12 is missing; export returns
// nothing rather than a short file.
TEST(LifExport, FileThatRunsPastTheMediumIsRefused) {
  LifImage image(12);
  image.Label("T", 2, 1).Entry(0, "LONG", 0xE080, 10, 3).EndMark(1);
  const MemoryMedium medium(image.Bytes);
  const LifVolume volume = ReadLifVolume(medium, TapeBlocks);
  ASSERT_EQ(volume.Entries.size(), 1u);
  EXPECT_TRUE(volume.Entries[0].PastEnd);
  EXPECT_FALSE(ExportLifFile(medium, volume.Entries[0], volume.Label));
}

}  // namespace
}  // namespace hpil
