/*
 * Finds the running executable through the /proc/self/exe link, and splits a program path at its
 * last '/' into a folder and a base name.
 */
#include "app/ProgramPath.h"

#include <filesystem>

namespace hpil {

std::string ProgramFile() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./hpil-server";
  return self.string();
}

std::string ProgramFolder(const std::string& programFile) {
  const std::size_t slash = programFile.find_last_of('/');
  // A path without a '/' lies in the current folder, so its folder is "./"; "/usr/bin/x" gives
  // "/usr/bin/".
  return slash == std::string::npos ? std::string("./") : programFile.substr(0, slash + 1);
}

std::string ProgramBaseName(const std::string& programFile) {
  const std::size_t slash = programFile.find_last_of('/');
  return slash == std::string::npos ? programFile : programFile.substr(slash + 1);
}

}  // namespace hpil
