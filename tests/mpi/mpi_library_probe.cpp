// A library user's program for the MPI tests: rank 0's settings on every rank, warnings and errors of workers.
//
//   mpi_library_probe warn CONFIG     two runs in a row over CONFIG, a fitness that warns
//   mpi_library_probe fail            a fitness that fails on every chromosome
//   mpi_library_probe extra           the workers start a second run that rank 0 does not
//   mpi_library_probe none            the workers leave while rank 0 starts a run
//   mpi_library_probe missing FILE [load]   a configuration file (or one named by load) that rank
//                                     0 cannot read; rank 0's fatal error waits 2 s before it ends
//                                     the process, so that a worker that looks for it is caught at it
//
// Workers are given other settings and a configuration file that does not exist: a run that uses
// them would decode differently or fail.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <ovelo/ovelo.h>
#include <ovelo/ovelo_mpi.h>

#include "engine/actions.h"
#include "report/channel.h"

// Not marked thread-safe: it warns, from the calling thread.
static int WarnHigh(OvChromosome* c, double* fitness) {
  double sum = 0;
  for (int i = 0; i < OvGeneCount(c); ++i) sum += OvGeneValue(c, i) * (i + 1);
  if (OvGeneValue(c, 0) > 9.5) OvWarningFormat("gene 0 is %.17g", OvGeneValue(c, 0));
  *fitness = -sum * sum;
  return 0;
}

static int Fail(OvChromosome* c, double* fitness) {
  *fitness = 0;
  OvFatalFormat("the fitness fails on a chromosome of %d bits", c->length);
}

static int FatalAfterAPause(const char* text) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return OvFatalErrorDefault(text);
}

static void PrintBest() {
  if (OvMpiIsWorker()) return;
  std::printf("best");
  for (double g : OvBestGenes()) std::printf(" %.17g", g);
  std::printf(" fitness %.17g generation %s\n", OvBestFitness(), OvSetting("first_generation"));
}

int main(int argc, char** argv) {
  OvMpiStart(&argc, &argv);
  const bool worker = OvMpiIsWorker();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "warn" && argc > 2) {
    OvSetEvaluate(WarnHigh);
    const char* config = worker ? "no-such-file.cfg" : argv[2];
    OvMpiRunWith(config, {{"seed", worker ? "1" : "5"}, {"population", worker ? "7" : "25"}});
    PrintBest();
    // The pool is held: the second run carries on from it.
    OvMpiRunWith(config, {{"generations", worker ? "2" : "12"}});
    PrintBest();
  } else if (mode == "fail") {
    OvSetEvaluate(Fail);
    OvMpiRunWith(nullptr, {{"population", "3"}, {"length", "10"}, {"seed", "1"}});
    PrintBest();
  } else if (mode == "extra" || mode == "none") {
    OvSetThreadSafeEvaluate(WarnHigh);
    const OvSettings settings = {{"population", "8"}, {"length", "12"}, {"generations", "3"}};
    const int runs = !worker ? 1 : mode == "extra" ? 2 : 0;
    for (int i = 0; i < runs; ++i) OvMpiRunWith(nullptr, settings);
    PrintBest();
  } else if (mode == "missing" && argc > 2) {
    OvSetThreadSafeEvaluate(WarnHigh);
    if (!worker) OvActions.fatal_error = FatalAfterAPause;
    const OvSettings settings = {{"population", "8"}, {"length", "12"}, {"generations", "3"}};
    if (argc > 3 && std::strcmp(argv[3], "load") == 0) {
      OvSettings with_load = {{"load", argv[2]}};
      with_load.insert(with_load.end(), settings.begin(), settings.end());
      OvMpiRunWith(nullptr, with_load);
    } else {
      OvMpiRunWith(argv[2], settings);
    }
    PrintBest();
  } else {
    std::fprintf(stderr, "usage: mpi_library_probe warn CONFIG | fail | extra | none | missing FILE [load]\n");
    return 2;
  }
  OvRunFinish();
  OvMpiFinish();
  return 0;
}
