// Reads what a tape image holds: the LIF volume label, the directory and the
// free space, and a verdict on whether the file is a tape medium at all.
//
// The layout: block 0 holds the volume label (identifier 0x8000, a
// six-character name, the directory's start block and length in 256-byte
// blocks, the medium's tracks, surfaces and sectors); the directory is a run
// of 32-byte entries (ten-character name, file type, start block, length in
// blocks, packed BCD date, volume flags, four implementation bytes). Type
// 0xFFFF ends the directory, type 0 marks a purged entry.
//
// The reader only reads, never past the medium's length, and trusts no field:
// any bytes give a verdict, never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/TapeMedium.h"

namespace hpil {

struct LifEntry {
  static constexpr int Size = 32;

  int Index = 0;  // slot in the directory, from 0
  std::string Name;  // trailing blanks removed; unprintable bytes shown as '?'
  std::uint16_t Type = 0;
  std::uint32_t StartBlock = 0;
  std::uint32_t Blocks = 0;
  std::array<std::uint8_t, 6> Date{};  // packed BCD: YY MM DD hh mm ss
  std::array<std::uint8_t, Size> Raw{};  // the entry as it stands on the medium
  bool PastEnd = false;  // the file's blocks run past the end of the image

  std::int64_t Bytes() const { return std::int64_t{Blocks} * 256; }
  std::int64_t EndBlock() const { return std::int64_t{StartBlock} + Blocks; }
};

enum class LifVerdict { LifVolume, EmptyMedium, NotLif, NoImage };

struct LifVolume {
  static constexpr int BlockSize = 256;
  // Directory slots read at most: far more than any medium of this drive
  // holds, and a bound on what a damaged label can make the reader do.
  static constexpr std::int64_t MaxSlots = 1 << 16;

  LifVerdict Verdict = LifVerdict::NotLif;
  // For NotLif: what the file looks like instead, e.g. "a text file".
  std::string LooksLike;
  // Remarks on a volume that is readable but not quite sound.
  std::vector<std::string> Notes;

  std::int64_t FileBytes = 0;  // the image file's length
  std::string Label;
  std::uint32_t DirectoryStart = 0;
  std::uint32_t DirectoryBlocks = 0;
  std::vector<LifEntry> Entries;  // files in use, in directory order
  std::vector<LifEntry> PurgedFiles;  // purged entries, in directory order
  int PurgedEntries = 0;
  int FreeEntries = 0;  // unused slots after the end mark
  bool EndMark = false;  // false for a full directory
  bool DirectoryCutShort = false;  // the directory runs past the end of the file

  std::int64_t TotalBlocks = 0;  // blocks of the medium
  std::int64_t UsedEnd = 0;  // first block after the directory and every file, purged ones too
  std::int64_t FreeBlocks = 0;  // from UsedEnd to the end of the medium
  std::int64_t PurgedBlocks = 0;  // held by purged files until the volume is packed

  // "LIF volume", "empty medium (format it from the calculator)", "not a LIF
  // volume", or "no image open" (the drive has no medium).
  std::string VerdictText() const;
  // The verdict in one line, with what the file looks like for NotLif.
  std::string Summary() const;
};

// Reads the volume on medium. mediumBlocks is the number of blocks the drive
// holds for this image (what a format writes); it bounds the free space and
// tells a tape image from a single file that carries a LIF header of its own.
LifVolume ReadLifVolume(const MediumReader& medium, std::int64_t mediumBlocks);

// "E080 HP-41 program"; the hexadecimal type alone when it has no name here.
std::string LifTypeText(std::uint16_t type);
// The name of a common calculator file type, or "" when it has none here.
const char* LifTypeName(std::uint16_t type);
// "2024-05-17 14:03", or "" for an empty or malformed date.
std::string LifDateText(const std::array<std::uint8_t, 6>& date);

}  // namespace hpil
