// hpil-lif: the tape's LIF volume from the command line (dir, import,
// export, purge, rename, pack, init, text, import-text), through the same
// reader and writer as the server's Contents window, and under the same
// lock on the image that the cassette drive takes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hpil {

// Exit codes.
constexpr int LifToolDone = 0;
constexpr int LifToolFailed = 1;  // refused or failed, one line on err
constexpr int LifToolUsage = 2;

// Runs the command in args (without the program name); what it prints goes
// to out, reasons and warnings to err.
int RunLifTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hpil
