// Entry point of the command-line tarnel.
#include <iostream>

#include "cli/cli.h"
#include "cli/mpi.h"
#include "cli/process.h"

// Joins the MPI job before anything else, then either serves as a worker or runs the command line
// and leaves the job.
int main(int argc, char** argv) {
  CliMpiStart(&argc, &argv);
  if (!CliReserveStandardStreams()) std::cout.setstate(std::ios::badbit);
  if (CliMpiIsWorker()) return CliMpiWorkerMain();
  CliInstallSignalHandlers();
  const int status = TarnelCliMain(argc, argv, std::cout, std::cerr);
  CliMpiFinish();
  return status;
}
