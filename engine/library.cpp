// The C++ library interface of include/ovelo/ovelo.h, over the engine's slots and pool.
#include "include/ovelo/ovelo.h"

#include <type_traits>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/engine.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "params/registry.h"
#include "report/output.h"
#include "representation/genes.h"

// Lets a host program set the fitness function, run with settings, read the best member and free
// what the run held. The plain functions work on the engine that ov_engine points to; each
// OvEngine... wrapper opens an OvEngineScope on the engine it is given and then calls its plain
// counterpart or the parameter setter. Results are read from the current pool, so they must be
// fetched before OvRunFinish drops it.
static_assert(std::is_same<OvFitnessFunction, OvEvaluateFn>::value, "a fitness function fills the evaluate slot");

void OvSetEvaluate(OvFitnessFunction f) {
  OvActions.evaluate = f != nullptr ? f : OvEvaluateZero;
  // Clears the hook of an earlier fitness function, which batches would otherwise go on calling in
  // place of f.
  ov_engine->evaluation.hooks.parallel_evaluate = nullptr;
}

void OvSetThreadSafeEvaluate(OvFitnessFunction f) {
  // Must come first: it clears the parallel hook that the next line sets.
  OvSetEvaluate(f);
  if (f != nullptr) ov_engine->evaluation.hooks.parallel_evaluate = OvEvaluateOnWorker;
}

void OvSetEvaluate(OvFitnessFunction f, OvParallelEvaluateFn parallel) {
  OvSetEvaluate(f);
  if (f != nullptr) ov_engine->evaluation.hooks.parallel_evaluate = parallel;
}

void OvRunWith(const char* config_file, const OvSettings& settings) {
  std::vector<const char*> argv;
  // Two entries for each setting after the program name: 3 settings give an argc of 7. The
  // pointers borrow the strings in settings.
  argv.reserve(2 * settings.size() + 1);
  argv.push_back("ovelo");
  for (const auto& setting : settings) {
    argv.push_back(setting.first.c_str());
    argv.push_back(setting.second.c_str());
  }
  OvRun(config_file, static_cast<int>(argv.size()), argv.data());
}

const char* OvSetting(const char* name) {
  OvParameter* entry = OvFindParameter(name);
  return entry != nullptr ? OvParameterText(entry) : nullptr;
}

// Takes the pool's recorded best if there is one, and otherwise scans the members with OvBetter.
// Null when there is no pool or it is empty.
const OvAugmentedChromosome* OvBestMember() {
  if (ov_engine->pool.current_pool == nullptr || ov_engine->pool.current_pool->size <= 0) return nullptr;
  if (ov_engine->pool.current_pool->best != nullptr) return ov_engine->pool.current_pool->best;
  const OvAugmentedChromosome* best = &ov_engine->pool.current_pool->members[0];
  for (int i = 1; i < ov_engine->pool.current_pool->size; ++i) {
    if (OvBetter(&ov_engine->pool.current_pool->members[i], best)) best = &ov_engine->pool.current_pool->members[i];
  }
  return best;
}

double OvGeneValue(const OvChromosome* c, int gene) { return OvActions.get_gene_real(c->bits, gene); }
int OvGeneInteger(const OvChromosome* c, int gene) { return OvActions.get_gene_integer(c->bits, gene); }

std::vector<double> OvBestGenes() {
  std::vector<double> genes;
  const OvAugmentedChromosome* best = OvBestMember();
  if (best == nullptr) return genes;
  int count = OvGeneCount(best->chromosome);
  genes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) genes.push_back(OvGeneValue(best->chromosome, i));
  return genes;
}

double OvBestFitness() {
  const OvAugmentedChromosome* best = OvBestMember();
  // 0.0 can also be a real fitness; OvBestMember returning null tells the two apart.
  return best != nullptr ? best->fitness : 0.0;
}

void OvRunFinish() {
  // Joins the worker threads first, since a batch still growing may have them evaluating
  // chromosomes.
  OvParallelEnd();
  OvPoolFree(ov_engine->pool.current_pool);
  // With the pointer null, OvBestMember returns null and OvBestGenes an empty vector.
  ov_engine->pool.current_pool = nullptr;
  OvCloseOutputFile();
}

// Returns the engine in force before, so that the caller can put it back; null selects the default
// engine.
OvEngine* OvEngineUse(OvEngine* engine) {
  OvEngine* before = ov_engine;
  ov_engine = engine != nullptr ? engine : OvDefaultEngine();
  return before;
}

void OvEngineSetEvaluate(OvEngine* engine, OvFitnessFunction f, OvParallelEvaluateFn parallel) {
  OvEngineScope scope(engine);
  OvSetEvaluate(f, parallel);
}

void OvEngineRun(OvEngine* engine, const char* config_file, const OvSettings& settings) {
  OvEngineScope scope(engine);
  OvRunWith(config_file, settings);
}

const char* OvEngineSetting(OvEngine* engine, const char* name) {
  OvEngineScope scope(engine);
  return OvSetting(name);
}

bool OvEngineSet(OvEngine* engine, const char* name, const char* value) {
  OvEngineScope scope(engine);
  // A null name or value gives false without reaching OvSetParameter.
  return name != nullptr && value != nullptr && OvSetParameter(name, value) != 0;
}

std::vector<double> OvEngineBestGenes(OvEngine* engine) {
  OvEngineScope scope(engine);
  return OvBestGenes();
}

double OvEngineBestFitness(OvEngine* engine) {
  OvEngineScope scope(engine);
  return OvBestFitness();
}

void OvEngineRunFinish(OvEngine* engine) {
  OvEngineScope scope(engine);
  OvRunFinish();
}
