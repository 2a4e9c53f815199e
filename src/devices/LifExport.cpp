/*
 * Builds a stand-alone one-file LIF image from a single directory entry and the medium it lies on,
 * and provides two small file helpers for saving that image or starting a new tape. ExportLifFile
 * writes the label, leaves block 1 zero, writes a one-block directory and then appends the data.
 * Only the exported entry's start block and volume word are rewritten; its other fields are copied
 * as they stand. SaveFileSafely and CreateBlankTape return "" on success, or the failure with the
 * system's text for the error appended.
 */
#include "devices/LifExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/LifLayout.h"
#include "host/WholeFile.h"

namespace hpil {

namespace {

constexpr int Block = LifVolume::BlockSize;
// Block 1 stays zero between the label and the directory. Because the directory is one block long,
// the data starts at DirectoryStart + 1.
constexpr std::uint32_t DirectoryStart = 2;
constexpr std::uint32_t DataStart = 3;

using lif::PutBe16;
using lif::PutBe32;

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

std::optional<std::vector<std::uint8_t>> ExportLifFile(const MediumReader& medium, const LifEntry& entry,
                                                        const std::string& label) {
  // The check is done in 64 bits, so a start block near 2^32 cannot wrap around. For example,
  // start 10 with 4 blocks needs a medium of at least 3584 bytes.
  const std::int64_t dataBytes = entry.Bytes();
  const std::int64_t from = std::int64_t{entry.StartBlock} * Block;
  if (from + dataBytes > medium.Length()) return std::nullopt;
  // The exported image has the three header blocks plus the file's blocks, e.g. 3 + 4 = 7. This
  // count goes into the label's sector field, clamped to 32 bits.
  const std::int64_t total = std::int64_t{DataStart} + entry.Blocks;

  // The header blocks start as zero, so block 1 and the label's unused bytes read as zero.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(DataStart) * Block, 0x00);
  // Volume label.
  std::uint8_t* v = out.data();
  PutBe16(v + lif::label::Id, lif::VolumeId);
  // A label longer than six characters is cut; a shorter one is blank-filled to six.
  std::string name = label.substr(0, lif::label::NameSize);
  name.resize(lif::label::NameSize, ' ');
  std::memcpy(v + lif::label::Name, name.data(), lif::label::NameSize);
  PutBe32(v + lif::label::DirectoryStart, DirectoryStart);
  PutBe16(v + lif::label::System, lif::SystemId);
  PutBe32(v + lif::label::DirectoryBlocks, 1);
  PutBe16(v + lif::label::Version, 1);  // LIF version 1: dates are kept
  // The geometry is 1 track by 1 surface by the total sectors, so a reader that multiplies the
  // three, as ReadLifVolume does, gets the image's own block count.
  PutBe32(v + lif::label::Tracks, 1);
  PutBe32(v + lif::label::Surfaces, 1);
  PutBe32(v + lif::label::Sectors, total > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(total));
  std::copy(entry.Date.begin(), entry.Date.end(), v + lif::label::Date);
  // Directory: the entry, then end marks.
  std::uint8_t* d = out.data() + DirectoryStart * Block;
  // Every slot after the first reads as type 0xFFFF, so the directory ends after the one entry.
  std::fill(d, d + Block, 0xFF);
  // Name, type, date and implementation bytes are kept from the medium. The start block and volume
  // word are then overwritten.
  std::copy(entry.Raw.begin(), entry.Raw.end(), d);
  PutBe32(d + lif::entry::Start, DataStart);
  PutBe16(d + lif::entry::Volume, lif::LastVolume);
  // The file's blocks, as they stand on the medium.
  out.resize(out.size() + static_cast<std::size_t>(dataBytes));
  // The read must fill all of the appended bytes, or nothing is returned. A zero-block file skips
  // the read and exports as three blocks.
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
  // O_EXCL makes the open fail when the path exists, so an existing image is never truncated. The
  // mode 0666 is still reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return path + " already exists; a blank tape needs a new file name";
    return Reason("Cannot create " + path, errno);
  }
  ::close(fd);
  return "";
}

}  // namespace hpil
