// The command line built without MPI: one process, every evaluation its own.
#include "cli/mpi.h"

void CliMpiStart(int*, char***) {}

bool CliMpiIsWorker() { return false; }

int CliMpiWorkerMain() { return 0; }

void CliMpiBeginRun(int, const std::vector<const mxArray*>&) {}

void CliMpiFinish() {}
