// Where things lie in a LIF volume: the byte offsets of the volume label's
// fields (block 0) and of a directory entry's fields, the marks that the
// directory uses, and big-endian reads and writes of its numbers. The reader,
// the writer and the one-file export all go through these names.
#pragma once

#include <cstdint>

namespace hpil::lif {

constexpr int BlockSize = 256;

// The volume label, in block 0.
namespace label {
constexpr int Id = 0;  // 16 bits: VolumeId
constexpr int Name = 2;  // six characters, blank-filled
constexpr int NameSize = 6;
constexpr int DirectoryStart = 8;  // 32 bits, in blocks
constexpr int System = 12;  // 16 bits: SystemId
constexpr int DirectoryBlocks = 16;  // 32 bits
constexpr int Version = 20;  // 16 bits: 1 keeps dates
constexpr int Tracks = 24;  // 32 bits each: the medium's geometry
constexpr int Surfaces = 28;
constexpr int Sectors = 32;
constexpr int Date = 36;  // six bytes of packed BCD
constexpr int Size = 42;  // the label's fields end here
}  // namespace label

// A directory entry, 32 bytes.
namespace entry {
constexpr int Name = 0;  // ten characters, blank-filled
constexpr int NameSize = 10;
constexpr int Type = 10;  // 16 bits
constexpr int Start = 12;  // 32 bits: first block
constexpr int Blocks = 16;  // 32 bits: length in blocks
constexpr int Date = 20;  // six bytes of packed BCD: YY MM DD hh mm ss
constexpr int DateSize = 6;
constexpr int Volume = 26;  // 16 bits: volume number and last-volume flag
constexpr int Implementation = 28;  // four bytes that belong to the file's owner
constexpr int Size = 32;
}  // namespace entry

constexpr int EntriesPerBlock = BlockSize / entry::Size;

constexpr std::uint16_t VolumeId = 0x8000;
constexpr std::uint16_t SystemId = 0x1000;
constexpr std::uint16_t EndOfDirectory = 0xFFFF;  // as a file type: no entry from here on
constexpr std::uint16_t PurgedType = 0x0000;  // as a file type: a purged file, its blocks still held
constexpr std::uint16_t TextType = 0x0001;
constexpr std::uint16_t LastVolume = 0x8001;  // volume 1, the last one

inline std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v & 0xFFFF);
}

}  // namespace hpil::lif
