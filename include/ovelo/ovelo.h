// The Ovelo engine as a C++ library: run the genetic algorithm with your own fitness function.
//
// A run in four steps:
//
//   #include <ovelo/ovelo.h>
//
//   static int Fitness(OvChromosome* c, double* fitness) {   // larger is better by default
//     *fitness = 0;
//     for (int i = 0; i < OvGeneCount(c); ++i) *fitness += OvGeneValue(c, i);
//     return 0;
//   }
//
//   OvSetEvaluate(Fitness);
//   OvRunWith(nullptr, {{"population", "50"}, {"length", "32"}, {"generations", "200"}});
//   std::vector<double> genes = OvBestGenes();
//   OvRunFinish();
//
// Settings are the engine's named parameters (the same names as in a configuration file) and are
// applied in order after the configuration file, if one is given. The engine is one global state:
// settings made in one run stay in force in the next, and so does the generation counter. A run
// that starts while a pool is still held (no OvRunFinish in between) continues with that pool.
// The engine is not thread-safe; run it from one thread at a time.
//
// Fitness on several threads. With the parameter threads above 1 (0: every core the process may
// use), a fitness marked thread-safe (OvSetThreadSafeEvaluate, or OvSetEvaluate with a parallel
// function) evaluates the pool and each generation's children on that many threads, the calling
// thread one of them; results, output file and warnings are the same at any thread count. Such a
// fitness reads only its chromosome and what stays fixed during the run, writes only *fitness (and
// scratch of its own, kept per worker index), draws no random numbers and calls nothing that reports.
// While the threads run, these may be called from any of them:
//   OvGeneCount, OvGeneValue, OvGeneInteger, the slots get_gene_real, get_gene_integer,
//   datatype_get_real and datatype_get_integer, OvDatatypeFamily, OvBitGet and the bit-field
//   readers of representation/bits.h (OvBitsToUnsigned, OvBitsToSigned, OvBitsToReal,
//   OvBitsToSymbol), and reading OvParams, ov_gene_size and the scale factors.
// Not these: the set_gene_* slots and any writer of genes, OvSetting and the other registry calls,
// the warning, fatal_error and write_text slots, the random numbers, or anything of the pool.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "params/registry.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

// The fitness function: writes the fitness of the chromosome to *fitness; the result is ignored.
typedef OvEvaluateFn OvFitnessFunction;

typedef std::vector<std::pair<std::string, std::string>> OvSettings;

// Use f as the fitness function of the following runs; null restores the default (every fitness 0).
// It runs on the calling thread only.
inline void OvSetEvaluate(OvFitnessFunction f) {
  OvActions.evaluate = f != nullptr ? f : OvEvaluateZero;
  ov_parallel_evaluate = nullptr;
}

// Use f as the fitness function, marked safe to call from several threads at once (see above).
inline void OvSetThreadSafeEvaluate(OvFitnessFunction f) {
  OvSetEvaluate(f);
  if (f != nullptr) ov_parallel_evaluate = OvEvaluateOnWorker;
}

// Use f as the fitness function on the calling thread and parallel on the worker threads; parallel
// is given the worker's index (0 .. OvEvaluationWorkers() - 1, fixed for the run) for scratch of its
// own, and returns non-zero to have f evaluate that chromosome on the calling thread instead, in
// order, where f may report an error (OvFatal) exactly as in a run on one thread.
inline void OvSetEvaluate(OvFitnessFunction f, OvParallelEvaluateFn parallel) {
  OvSetEvaluate(f);
  if (f != nullptr) ov_parallel_evaluate = parallel;
}

// One run. config_file (or null) is read first, then the name/value pairs are applied in order. A
// first pair {"load", file} reads a second file before the other pairs.
inline void OvRunWith(const char* config_file, const OvSettings& settings) {
  std::vector<const char*> argv;
  argv.reserve(2 * settings.size() + 1);
  argv.push_back("ovelo");
  for (const auto& setting : settings) {
    argv.push_back(setting.first.c_str());
    argv.push_back(setting.second.c_str());
  }
  OvRun(config_file, static_cast<int>(argv.size()), argv.data());
}

// The current value of a parameter as text, or null when there is no such parameter.
inline const char* OvSetting(const char* name) {
  OvParameter* entry = OvFindParameter(name);
  return entry != nullptr ? OvParameterText(entry) : nullptr;
}

// The best member of the pool held after a run, or null when no pool is held.
inline const OvAugmentedChromosome* OvBestMember() {
  if (current_pool == nullptr || current_pool->size <= 0) return nullptr;
  if (current_pool->best != nullptr) return current_pool->best;
  const OvAugmentedChromosome* best = &current_pool->members[0];
  for (int i = 1; i < current_pool->size; ++i) {
    if (OvBetter(&current_pool->members[i], best)) best = &current_pool->members[i];
  }
  return best;
}

// Gene i of a chromosome as a real (scale factors applied) and as an integer.
inline double OvGeneValue(const OvChromosome* c, int gene) { return OvActions.get_gene_real(c->bits, gene); }
inline int OvGeneInteger(const OvChromosome* c, int gene) { return OvActions.get_gene_integer(c->bits, gene); }

// The best member's genes as reals (scale factors applied); empty when no pool is held.
inline std::vector<double> OvBestGenes() {
  std::vector<double> genes;
  const OvAugmentedChromosome* best = OvBestMember();
  if (best == nullptr) return genes;
  int count = OvGeneCount(best->chromosome);
  genes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) genes.push_back(OvGeneValue(best->chromosome, i));
  return genes;
}

// The best member's raw fitness; 0 when no pool is held.
inline double OvBestFitness() {
  const OvAugmentedChromosome* best = OvBestMember();
  return best != nullptr ? best->fitness : 0.0;
}

// Ends a run: frees the pool and closes the output file. The settings stay in force.
inline void OvRunFinish() {
  OvParallelEnd();
  OvPoolFree(current_pool);
  current_pool = nullptr;
  OvCloseOutputFile();
}
