// Builds small LIF volumes byte by byte for the tests: a label, directory
// entries and file data where the test puts them, nothing checked, so that
// damaged volumes are as easy to make as sound ones.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hpil::test {

class LifImage {
 public:
  static constexpr int Block = 256;

  // blocks of fill (0xFF: a formatted medium).
  explicit LifImage(int blocks, std::uint8_t fill = 0xFF) : Bytes(std::size_t(blocks) * Block, fill) {}

  // The volume label in block 0; the rest of the block is cleared.
  LifImage& Label(const std::string& name, std::uint32_t dirStart, std::uint32_t dirBlocks,
                  std::uint32_t tracks = 0, std::uint32_t surfaces = 0, std::uint32_t sectors = 0) {
    std::fill(Bytes.begin(), Bytes.begin() + Block, 0x00);
    Put16(0, 0x8000);
    PutName(2, name, 6);
    Put32(8, dirStart);
    Put16(12, 0x1000);
    Put32(16, dirBlocks);
    Put32(24, tracks);
    Put32(28, surfaces);
    Put32(32, sectors);
    DirStart_ = dirStart;
    return *this;
  }

  // Directory slot `slot` (from 0) of the directory the label names.
  LifImage& Entry(int slot, const std::string& name, std::uint16_t type, std::uint32_t start,
                  std::uint32_t blocks, std::array<std::uint8_t, 6> date = {0x24, 0x05, 0x17, 0x14, 0x03, 0x00},
                  std::array<std::uint8_t, 4> implementation = {0x00, 0x2A, 0x00, 0x20}) {
    const std::size_t at = EntryOffset(slot);
    PutName(at, name, 10);
    Put16(at + 10, type);
    Put32(at + 12, start);
    Put32(at + 16, blocks);
    std::copy(date.begin(), date.end(), Bytes.begin() + at + 20);
    Put16(at + 26, 0x8001);
    std::copy(implementation.begin(), implementation.end(), Bytes.begin() + at + 28);
    return *this;
  }
  LifImage& EndMark(int slot) {
    std::fill(Bytes.begin() + EntryOffset(slot), Bytes.begin() + EntryOffset(slot) + 32, 0xFF);
    return *this;
  }
  // Fills blocks with bytes that tell the block and the place in it.
  LifImage& Data(std::uint32_t start, std::uint32_t blocks, std::uint8_t seed) {
    for (std::size_t i = 0; i < std::size_t(blocks) * Block; ++i)
      Bytes.at(std::size_t(start) * Block + i) = static_cast<std::uint8_t>(seed + i * 7 + i / Block);
    return *this;
  }
  LifImage& Resize(std::size_t bytes) {
    Bytes.resize(bytes);
    return *this;
  }

  std::string Text() const { return std::string(Bytes.begin(), Bytes.end()); }

  std::vector<std::uint8_t> Bytes;

 private:
  std::size_t EntryOffset(int slot) const { return std::size_t(DirStart_) * Block + std::size_t(slot) * 32; }
  void Put16(std::size_t at, std::uint32_t v) {
    Bytes.at(at) = std::uint8_t(v >> 8);
    Bytes.at(at + 1) = std::uint8_t(v);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Put16(at, v >> 16);
    Put16(at + 2, v & 0xFFFF);
  }
  void PutName(std::size_t at, const std::string& name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) Bytes.at(at + i) = i < name.size() ? std::uint8_t(name[i]) : ' ';
  }
  std::uint32_t DirStart_ = 2;
};

}  // namespace hpil::test
