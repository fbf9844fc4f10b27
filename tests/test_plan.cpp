// The generation plan: it checks every slot that breeding and placement can reach, and no host
// code runs while the worker threads evaluate children.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions.h"
#include "engine/breeding.h"
#include "engine/engine.h"
#include "engine/plan.h"
#include "include/ovelo/ovelo.h"

namespace {

// Every slot of the action table.
#define OV_SLOTS(X) \
  X(crossover_op) \
  X(init_op) \
  X(mutation_op) \
  X(mutation_rate_type_op) \
  X(mutation_rate_type_invert_op) \
  X(mutation_rate_type_reinit_op) \
  X(mutation_rate_type_step_op) \
  X(mutation_rate_type_uniform_op) \
  X(mutation_rate_type_gaussian_op) \
  X(normalisation_op) \
  X(replacement_condition_op) \
  X(replacement_op) \
  X(replacement_rate_type_op) \
  X(selection_op) \
  X(stop_op) \
  X(calc_statistics) \
  X(chromosome_size) \
  X(cross) \
  X(crossover_setup) \
  X(crossover_rate) \
  X(distance) \
  X(evaluate_children) \
  X(evaluate) \
  X(fatal_error) \
  X(breed) \
  X(crossover_point) \
  X(gene_size) \
  X(get_gene_real) \
  X(get_gene_integer) \
  X(init_chromosome) \
  X(mutate) \
  X(mutation_size) \
  X(mutation_setup) \
  X(child_count) \
  X(write_text) \
  X(pool_init) \
  X(evaluate_pool) \
  X(pool_size) \
  X(end_generation) \
  X(end_run) \
  X(start_generation) \
  X(start_run) \
  X(sort_pool) \
  X(seed_random) \
  X(read_chromosome) \
  X(set_gene_real) \
  X(set_gene_integer) \
  X(stop_check) \
  X(stop_setup) \
  X(report_statistics) \
  X(report_configuration) \
  X(write_chromosome) \
  X(warning) \
  X(datatype_gene_size) \
  X(datatype_get_real) \
  X(datatype_get_integer) \
  X(datatype_set_real) \
  X(datatype_set_integer) \
  X(datatype_write_chromosome) \
  X(datatype_read_chromosome) \
  X(datatype_init_uniform) \
  X(datatype_init_gaussian) \
  X(datatype_mutate_step) \
  X(datatype_mutate_uniform) \
  X(datatype_mutate_gaussian) \
  X(replace_ranked) \
  X(load_input)

enum SlotIndex {
#define X(slot) k_##slot,
  OV_SLOTS(X)
#undef X
      kSlotCount
};
static_assert(kSlotCount * sizeof(void (*)()) == sizeof(OvActionTable), "every slot is listed");

const char* const slot_names[] = {
#define X(slot) #slot,
    OV_SLOTS(X)
#undef X
};

// Where a run is when a slot is called: breeding (through the evaluation of the children, which may
// overlap it on the threads), or placing the children.
enum Window { kOutside, kBreeding, kPlacing, kWindows };

constexpr Window Opens(int index) {
  return index == k_breed || index == k_evaluate_children ? kBreeding : index == k_replacement_op ? kPlacing : kOutside;
}

Window window = kOutside;
std::set<int> reached[kWindows];
OvActionTable real{};  // what the recorders forward to

// A slot that notes the window it is called in, then calls what the slot held.
template <typename Fn>
struct Recorder;
template <typename R, typename... A>
struct Recorder<R (*)(A...)> {
  template <R (*OvActionTable::*Slot)(A...), int Index>
  static R Call(A... a) {
    reached[window].insert(Index);
    const Window outer = window;
    if (Opens(Index) != kOutside) window = Opens(Index);
    struct Back {
      Window w;
      ~Back() { window = w; }
    } back{outer};
    return (real.*Slot)(a...);
  }
};

// The recorder of each slot: a function of the host's, as far as the engine can tell.
void PutRecorders(OvActionTable* table) {
#define X(slot) table->slot = &Recorder<decltype(OvActionTable::slot)>::template Call<&OvActionTable::slot, k_##slot>;
  OV_SLOTS(X)
#undef X
}

// Once the run is configured, every slot is wrapped: the plan then allows no fast path, so the run
// takes the slot-by-slot paths, which reach every slot a fast path could.
int WrapAtStart() {
  real = OvActions;
  real.start_run = OvHookNothing;
  PutRecorders(&OvActions);
  return 0;
}

int SumOfGenes(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) sum += OvGeneValue(c, g);
  *fitness = sum;
  return 0;
}
int SumOfGenesOnWorker(OvChromosome* c, double* fitness, int) { return SumOfGenes(c, fitness); }

// Runs that take every path of breeding and placement between them: each selection, crossover,
// mutation, replacement policy and condition, rate types, bounds, and an odd child count.
const std::vector<OvSettings>& Runs() {
  static const std::vector<OvSettings> runs = {
      {{"datatype", "bit"}, {"length", "24"}},
      {{"datatype", "real"}, {"length", "5"}, {"selection", "tournament"}, {"crossover", "uniform"},
       {"mutation", "gaussian"}, {"replacement", "ranked"}, {"lower_bounds", "0"}, {"upper_bounds", "2"},
       {"normalisation", "rank_linear"}, {"bias", "1.5"}},
      {{"datatype", "integer"}, {"length", "4"}, {"selection", "integral"}, {"crossover", "twopoint"},
       {"mutation", "step"}, {"replacement", "crowding"}, {"replacement_condition", "if_improved"},
       {"mutation_rate_type_step", "per_gene"}},
      {{"datatype", "symbol"}, {"length", "6"}, {"selection", "uniform"}, {"crossover", "npoint"},
       {"mutation", "reinit"}, {"replacement", "tournament"}, {"replacement_condition", "annealed"}},
      {{"datatype", "native_double"}, {"length", "3"}, {"replacement", "parental"}, {"mutation", "uniform"},
       {"replacement_rate_type", "absolute"}, {"replacement_rate", "9"}, {"elitism", "off"}},
      {{"datatype", "unsigned_integer"}, {"length", "3"}, {"replacement_rate_type", "absolute_kept"},
       {"replacement_rate", "7"}, {"mutation", "invert"}},
  };
  return runs;
}

// The slots each window reached in those runs.
void Discover() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const OvSettings& run : Runs()) {
    OvEngine* engine = OvEngineCreate();
    ASSERT_NE(engine, nullptr);
    OvEngine* before = OvEngineUse(engine);
    OvSetEvaluate(SumOfGenes);
    OvActions.start_run = WrapAtStart;
    OvSettings settings = run;
    settings.insert(settings.end(), {{"population", "21"}, {"generations", "4"}, {"seed", "5"},
                                     {"file_output", "off"}, {"screen_output", "off"}});
    OvRunWith(nullptr, settings);
    OvRunFinish();
    OvEngineUse(before);
    OvEngineDestroy(engine);
  }
}

// Slots a window reaches that the plan leaves alone, and why.
bool LeftAlone(int index) {
  // The fitness: on the calling thread it runs only once the threads are idle, and a fitness for the
  // threads is the host's by design. A warning closes a growing batch before the slot runs.
  return index == k_evaluate || index == k_warning;
}

// The plan of an engine set up for both fast paths: children to the threads while they are bred,
// and placed children exchanged; with one slot replaced when asked.
OvGenerationPlan PlanWith(int replaced) {
  OvEngine* engine = OvEngineCreate();
  OvEngine* before = OvEngineUse(engine);
  OvSetEvaluate(SumOfGenes, SumOfGenesOnWorker);
  OvRunWith(nullptr, {{"length", "24"}, {"population", "21"}, {"generations", "1"}, {"file_output", "off"},
                      {"screen_output", "off"}});
  OvSetParameter("threads", "2");
  if (replaced >= 0) {
    OvActionTable recorders = OvActions;
    PutRecorders(&recorders);
    real = OvActions;
    // By name, so that the list's order need not be the table's.
    switch (replaced) {
#define X(slot)     \
  case k_##slot:    \
    OvActions.slot = recorders.slot; \
    break;
      OV_SLOTS(X)
#undef X
      default:
        break;
    }
  }
  OvPlanGeneration();
  OvGenerationPlan plan = ov_engine->plan;
  OvRunFinish();
  OvEngineUse(before);
  OvEngineDestroy(engine);
  return plan;
}

TEST(Plan, AllowsBothFastPathsWhenEverySlotIsTheEngines) {
  const OvGenerationPlan plan = PlanWith(-1);
  EXPECT_TRUE(plan.breeding_engine_only);
  EXPECT_TRUE(plan.children_to_threads);
  EXPECT_TRUE(plan.exchange_children);
  EXPECT_TRUE(plan.mutation_planned);
}

// Each window with the fast path it speeds up: every slot the window reaches must turn it off.
TEST(Plan, ChecksEverySlotBreedingAndPlacementReach) {
  Discover();
  const struct {
    Window window;
    const char* name;
    bool OvGenerationPlan::*path;
    size_t at_least;
  } windows[] = {{kBreeding, "breeding", &OvGenerationPlan::children_to_threads, 10},
                 {kPlacing, "placement", &OvGenerationPlan::exchange_children, 3}};
  for (const auto& w : windows) {
    ASSERT_GT(reached[w.window].size(), w.at_least) << w.name;
    for (int index : reached[w.window]) {
      if (LeftAlone(index)) continue;
      EXPECT_FALSE(PlanWith(index).*w.path) << w.name << " reaches " << slot_names[index]
                                            << ", which the plan does not check";
    }
  }
}

// Host code in a slot the evaluation of the children asks (the child count) while children are
// still being evaluated on the threads would race them: with a count of the host's, the children
// wait for the end of breeding.
std::atomic<int> evaluating{0};
std::atomic<int> overlaps{0};

int SlowOnWorker(OvChromosome* c, double* fitness, int) {
  evaluating.fetch_add(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < until) {
  }
  SumOfGenes(c, fitness);
  evaluating.fetch_sub(1);
  return 0;
}

int HostChildCount(int initial) {
  if (evaluating.load() > 0) overlaps.fetch_add(1);
  return OvChildCount(initial);
}

TEST(Plan, NoHostCodeRunsWhileTheThreadsEvaluateChildren) {
  OvEngine* engine = OvEngineCreate();
  OvEngine* before = OvEngineUse(engine);
  OvSetEvaluate(SumOfGenes, SlowOnWorker);
  OvActions.child_count = HostChildCount;
  OvRunWith(nullptr, {{"length", "32"}, {"population", "40"}, {"generations", "5"}, {"threads", "4"},
                      {"file_output", "off"}, {"screen_output", "off"}});
  EXPECT_EQ(overlaps.load(), 0);
  OvRunFinish();
  OvEngineUse(before);
  OvEngineDestroy(engine);
}

}  // namespace
