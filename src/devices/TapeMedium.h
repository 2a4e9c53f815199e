// A read-only view of a tape medium: its length and positioned reads. The
// LIF reader works on this view, so it runs on the drive's open image (under
// the drive's lock), on bytes in memory (tests, fuzzing) or on any file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hpil {

class MediumReader {
 public:
  virtual ~MediumReader() = default;
  // Length of the medium in bytes.
  virtual std::int64_t Length() const = 0;
  // Reads up to size bytes at offset into into; returns how many were read
  // (fewer at the end of the medium, 0 past it or on a failure).
  virtual std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const = 0;
};

// A medium held in memory.
class MemoryMedium : public MediumReader {
 public:
  explicit MemoryMedium(const std::uint8_t* data, std::size_t size) : Data_(data), Size_(size) {}
  explicit MemoryMedium(const std::vector<std::uint8_t>& bytes) : MemoryMedium(bytes.data(), bytes.size()) {}

  std::int64_t Length() const override { return static_cast<std::int64_t>(Size_); }
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= Size_) return 0;
    const std::size_t n = std::min(size, Size_ - static_cast<std::size_t>(offset));
    if (n > 0) std::memcpy(into, Data_ + offset, n);
    return n;
  }

 private:
  const std::uint8_t* Data_;
  std::size_t Size_;
};

// An open file, read with pread; never written.
class FileMedium : public MediumReader {
 public:
  // fd stays owned by the caller.
  explicit FileMedium(int fd);
  std::int64_t Length() const override { return Length_; }
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const override;

 private:
  int Fd_;
  std::int64_t Length_ = 0;
};

}  // namespace hpil
