// W4 thread scaling: the single-reservoir model of W4 as a thread-safe C++ fitness, timed at a thread count.
//
//   ovelo_thread_scaling run MONTHS GENERATIONS THREADS REPETITIONS
//   ovelo_thread_scaling series MONTHS DIRECTORY
//
// run prints one line per repetition: model, months, generations, threads, repetition, seconds,
// evaluations, best fitness. The model is the m-file model of bench/peers/w4_singres.m (mode 3,
// penalty mode: one release target per month), on the same synthetic series, with population 100.
// series writes those series as DIRECTORY/inflow.csv and DIRECTORY/evaporation.csv, for the
// command-line tarnel to run the built-in model on them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ovelo/ovelo.h>

#include "engine/actions.h"
#include "engine/parallel.h"

namespace {

const double kCapacity = 250, kInitialStorage = 250, kReleaseMin = 8, kReleaseMax = 60, kPenalty = 1;

std::vector<double> inflow, evaporation;

// As series() of bench/peers/w4_reservoir.m: a seasonal cycle, a slow swing and a fixed noise.
void MakeSeries(int months) {
  inflow.resize(static_cast<size_t>(months));
  evaporation.resize(static_cast<size_t>(months));
  const double pi = std::acos(-1.0);
  for (int i = 0; i < months; ++i) {
    const double season = 1 + 0.8 * std::sin(2 * pi * i / 12);
    const double swing = 1 + 0.3 * std::sin(2 * pi * i / 97);
    const double noise = static_cast<double>((static_cast<long long>(i) * 7919 + 13) % 101) / 101;
    inflow[static_cast<size_t>(i)] = 30 * season * swing * (0.5 + noise);
    evaporation[static_cast<size_t>(i)] = 2 + 1.5 * std::sin(2 * pi * (i - 3) / 12);
  }
}

// Per worker: the targets and the firm release of each decision.
struct Scratch {
  std::vector<double> target, firm;
};
std::vector<Scratch> scratch;

int AllocateScratch() {
  scratch.assign(static_cast<size_t>(OvEvaluationWorkers()), Scratch());
  return 0;
}

int Reservoir(OvChromosome* c, double* fitness, int worker) {
  Scratch& s = scratch[static_cast<size_t>(worker)];
  const int decisions = OvGeneCount(c);
  if (decisions < 1) {
    *fitness = 0;
    return 0;
  }
  s.target.resize(static_cast<size_t>(decisions));
  s.firm.assign(static_cast<size_t>(decisions), HUGE_VAL);
  for (int r = 0; r < decisions; ++r) {
    s.target[static_cast<size_t>(r)] =
        (kReleaseMin + kReleaseMax) / 2 + OvGeneValue(c, r) * (kReleaseMax - kReleaseMin) / 2;
  }
  double storage = kInitialStorage;
  const int months = static_cast<int>(inflow.size());
  for (int i = 0; i < months; ++i) {
    const double water = storage + inflow[static_cast<size_t>(i)] - evaporation[static_cast<size_t>(i)];
    const size_t r = static_cast<size_t>(i % decisions);
    const double release = water < s.target[r] ? water : s.target[r];
    storage = water - release;
    if (storage > kCapacity) storage = kCapacity;
    if (release < s.firm[r]) s.firm[r] = release;
  }
  double met = 0;
  int missed = 0;
  for (double f : s.firm) {
    if (f >= 0.999 * kReleaseMin) {
      met += f;
    } else {
      ++missed;
    }
  }
  *fitness = (met - missed * kReleaseMax * kPenalty) / decisions;
  return 0;
}

// The host-thread form, for a run on one thread.
int ReservoirSerial(OvChromosome* c, double* fitness) { return Reservoir(c, fitness, 0); }

int Run(int months, int generations, int threads, int repetitions) {
  MakeSeries(months);
  OvSetEvaluate(ReservoirSerial, Reservoir);
  OvActions.start_run = AllocateScratch;
  const std::string m = std::to_string(months), g = std::to_string(generations), t = std::to_string(threads);
  for (int rep = 1; rep <= repetitions; ++rep) {
    const OvSettings settings = {{"datatype", "real"},      {"length", m},          {"population", "100"},
                                 {"generations", g},        {"init_minimum", "-1"}, {"init_maximum", "1"},
                                 {"mutation_size", "0.2"},  {"file_output", "off"}, {"report_pool_stats", "off"},
                                 {"first_generation", "0"}, {"seed", "1"},          {"threads", t}};
    const auto start = std::chrono::steady_clock::now();
    OvRunWith(nullptr, settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("cxx %d %d %d %d %.6f %d %.17g\n", months, generations, threads, rep, seconds, 100 + generations * 99,
                OvBestFitness());
    std::fflush(stdout);
    OvRunFinish();
  }
  return 0;
}

int WriteSeries(int months, const char* directory) {
  MakeSeries(months);
  for (int which = 0; which < 2; ++which) {
    const std::string path = std::string(directory) + (which == 0 ? "/inflow.csv" : "/evaporation.csv");
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    for (double v : which == 0 ? inflow : evaporation) std::fprintf(f, "%.17g\n", v);
    if (std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "run") == 0) {
    return Run(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc == 4 && std::strcmp(argv[1], "series") == 0) return WriteSeries(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr,
               "usage: ovelo_thread_scaling run MONTHS GENERATIONS THREADS REPETITIONS\n"
               "       ovelo_thread_scaling series MONTHS DIRECTORY\n");
  return 2;
}
