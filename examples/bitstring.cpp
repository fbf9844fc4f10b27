// Evolves a bit string towards a target pattern through the engine's public library interface.
#include <cstdio>
#include <cstring>
#include <string>

#include <ovelo/ovelo.h>

static const char kTarget[] = "1011001110001111000011111000001111110000";

// Fitness: the number of positions where the chromosome matches the target.
static int MatchTarget(OvChromosome* c, double* fitness) {
  int matches = 0;
  for (int p = 0; p < c->length; ++p) matches += OvBitGet(c->bits, p) == (kTarget[p] == '1');
  *fitness = matches;
  return 0;
}

int main(int argc, char** argv) {
  const std::string length = std::to_string(std::strlen(kTarget));
  OvSetEvaluate(MatchTarget);
  OvSettings settings = {{"datatype", "bit"},      {"length", length},       {"population", "40"},
                         {"generations", "150"},   {"seed", "7"},            {"mutation_rate", "1"},
                         {"selection", "tournament"}, {"report_pool_stats", "off"}};
  // An optional argument names an output file for the run's report.
  if (argc > 1) settings.push_back({"output_file", argv[1]});
  OvRunWith(nullptr, settings);

  const OvAugmentedChromosome* best = OvBestMember();
  if (best == nullptr) {
    std::fprintf(stderr, "no pool after the run\n");
    return 1;
  }
  std::string bits;
  for (int p = 0; p < best->chromosome->length; ++p) bits += OvBitGet(best->chromosome->bits, p) ? '1' : '0';
  std::printf("target     %s\n", kTarget);
  std::printf("best       %s\n", bits.c_str());
  std::printf("best fitness %g of %s after generation %s\n", OvBestFitness(), length.c_str(),
              OvSetting("first_generation"));
  OvRunFinish();
  return 0;
}
