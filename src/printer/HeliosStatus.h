// The thermal printer's 16-bit status word, shared by the loop thread (device,
// line intake) and the window thread (keys, mode switch, renderer). Changed
// only by atomic set, clear and store.
#pragma once

#include <atomic>
#include <cstdint>

namespace hpil {

namespace helios {
constexpr std::uint16_t LowerCase = 0x0001;
constexpr std::uint16_t ColumnMode = 0x0002;
constexpr std::uint16_t DoubleWide = 0x0004;
constexpr std::uint16_t RightJustify = 0x0008;
constexpr std::uint16_t RawCharSet = 0x0010;
constexpr std::uint16_t AfterReset = 0x0060;  // bits 5 and 6, always set by a reset
constexpr std::uint16_t EndOfLine = 0x0080;
constexpr std::uint16_t PrintKey = 0x0200;
constexpr std::uint16_t AdvanceKey = 0x0400;
constexpr std::uint16_t TraceMode = 0x1000;
constexpr std::uint16_t NormalMode = 0x2000;
constexpr std::uint16_t ServiceRequest = 0x4000;
}  // namespace helios

class HeliosStatusWord {
 public:
  std::uint16_t Load() const { return Word_.load(); }
  bool Has(std::uint16_t mask) const { return (Word_.load() & mask) != 0; }
  void Set(std::uint16_t mask) { Word_.fetch_or(mask); }
  void Clear(std::uint16_t mask) { Word_.fetch_and(static_cast<std::uint16_t>(~mask)); }
  // Clears the bits and returns the word as it was just before, in one step,
  // so a bit set meanwhile by the other thread is either reported or kept.
  std::uint16_t FetchClear(std::uint16_t mask) {
    return Word_.fetch_and(static_cast<std::uint16_t>(~mask));
  }
  void Store(std::uint16_t value) { Word_.store(value); }
  // Clears some bits and sets others in one step.
  void Change(std::uint16_t clear, std::uint16_t set) {
    std::uint16_t word = Word_.load();
    while (!Word_.compare_exchange_weak(
        word, static_cast<std::uint16_t>((word & static_cast<std::uint16_t>(~clear)) | set))) {
    }
  }

 private:
  std::atomic<std::uint16_t> Word_{0};
};

}  // namespace hpil
