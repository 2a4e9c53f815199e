// The command-line tool hpil-lif: see LifTool.h and hpil-lif(1).
#include <iostream>

#include "hpil-lif/LifTool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return hpil::RunLifTool(args, std::cout, std::cerr);
}
