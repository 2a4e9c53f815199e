/*
 * Runs the LIF reader, exporter, text converter and writer inside one callback of the drive's
 * ReadMedium or ChangeMedium, so each works under the drive's lock. The export and the text reader
 * read the directory again within that same hold and look for the caller's entry there. An entry
 * listed earlier is therefore checked against the medium as it stands now. ChangeTapeVolume turns
 * a refusal by the drive into the result's Error.
 */
#include "devices/TapeContents.h"

#include <algorithm>

#include "devices/LifExport.h"
#include "devices/LifText.h"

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
      // Both the slot index and the raw directory bytes must match: the same slot with other bytes
      // means the entry was rewritten, and the result then stays empty.
      return e.Index == entry.Index && e.Raw == entry.Raw;
    });
    if (now != volume.Entries.end()) bytes = ExportLifFile(*medium, *now, volume.Label);
  });
  return bytes;
}

const char* const DriveBusyText = "the calculator is using the drive; try again when it is idle";

LifResult ChangeTapeVolume(XTapeDevice& drive,
                           const std::function<LifResult(MediumWriter& medium, std::int64_t mediumBlocks)>& change) {
  LifResult result;
  const auto refusal = drive.ChangeMedium(
      [&](MediumWriter& medium, std::int64_t mediumBlocks) {
        result = WithWriteReason(change(medium, mediumBlocks), medium);
      });
  // On any refusal change never ran, so result is still default-built and only its Error is filled
  // in here.
  switch (refusal) {
    case XTapeDevice::ChangeRefusal::None:
      break;
    case XTapeDevice::ChangeRefusal::Busy:
      result.Error = DriveBusyText;
      break;
    case XTapeDevice::ChangeRefusal::NoImage:
      result.Error = "no tape image is open";
      break;
    case XTapeDevice::ChangeRefusal::ReadOnly:
      result.Error = "the tape image can only be read";
      break;
  }
  return result;
}

std::optional<std::string> TapeFileText(const XTapeDevice& drive, const LifEntry& entry, std::string& reason) {
  std::optional<std::string> text;
  // Set first so that the cases where LifTextToPlain is never reached (no image open, entry gone)
  // still come back with a reason.
  reason = "the tape has changed since it was listed";
  drive.ReadMedium([&](const MediumReader* medium, std::int64_t mediumBlocks) {
    if (medium == nullptr) return;
    const LifVolume volume = ReadLifVolume(*medium, mediumBlocks);
    const auto now = std::find_if(volume.Entries.begin(), volume.Entries.end(), [&](const LifEntry& e) {
      return e.Index == entry.Index && e.Raw == entry.Raw;
    });
    if (now != volume.Entries.end()) text = LifTextToPlain(*medium, *now, reason);
  });
  return text;
}

}  // namespace hpil
