// Bounded 10-D Rastrigin on the Ovelo library: best value per seed, with every returned gene checked.
//
//   bounded_rastrigin FIRST_SEED SEEDS [name=value ...]
//
// Minimises Rastrigin (10 n + sum x^2 - 10 cos(2 pi x)) with lower_bounds -5.12 and upper_bounds
// 5.12, one run per seed. The settings given replace the defaults below or add to them. Prints one
// line per seed: seed, evaluations, best value, and "inside" or "OUTSIDE" for the returned genes
// (read through get_gene_real, as the host returns them). Exits 1 when any gene lies outside.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ovelo/ovelo.h>

namespace {

long long evaluations = 0;

int Rastrigin(OvChromosome* c, double* fitness) {
  ++evaluations;
  const double pi = 3.14159265358979323846;
  double sum = 0.0;
  const int n = OvGeneCount(c);
  for (int i = 0; i < n; ++i) {
    const double x = OvGeneValue(c, i);
    sum += x * x - 10.0 * std::cos(2.0 * pi * x);
  }
  *fitness = 10.0 * n + sum;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FIRST_SEED SEEDS [name=value ...]\n", argv[0]);
    return 2;
  }
  const int first_seed = std::atoi(argv[1]);
  const int seeds = std::atoi(argv[2]);
  OvSettings settings = {{"datatype", "native_double"}, {"length", "10"},          {"normalisation", "reverse"},
                         {"lower_bounds", "-5.12"},     {"upper_bounds", "5.12"},  {"population", "20"},
                         {"generations", "105"},        {"report_settings", "off"}, {"report_pool_stats", "off"},
                         {"file_output", "off"}};
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq == nullptr) {
      std::fprintf(stderr, "%s: \"%s\" is not name=value\n", argv[0], argv[i]);
      return 2;
    }
    settings.emplace_back(std::string(argv[i], static_cast<size_t>(eq - argv[i])), std::string(eq + 1));
  }
  OvSetEvaluate(Rastrigin);
  bool all_inside = true;
  for (int s = first_seed; s < first_seed + seeds; ++s) {
    OvSettings run = settings;
    run.emplace_back("seed", std::to_string(s));
    run.emplace_back("first_generation", "0");
    evaluations = 0;
    OvRunWith(nullptr, run);
    const std::vector<double> best = OvBestGenes();
    bool inside = best.size() == 10;
    for (double x : best) inside = inside && x >= -5.12 && x <= 5.12;
    all_inside = all_inside && inside;
    std::printf("%d %lld %.6g %s\n", s, evaluations, OvBestFitness(), inside ? "inside" : "OUTSIDE");
    OvRunFinish();
  }
  return all_inside ? 0 : 1;
}
