// The Ovelo library over the ranks of an MPI job: one run on rank 0, each batch of evaluations shared by all ranks.
//
// The same program runs on every rank (mpirun -np N program ...), each with the fitness function:
//
//   #include <ovelo/ovelo.h>
//   #include <ovelo/ovelo_mpi.h>
//
//   int main(int argc, char** argv) {
//     OvMpiStart(&argc, &argv);                  // joins the job; alone, one process as without MPI
//     OvSetThreadSafeEvaluate(Fitness);          // on every rank
//     OvMpiRunWith(nullptr, {{"population", "50"}, {"length", "32"}, {"seed", "1"}});
//     if (!OvMpiIsWorker()) {                    // the results are rank 0's
//       std::vector<double> genes = OvBestGenes();
//       ...
//     }
//     OvRunFinish();
//     OvMpiFinish();                             // every rank, once, after its last run
//   }
//
// Rank 0 runs the genetic algorithm as OvRunWith does; every batch of evaluations (the pool, the
// members re-evaluated, each generation's children) is split in child order into one block per
// rank, rank 0's first, and each rank evaluates its block (on its worker threads with threads above
// 1). The best member, the output file and the warnings are those of the same run in one process,
// for any number of ranks.
//
// Settings: the workers take rank 0's configuration file (its text, sent by rank 0, as is the text
// of a file named by a first {"load", file} pair) and rank 0's settings, whatever they were given
// themselves, so that every rank decodes chromosomes alike; they write no output file and show no
// report text. Every rank makes the same sequence of OvMpiRunWith calls, then OvMpiFinish.
//
// Errors: an error of a worker's fitness (OvFatal) is raised on rank 0, as rank 0's own, in child
// order; a rank that dies ends the whole job (mpirun gives a non-zero status). A worker's fitness
// warnings are given on rank 0 after rank 0's own evaluations of the batch, in rank order.
// Files a fitness reads, it reads on its own rank.
#pragma once

#include "ovelo.h"

// Joins the job when the program was started by an MPI launcher; otherwise does nothing. Call it
// first, before any other MPI or Ovelo call. Returns the number of ranks (1 alone).
OV_API int OvMpiStart(int* argc, char*** argv);

// True on a rank other than 0 of a job.
OV_API bool OvMpiIsWorker();

// This process's rank (0 alone) and the ranks of the job (1 alone).
OV_API int OvMpiRank();
OV_API int OvMpiRanks();

// One run, as OvRunWith, with its evaluations spread over the ranks. On rank 0 it returns once the
// run is over, as OvRunWith; on a worker, once it has served the run, holding no pool.
OV_API void OvMpiRunWith(const char* config_file, const OvSettings& settings);

// Leaves the job; every rank calls it once, after its last OvMpiRunWith.
OV_API void OvMpiFinish();
