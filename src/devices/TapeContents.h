// The LIF reader and the export run on the cassette drive's open image,
// under the drive's lock, so that they never see a transfer half done. They
// only read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/LifVolume.h"
#include "devices/TapeUnit.h"

namespace hpil {

// What the drive's medium holds; verdict NoImage when no image is open.
LifVolume ReadTapeVolume(const XTapeDevice& drive);

// The one-file LIF form of entry, read with the directory in one hold of the
// drive's lock. Nothing when the directory slot no longer holds that same
// entry (the calculator has changed the tape since) or its blocks are not all
// on the medium.
std::optional<std::vector<std::uint8_t>> ExportTapeFile(const XTapeDevice& drive, const LifEntry& entry);

}  // namespace hpil
