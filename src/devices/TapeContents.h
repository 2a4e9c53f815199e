// The LIF reader, the export and the writer run on the cassette drive's open
// image, under the drive's lock, so that they never see a transfer half done
// and a change never lands between the records of one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/LifVolume.h"
#include "devices/LifWriter.h"
#include "devices/TapeUnit.h"

namespace hpil {

// What the drive's medium holds; verdict NoImage when no image is open.
LifVolume ReadTapeVolume(const XTapeDevice& drive);

// The one-file LIF form of entry, read with the directory in one hold of the
// drive's lock. Nothing when the directory slot no longer holds that same
// entry (the calculator has changed the tape since) or its blocks are not all
// on the medium.
std::optional<std::vector<std::uint8_t>> ExportTapeFile(const XTapeDevice& drive, const LifEntry& entry);

// Said when a change is refused because the calculator is in the middle of a transfer.
extern const char* const DriveBusyText;

// Runs a writer operation on the drive's medium through the drive's lock and
// open file, between frames (XTapeDevice::ChangeMedium); a refusal by the
// drive comes back as the result's Error.
LifResult ChangeTapeVolume(XTapeDevice& drive,
                           const std::function<LifResult(MediumWriter& medium, std::int64_t mediumBlocks)>& change);

// The plain text of the text file entry, read in one hold of the drive's
// lock; nothing, with the reason, when the slot no longer holds that entry
// or it is no readable text file.
std::optional<std::string> TapeFileText(const XTapeDevice& drive, const LifEntry& entry, std::string& reason);

}  // namespace hpil
