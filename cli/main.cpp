// Entry point of the command-line tarnel.
#include <iostream>

#include "cli/cli.h"
#include "cli/mpi.h"

int main(int argc, char** argv) {
  CliMpiStart(&argc, &argv);
  if (!CliReserveStandardStreams()) std::cout.setstate(std::ios::badbit);
  if (CliMpiIsWorker()) return CliMpiWorkerMain();
  // In a job of several ranks, mpirun passes Ctrl-C on as SIGTERM to every rank and ends the job;
  // rank 0 stopping at its next check instead can leave mpirun's own shutdown stuck.
  if (CliMpiRanks() == 1) {
    CliInstallSignalHandlers();
  } else {
    CliInstallEndingSignalHandlers();
  }
  const int status = TarnelCliMain(argc, argv, std::cout, std::cerr);
  CliMpiFinish();
  return status;
}
