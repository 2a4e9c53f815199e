// LIF text files (type 0x0001) to and from plain text. The interchange form:
// records of a big-endian length word and the characters, a pad byte after
// an odd length, records running on across block boundaries, and a length
// word 0xFFFF at the end. Plain text has the host's line ends ("\n"); a
// "\r\n" read from plain text counts as one line end too.
#pragma once

#include <optional>
#include <string>

#include "devices/LifVolume.h"
#include "devices/LifWriter.h"
#include "devices/TapeMedium.h"

namespace hpil {

// The text of entry's records, one line each. Nothing, with the reason, when
// the entry is no text file or a record runs past the file's blocks; a file
// whose end mark is missing gives its records and a warning.
std::optional<std::string> LifTextToPlain(const MediumReader& medium, const LifEntry& entry, std::string& reason,
                                          std::string* warning = nullptr);

// A new LIF text file named name holding text's lines, dated date. Nothing,
// with the reason, for a name the calculators refuse or a line longer than
// a record can hold (65534 characters).
std::optional<LifFile> PlainToLifText(const std::string& text, const std::string& name, const LifDate& date,
                                      std::string& reason);

}  // namespace hpil
