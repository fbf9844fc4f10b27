// Whole-run workloads on the Ovelo library: OneMax with counted or constant fitness, timed per repetition.
//
//   ovelo_workloads onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]
//
// Prints one line per repetition: library, fitness, length, population, generations, seed,
// seconds, best fitness, best member's count of ones, peak resident KiB, the resident KiB
// before the run (the growth is what the run itself needed) and the seconds of the generations
// alone (without set-up and the initial pool).
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ovelo/ovelo.h>

#include "engine/actions.h"
#include "count_bits.h"

namespace {

int length_bytes = 0;

// The idiomatic OneMax: count the set bits of the packed bytes. The length is a multiple of 8
// in every workload, so no spare bits are counted.
int CountOnes(OvChromosome* c, double* fitness) {
  *fitness = CountBits(c->bits, length_bytes);
  return 0;
}

// Measures the engine alone.
int Constant(OvChromosome*, double* fitness) {
  *fitness = 1.0;
  return 0;
}

// When the first generation started: the loop time leaves out set-up and initialisation.
std::chrono::steady_clock::time_point loop_start;
bool loop_started = false;

int MarkLoopStart() {
  if (!loop_started) {
    loop_started = true;
    loop_start = std::chrono::steady_clock::now();
  }
  return 0;
}

long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

long PeakKiB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 6 && argc != 7) || (std::strcmp(argv[1], "onemax") != 0 && std::strcmp(argv[1], "constant") != 0)) {
    std::fprintf(stderr, "usage: %s onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]\n", argv[0]);
    return 2;
  }
  const bool onemax = std::strcmp(argv[1], "onemax") == 0;
  const int length = std::atoi(argv[2]);
  const std::string population = argv[3], generations = argv[4];
  const int repetitions = std::atoi(argv[5]);
  const int first_seed = argc == 7 ? std::atoi(argv[6]) : 1;
  length_bytes = length / 8;
  OvSetEvaluate(onemax ? CountOnes : Constant);
  OvActions.start_generation = MarkLoopStart;
  for (int rep = 0; rep < repetitions; ++rep) {
    const std::string seed = std::to_string(first_seed + rep);
    const long before = ResidentKiB();
    loop_started = false;
    auto start = std::chrono::steady_clock::now();
    // Defaults already give roulette selection, one-point crossover at rate 1, one expected
    // flipped bit per child and one elite; they are named so the workload reads on its own.
    OvRunWith(nullptr, {{"datatype", "bit"},
                        {"length", argv[2]},
                        {"population", population},
                        {"generations", generations},
                        {"first_generation", "0"},
                        {"seed", seed},
                        {"selection", "roulette"},
                        {"normalisation", "direct"},
                        {"crossover", "onepoint"},
                        {"crossover_rate", "1"},
                        {"mutation", "invert"},
                        {"mutation_rate_type", "per_chromosome"},
                        {"mutation_rate", "1"},
                        {"elitism", "on"},
                        {"file_output", "off"},
                        {"report_pool_stats", "off"}});
    auto end = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(end - start).count();
    double loop_seconds = loop_started ? std::chrono::duration<double>(end - loop_start).count() : 0.0;
    const OvAugmentedChromosome* best = OvBestMember();
    int ones = CountBits(best->chromosome->bits, OvStringBytes(length));
    std::printf("ovelo %s %d %s %s %s %.6f %g %d %ld %ld %.6f\n", argv[1], length, population.c_str(),
                generations.c_str(), seed.c_str(), seconds, OvBestFitness(), ones, PeakKiB(), before, loop_seconds);
    std::fflush(stdout);
    OvRunFinish();
  }
  return 0;
}
