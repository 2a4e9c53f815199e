// Where the program lives: every data file with a default name sits beside it.
#pragma once

#include <string>

namespace hpil {

// Full path of the running executable.
std::string ProgramFile();
// Folder of a program file, ending in '/'.
std::string ProgramFolder(const std::string& programFile);
// File name without the folder.
std::string ProgramBaseName(const std::string& programFile);

}  // namespace hpil
