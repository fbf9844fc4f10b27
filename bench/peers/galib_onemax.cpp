// The OneMax workloads on GAlib's simple genetic algorithm, for comparison with Ovelo's.
//
//   galib_onemax onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]
//
// GASimpleGA with roulette-wheel selection, no scaling, elitism, one-point crossover at rate 1
// and GAlib's bit-string flip mutator at pMutation 1/length. Prints one line per repetition in
// the format of ovelo_workloads, the thread's CPU seconds last; the library field is GALIB_LABEL
// (the build names its optimisation level there).
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ga/GA1DBinStrGenome.h>
#include <ga/GASimpleGA.h>
#include <ga/GAScaling.h>
#include <ga/GASelector.h>
#include <ga/garandom.h>

#ifndef GALIB_LABEL
#define GALIB_LABEL "galib"
#endif

static float CountOnes(GAGenome& g) {
  GA1DBinaryStringGenome& genome = static_cast<GA1DBinaryStringGenome&>(g);
  int ones = 0;
  for (int i = 0; i < genome.length(); ++i) ones += genome.gene(i);
  return static_cast<float>(ones);
}

static float Constant(GAGenome&) { return 1.0f; }

// The thread's CPU time, as ovelo_workloads measures it.
static double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int main(int argc, char** argv) {
  if ((argc != 6 && argc != 7) || (std::strcmp(argv[1], "onemax") != 0 && std::strcmp(argv[1], "constant") != 0)) {
    std::fprintf(stderr, "usage: %s onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]\n", argv[0]);
    return 2;
  }
  const bool onemax = std::strcmp(argv[1], "onemax") == 0;
  const int length = std::atoi(argv[2]);
  const int population = std::atoi(argv[3]);
  const int generations = std::atoi(argv[4]);
  const int repetitions = std::atoi(argv[5]);
  const int first_seed = argc == 7 ? std::atoi(argv[6]) : 1;
  for (int rep = 0; rep < repetitions; ++rep) {
    const unsigned seed = static_cast<unsigned>(first_seed + rep);
    const double cpu_start = ThreadSeconds();
    auto start = std::chrono::steady_clock::now();
    GA1DBinaryStringGenome genome(static_cast<unsigned>(length), onemax ? CountOnes : Constant);
    genome.crossover(GA1DBinaryStringGenome::OnePointCrossover);
    GASimpleGA ga(genome);
    ga.populationSize(static_cast<unsigned>(population));
    ga.nGenerations(static_cast<unsigned>(generations));
    ga.pCrossover(1.0f);
    ga.pMutation(1.0f / static_cast<float>(length));
    ga.elitist(gaTrue);
    ga.selector(GARouletteWheelSelector());
    ga.scaling(GANoScaling());
    ga.flushFrequency(0);
    ga.maximize();
    // What evolve does, with the generations timed on their own as well.
    ga.initialize(seed);
    auto loop_start = std::chrono::steady_clock::now();
    while (!ga.done()) ga.step();
    auto end = std::chrono::steady_clock::now();
    const double cpu_seconds = ThreadSeconds() - cpu_start;
    double seconds = std::chrono::duration<double>(end - start).count();
    double loop_seconds = std::chrono::duration<double>(end - loop_start).count();
    const GAGenome& best_genome = ga.statistics().bestIndividual();
    const GA1DBinaryStringGenome& best = static_cast<const GA1DBinaryStringGenome&>(best_genome);
    int ones = 0;
    for (int i = 0; i < best.length(); ++i) ones += best.gene(i);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %s %d %d %d %u %.6f %g %d %ld 0 %.6f %.6f\n", GALIB_LABEL, argv[1], length, population, generations, seed,
                seconds, static_cast<double>(best.score()), ones, usage.ru_maxrss, loop_seconds, cpu_seconds);
    std::fflush(stdout);
  }
  return 0;
}
