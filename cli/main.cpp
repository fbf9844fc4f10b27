// Entry point of the command-line tarnel.
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  if (!CliReserveStandardStreams()) std::cout.setstate(std::ios::badbit);
  CliInstallSignalHandlers();
  return TarnelCliMain(argc, argv, std::cout, std::cerr);
}
