// Reading and replacing a small file as a whole. A replacement is written
// to a sibling file with every write checked, forced to the disk, and only
// then renamed over the old file, so a full disk or any other failure leaves
// the old file exactly as it was.
#pragma once

#include <cstddef>
#include <string>

namespace hpil {

// Files larger than this are not read (a settings file never is).
constexpr std::size_t MaxWholeFileBytes = 16 * 1024 * 1024;

// False with the error number in error (ENOENT for a missing file, EFBIG for
// one above MaxWholeFileBytes).
bool ReadWholeFile(const std::string& path, std::string& contents, int& error);

// Writes contents to a new file beside path, under a name of its own
// (path + ".tmp.<process>.<count>"), syncs it and renames it over path (a
// symbolic link at path is followed, so the link stays). The new file keeps
// the old one's permissions. False with the error number in error; the old
// file is then untouched and the sibling removed.
bool ReplaceWholeFile(const std::string& path, const std::string& contents, int& error);

}  // namespace hpil
