// Changes to a LIF volume: import a file, purge, rename, pack, initialise.
//
// Every change leaves the volume as it was or with the change complete,
// whatever moment a crash or a full disk comes. An import, a purge or a
// rename writes the data blocks first, syncs, and only then the directory
// block that names them; an end mark that moves into the next directory
// block is written (and synced) before the entry that needs it; a
// replacement writes the new copy first and purges the old entry last (in
// the same directory write when both lie in one block). Pack and initialise
// build the new volume whole and replace the medium in one step.
//
// The writer reads the volume with the reader and trusts none of its fields:
// it writes only inside the medium and the directory as read, never over the
// label, the directory or another file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/LifVolume.h"
#include "devices/TapeMedium.h"

namespace hpil {

// What a change did: an empty Error when it is done, else the reason it was
// refused or failed (the volume then holds its old contents).
struct LifResult {
  std::string Error;
  std::vector<std::string> Warnings;
  std::string Note;  // what was done, in a few words, for the user

  bool Done() const { return Error.empty(); }
};

// The result, with the system's reason added to a failure when the medium
// knows why its last write failed ("cannot write the directory: No space
// left on device").
LifResult WithWriteReason(LifResult result, const MediumWriter& medium);

using LifDate = std::array<std::uint8_t, 6>;  // packed BCD: YY MM DD hh mm ss
// The host's local time as a LIF date.
LifDate LifDateNow();

// A file ready to import: its 32-byte directory entry (the start block is
// set by the import) and its blocks.
struct LifFile {
  std::array<std::uint8_t, LifEntry::Size> Entry{};
  std::vector<std::uint8_t> Data;  // a whole number of blocks

  std::string Name() const;  // trailing blanks removed
  std::uint16_t Type() const;
};

// The file held by a one-file LIF (a volume label, a directory naming one
// file, its blocks); nothing, with the reason, for anything else.
std::optional<LifFile> ParseOneFileLif(const std::vector<std::uint8_t>& bytes, std::string& reason);

// A file name: 1 to 10 characters, an upper-case letter first, then
// upper-case letters, digits or '_'. Returns "" or why the name is refused;
// warnings gets a line when the HP-41 (7) or the HP-71 (8) cannot type it.
std::string CheckLifName(const std::string& name, std::vector<std::string>* warnings = nullptr);
// A volume label: the same rule, 1 to 6 characters.
std::string CheckLifLabel(const std::string& label);

// mediumBlocks: the blocks the drive formats on this image (MediumBlocksFor).
LifResult ImportLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const LifFile& file, bool replace);
LifResult PurgeLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const std::string& name);
LifResult RenameLifFile(MediumWriter& medium, std::int64_t mediumBlocks, const std::string& from,
                        const std::string& to);
// Moves the files down over purged and free gaps, in directory order, so
// that the free space is one piece at the end; purged entries go.
LifResult PackLifVolume(MediumWriter& medium, std::int64_t mediumBlocks);

enum class LifMediumKind { Cassette, Disk };
struct LifMediumShape {
  std::int64_t Blocks;
  std::uint32_t Tracks, Surfaces, Sectors;
  std::uint32_t DirectoryStart, DirectoryBlocks;
};
// The cassette: 512 blocks (2 tracks, 1 surface, 256 blocks a track); the
// larger medium: 2464 blocks (77, 2, 16). The directory starts at block 2.
LifMediumShape ShapeOf(LifMediumKind kind);
// The medium whose size the drive gives an image of length bytes.
LifMediumKind MediumKindFor(std::int64_t length);
// Replaces the medium by an empty volume named label, as long as the medium
// (a longer image is cut, so that the drive keeps the geometry).
LifResult InitLifVolume(MediumWriter& medium, LifMediumKind kind, const std::string& label, const LifDate& date);

// The live entry named name (trailing blanks ignored), or nothing.
std::optional<LifEntry> FindLifFile(const LifVolume& volume, const std::string& name);

}  // namespace hpil
