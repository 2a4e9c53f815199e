// A view of a tape medium: its length and positioned reads, and for the LIF
// writer positioned writes, a flush to the disk and a replacement of the
// whole medium. The LIF units work on these views, so they run on the
// drive's open image (under the drive's lock), on bytes in memory (tests,
// fuzzing) or on any file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

// A medium that can be changed. The LIF writer's order of writes and syncs
// is what keeps a volume sound across a crash, so every write goes through
// here.
class MediumWriter : public MediumReader {
 public:
  // Writes size bytes at offset; false when not all of them were written.
  virtual bool WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) = 0;
  // Forces what was written onto the disk; false on failure.
  virtual bool Sync() = 0;
  // Replaces the whole medium with bytes in one step: afterwards the medium
  // holds either its old bytes or all of the new ones. False on failure.
  virtual bool ReplaceAll(const std::vector<std::uint8_t>& bytes) = 0;
  // The system's error number of the last failed write, 0 when not known.
  virtual int Error() const { return 0; }
};

// How many blocks the drive formats on an image of length bytes: the
// cassette's 512, or 2464 for an image longer than a cassette.
constexpr std::int64_t CassetteBlocks = 512;
constexpr std::int64_t LargeMediumBlocks = 2464;
constexpr std::int64_t MediumBlocksFor(std::int64_t length) {
  return length > CassetteBlocks * 256 ? LargeMediumBlocks : CassetteBlocks;
}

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

// A changeable medium held in memory (tests, fuzzing).
class MemoryMediumWriter : public MediumWriter {
 public:
  explicit MemoryMediumWriter(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}
  std::int64_t Length() const override { return static_cast<std::int64_t>(Bytes.size()); }
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const override {
    return MemoryMedium(Bytes).ReadAt(offset, into, size);
  }
  bool WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) override {
    if (offset < 0) return false;
    const std::size_t at = static_cast<std::size_t>(offset);
    if (Bytes.size() < at + size) Bytes.resize(at + size, 0x00);
    std::memcpy(Bytes.data() + at, from, size);
    return true;
  }
  bool Sync() override { return true; }
  bool ReplaceAll(const std::vector<std::uint8_t>& bytes) override {
    Bytes = bytes;
    return true;
  }

  std::vector<std::uint8_t> Bytes;
};

// An open image file, written with pwrite and flushed with fdatasync; a
// replacement goes to a file beside it that is renamed over it, after which
// the descriptor still names the old file: whoever holds it reopens the image.
class FileMediumWriter : public MediumWriter {
 public:
  // fd stays owned by the caller; path is where the image lies.
  FileMediumWriter(int fd, std::string path);
  std::int64_t Length() const override;
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const override;
  bool WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) override;
  bool Sync() override;
  bool ReplaceAll(const std::vector<std::uint8_t>& bytes) override;

  bool Wrote() const { return Wrote_; }
  bool Replaced() const { return Replaced_; }
  int Error() const override { return Error_; }

 private:
  int Fd_;
  std::string Path_;
  bool Wrote_ = false;
  bool Replaced_ = false;
  int Error_ = 0;
};

// Opens an existing regular file as a tape image for one holder alone: the
// mode (O_RDWR or O_RDONLY) never creates the file, and an exclusive
// advisory lock makes a second opener (another drive, another program, the
// command-line tool) see it as busy (EWOULDBLOCK). Returns the descriptor,
// or -1 with the error number in error.
int OpenTapeImage(const std::string& name, int mode, int& error, std::int64_t& length);

}  // namespace hpil
