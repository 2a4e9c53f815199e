#include "devices/LifExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/WholeFile.h"

namespace hpil {

namespace {

constexpr int Block = LifVolume::BlockSize;
constexpr std::uint32_t DirectoryStart = 2;
constexpr std::uint32_t DataStart = 3;

void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v & 0xFFFF);
}

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

std::optional<std::vector<std::uint8_t>> ExportLifFile(const MediumReader& medium, const LifEntry& entry,
                                                        const std::string& label) {
  const std::int64_t dataBytes = entry.Bytes();
  const std::int64_t from = std::int64_t{entry.StartBlock} * Block;
  if (from + dataBytes > medium.Length()) return std::nullopt;
  const std::int64_t total = std::int64_t{DataStart} + entry.Blocks;

  std::vector<std::uint8_t> out(static_cast<std::size_t>(DataStart) * Block, 0x00);
  // Volume label.
  std::uint8_t* v = out.data();
  PutBe16(v, 0x8000);
  std::string name = label.substr(0, 6);
  name.resize(6, ' ');
  std::memcpy(v + 2, name.data(), 6);
  PutBe32(v + 8, DirectoryStart);
  PutBe16(v + 12, 0x1000);
  PutBe32(v + 16, 1);  // directory blocks
  PutBe16(v + 20, 1);  // LIF version 1: dates are kept
  PutBe32(v + 24, 1);  // tracks
  PutBe32(v + 28, 1);  // surfaces
  PutBe32(v + 32, total > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(total));  // blocks per track
  std::copy(entry.Date.begin(), entry.Date.end(), v + 36);
  // Directory: the entry, then end marks.
  std::uint8_t* d = out.data() + DirectoryStart * Block;
  std::fill(d, d + Block, 0xFF);
  std::copy(entry.Raw.begin(), entry.Raw.end(), d);
  PutBe32(d + 12, DataStart);
  PutBe16(d + 26, 0x8001);  // volume 1, the last one
  // The file's blocks, as they stand on the medium.
  out.resize(out.size() + static_cast<std::size_t>(dataBytes));
  if (dataBytes > 0 &&
      medium.ReadAt(from, out.data() + DataStart * Block, static_cast<std::size_t>(dataBytes)) !=
          static_cast<std::size_t>(dataBytes))
    return std::nullopt;
  return out;
}

std::string SaveFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  int error = 0;
  if (ReplaceWholeFile(path, std::string(bytes.begin(), bytes.end()), error)) return "";
  return Reason("Cannot write " + path, error);
}

std::string CreateBlankTape(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return path + " already exists; a blank tape needs a new file name";
    return Reason("Cannot create " + path, errno);
  }
  ::close(fd);
  return "";
}

}  // namespace hpil
