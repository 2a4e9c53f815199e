/*
 * Changes a LIF volume in place: import, purge, rename, pack and initialise, plus parsing a
 * one-file LIF and checking names. Each change starts with OpenVolume, which rereads the volume
 * and accepts only a LIF volume with a whole directory. Each operation reports through LifResult's
 * Error, Note and Warnings. Directory edits use RewriteDirectoryBlock, a read-modify-write of one
 * 256-byte block followed by Sync. Data, end mark, new entry and old entry are written in an order
 * chosen so that a failure between writes leaves entries naming only data already written. Pack
 * and initialise build a whole image in memory and hand it to ReplaceAll.
 */
#include "devices/LifWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "devices/LifLayout.h"
#include "host/SystemReason.h"

namespace hpil {

namespace {

constexpr int Block = lif::BlockSize;
// Pack reads the whole image into memory; no medium of this drive comes near.
constexpr std::int64_t MaxPackBytes = 64 * 1024 * 1024;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Blocks(std::int64_t n) { return std::to_string(n) + (n == 1 ? " block" : " blocks"); }

// Only ASCII A to Z count, whatever the locale.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The volume on medium, or the reason it cannot be changed.
std::optional<LifVolume> OpenVolume(const MediumWriter& medium, std::int64_t mediumBlocks, LifResult& result) {
  LifVolume volume = ReadLifVolume(medium, mediumBlocks);
  if (volume.Verdict == LifVerdict::EmptyMedium) {
    result.Error = "the medium is empty: initialise it (or format it from the calculator) first";
    return std::nullopt;
  }
  if (volume.Verdict != LifVerdict::LifVolume) {
    result.Error = "the medium is " + volume.Summary();
    return std::nullopt;
  }
  // With a cut-short directory, the end mark and the free slots are unknown, so nothing is
  // changed.
  if (volume.DirectoryCutShort) {
    result.Error = "the directory runs past the end of the image; the volume is left as it is";
    return std::nullopt;
  }
  return volume;
}

// Directory slots as the reader saw them: those inside the file and the
// reader's bound.
std::int64_t SlotsRead(const LifVolume& volume) {
  // Uses the same bound as ReadDirectory, so slot numbers here match each entry's Index.
  return std::min<std::int64_t>(std::int64_t{volume.DirectoryBlocks} * lif::EntriesPerBlock, LifVolume::MaxSlots);
}
// FreeEntries counts the mark and every slot after it. With 16 slots and FreeEntries 13, the mark
// is at slot 3. Without a mark it is one past the last slot.
std::int64_t EndMarkSlot(const LifVolume& volume) { return SlotsRead(volume) - volume.FreeEntries; }
std::int64_t SlotOffset(const LifVolume& volume, std::int64_t slot) {
  // Directory at block 2, slot 9: 512 + 288 = 800.
  return std::int64_t{volume.DirectoryStart} * Block + slot * lif::entry::Size;
}
bool SlotOnFile(const LifVolume& volume, std::int64_t slot) {
  // The slot exists only if the reader counted it and its 32 bytes lie wholly in the file.
  return slot < SlotsRead(volume) && SlotOffset(volume, slot) + lif::entry::Size <= volume.FileBytes;
}

bool Overlap(std::int64_t aStart, std::int64_t aBlocks, std::int64_t bStart, std::int64_t bBlocks) {
  // Extents are half-open, and an empty one overlaps nothing. 5 plus 3 blocks and 8 plus 2 blocks
  // do not overlap.
  return aBlocks > 0 && bBlocks > 0 && aStart < bStart + bBlocks && bStart < aStart + aBlocks;
}

// True when blocks from start lie on the medium, clear of the label, the
// directory and every entry but the one in slot `except`.
bool ExtentFree(const LifVolume& volume, std::int64_t start, std::int64_t blocks, int except) {
  // start < 2 keeps the label block and block 1 clear.
  if (start < 2 || start + blocks > volume.TotalBlocks) return false;
  if (Overlap(start, blocks, volume.DirectoryStart, volume.DirectoryBlocks)) return false;
  // Purged files count because their blocks are still held. except lets a purged slot give up its
  // own extent.
  for (const auto* list : {&volume.Entries, &volume.PurgedFiles})
    for (const LifEntry& e : *list)
      if (e.Index != except && Overlap(start, blocks, e.StartBlock, e.Blocks)) return false;
  return true;
}

// Changes the directory slots of one block (edit gets the block's bytes
// and its first slot), writes the block back and syncs.
template <typename Edit>
bool RewriteDirectoryBlock(MediumWriter& medium, const LifVolume& volume, std::int64_t slot, Edit edit) {
  // First slot of the block holding slot, e.g. slot 13 gives 8.
  const std::int64_t first = slot - slot % lif::EntriesPerBlock;
  const std::int64_t offset = SlotOffset(volume, first);
  std::uint8_t block[Block];
  const std::size_t got = medium.ReadAt(offset, block, sizeof block);
  const std::size_t slotEnd = static_cast<std::size_t>((slot - first + 1) * lif::entry::Size);
  // The read must reach the end of the target slot. A short last block is written back only as far
  // as it was read, so the file does not grow.
  if (got < slotEnd) return false;
  edit(block, first);
  return medium.WriteAt(offset, block, got) && medium.Sync();
}

std::uint8_t* SlotIn(std::uint8_t* block, std::int64_t first, std::int64_t slot) {
  return block + (slot - first) * lif::entry::Size;
}

void PutEndMark(std::uint8_t* e) { std::fill(e, e + lif::entry::Size, 0xFF); }

// Slots 7 and 8 lie in different blocks.
bool SameBlock(std::int64_t a, std::int64_t b) { return a / lif::EntriesPerBlock == b / lif::EntriesPerBlock; }

std::string NameField(const std::string& name) {
  // The name is cut to ten characters and blank-filled.
  std::string field = name.substr(0, lif::entry::NameSize);
  field.resize(lif::entry::NameSize, ' ');
  return field;
}

// v must be 0 to 99, e.g. 59 gives 0x59.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

}  // namespace

LifResult WithWriteReason(LifResult result, const MediumWriter& medium) {
  // The system's reason is appended only on failure, and only when the medium recorded an error
  // code.
  if (!result.Done() && medium.Error() != 0) result.Error += ": " + SystemReason(medium.Error());
  return result;
}

LifDate LifDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_mon counts from 0. A leap second 60 folds to 0, so every field stays a valid BCD pair.
  return {Bcd(t.tm_year % 100), Bcd(t.tm_mon + 1), Bcd(t.tm_mday), Bcd(t.tm_hour), Bcd(t.tm_min), Bcd(t.tm_sec % 60)};
}

std::string LifFile::Name() const {
  // Unlike the reader's Printable, no byte is replaced; only trailing blanks go.
  std::string name(Entry.begin() + lif::entry::Name, Entry.begin() + lif::entry::Name + lif::entry::NameSize);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::uint16_t LifFile::Type() const { return lif::Be16(Entry.data() + lif::entry::Type); }

std::optional<LifFile> ParseOneFileLif(const std::vector<std::uint8_t>& bytes, std::string& reason) {
  const MemoryMedium medium(bytes);
  // The buffer is one whole medium, rounded up: 1800 bytes give 8 blocks, never fewer than 1.
  const std::int64_t blocks = std::max<std::int64_t>(1, static_cast<std::int64_t>(bytes.size() + Block - 1) / Block);
  const LifVolume volume = ReadLifVolume(medium, blocks);
  // The verdict is not checked, since ReadLifVolume calls a one-file LIF NotLif. This refuses only
  // a buffer where no label name, directory length or entry was read.
  if (volume.Label.empty() && volume.DirectoryBlocks == 0 && volume.Entries.empty()) {
    reason = "it is not a LIF file (" + volume.Summary() + ")";
    return std::nullopt;
  }
  // Exactly one live file is needed; purged entries are ignored.
  if (volume.Entries.size() != 1) {
    reason = volume.Entries.empty() ? "it holds no file"
                                    : "it holds " + std::to_string(volume.Entries.size()) +
                                          " files; only a one-file LIF can be imported";
    return std::nullopt;
  }
  const LifEntry& entry = volume.Entries.front();
  // Not PastEnd means the file's blocks lie inside bytes, so the copy below stays in the buffer.
  if (entry.PastEnd) {
    reason = "it is cut short: the file's blocks run past its end";
    return std::nullopt;
  }
  LifFile file;
  // Raw keeps the old start block; ImportLifFile rewrites the start and the length.
  file.Entry = entry.Raw;
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(entry.StartBlock) * Block;
  file.Data.assign(from, from + static_cast<std::ptrdiff_t>(entry.Bytes()));
  if (file.Name().empty()) {
    reason = "the file in it has no name";
    return std::nullopt;
  }
  return file;
}

std::string CheckLifName(const std::string& name, std::vector<std::string>* warnings) {
  // Rules are checked in order, and the first one broken is the reason.
  if (name.empty() || name.size() > 10) return "a file name has 1 to 10 characters";
  if (!IsUpper(name[0])) return "a file name begins with an upper-case letter (A to Z)";
  for (char c : name)
    if (!IsUpper(c) && !(c >= '0' && c <= '9') && c != '_')
      return "a file name holds only upper-case letters, digits and '_'";
  // Only valid names get warnings. Eight characters warn for the HP-41; nine or ten warn for both.
  if (warnings != nullptr && name.size() > 7)
    warnings->push_back(Quoted(name) + " is longer than the HP-41 can type (7 characters)" +
                        (name.size() > 8 ? " or the HP-71 (8)" : ""));
  return "";
}

std::string CheckLifLabel(const std::string& label) {
  if (label.empty() || label.size() > 6) return "a volume label has 1 to 6 characters";
  const std::string reason = CheckLifName(label);
  if (reason.empty()) return "";
  // Reuses the name rules and swaps the subject, so "a file name begins…" becomes "a volume label
  // begins…". The own length check comes first.
  return "a volume label" + reason.substr(std::string("a file name").size());
}

std::optional<LifEntry> FindLifFile(const LifVolume& volume, const std::string& name) {
  std::string wanted = name;
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  for (const LifEntry& e : volume.Entries)
    if (e.Name == wanted) return e;
  return std::nullopt;
}

LifResult ImportLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const LifFile& file, bool replace) {
  LifResult result;
  const auto volume = OpenVolume(medium, mediumBlocks, result);
  if (!volume) return result;
  const std::string name = file.Name();
  // PlainToLifText and ParseOneFileLif both give whole blocks.
  if (file.Data.size() % Block != 0) {
    result.Error = "the file's data is not a whole number of blocks";
    return result;
  }
  const std::int64_t blocks = static_cast<std::int64_t>(file.Data.size() / Block);

  // A live file of the same name (the ten bytes of the name as they stand).
  std::optional<LifEntry> old;
  for (const LifEntry& e : volume->Entries)
    if (std::equal(e.Raw.begin(), e.Raw.begin() + lif::entry::NameSize, file.Entry.begin())) old = e;
  if (old && !replace) {
    result.Error = "a file named " + Quoted(name) + " is already on the tape";
    return result;
  }

  // The first purged entry large enough, or else after the last file.
  std::int64_t slot = -1, start = 0;
  for (const LifEntry& p : volume->PurgedFiles) {
    // The purged entry's length must fit the file, and no other entry, purged or live, may overlap
    // the part used. The slot and its start block are both reused.
    if (p.Blocks >= blocks && ExtentFree(*volume, p.StartBlock, blocks, p.Index)) {
      slot = p.Index;
      start = p.StartBlock;
      break;
    }
  }
  const bool atEnd = slot < 0;
  if (atEnd) {
    // The new entry takes the end mark's slot, and the mark moves to the next slot.
    slot = EndMarkSlot(*volume);
    const std::int64_t next = slot + 1;
    // With 2 directory blocks, slot 15 is the last. Filling it leaves the directory without an end
    // mark.
    const bool lastSlot = next == std::int64_t{volume->DirectoryBlocks} * lif::EntriesPerBlock;
    // Refused without an end mark, or when this slot or the mark's next slot is not in the file.
    if (!volume->EndMark || !SlotOnFile(*volume, slot) || (!lastSlot && !SlotOnFile(*volume, next))) {
      result.Error = "the directory is full; purge a file and pack the tape";
      return result;
    }
    // Appends after everything, purged files included, and never before block 2.
    start = std::max<std::int64_t>(volume->UsedEnd, 2);
    if (start + blocks > volume->TotalBlocks || !ExtentFree(*volume, start, blocks, -1)) {
      const std::int64_t free = std::max<std::int64_t>(0, volume->TotalBlocks - start);
      result.Error = Quoted(name) + " needs " + Blocks(blocks) + "; the tape has " + Blocks(free) + " free";
      if (volume->PurgedBlocks > 0) result.Error += " and " + Blocks(volume->PurgedBlocks) + " in purged files (pack it)";
      return result;
    }
  }

  // The data first, on the disk before any entry names it.
  if (blocks > 0 && !(medium.WriteAt(start * Block, file.Data.data(), file.Data.size()) && medium.Sync())) {
    result.Error = "cannot write the file's blocks";
    return result;
  }
  std::array<std::uint8_t, LifEntry::Size> entry = file.Entry;
  lif::PutBe32(entry.data() + lif::entry::Start, static_cast<std::uint32_t>(start));
  lif::PutBe32(entry.data() + lif::entry::Blocks, static_cast<std::uint32_t>(blocks));
  const std::int64_t next = slot + 1;
  // When appending into the last slot, no mark follows.
  const bool moveMark = atEnd && SlotOnFile(*volume, next);
  // An end mark that moves into the next block goes there before the entry.
  if (moveMark && !SameBlock(slot, next) &&
      !RewriteDirectoryBlock(medium, *volume, next,
                             [&](std::uint8_t* b, std::int64_t first) { PutEndMark(SlotIn(b, first, next)); })) {
    result.Error = "cannot write the directory";
    return result;
  }
  // When the old copy shares the block, one write adds the new entry and purges the old one
  // together.
  const bool purgeWith = old && SameBlock(old->Index, slot);
  if (!RewriteDirectoryBlock(medium, *volume, slot, [&](std::uint8_t* b, std::int64_t first) {
        std::copy(entry.begin(), entry.end(), SlotIn(b, first, slot));
        if (moveMark && SameBlock(slot, next)) PutEndMark(SlotIn(b, first, next));
        if (purgeWith) lif::PutBe16(SlotIn(b, first, old->Index) + lif::entry::Type, lif::PurgedType);
      })) {
    result.Error = "cannot write the directory";
    return result;
  }
  // The old copy goes last, once the new one is named.
  if (old && !purgeWith &&
      !RewriteDirectoryBlock(medium, *volume, old->Index, [&](std::uint8_t* b, std::int64_t first) {
        lif::PutBe16(SlotIn(b, first, old->Index) + lif::entry::Type, lif::PurgedType);
      })) {
    result.Error = "the new copy of " + Quoted(name) + " is written, but the old one could not be purged";
    return result;
  }
  // The reason is dropped; only the length warnings are kept.
  CheckLifName(name, &result.Warnings);
  result.Note = (old ? "replaced " : "imported ") + Quoted(name) + " (" + Blocks(blocks) + " from block " +
                std::to_string(start) + ")";
  return result;
}

LifResult PurgeLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const std::string& name) {
  LifResult result;
  const auto volume = OpenVolume(medium, mediumBlocks, result);
  if (!volume) return result;
  const auto entry = FindLifFile(*volume, name);
  if (!entry) {
    result.Error = "no file named " + Quoted(name) + " on the tape";
    return result;
  }
  if (!RewriteDirectoryBlock(medium, *volume, entry->Index, [&](std::uint8_t* b, std::int64_t first) {
        // Only the type word changes. Name, start and length remain, so the blocks stay held until
        // they are reused or packed.
        lif::PutBe16(SlotIn(b, first, entry->Index) + lif::entry::Type, lif::PurgedType);
      })) {
    result.Error = "cannot write the directory";
    return result;
  }
  result.Note = "purged " + Quoted(entry->Name) + "; its " + Blocks(entry->Blocks) +
                " are free for a file of that size, or for any once the tape is packed";
  return result;
}

LifResult RenameLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const std::string& from,
                        const std::string& to) {
  LifResult result;
  // The new name is checked before the medium is read.
  result.Error = CheckLifName(to, &result.Warnings);
  if (!result.Done()) return result;
  const auto volume = OpenVolume(medium, mediumBlocks, result);
  if (!volume) return result;
  const auto entry = FindLifFile(*volume, from);
  if (!entry) {
    result.Error = "no file named " + Quoted(from) + " on the tape";
    return result;
  }
  const auto other = FindLifFile(*volume, to);
  // Renaming a file to its own name is allowed.
  if (other && other->Index != entry->Index) {
    result.Error = "a file named " + Quoted(to) + " is already on the tape";
    return result;
  }
  const std::string field = NameField(to);
  if (!RewriteDirectoryBlock(medium, *volume, entry->Index, [&](std::uint8_t* b, std::int64_t first) {
        // Only the ten name bytes change, blank-filled.
        std::memcpy(SlotIn(b, first, entry->Index) + lif::entry::Name, field.data(), field.size());
      })) {
    result.Error = "cannot write the directory";
    return result;
  }
  result.Note = "renamed " + Quoted(entry->Name) + " to " + Quoted(to);
  return result;
}

LifResult PackLifVolume(MediumWriter& medium, std::int64_t mediumBlocks) {
  LifResult result;
  const auto volume = OpenVolume(medium, mediumBlocks, result);
  if (!volume) return result;
  const std::int64_t directoryEnd = std::int64_t{volume->DirectoryStart} + volume->DirectoryBlocks;
  // Also refuses a directory that reaches past the medium.
  if (volume->FileBytes > MaxPackBytes || directoryEnd > volume->TotalBlocks) {
    result.Error = "the volume is larger than any tape; it is left as it is";
    return result;
  }
  // Every file must lie after the directory, on the medium, apart from the others.
  std::vector<LifEntry> files = volume->Entries;
  // A sorted copy is used for the checks, while files keeps directory order for the rewrite.
  std::vector<LifEntry> byStart = files;
  std::sort(byStart.begin(), byStart.end(),
            [](const LifEntry& a, const LifEntry& b) { return a.StartBlock < b.StartBlock; });
  // Each file against the furthest end of those before it: an empty entry in
  // between must not hide an overlap.
  std::int64_t furthestEnd = directoryEnd;
  // furthestEnd is the largest end so far. With A at 5 to 10 and C from 8, C overlaps even with a
  // zero-length entry between them. Zero-length entries are skipped.
  for (const LifEntry& e : byStart) {
    if (e.Blocks == 0) continue;
    // A file must start at or after the directory's end and end within the image and the medium.
    const bool outside = e.StartBlock < directoryEnd || e.PastEnd || e.EndBlock() > volume->TotalBlocks;
    const bool overlaps = !outside && e.StartBlock < furthestEnd;
    furthestEnd = std::max(furthestEnd, e.EndBlock());
    if (outside || overlaps) {
      result.Error = "file " + Quoted(e.Name) + (outside ? " lies outside the data area" : " overlaps another") +
                     "; the volume is left as it is";
      return result;
    }
  }

  std::vector<std::uint8_t> old(static_cast<std::size_t>(volume->FileBytes));
  if (medium.ReadAt(0, old.data(), old.size()) != old.size()) {
    result.Error = "cannot read the image";
    return result;
  }
  // Starting from a copy keeps the label, block 1 and anything past the used area.
  std::vector<std::uint8_t> packed = old;
  // Files go back to back from the directory's end, in directory order. With the directory ending
  // at 3, files of 4 and 6 blocks start at 3 and 7.
  std::int64_t next = directoryEnd;
  // Purged entries alone force a rewrite, because dropping them changes the directory.
  bool moved = volume->PurgedEntries > 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    LifEntry& e = files[i];
    const std::int64_t start = next;
    if (e.Blocks > 0) {
      // Checked above; kept as a guard, since a copy past either end would
      // write outside the buffers.
      if (e.EndBlock() * Block > static_cast<std::int64_t>(old.size()) ||
          (next + e.Blocks) * Block > static_cast<std::int64_t>(packed.size())) {
        result.Error = "file " + Quoted(e.Name) + " lies outside the data area; the volume is left as it is";
        return result;
      }
      // Copying from old into a separate buffer means an earlier copy cannot overwrite a source
      // not yet moved.
      std::copy(old.begin() + e.StartBlock * Block, old.begin() + e.EndBlock() * Block, packed.begin() + next * Block);
    }
    next += e.Blocks;
    // An entry also counts as moved when its slot changes, for example when a purged slot before
    // it is dropped.
    moved = moved || start != e.StartBlock || e.Index != static_cast<int>(i);
    // Only the Raw start block is updated; Index is left as it was.
    lif::PutBe32(e.Raw.data() + lif::entry::Start, static_cast<std::uint32_t>(start));
  }
  if (!moved) {
    result.Note = "the tape is packed already";
    return result;
  }
  // The freed blocks read as a formatted medium.
  const std::int64_t clearEnd = std::min(volume->UsedEnd * Block, volume->FileBytes);
  if (next * Block < clearEnd) std::fill(packed.begin() + next * Block, packed.begin() + clearEnd, 0xFF);
  // The directory: the files in their order, the end mark, unused slots.
  for (std::int64_t slot = 0; SlotOnFile(*volume, slot); ++slot) {
    std::uint8_t* e = packed.data() + SlotOffset(*volume, slot);
    if (slot < static_cast<std::int64_t>(files.size()))
      std::copy(files[slot].Raw.begin(), files[slot].Raw.end(), e);
    else
      PutEndMark(e);
  }
  if (!medium.ReplaceAll(packed)) {
    result.Error = "cannot write the packed volume";
    return result;
  }
  result.Note = "packed: " + Blocks(volume->TotalBlocks - next) + " free in one piece at the end";
  return result;
}

LifMediumShape ShapeOf(LifMediumKind kind) {
  // There are only two shapes: any kind other than Disk gets the cassette's.
  if (kind == LifMediumKind::Disk) return {LargeMediumBlocks, 77, 2, 16, 2, 30};
  return {CassetteBlocks, 2, 1, 256, 2, 14};
}

LifMediumKind MediumKindFor(std::int64_t length) {
  // Only a length that maps to the large medium's block count picks Disk.
  return MediumBlocksFor(length) == LargeMediumBlocks ? LifMediumKind::Disk : LifMediumKind::Cassette;
}

LifResult InitLifVolume(MediumWriter& medium, LifMediumKind kind, const std::string& label, const LifDate& date) {
  LifResult result;
  result.Error = CheckLifLabel(label);
  if (!result.Done()) return result;
  const LifMediumShape shape = ShapeOf(kind);
  // Starting at 0xFF makes every directory slot read as an end mark and the data area read as
  // unwritten.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(shape.Blocks) * Block, 0xFF);
  std::fill(bytes.begin(), bytes.begin() + 2 * Block, 0x00);  // the label, and block 1 kept clear
  std::uint8_t* v = bytes.data();
  lif::PutBe16(v + lif::label::Id, lif::VolumeId);
  // CheckLifLabel already limits the label to six characters, so the cut only removes NameField's
  // extra blanks.
  const std::string name = NameField(label).substr(0, lif::label::NameSize);
  std::memcpy(v + lif::label::Name, name.data(), name.size());
  lif::PutBe32(v + lif::label::DirectoryStart, shape.DirectoryStart);
  lif::PutBe16(v + lif::label::System, lif::SystemId);
  lif::PutBe32(v + lif::label::DirectoryBlocks, shape.DirectoryBlocks);
  lif::PutBe16(v + lif::label::Version, 1);
  lif::PutBe32(v + lif::label::Tracks, shape.Tracks);
  lif::PutBe32(v + lif::label::Surfaces, shape.Surfaces);
  lif::PutBe32(v + lif::label::Sectors, shape.Sectors);
  std::copy(date.begin(), date.end(), v + lif::label::Date);
  // The whole image is replaced, so every file on it is lost.
  if (!medium.ReplaceAll(bytes)) {
    result.Error = "cannot write the new volume";
    return result;
  }
  result.Note = "initialised " + Quoted(label) + " as " +
                (kind == LifMediumKind::Disk ? "the larger medium" : "a cassette") + ": " + Blocks(shape.Blocks) +
                ", the directory at block " + std::to_string(shape.DirectoryStart) + ", " +
                Blocks(shape.DirectoryBlocks) + " long (" +
                std::to_string(shape.DirectoryBlocks * lif::EntriesPerBlock) + " entries)";
  return result;
}

}  // namespace hpil
