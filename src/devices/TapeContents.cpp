#include "devices/TapeContents.h"

#include <algorithm>

#include "devices/LifExport.h"

namespace hpil {

LifVolume ReadTapeVolume(const XTapeDevice& drive) {
  LifVolume volume;
  drive.ReadMedium([&](const MediumReader* medium, std::int64_t mediumBlocks) {
    if (medium == nullptr) {
      volume.Verdict = LifVerdict::NoImage;
      return;
    }
    volume = ReadLifVolume(*medium, mediumBlocks);
  });
  return volume;
}

std::optional<std::vector<std::uint8_t>> ExportTapeFile(const XTapeDevice& drive, const LifEntry& entry) {
  std::optional<std::vector<std::uint8_t>> bytes;
  drive.ReadMedium([&](const MediumReader* medium, std::int64_t mediumBlocks) {
    if (medium == nullptr) return;
    const LifVolume volume = ReadLifVolume(*medium, mediumBlocks);
    const auto now = std::find_if(volume.Entries.begin(), volume.Entries.end(), [&](const LifEntry& e) {
      return e.Index == entry.Index && e.Raw == entry.Raw;
    });
    if (now != volume.Entries.end()) bytes = ExportLifFile(*medium, *now, volume.Label);
  });
  return bytes;
}

}  // namespace hpil
