// The command line over MPI ranks: rank 0 runs the algorithm, every rank evaluates a share of each batch.
#pragma once

#include <vector>

#include "host/mex_api.h"

// Joins the MPI job when the process was started by an MPI launcher (mpirun sets its environment);
// otherwise does nothing and the program runs alone, as without MPI.
void CliMpiStart(int* argc, char*** argv);

// True on a rank other than 0 of a job of several ranks.
bool CliMpiIsWorker();

// A worker's whole life: the inputs from rank 0, then its share of every batch until rank 0 is
// done. Returns the process exit status.
int CliMpiWorkerMain();

// Rank 0, just before its run: the inputs (as given to the gateway, nlhs outputs asked) go to every
// worker, and each batch of evaluations is spread over the ranks from then on.
void CliMpiBeginRun(int nlhs, const std::vector<const mxArray*>& inputs);

// Rank 0: tells the workers that the job is over (after a run, or instead of one) and leaves MPI.
// With OVELO_MPI_TIMING=1 in the environment, the run's communication and evaluation times go to err.
void CliMpiFinish();
