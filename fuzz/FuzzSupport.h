// Helpers shared by the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/PropertyCheck.h"

namespace hpil::fuzz {

// A broken property is a finding: libFuzzer keeps the input.
#define FUZZ_CHECK(condition) HPIL_PROPERTY_CHECK(condition)

// A scratch folder for the files a target writes, in memory where the host
// has /dev/shm (every input rewrites them), removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "hpil-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) Path_ = pattern + "/";
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!Path_.empty()) std::filesystem::remove_all(Path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return Path_; }  // ends in '/'
  std::string File(const std::string& name) const { return Path_ + name; }

 private:
  std::string Path_;
};

}  // namespace hpil::fuzz
