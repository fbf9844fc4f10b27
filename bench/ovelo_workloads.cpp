// Whole-run workloads on the Ovelo library: OneMax with counted or constant fitness, timed per repetition.
//
//   ovelo_workloads onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]
//                   [--mutation=expected|one_flip] [--report=FILE]
//
// --mutation=one_flip flips exactly one bit of every child, at a position drawn from the engine's
// generator, as GAlib's bit-string mutator does at pMutation 1/length for the workloads' lengths;
// the default draws the count (one expected flip per child, the engine's own rate rule). --report=FILE turns the
// pool statistics on and writes the report (Configuration and statistics table) to FILE. The
// library field of the line names the variant: ovelo, ovelo+oneflip, ovelo+stats, ovelo+oneflip+stats.
//
// Prints one line per repetition: library, fitness, length, population, generations, seed,
// seconds, best fitness, best member's count of ones, peak resident KiB, the resident KiB
// before the run (the growth is what the run itself needed), the seconds of the generations
// alone (without set-up and the initial pool) and the thread's CPU seconds of the whole run.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ovelo/ovelo.h>

#include "engine/actions.h"
#include "engine/random.h"

#include "count_bits.h"

namespace {

int length_bytes = 0;

// The idiomatic OneMax: count the set bits of the packed bytes. The length is a multiple of 8
// in every workload, so no spare bits are counted. The processor is asked once, when the fitness
// is chosen, and the count is compiled into the function the engine calls, as GAlib's program has
// its whole count in the one function GAlib calls.
int CountOnes(OvChromosome* c, double* fitness) {
  *fitness = CountBitsPortable(c->bits, length_bytes);
  return 0;
}

#if BENCH_HAVE_POPCNT_VARIANT
BENCH_POPCNT_TARGET int CountOnesPopcnt(OvChromosome* c, double* fitness) {
  *fitness = CountBitsPopcnt(c->bits, length_bytes);
  return 0;
}
#endif

OvFitnessFunction OneMaxFitness() {
#if BENCH_HAVE_POPCNT_VARIANT
  if (HavePopcnt()) return CountOnesPopcnt;
#endif
  return CountOnes;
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

// No rate type gives a fixed count (both draw geometric skips), so the mutate slot is replaced.
int OneFlip(OvChromosome* c) {
  if (c->length > 0) OvBitInvert(c->bits, OvRandomBelow(c->length));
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

// The thread's CPU time: on a shared machine the wall clock also counts the time other work held the core.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long PeakKiB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  bool one_flip = false;
  std::string report;
  // Options go after the positional arguments.
  while (argc > 1 && std::strncmp(argv[argc - 1], "--", 2) == 0) {
    const char* option = argv[--argc];
    if (std::strcmp(option, "--mutation=one_flip") == 0) {
      one_flip = true;
    } else if (std::strcmp(option, "--mutation=expected") == 0) {
      one_flip = false;
    } else if (std::strncmp(option, "--report=", 9) == 0 && option[9] != '\0') {
      report = option + 9;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], option);
      return 2;
    }
  }
  if ((argc != 6 && argc != 7) || (std::strcmp(argv[1], "onemax") != 0 && std::strcmp(argv[1], "constant") != 0)) {
    std::fprintf(stderr,
                 "usage: %s onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED] "
                 "[--mutation=expected|one_flip] [--report=FILE]\n",
                 argv[0]);
    return 2;
  }
  const std::string library = std::string("ovelo") + (one_flip ? "+oneflip" : "") + (report.empty() ? "" : "+stats");
  const bool onemax = std::strcmp(argv[1], "onemax") == 0;
  const int length = std::atoi(argv[2]);
  const std::string population = argv[3], generations = argv[4];
  const int repetitions = std::atoi(argv[5]);
  const int first_seed = argc == 7 ? std::atoi(argv[6]) : 1;
  length_bytes = length / 8;
  OvSetEvaluate(onemax ? OneMaxFitness() : Constant);
  OvActions.start_generation = MarkLoopStart;
  // The engine's own invert at rate 0 draws nothing; the replaced slot does all the mutation.
  if (one_flip) OvActions.mutate = OneFlip;
  for (int rep = 0; rep < repetitions; ++rep) {
    const std::string seed = std::to_string(first_seed + rep);
    const long before = ResidentKiB();
    loop_started = false;
    const double cpu_start = ThreadSeconds();
    auto start = std::chrono::steady_clock::now();
    // Defaults already give roulette selection, one-point crossover at rate 1, one expected
    // flipped bit per child and one elite; they are named so the workload reads on its own.
    OvSettings settings{{"datatype", "bit"},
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
                         {"mutation_rate", one_flip ? "0" : "1"},
                         {"elitism", "on"},
                         {"file_output", report.empty() ? "off" : "on"},
                         {"report_pool_stats", report.empty() ? "off" : "on"}};
    if (!report.empty()) settings.emplace_back("output_file", report);
    OvRunWith(nullptr, settings);
    auto end = std::chrono::steady_clock::now();
    const double cpu_seconds = ThreadSeconds() - cpu_start;
    double seconds = std::chrono::duration<double>(end - start).count();
    double loop_seconds = loop_started ? std::chrono::duration<double>(end - loop_start).count() : 0.0;
    const OvAugmentedChromosome* best = OvBestMember();
    int ones = CountBits(best->chromosome->bits, OvStringBytes(length));
    std::printf("%s %s %d %s %s %s %.6f %g %d %ld %ld %.6f %.6f\n", library.c_str(), argv[1], length, population.c_str(),
                generations.c_str(), seed.c_str(), seconds, OvBestFitness(), ones, PeakKiB(), before, loop_seconds,
                cpu_seconds);
    std::fflush(stdout);
    OvRunFinish();
  }
  return 0;
}
