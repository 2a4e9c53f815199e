// The LIF reader and the one-file export on arbitrary bytes: no crash, no
// read outside the medium, and every export reads back as one file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/LifExport.h"
#include "devices/LifVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hpil;
  // The first byte picks the drive's medium, the rest is the image.
  const std::int64_t mediumBlocks = size > 0 && (data[0] & 1) ? 2464 : 512;
  const MemoryMedium medium(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  const LifVolume volume = ReadLifVolume(medium, mediumBlocks);
  (void)volume.Summary();
  for (const LifEntry& entry : volume.Entries) {
    (void)LifTypeText(entry.Type);
    (void)LifDateText(entry.Date);
    if (entry.Bytes() > (1 << 20)) continue;  // keeps each run small
    const auto exported = ExportLifFile(medium, entry, volume.Label);
    if (entry.PastEnd != !exported) std::abort();
    if (!exported) continue;
    const MemoryMedium one(*exported);
    const LifVolume back = ReadLifVolume(one, 512);
    if (back.Entries.size() != 1 || back.Entries[0].Blocks != entry.Blocks || back.Entries[0].Type != entry.Type)
      std::abort();
  }
  return 0;
}
