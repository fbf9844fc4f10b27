// Entry point of the command-line tarnel.
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) { return TarnelCliMain(argc, argv, std::cout, std::cerr); }
