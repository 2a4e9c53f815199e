// The LIF writer on arbitrary volumes: any operation on any bytes never
// crashes and never writes past the medium; a refused change leaves every
// byte as it was, and a change that is done leaves a LIF volume with the
// files it should have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/LifText.h"
#include "devices/LifVolume.h"
#include "devices/LifWriter.h"

namespace {

using namespace hpil;

#define CHECK(x) \
  if (!(x)) std::abort()

// Aborts at a write that reaches past the medium.
class BoundedMedium : public MemoryMediumWriter {
 public:
  BoundedMedium(std::vector<std::uint8_t> bytes, std::int64_t limit)
      : MemoryMediumWriter(std::move(bytes)), Limit(limit) {}
  bool WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) override {
    CHECK(offset >= 0 && offset + static_cast<std::int64_t>(size) <= Limit);
    return MemoryMediumWriter::WriteAt(offset, from, size);
  }
  std::int64_t Limit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Four bytes choose: the drive's medium and the operation, a file's size,
  // a name's first letter, the entry an operation names.
  const std::int64_t mediumBlocks = (data[0] & 1) ? 2464 : 512;
  const int operation = (data[0] >> 1) % 7;
  const std::uint32_t fileBlocks = data[1] % 8;
  const std::string letter(1, static_cast<char>('A' + data[2] % 26));
  const std::size_t pick = data[3];
  std::vector<std::uint8_t> image(data + 4, data + size);
  const std::int64_t limit = std::max<std::int64_t>(static_cast<std::int64_t>(image.size()), mediumBlocks * 256);

  const LifVolume before = ReadLifVolume(MemoryMedium(image), mediumBlocks);
  const std::string named = before.Entries.empty() ? letter : before.Entries[pick % before.Entries.size()].Name;
  for (const LifEntry& e : before.Entries) {
    std::string reason;
    (void)LifTextToPlain(MemoryMedium(image), e, reason);
  }

  BoundedMedium medium(image, limit);
  LifResult result;
  std::size_t expected = before.Entries.size();
  switch (operation) {
    case 0:
    case 1: {
      LifFile file;
      std::string reason;
      auto text = PlainToLifText(std::string(fileBlocks * 100, 'x') + "\n", letter + "F", LifDate{}, reason);
      CHECK(text);
      file = *text;
      const bool replace = operation == 1;
      result = ImportLifFile(medium, mediumBlocks, file, replace);
      if (!replace || !FindLifFile(before, file.Name())) ++expected;
      break;
    }
    case 2:
      result = PurgeLifFile(medium, mediumBlocks, named);
      --expected;
      break;
    case 3:
      result = RenameLifFile(medium, mediumBlocks, named, letter + "NEW");
      break;
    case 4:
      result = PackLifVolume(medium, mediumBlocks);
      break;
    case 5:
      result = InitLifVolume(medium, (data[1] & 1) ? LifMediumKind::Disk : LifMediumKind::Cassette, letter, LifDate{});
      expected = 0;
      CHECK(result.Done());
      break;
    default: {
      std::string reason;
      (void)ParseOneFileLif(image, reason);
      return 0;
    }
  }
  if (!result.Done()) {
    CHECK(medium.Bytes == image);
    return 0;
  }
  const LifVolume after = ReadLifVolume(MemoryMedium(medium.Bytes), MediumBlocksFor(medium.Length()));
  // An image shorter than its medium that now holds one file reads as an
  // exported file; any other outcome is a volume.
  CHECK(after.Verdict == LifVerdict::LifVolume ||
        (after.Entries.size() == 1 && after.LooksLike.find("single file") != std::string::npos));
  CHECK(after.Entries.size() == expected);
  return 0;
}
