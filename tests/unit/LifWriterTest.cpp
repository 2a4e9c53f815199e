// The LIF writer against small volumes built here: import, purge, rename,
// pack, initialise and text, and what a crash after any write leaves.
#include <gtest/gtest.h>

#include <cerrno>

#include <map>
#include <string>
#include <vector>

#include "devices/LifText.h"
#include "devices/LifWriter.h"
#include "support/LifImage.h"

namespace hpil {
namespace {

using test::LifImage;
// Bytes per block; every byte offset in these tests is a block number times this.
constexpr int Block = LifImage::Block;
// The medium length in blocks given to each writer call and to Read; CrashingMedium flags any
// write that ends beyond TapeBlocks * Block bytes.
constexpr std::int64_t TapeBlocks = 512;
const LifDate Date{0x24, 0x05, 0x17, 0x14, 0x03, 0x00};

// A medium that stops taking writes after a given number (a crash): the
// writes before it are on the medium, none after it.
class CrashingMedium : public MemoryMediumWriter {
 public:
  // The default budget of 1 << 30 writes is never reached here, so a medium built without a count
  // acts as a plain MemoryMediumWriter that also counts its writes.
  CrashingMedium(std::vector<std::uint8_t> bytes, int writesLeft = 1 << 30)
      : MemoryMediumWriter(std::move(bytes)), WritesLeft(writesLeft) {}
  bool WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) override {
    // A write past the end fails the test, but the check does not return, so the write is still
    // counted and applied while the budget allows.
    EXPECT_LE(offset + std::int64_t(size), std::int64_t(TapeBlocks * Block)) << "a write past the medium";
    // Once the budget is spent, the write is refused before Bytes is touched and is not counted,
    // so the image holds exactly the writes made before the crash.
    if (!Take()) return false;
    return MemoryMediumWriter::WriteAt(offset, from, size);
  }
  // A whole-image replacement costs one write from the same budget, so it can be cut like a block
  // write.
  bool ReplaceAll(const std::vector<std::uint8_t>& bytes) override {
    return Take() && MemoryMediumWriter::ReplaceAll(bytes);
  }
  // Writes that reached the medium; the crash test takes this count from a full run to know how
  // many cut points to try.
  int Writes = 0;
  // Writes still allowed; 0 refuses every write, which AFailedWriteSaysWhy relies on.
  int WritesLeft;

 private:
  // Checking before decrementing keeps WritesLeft at or above zero, and a refused write leaves
  // both counters as they were.
  bool Take() {
    if (WritesLeft <= 0) return false;
    --WritesLeft;
    ++Writes;
    return true;
  }
};

LifVolume Read(const std::vector<std::uint8_t>& bytes, std::int64_t blocks = TapeBlocks) {
  return ReadLifVolume(MemoryMedium(bytes), blocks);
}

// The entry's bytes from StartBlock * Block up to EndBlock() * Block, with no bounds check, so the
// entry must lie inside bytes.
std::vector<std::uint8_t> DataOf(const std::vector<std::uint8_t>& bytes, const LifEntry& e) {
  return {bytes.begin() + e.StartBlock * Block, bytes.begin() + e.EndBlock() * Block};
}

// What a calculator sees: each name (its first entry) with its type and data.
std::map<std::string, std::vector<std::uint8_t>> Visible(const std::vector<std::uint8_t>& bytes) {
  // Maps each name to its data with the type's low byte appended, so a change of type alone shows
  // as a change.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const LifEntry& e : Read(bytes).Entries) {
    // A later entry with a name already seen is ignored.
    if (files.count(e.Name)) continue;
    auto data = DataOf(bytes, e);
    // The cast keeps only the low byte of the type: 0xE080 appends 0x80.
    data.push_back(static_cast<std::uint8_t>(e.Type));
    files[e.Name] = data;
  }
  return files;
}

// A one-file LIF holding name, blocks of data made from seed.
LifFile MakeFile(const std::string& name, std::uint32_t blocks, std::uint8_t seed, std::uint16_t type = 0xE080) {
  // The directory is at block 2 with one block of slots and the data starts at block 3, hence 3 +
  // blocks in all. The entry is in slot 0 and the end mark in slot 1.
  LifImage one(3 + blocks);
  one.Label("EXPORT", 2, 1).Entry(0, name, type, 3, blocks).EndMark(1).Data(3, blocks, seed);
  std::string reason;
  auto file = ParseOneFileLif(one.Bytes, reason);
  // On a failed parse the expectation records reason, and an empty LifFile comes back so the
  // calling test keeps running.
  EXPECT_TRUE(file) << reason;
  return file.value_or(LifFile{});
}

// The test volume: a 2-block directory (16 slots) at block 2, data from 4.
LifImage Tape() { return std::move(LifImage(512).Label("TAPE01", 2, 2, 2, 1, 256)); }

struct Placed {
  std::string Name;
  std::uint32_t Start, Blocks;
};

struct ImportCase {
  const char* Name;
  LifImage Volume;
  LifFile File;
  bool Replace;
  std::string Error;  // a part of it, "" when the import is done
  std::vector<Placed> After;  // the live entries afterwards, in directory order
  // The directory slot the import writes; the default -1 matches no entry, so refused cases check
  // no new data.
  int NewSlot = -1;
};

// Most cases start from Tape(), whose 16 slots make 8 per directory block, with data from block 4.
std::vector<ImportCase> ImportCases() {
  std::vector<ImportCase> cases;
  // The end mark is in slot 0, so the file takes slot 0 and the first data block, 4.
  cases.push_back({"EmptyVolume", Tape().EndMark(0), MakeFile("NEW", 3, 1), false, "", {{"NEW", 4, 3}}, 0});
  // Purged P spans blocks 6 to 8. The 2-block file fits there and reuses slot 1; block 8 goes
  // unused and B stays at 9.
  cases.push_back({"IntoPurgedGap",
                   Tape().Entry(0, "A", 0xE080, 4, 2).Entry(1, "P", 0, 6, 3).Entry(2, "B", 0xE080, 9, 1).EndMark(3)
                       .Data(4, 2, 10).Data(9, 1, 20),
                   MakeFile("NEW", 2, 1), false, "", {{"A", 4, 2}, {"NEW", 6, 2}, {"B", 9, 1}}, 1});
  // The purged gap is only block 6, so the 2-block file goes after B, which ends before block 8,
  // and into slot 3 where the end mark was.
  cases.push_back({"GapTooSmallGoesToTheEnd",
                   Tape().Entry(0, "A", 0xE080, 4, 2).Entry(1, "P", 0, 6, 1).Entry(2, "B", 0xE080, 7, 1).EndMark(3)
                       .Data(4, 2, 10).Data(7, 1, 20),
                   MakeFile("NEW", 2, 1), false, "", {{"A", 4, 2}, {"B", 7, 1}, {"NEW", 8, 2}}, 3});
  // Seven files fill slots 0 to 6 and the end mark sits in slot 7, the last slot of the first
  // directory block. The new entry takes that slot, so the end mark has to move into the second
  // block.
  LifImage seven = Tape();
  for (int i = 0; i < 7; ++i) seven.Entry(i, "F" + std::to_string(i), 0xE080, 4 + i, 1);
  seven.EndMark(7);
  cases.push_back({"EndMarkMovesToTheNextBlock", seven, MakeFile("NEW", 1, 1), false, "",
                   {{"F0", 4, 1}, {"F1", 5, 1}, {"F2", 6, 1}, {"F3", 7, 1}, {"F4", 8, 1}, {"F5", 9, 1},
                    {"F6", 10, 1}, {"NEW", 11, 1}}, 7});
  // A one-block directory of 8 slots, all used, with no end mark and data from block 3.
  LifImage full = std::move(LifImage(512).Label("TAPE01", 2, 1, 2, 1, 256));
  for (int i = 0; i < 8; ++i) full.Entry(i, "F" + std::to_string(i), 0xE080, 3 + i, 1);
  cases.push_back({"DirectoryFull", full, MakeFile("NEW", 1, 1), false, "directory is full", {}});
  // BIG ends at block 503 and P holds 504 and 505, which leaves 512 - 506 = 6 free blocks. Nine
  // blocks fit neither there nor in the 2 purged blocks.
  cases.push_back({"NoRoom", Tape().Entry(0, "BIG", 0xE080, 4, 500).Entry(1, "P", 0, 504, 2).EndMark(2),
                   MakeFile("NEW", 9, 1), false, "needs 9 blocks; the tape has 6 blocks free and 2 blocks in purged", {}});
  cases.push_back({"DuplicateRefused", Tape().Entry(0, "SAME", 0xE080, 4, 2).EndMark(1).Data(4, 2, 30),
                   MakeFile("SAME", 1, 1), false, "already on the tape", {}});
  // With Replace, the new SAME goes to block 6 behind the old data, in slot 1. The old slot 0 is
  // purged, which the PurgedEntries check expects.
  cases.push_back({"DuplicateReplaced", Tape().Entry(0, "SAME", 0xE080, 4, 2).EndMark(1).Data(4, 2, 30),
                   MakeFile("SAME", 1, 1), true, "", {{"SAME", 6, 1}}, 1});
  cases.push_back({"NotAVolume", LifImage(512), MakeFile("NEW", 1, 1), false, "empty", {}});
  return cases;
}

TEST(LifWriterTest, Import) {
  for (ImportCase& c : ImportCases()) {
    SCOPED_TRACE(c.Name);
    // Kept both for the byte-for-byte check of refused imports and for finding the files an import
    // must leave alone.
    const std::vector<std::uint8_t> before = c.Volume.Bytes;
    CrashingMedium medium(before);
    const LifResult result = ImportLifFile(medium, TapeBlocks, c.File, c.Replace);
    if (!c.Error.empty()) {
      EXPECT_NE(result.Error.find(c.Error), std::string::npos) << result.Error;
      EXPECT_EQ(medium.Bytes, before) << "a refused import changes nothing";
      continue;
    }
    ASSERT_TRUE(result.Done()) << result.Error;
    const LifVolume after = Read(medium.Bytes);
    ASSERT_EQ(after.Verdict, LifVerdict::LifVolume);
    ASSERT_EQ(after.Entries.size(), c.After.size());
    const LifVolume old = Read(before);
    for (std::size_t i = 0; i < c.After.size(); ++i) {
      const LifEntry& e = after.Entries[i];
      EXPECT_EQ(e.Name, c.After[i].Name);
      EXPECT_EQ(e.StartBlock, c.After[i].Start);
      EXPECT_EQ(e.Blocks, c.After[i].Blocks);
      // The new entry is found by its slot; its data must equal the file's data.
      if (e.Index == c.NewSlot) {
        EXPECT_EQ(DataOf(medium.Bytes, e), c.File.Data);
        // Name, type, date, volume and implementation bytes come as they were.
        EXPECT_TRUE(std::equal(e.Raw.begin() + 20, e.Raw.end(), c.File.Entry.begin() + 20));
        EXPECT_EQ(e.Type, c.File.Type());
      } else {
        // Every other live entry must be a file of the old volume with unchanged bytes, so an
        // import neither moves nor overwrites data.
        const auto was = FindLifFile(old, e.Name);
        ASSERT_TRUE(was);
        EXPECT_EQ(DataOf(medium.Bytes, e), DataOf(before, *was)) << e.Name << " was moved or overwritten";
      }
    }
    // A replace purges the old entry rather than reusing it, which makes one more purged entry.
    if (c.Replace) {
      EXPECT_EQ(after.PurgedEntries, old.PurgedEntries + 1);
    }
  }
}

TEST(LifWriterTest, PurgeThenPackMovesTheFilesDown) {
  LifImage tape = Tape();
  // Layout: A at 4-5, B at 6-8, C at 9, nothing at 10-11, D at 12-13. Each file's data has its own
  // seed.
  tape.Entry(0, "A", 0xE080, 4, 2).Entry(1, "B", 0xE0D0, 6, 3).Entry(2, "C", 0x0001, 9, 1).Entry(3, "D", 0xE080, 12, 2)
      .EndMark(4).Data(4, 2, 1).Data(6, 3, 2).Data(9, 1, 3).Data(12, 2, 4);
  const std::vector<std::uint8_t> before = tape.Bytes;
  CrashingMedium medium(before);
  ASSERT_TRUE(PurgeLifFile(medium, TapeBlocks, "B").Done());
  LifVolume v = Read(medium.Bytes);
  EXPECT_EQ(v.PurgedEntries, 1);
  EXPECT_EQ(v.PurgedBlocks, 3);
  EXPECT_FALSE(FindLifFile(v, "B"));
  // A purged entry is not found by name, so a second purge fails.
  EXPECT_NE(PurgeLifFile(medium, TapeBlocks, "B").Error.find("no file"), std::string::npos);

  // Pack closes B's purged gap and the unused blocks 10-11: A stays at 4, C moves to 6 and D to 7.
  const LifResult packed = PackLifVolume(medium, TapeBlocks);
  ASSERT_TRUE(packed.Done()) << packed.Error;
  v = Read(medium.Bytes);
  ASSERT_EQ(v.Entries.size(), 3u);
  const LifVolume old = Read(before);
  const std::uint32_t starts[] = {4, 6, 7};
  for (int i = 0; i < 3; ++i) {
    // Pack also drops the purged slot, so the live entries are renumbered 0 to 2.
    EXPECT_EQ(v.Entries[i].Index, i);
    EXPECT_EQ(v.Entries[i].StartBlock, starts[i]);
    EXPECT_EQ(DataOf(medium.Bytes, v.Entries[i]), DataOf(before, *FindLifFile(old, v.Entries[i].Name)));
  }
  EXPECT_EQ(v.PurgedEntries, 0);
  // 4 blocks before the data plus 2 + 1 + 2 file blocks makes 9 used out of 512.
  EXPECT_EQ(v.FreeBlocks, 512 - 9);
  // 16 slots minus 3 live entries; the purged slot is free again.
  EXPECT_EQ(v.FreeEntries, 16 - 3);
  EXPECT_EQ(medium.Bytes.size(), before.size());
  // A second pack finds nothing to do and says so in Note rather than in Error.
  EXPECT_EQ(PackLifVolume(medium, TapeBlocks).Note, "the tape is packed already");
}

TEST(LifWriterTest, PackRefusesOverlappingFiles) {
  for (const bool emptyBetween : {false, true}) {
    SCOPED_TRACE(emptyBetween ? "an empty entry between the two" : "neighbours");
    LifImage tape = Tape();
    if (emptyBetween) {
      // Together longer than the medium: packing them would write past its end.
      tape.Entry(0, "A", 0xE080, 4, 300).Entry(1, "Z", 0xE080, 10, 0).Entry(2, "C", 0xE080, 100, 400)
          .Entry(3, "P", 0x0000, 500, 1).EndMark(4);
    } else {
      // A spans blocks 4 to 7, and B starts at 6, inside it.
      tape.Entry(0, "A", 0xE080, 4, 4).Entry(1, "B", 0xE080, 6, 2).EndMark(2);
    }
    CrashingMedium medium(tape.Bytes);
    EXPECT_NE(PackLifVolume(medium, TapeBlocks).Error.find("overlaps"), std::string::npos);
    // The overlap is found before the first write, so the medium is untouched.
    EXPECT_EQ(medium.Writes, 0);
  }
}

// A write the disk refuses is told with the system's reason.
TEST(LifWriterTest, AFailedWriteSaysWhy) {
  struct FullDisk : CrashingMedium {
    using CrashingMedium::CrashingMedium;
    int Error() const override { return ENOSPC; }
  };
  LifImage tape = Tape();
  tape.Entry(0, "A", 0xE080, 4, 2).EndMark(1);
  // No write is allowed, so the purge fails at its directory write.
  FullDisk medium(tape.Bytes, 0);
  // WithWriteReason appends the system text for the medium's error code to the operation's
  // message.
  EXPECT_EQ(WithWriteReason(PurgeLifFile(medium, TapeBlocks, "A"), medium).Error,
            "cannot write the directory: No space left on device");
  // With the base medium's error code no text is appended.
  CrashingMedium unknown(tape.Bytes, 0);
  EXPECT_EQ(WithWriteReason(PurgeLifFile(unknown, TapeBlocks, "A"), unknown).Error, "cannot write the directory");
}

// Names of 1 to 10 characters with an upper-case first letter pass here, N_1 among them; hyphen
// and space are refused. Both the 8-character and the 10-character name draw one warning.
TEST(LifWriterTest, RenameRules) {
  const struct {
    const char *From, *To, *Error;
    int Warnings;
  } cases[] = {
      {"A", "NEW", "", 0},         {"A", "N_1", "", 0},
      {"A", "ABCDEFGH", "", 1},    {"A", "ABCDEFGHIJ", "", 1},
      {"A", "", "1 to 10", 0},     {"A", "ABCDEFGHIJK", "1 to 10", 0},
      {"A", "lower", "upper-case letter", 0}, {"A", "1ABC", "upper-case letter", 0},
      {"A", "A-B", "only upper-case", 0},     {"A", "A B", "only upper-case", 0},
      {"A", "B", "already on the tape", 0},   {"X", "NEW", "no file", 0},
      {"A", "A", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
    LifImage tape = Tape();
    tape.Entry(0, "A", 0xE080, 4, 1).Entry(1, "B", 0xE080, 5, 1).EndMark(2);
    CrashingMedium medium(tape.Bytes);
    const LifResult result = RenameLifFile(medium, TapeBlocks, c.From, c.To);
    EXPECT_EQ(static_cast<int>(result.Warnings.size()), c.Warnings);
    // A refused rename writes nothing.
    if (*c.Error != '\0') {
      EXPECT_NE(result.Error.find(c.Error), std::string::npos) << result.Error;
      EXPECT_EQ(medium.Bytes, tape.Bytes);
      continue;
    }
    ASSERT_TRUE(result.Done()) << result.Error;
    const LifVolume v = Read(medium.Bytes);
    // The renamed entry keeps slot 0 and start block 4. Renaming A to A is accepted.
    EXPECT_EQ(v.Entries[0].Name, c.To);
    EXPECT_EQ(v.Entries[0].StartBlock, 4u);
  }
  std::vector<std::string> warnings;
  // The 9-character ABCDEFGHI draws one warning, and that warning names HP-71.
  CheckLifName("ABCDEFGHI", &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("HP-71"), std::string::npos);
}

// In these cases a cassette ends at 512 blocks with a 14-block directory and a disk at 2464 blocks
// with 30, whatever the old length: 0 and 700 blocks are grown and cut, and 512 is grown for a
// disk.
TEST(LifWriterTest, InitialisesBothMedia) {
  const struct {
    LifMediumKind Kind;
    std::size_t OldBytes;
    std::int64_t Blocks;
    std::uint32_t DirectoryBlocks;
  } cases[] = {
      {LifMediumKind::Cassette, 0, 512, 14},
      {LifMediumKind::Cassette, 700 * Block, 512, 14},  // a longer file is cut to the cassette
      {LifMediumKind::Disk, 512 * Block, 2464, 30},
  };
  for (const auto& c : cases) {
    // The old bytes are filled with 0x41 so that leftovers would show up as entries or reader
    // notes.
    CrashingMedium medium(std::vector<std::uint8_t>(c.OldBytes, 0x41));
    const LifResult result = InitLifVolume(medium, c.Kind, "HPIL", Date);
    ASSERT_TRUE(result.Done()) << result.Error;
    EXPECT_NE(result.Note.find("directory at block 2"), std::string::npos) << result.Note;
    EXPECT_EQ(std::int64_t(medium.Bytes.size()), c.Blocks * Block);
    EXPECT_EQ(MediumBlocksFor(medium.Length()), c.Blocks);
    const LifVolume v = Read(medium.Bytes, c.Blocks);
    EXPECT_EQ(v.Verdict, LifVerdict::LifVolume);
    EXPECT_EQ(v.Label, "HPIL");
    EXPECT_EQ(v.DirectoryStart, 2u);
    EXPECT_EQ(v.DirectoryBlocks, c.DirectoryBlocks);
    EXPECT_EQ(v.TotalBlocks, c.Blocks);
    // For a cassette: 512 - 2 - 14 = 496 free blocks.
    EXPECT_EQ(v.FreeBlocks, c.Blocks - 2 - c.DirectoryBlocks);
    EXPECT_TRUE(v.Entries.empty());
    EXPECT_TRUE(v.Notes.empty());
  }
  CrashingMedium medium({});
  // Labels have 1 to 6 characters; TOOLONG has 7.
  EXPECT_NE(InitLifVolume(medium, LifMediumKind::Cassette, "TOOLONG", Date).Error.find("1 to 6"), std::string::npos);
  EXPECT_NE(InitLifVolume(medium, LifMediumKind::Cassette, "lab", Date).Error.find("volume label"), std::string::npos);
}

// The expected heads show the record form: a two-byte big-endian length, the characters, one zero
// pad after an odd length, and 0xFF 0xFF at the end.
TEST(LifWriterTest, TextBothWays) {
  const std::string longLine(255, 'X');
  const std::string crossing = std::string(200, 'a') + "\n" + std::string(200, 'b') + "\n" + std::string(99, 'c') + "\n";
  const struct {
    const char* Name;
    std::string Plain, Back;
    std::vector<std::uint8_t> Head;  // the file's first bytes
  } cases[] = {
      {"Empty", "", "", {0xFF, 0xFF}},
      {"OddLengthGetsAPad", longLine + "\n", longLine + "\n", {0x00, 0xFF, 'X'}},
      {"CrossesABlock", crossing, crossing, {0x00, 200, 'a'}},
      {"HostLineEnds", "ONE\r\nTWO\r\n\r\nLAST", "ONE\nTWO\n\nLAST\n", {0x00, 3, 'O', 'N', 'E', 0x00, 0x00, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string reason;
    // HostLineEnds drops each CR LF pair, turns the blank line into a zero-length record and gives
    // the unterminated last line a newline on the way back. ONE has 3 characters, so a pad byte
    // comes before TWO's length.
    const auto file = PlainToLifText(c.Plain, "T", Date, reason);
    ASSERT_TRUE(file) << reason;
    ASSERT_GE(file->Data.size(), c.Head.size());
    EXPECT_TRUE(std::equal(c.Head.begin(), c.Head.end(), file->Data.begin()));
    // 0x0001 is the text type, the same type BROKEN carries below.
    EXPECT_EQ(file->Type(), 0x0001);
    // Each case is imported into an empty Tape() and read back through the directory.
    CrashingMedium medium(Tape().EndMark(0).Bytes);
    ASSERT_TRUE(ImportLifFile(medium, TapeBlocks, *file, false).Done());
    const auto entry = FindLifFile(Read(medium.Bytes), "T");
    ASSERT_TRUE(entry);
    const auto back = LifTextToPlain(MemoryMedium(medium.Bytes), *entry, reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(*back, c.Back);
  }
  // The 255-character line's pad byte, then the end mark.
  std::string reason;
  const auto file = PlainToLifText(longLine, "T", Date, reason);
  // Two length bytes and 255 characters put the pad at index 257; indices 258 and 259 must both be
  // 0xFF.
  EXPECT_EQ(file->Data[2 + 255 + 1], 0xFF);
  EXPECT_EQ(file->Data[2 + 255 + 2], 0xFF);
  // 70000 characters cannot be held in a two-byte length (at most 65535), so the conversion fails
  // and names the line.
  EXPECT_FALSE(PlainToLifText(std::string(70000, 'x'), "T", Date, reason));
  EXPECT_NE(reason.find("line 1"), std::string::npos);
}

TEST(LifWriterTest, TextRefusesOtherFilesAndDamage) {
  LifImage tape = Tape();
  tape.Entry(0, "PROG", 0xE080, 4, 1).Entry(1, "BROKEN", 0x0001, 5, 1).EndMark(2);
  // Read as a big-endian length, 0x01 0x20 gives 288 bytes.
  tape.Bytes[5 * Block] = 0x01;  // a record of 256+ bytes in a one-block file
  tape.Bytes[5 * Block + 1] = 0x20;
  const LifVolume v = Read(tape.Bytes);
  std::string reason;
  EXPECT_FALSE(LifTextToPlain(MemoryMedium(tape.Bytes), *FindLifFile(v, "PROG"), reason));
  EXPECT_NE(reason.find("no text file"), std::string::npos);
  EXPECT_FALSE(LifTextToPlain(MemoryMedium(tape.Bytes), *FindLifFile(v, "BROKEN"), reason));
  EXPECT_NE(reason.find("runs past the end"), std::string::npos);
}

// Each operation, stopped after each of its writes in turn, leaves a volume
// the reader accepts with either the old or the new files, every file's
// data intact.
TEST(LifWriterTest, CrashAfterAnyWriteLeavesOldOrNew) {
  LifImage tape = Tape();
  // A at 4-5, purged P at 6-8, B at 9 and F3 to F6 at 10 to 13. The end mark is in slot 7, the
  // last slot of the first directory block.
  tape.Entry(0, "A", 0xE080, 4, 2).Entry(1, "P", 0, 6, 3).Entry(2, "B", 0xE0D0, 9, 1);
  for (int i = 3; i < 7; ++i) tape.Entry(i, "F" + std::to_string(i), 0xE080, 7 + i, 1).Data(7 + i, 1, 50 + i);
  tape.EndMark(7).Data(4, 2, 1).Data(6, 3, 2).Data(9, 1, 3);
  const std::vector<std::uint8_t> start = tape.Bytes;

  using Operation = std::function<LifResult(MediumWriter&)>;
  // ImportIntoPurged's 2 blocks fit P's 3-block gap, ImportAtEnd's 5 blocks do not, and Replace
  // writes a 4-block B.
  const struct {
    const char* Name;
    Operation Run;
  } operations[] = {
      {"ImportIntoPurged", [](MediumWriter& m) { return ImportLifFile(m, TapeBlocks, MakeFile("NEW", 2, 9), false); }},
      {"ImportAtEnd", [](MediumWriter& m) { return ImportLifFile(m, TapeBlocks, MakeFile("NEW", 5, 9), false); }},
      {"Replace", [](MediumWriter& m) { return ImportLifFile(m, TapeBlocks, MakeFile("B", 4, 9), true); }},
      {"Purge", [](MediumWriter& m) { return PurgeLifFile(m, TapeBlocks, "A"); }},
      {"Rename", [](MediumWriter& m) { return RenameLifFile(m, TapeBlocks, "A", "RENAMED"); }},
      {"Pack", [](MediumWriter& m) { return PackLifVolume(m, TapeBlocks); }},
      {"Init", [](MediumWriter& m) { return InitLifVolume(m, LifMediumKind::Cassette, "NEW", Date); }},
  };
  const auto old = Visible(start);
  for (const auto& op : operations) {
    SCOPED_TRACE(op.Name);
    CrashingMedium whole(start);
    // The uncut run gives both the new view and the number of writes to cut at.
    ASSERT_TRUE(op.Run(whole).Done());
    const auto now = Visible(whole.Bytes);
    // Pack changes the layout and keeps what the calculator sees.
    EXPECT_EQ(now == old, std::string(op.Name) == "Pack");
    // k writes are let through, from 0 to Writes - 1, so the operation's last write is never made.
    for (int k = 0; k < whole.Writes; ++k) {
      SCOPED_TRACE("stopped after write " + std::to_string(k));
      CrashingMedium cut(start, k);
      EXPECT_FALSE(op.Run(cut).Done());
      // Every cut point must still leave a volume the reader accepts.
      ASSERT_EQ(Read(cut.Bytes).Verdict, LifVerdict::LifVolume);
      const auto seen = Visible(cut.Bytes);
      // The calculator must see the whole old set of files or the whole new set, never a mix.
      EXPECT_TRUE(seen == old || seen == now);
    }
  }
}

}  // namespace
}  // namespace hpil
