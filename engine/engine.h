// The engine record: every mutable object of one engine, in parts by subsystem, and the pointer
// through which code reaches the engine in force.
#pragma once

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "engine/statistics.h"
#include "operators/bounds.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "operators/shares.h"
#include "operators/stopping.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "report/output.h"
#include "representation/genes.h"

#include <memory>
#include <vector>

// What a host keeps per engine (the built-in model's run, say), found by the host's own key and
// given back with the engine.
struct OvHostData {
  const void* key;
  std::shared_ptr<void> data;
};

struct OvEngine {
  OvActionTable actions{};
  OvParameterValues params{};
  OvRegistryState registry;
  OvInputState input;
  OvRepresentationState representation;
  OvRandomState random;
  OvPoolState pool;
  OvSettingFlags flags;
  OvStatisticsState statistics;
  OvEvaluationState evaluation;
  OvParallelState parallel;
  OvDriverState driver;
  OvGenerationPlan plan;
  OvCrossoverState crossover;
  OvMutationState mutation;
  OvSelectionState selection;
  OvReplacementState replacement;
  OvNormalisationState normalisation;
  OvStoppingState stopping;
  OvBoundsState bounds;
  OvOutputState output;
  OvChannelState channel;
  std::vector<OvHostData> hosts;
};

// The engine in force on this thread: the default engine until a caller (or a worker thread of
// another engine) sets it. Read on every access, it must cost one load: __thread, whose initial
// value is a constant, needs no initialisation check on each access (thread_local would), and
// initial-exec keeps it one load also in the extension the host loads at run time.
extern __thread OvEngine* ov_engine __attribute__((tls_model("initial-exec")));

inline OvRandomState& OvRandom() { return ov_engine->random; }
inline OvBoundsState& OvBounds() { return ov_engine->bounds; }
inline const OvActionTable& OvActionsInForce() { return ov_engine->actions; }

// The data a host keeps under key in the engine in force, made (and freed with the engine) when there
// is none yet.
template <typename T>
T& OvEngineHostData(const void* key) {
  for (const OvHostData& h : ov_engine->hosts) {
    if (h.key == key) return *static_cast<T*>(h.data.get());
  }
  ov_engine->hosts.push_back(OvHostData{key, std::make_shared<T>()});
  return *static_cast<T*>(ov_engine->hosts.back().data.get());
}

// The engine the library starts with; the free functions of the library act on it.
OvEngine* OvDefaultEngine();

// A new engine with every setting at its default and no pool, or null; OvEngineDestroy gives it
// back with its pool and its threads, abandoning an output file still open. (Both are also the
// library's own calls.)
OvEngine* OvEngineCreate();
void OvEngineDestroy(OvEngine* engine);

// What a run of the engine in force that did not finish leaves: no threads, no pool, and an output
// file still open left beside the old one (kept as "<output_file>.partial").
void OvAbandonRun();

// Fills a freshly constructed record with the defaults: the action table, the parameter values
// and the built-in registry, all pointing into engine itself.
void OvEngineInit(OvEngine* engine);

// Makes engine the one in force on this thread for the life of the scope.
struct OvEngineScope {
  explicit OvEngineScope(OvEngine* engine) : saved(ov_engine) { ov_engine = engine != nullptr ? engine : OvDefaultEngine(); }
  ~OvEngineScope() { ov_engine = saved; }
  OvEngineScope(const OvEngineScope&) = delete;
  OvEngineScope& operator=(const OvEngineScope&) = delete;
  OvEngine* saved;
};
