// Minimises a shifted Rastrigin function over real genes, with the evaluations shared by the ranks of an MPI job.
//
//   mpirun -np 4 mpi_library [output_file] [name=value ...]
//
// Alone (without mpirun) it runs in one process; the printed result is the same for any rank count.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ovelo/ovelo.h>
#include <ovelo/ovelo_mpi.h>

// Reads only its chromosome, writes only *fitness: safe on any number of threads. Larger is better,
// so the function's value goes in negated.
static int ShiftedRastrigin(OvChromosome* c, double* fitness) {
  const double pi = 3.14159265358979323846;
  double sum = 0;
  for (int i = 0; i < OvGeneCount(c); ++i) {
    const double x = OvGeneValue(c, i) - 0.5 * i;
    sum += x * x - 10 * std::cos(2 * pi * x) + 10;
  }
  *fitness = -sum;
  return 0;
}

int main(int argc, char** argv) {
  OvMpiStart(&argc, &argv);
  OvSetThreadSafeEvaluate(ShiftedRastrigin);
  OvSettings settings = {{"datatype", "real"},        {"length", "6"},          {"population", "60"},
                         {"generations", "80"},       {"seed", "3"},            {"init_minimum", "-5"},
                         {"init_maximum", "5"},       {"mutation", "gaussian"}, {"selection", "tournament"},
                         {"report_pool_stats", "off"}};
  // Then an output file for the run's report, and settings of the form name=value.
  for (int i = 1; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      settings.push_back({"file_output", "on"});
      settings.push_back({"output_file", argv[i]});
    } else {
      settings.push_back({std::string(argv[i], static_cast<size_t>(equals - argv[i])), equals + 1});
    }
  }
  OvMpiRunWith(nullptr, settings);

  if (!OvMpiIsWorker()) {
    const std::vector<double> genes = OvBestGenes();
    if (genes.empty()) {
      std::fprintf(stderr, "no pool after the run\n");
      return 1;
    }
    std::printf("best genes");
    for (double g : genes) std::printf(" %.17g", g);
    std::printf("\nbest fitness %.17g\n", OvBestFitness());
  }
  OvRunFinish();
  OvMpiFinish();
  return 0;
}
