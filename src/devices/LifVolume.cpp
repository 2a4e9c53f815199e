/*
 * Classifies an image file and reads its LIF directory without ever writing. ReadLifVolume fills
 * one LifVolume in three ordered steps. ReadLabel settles the empty and non-LIF cases and stops
 * early. ReadDirectory walks the slots a block at a time up to the end mark, collecting live and
 * purged entries, free space and notes. GiveVerdict then tells a one-file LIF from a medium for
 * the drive. Each read uses only the byte count ReadAt returns. The type and date helpers format
 * single fields for display.
 */
#include "devices/LifVolume.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "devices/LifLayout.h"

namespace hpil {

namespace {

constexpr int Block = LifVolume::BlockSize;
using lif::Be16;
using lif::Be32;

// Bytes outside printable ASCII become '?' and trailing blanks are dropped. For example, "AB"
// followed by eight blanks gives "AB", and an all-blank field gives "".
std::string Printable(const std::uint8_t* p, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// An empty range counts as all-equal. ReadLabel calls this only after ruling out got == 0.
bool AllBytes(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
  return std::all_of(p, p + n, [value](std::uint8_t b) { return b == value; });
}

// Accepts printable ASCII plus tab, CR, LF, form feed and 0x1A. One other byte anywhere in the
// head makes the file data.
bool LooksLikeText(const std::uint8_t* p, std::size_t n) {
  return n > 0 && std::all_of(p, p + n, [](std::uint8_t b) {
           return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n' || b == 0x0C || b == 0x1A;
         });
}

// What a file without a volume label looks like, from its first bytes.
std::string DescribeOther(const std::uint8_t* head, std::size_t n) {
  if (LooksLikeText(head, n)) return "a text file";
  return "data without a LIF volume label at its start";
}

// Gives "1 block" but "2 blocks".
std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Tracks x surfaces x sectors: three 32-bit fields whose product need not
// fit in 64 bits, held at the largest count then.
std::int64_t Blocks(std::uint32_t tracks, std::uint32_t surfaces, std::uint32_t sectors) {
  std::int64_t area = 0;
  std::int64_t blocks = 0;
  // On overflow the count is held at the largest int64, so later comparisons treat it as larger
  // than any medium.
  if (__builtin_mul_overflow(std::int64_t{tracks}, std::int64_t{surfaces}, &area) ||
      __builtin_mul_overflow(area, std::int64_t{sectors}, &blocks))
    return std::numeric_limits<std::int64_t>::max();
  return blocks;
}

}  // namespace

std::string LifVolume::VerdictText() const {
  switch (Verdict) {
    case LifVerdict::LifVolume:
      return "LIF volume";
    case LifVerdict::EmptyMedium:
      return "empty medium (format it from the calculator)";
    case LifVerdict::NoImage:
      return "no image open";
    case LifVerdict::NotLif:
      break;
  }
  return "not a LIF volume";
}

std::string LifVolume::Summary() const {
  if (Verdict != LifVerdict::NotLif || LooksLike.empty()) return VerdictText();
  return VerdictText() + ": it looks like " + LooksLike;
}

namespace {

// The label in block 0. False when the verdict is given already: an empty
// medium, no label, or a label that names no directory the file holds.
bool ReadLabel(const MediumReader& medium, std::int64_t mediumBlocks, LifVolume& volume) {
  // The first two blocks: the label and, on a tape, the directory's start.
  std::uint8_t head[2 * Block] = {};
  // Reads up to 512 bytes. A shorter file gives a smaller got, and the rest of head stays zero.
  const std::size_t got = medium.ReadAt(0, head, sizeof head);
  // A head of all 0xFF or all zero counts as unformatted, and the whole medium is free.
  if (got == 0 || AllBytes(head, got, 0xFF) || AllBytes(head, got, 0x00)) {
    // Nothing written yet, or a format without a volume on it.
    volume.Verdict = LifVerdict::EmptyMedium;
    volume.FreeBlocks = volume.TotalBlocks;
    return false;
  }
  // Needs all 42 label bytes before reading any field.
  if (got < static_cast<std::size_t>(lif::label::Size) || Be16(head + lif::label::Id) != lif::VolumeId) {
    volume.LooksLike = DescribeOther(head, got);
    return false;
  }

  volume.Label = Printable(head + lif::label::Name, lif::label::NameSize);
  volume.DirectoryStart = Be32(head + lif::label::DirectoryStart);
  volume.DirectoryBlocks = Be32(head + lif::label::DirectoryBlocks);
  const std::int64_t labelBlocks =
      Blocks(Be32(head + lif::label::Tracks), Be32(head + lif::label::Surfaces), Be32(head + lif::label::Sectors));
  // The label's geometry can only shrink TotalBlocks. A product of zero, from any zero field, is
  // ignored.
  if (labelBlocks > 0 && labelBlocks < volume.TotalBlocks) volume.TotalBlocks = labelBlocks;
  // A negative mediumBlocks is compared as 0.
  if (labelBlocks > std::max<std::int64_t>(mediumBlocks, 0))
    volume.Notes.push_back("made for a larger medium (" + Plural(labelBlocks, "block", "blocks") +
                           "; this drive holds " + Plural(mediumBlocks, "block", "blocks") + ")");

  if (volume.DirectoryStart == 0 || volume.DirectoryBlocks == 0) {
    volume.LooksLike = "a LIF volume label without a directory";
    return false;
  }
  // The directory must start inside the file, e.g. DirectoryStart 2 needs more than 512 bytes.
  if (std::int64_t{volume.DirectoryStart} * Block >= volume.FileBytes) {
    volume.LooksLike = "a LIF volume cut short: its directory lies past the end of the file";
    return false;
  }
  return true;
}

// One directory entry as it stands at e, for slot.
LifEntry ParseEntry(const std::uint8_t* e, std::int64_t slot, std::int64_t fileBytes) {
  LifEntry entry;
  entry.Index = static_cast<int>(slot);
  entry.Name = Printable(e + lif::entry::Name, lif::entry::NameSize);
  entry.Type = Be16(e + lif::entry::Type);
  entry.StartBlock = Be32(e + lif::entry::Start);
  entry.Blocks = Be32(e + lif::entry::Blocks);
  std::copy(e + lif::entry::Date, e + lif::entry::Date + lif::entry::DateSize, entry.Date.begin());
  std::copy(e, e + LifEntry::Size, entry.Raw.begin());
  // For example, start 10 with 4 blocks ends at byte 3584, so the file must be at least that long.
  entry.PastEnd = entry.EndBlock() * Block > fileBytes;
  return entry;
}

// The directory, one block at a time, never past the end of the file, up to
// the end mark; then the free space and the notes on what did not read well.
void ReadDirectory(const MediumReader& medium, LifVolume& volume) {
  const std::int64_t directoryOffset = std::int64_t{volume.DirectoryStart} * Block;
  // Each directory block holds 8 slots. The cap keeps a damaged DirectoryBlocks from driving a
  // huge loop.
  std::int64_t slots = std::int64_t{volume.DirectoryBlocks} * lif::EntriesPerBlock;
  if (slots > LifVolume::MaxSlots) {
    slots = LifVolume::MaxSlots;
    volume.Notes.push_back("the directory is too long; only its first " +
                           std::to_string(LifVolume::MaxSlots) + " entries are read");
  }
  std::uint8_t block[Block];
  std::int64_t slot = 0;
  bool cutShort = false;
  // usedEnd starts after the directory, so an empty directory frees everything from there on.
  std::int64_t usedEnd = std::int64_t{volume.DirectoryStart} + volume.DirectoryBlocks;
  while (slot < slots && !volume.EndMark) {
    // slot advances by whole blocks of 8 except in the last pass, so each read starts on a
    // directory block.
    const std::int64_t offset = directoryOffset + slot * LifEntry::Size;
    // Near the end of the file the read is short. Only whole 32-byte entries inside it are used;
    // the first partial one sets cutShort.
    const std::size_t read = medium.ReadAt(offset, block, sizeof block);
    // The last pass can hold fewer than 8 slots when slots was capped.
    const std::int64_t inBlock = std::min<std::int64_t>(slots - slot, lif::EntriesPerBlock);
    for (std::int64_t i = 0; i < inBlock; ++i, ++slot) {
      if ((i + 1) * LifEntry::Size > static_cast<std::int64_t>(read)) {
        cutShort = true;
        break;
      }
      const std::uint8_t* e = block + i * LifEntry::Size;
      if (Be16(e + lif::entry::Type) == lif::EndOfDirectory) {
        volume.EndMark = true;
        // Counts the mark's own slot and every slot after it, e.g. 8 slots with the mark at slot 3
        // gives 5.
        volume.FreeEntries = static_cast<int>(slots - slot);
        break;
      }
      const LifEntry entry = ParseEntry(e, slot, volume.FileBytes);
      // Purged entries also push usedEnd, because their blocks stay held until the volume is
      // packed.
      usedEnd = std::max(usedEnd, entry.EndBlock());
      if (entry.Type == lif::PurgedType) {
        ++volume.PurgedEntries;
        volume.PurgedBlocks += entry.Blocks;
        volume.PurgedFiles.push_back(entry);
        continue;
      }
      volume.Entries.push_back(entry);
    }
    if (cutShort) break;
  }
  volume.UsedEnd = usedEnd;
  // Only the space after the last used block is free; gaps between files are not counted.
  volume.FreeBlocks = std::max<std::int64_t>(0, volume.TotalBlocks - usedEnd);

  volume.DirectoryCutShort = cutShort;
  if (cutShort) volume.Notes.push_back("the directory runs past the end of the file");
  const auto pastEnd = std::count_if(volume.Entries.begin(), volume.Entries.end(),
                                     [](const LifEntry& e) { return e.PastEnd; });
  if (pastEnd > 0)
    volume.Notes.push_back(Plural(pastEnd, "file runs", "files run") + " past the end of the image");
}

// A volume whose directory has been read: a medium for the drive, or a
// file no longer than its own contents holding one file, which is an
// exported file with its own LIF header rather than a medium.
void GiveVerdict(std::int64_t mediumBlocks, LifVolume& volume) {
  // A one-file LIF has one live entry, no purged ones, is shorter than the drive's medium, and is
  // no longer than its used blocks. An export with a 4-block file has 7 blocks, UsedEnd 7 and 1792
  // bytes, so it passes. An image as long as the medium fails the third test. The verdict stays
  // NotLif.
  if (volume.Entries.size() == 1 && volume.PurgedEntries == 0 &&
      volume.FileBytes < std::max<std::int64_t>(mediumBlocks, 1) * Block &&
      volume.FileBytes <= std::max(volume.UsedEnd, std::int64_t{1}) * Block) {
    volume.LooksLike = "a single file with its own LIF header (import it rather than mount it)";
    return;
  }
  volume.Verdict = LifVerdict::LifVolume;
}

}  // namespace

LifVolume ReadLifVolume(const MediumReader& medium, std::int64_t mediumBlocks) {
  LifVolume volume;
  // A negative length from the reader is taken as 0.
  volume.FileBytes = std::max<std::int64_t>(0, medium.Length());
  volume.TotalBlocks = std::max<std::int64_t>(0, mediumBlocks);
  // False means the verdict is final: EmptyMedium, or NotLif with LooksLike set.
  if (!ReadLabel(medium, mediumBlocks, volume)) return volume;
  ReadDirectory(medium, volume);
  GiveVerdict(mediumBlocks, volume);
  return volume;
}

const char* LifTypeName(std::uint16_t type) {
  static const struct {
    std::uint16_t First, Last;
    const char* Name;
  } names[] = {
      {0x0001, 0x0001, "text"},
      {0x00FF, 0x00FF, "HP-71 LEX, disabled"},
      {0xE040, 0xE040, "HP-41 write-all"},
      {0xE050, 0xE050, "HP-41 key assignments"},
      {0xE052, 0xE052, "HP-75 text"},
      {0xE053, 0xE053, "HP-75 appointments"},
      {0xE058, 0xE058, "HP-75 data"},
      {0xE060, 0xE060, "HP-41 status"},
      {0xE070, 0xE070, "HP-41 X-memory or ROM"},
      {0xE080, 0xE080, "HP-41 program"},
      {0xE088, 0xE088, "HP-75 BASIC"},
      {0xE089, 0xE089, "HP-75 LEX"},
      {0xE08A, 0xE08A, "HP-75 worksheet"},
      {0xE0D0, 0xE0D0, "HP-41 data"},
      {0xE0F0, 0xE0F1, "HP-71 data"},
      {0xE204, 0xE207, "HP-71 binary"},
      {0xE208, 0xE20B, "HP-71 LEX"},
      {0xE20C, 0xE20D, "HP-71 key assignments"},
      {0xE214, 0xE217, "HP-71 BASIC"},
      {0xE218, 0xE218, "HP-71 Forth"},
      {0xE21C, 0xE21C, "HP-71 ROM"},
  };
  // Rows are inclusive ranges, scanned in order, and the first match wins.
  for (const auto& n : names)
    if (type >= n.First && type <= n.Last) return n.Name;
  return "";
}

std::string LifTypeText(std::uint16_t type) {
  char hex[8];
  // Four upper-case hex digits; the 8-byte buffer holds them and the terminator.
  std::snprintf(hex, sizeof hex, "%04X", type);
  const std::string name = LifTypeName(type);
  return name.empty() ? std::string(hex) : std::string(hex) + " " + name;
}

std::string LifDateText(const std::array<std::uint8_t, 6>& date) {
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const int high = date[i] >> 4, low = date[i] & 0x0F;
    // Any nibble above 9 makes the whole date malformed, so an all-0xFF date gives "".
    if (high > 9 || low > 9) return "";
    v[i] = high * 10 + low;
  }
  // The two-digit year pivots at 70: 69 reads as 2069, 70 as 1970.
  const int year = v[0] < 70 ? 2000 + v[0] : 1900 + v[0];
  // Days up to 31 are accepted in any month. Seconds are range-checked but not printed.
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, v[1], v[2], v[3], v[4]);
  return text;
}

}  // namespace hpil
