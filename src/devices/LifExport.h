// Saving one file of a tape as a file of its own, in the one-file LIF form
// that the usual command-line LIF utilities read: a volume label (block 0),
// an empty block 1, a one-block directory at block 2 holding the file's
// entry alone, then the file's blocks from block 3.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/LifVolume.h"
#include "devices/TapeMedium.h"

namespace hpil {

// The one-file LIF bytes of entry, read from medium; the label names the
// volume. Nothing when the entry's blocks do not all lie on the medium.
std::optional<std::vector<std::uint8_t>> ExportLifFile(const MediumReader& medium, const LifEntry& entry,
                                                        const std::string& label);

// Writes bytes to path through a temporary file beside it, renamed into
// place once the data is on the disk, so that a failure never leaves a
// half-written file. Returns "" or the reason it failed.
std::string SaveFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Creates path as an empty file, ready for the calculator to format; an
// existing file is never touched. Returns "" or the reason it failed.
std::string CreateBlankTape(const std::string& path);

}  // namespace hpil
