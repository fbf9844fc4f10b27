// Evaluating pool members and children, comparing members, keeping the ranked view sorted.
#include "engine/evaluation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/actions.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "params/parameters.h"
#include "report/output.h"

// A fitness that is not a finite number is kept (NaN ranks last), and the user told once per run.
static inline void OvCheckFitness(double fitness) {
  if (!std::isfinite(fitness) && !ov_engine->evaluation.fitness_warning_given) {
    ov_engine->evaluation.fitness_warning_given = true;
    OvWarningFormat("Fitness function returned %g, which is not a finite number", fitness);
  }
}


// The batch of one evaluation step, kept between steps so that a run allocates it once.

// A batch that ended in an error leaves its members behind; a new one starts empty.
// A gathered step takes room at once for the largest batch of the run, as the memory check counts
// it; growth by doubling would take up to twice that.
static void OvBatchStart(bool gathered) {
  ov_engine->evaluation.batch_chromosomes.clear();
  ov_engine->evaluation.batch_fitness.clear();
  if (!gathered) return;
  const OvPool* pool = ov_engine->pool.current_pool;
  const int members = pool != nullptr ? pool->size : 0;
  const size_t most = static_cast<size_t>(members > ov_engine->pool.children_capacity ? members : ov_engine->pool.children_capacity);
  ov_engine->evaluation.batch_chromosomes.reserve(most);
  ov_engine->evaluation.batch_fitness.reserve(most);
}

static void OvBatchAdd(OvAugmentedChromosome* m) {
  ov_engine->evaluation.batch_chromosomes.push_back(m->chromosome);
  ov_engine->evaluation.batch_fitness.push_back(&m->fitness);
}

// A host's batch hook comes first; then the workers, when the fitness may run on them.
static bool OvGathered() { return ov_engine->evaluation.hooks.evaluate_batch != nullptr || OvParallelWanted(); }

static void OvCheckBatchMember(int k) { OvCheckFitness(*ov_engine->evaluation.batch_fitness[static_cast<size_t>(k)]); }

// Evaluates m now, or adds it to the batch of a gathered step.
static void OvEvaluateMember(OvAugmentedChromosome* m, bool gathered) {
  if (gathered) {
    OvBatchAdd(m);
    return;
  }
  OvActions.evaluate(m->chromosome, &m->fitness);
  OvCheckFitness(m->fitness);
}

// Evaluates the batch gathered with the hook or the workers; each fitness is checked in order, a
// host-thread evaluation of a member coming after the check of the one before, as in one by one.
static void OvGatheredEvaluate(bool gathered) {
  if (!gathered) return;
  const int count = static_cast<int>(ov_engine->evaluation.batch_chromosomes.size());
  if (ov_engine->evaluation.hooks.evaluate_batch != nullptr) {
    if (count > 0) ov_engine->evaluation.hooks.evaluate_batch(ov_engine->evaluation.batch_chromosomes.data(), ov_engine->evaluation.batch_fitness.data(), count);
    for (int k = 0; k < count; ++k) OvCheckBatchMember(k);
    return;
  }
  OvEvaluateInParallelThen(ov_engine->evaluation.batch_chromosomes.data(), ov_engine->evaluation.batch_fitness.data(), count, OvCheckBatchMember);
}

int OvEvaluatePool(int all) {
  OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr) return 0;
  if (all) {
    // A run starts by evaluating the whole pool.
    ov_engine->evaluation.fitness_warning_given = false;
    const bool gathered = OvGathered();
    OvBatchStart(gathered);
    for (int i = 0; i < pool->size; ++i) {
      OvAugmentedChromosome* m = &pool->members[i];
      OvEvaluateMember(m, gathered);
      m->fresh = 0;
    }
    OvGatheredEvaluate(gathered);
    OvActions.sort_pool();
    return 0;
  }
  if (!OvParams.reevaluate) return 0;
  int evaluated = 0;
  const bool gathered = OvGathered();
  OvBatchStart(gathered);
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    if (m->fresh) {
      m->fresh = 0;  // just replaced: its fitness is new
      continue;
    }
    OvEvaluateMember(m, gathered);
    ++evaluated;
  }
  OvGatheredEvaluate(gathered);
  if (evaluated > 0) OvActions.sort_pool();
  return 0;
}


// The children handed to the threads while they are bred, and the cells their fitness goes to until
// the evaluation step takes it.

bool OvChildrenGoToThreads() { return ov_engine->evaluation.hooks.evaluate_batch == nullptr && OvParallelWanted(); }

void OvChildrenToBreed(int count) {
  ov_engine->evaluation.bred_batch = false;
  if (count < 2) return;
  const size_t n = static_cast<size_t>(count);
  // As for the batch, room for every child the run may breed is taken once.
  const size_t most = static_cast<size_t>(count > ov_engine->pool.children_capacity ? count : ov_engine->pool.children_capacity);
  ov_engine->evaluation.bred_chromosomes.reserve(most);
  ov_engine->evaluation.bred_fitness.reserve(most);
  ov_engine->evaluation.bred_cells.reserve(most);
  ov_engine->evaluation.bred_chromosomes.resize(n);
  ov_engine->evaluation.bred_fitness.resize(n);
  ov_engine->evaluation.bred_cells.resize(n);
  for (size_t k = 0; k < n; ++k) {
    ov_engine->evaluation.bred_chromosomes[k] = ov_engine->pool.children[k].chromosome;
    ov_engine->evaluation.bred_fitness[k] = ov_engine->pool.children[k].fitness;  // what a declined child's evaluation starts from
    ov_engine->evaluation.bred_cells[k] = &ov_engine->evaluation.bred_fitness[k];
  }
  ov_engine->evaluation.bred_batch = OvGrowingBatchStart(ov_engine->evaluation.bred_chromosomes.data(), ov_engine->evaluation.bred_cells.data(), count);
}

void OvChildrenBred(int count) {
  if (ov_engine->evaluation.bred_batch) OvGrowingBatchReady(count);
}

// Takes the children's fitness from the batch grown while they were bred, if it holds exactly the
// children this step evaluates; otherwise the step evaluates them itself.
static bool OvTakeBredBatch() {
  if (!ov_engine->evaluation.bred_batch) return false;
  ov_engine->evaluation.bred_batch = false;
  if (ov_engine->evaluation.batch_chromosomes == ov_engine->evaluation.bred_chromosomes &&
      OvGrowingBatchEnd(static_cast<int>(ov_engine->evaluation.batch_chromosomes.size()), ov_engine->evaluation.batch_fitness.data(), OvCheckBatchMember)) {
    return true;
  }
  OvParallelQuiesce();
  return false;
}

int OvEvaluateChildren() {
  // The count is asked before every child; the capacity bounds it should the rates have changed.
  const bool gathered = OvGathered();
  if (!gathered) {
    OvParallelQuiesce();
    ov_engine->evaluation.bred_batch = false;
  }
  OvBatchStart(gathered);
  for (int i = 0; i < OvActions.child_count(0) && i < ov_engine->pool.children_capacity; ++i) OvEvaluateMember(&ov_engine->pool.children[i], gathered);
  if (gathered && OvTakeBredBatch()) return 0;
  OvGatheredEvaluate(gathered);
  return 0;
}

int OvBetter(const OvAugmentedChromosome* a, const OvAugmentedChromosome* b) {
  if (OvActions.normalisation_op(1) == 0) return a->fitness > b->fitness ? 1 : 0;
  return a->fitness < b->fitness ? 1 : 0;
}

void OvSortRanked(OvAugmentedChromosome** view, int n) {
  if (view == nullptr || n < 2) return;
  // A total order: better first, NaN fitness last, ties by member address. A comparison
  // that is not a strict weak order (as NaN makes OvBetter) lets std::sort run off the array,
  // and the address tie-break makes the view the same whatever the sort's algorithm.
  const bool smaller_is_better = OvActions.normalisation_op(1) != 0;
  std::sort(view, view + n, [smaller_is_better](const OvAugmentedChromosome* a,
                                                const OvAugmentedChromosome* b) {
    const bool a_nan = std::isnan(a->fitness);
    const bool b_nan = std::isnan(b->fitness);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a->fitness != b->fitness) {
      return smaller_is_better ? a->fitness < b->fitness : a->fitness > b->fitness;
    }
    return a < b;
  });
}

int OvSortPool() {
  OvPool* pool = ov_engine->pool.current_pool;
  if (!ov_engine->flags.pool_ranked || pool == nullptr) return 0;
  // The flag may have been set after the pool was made without a view.
  if (pool->ranked == nullptr) OvPoolInitializeRank();
  OvSortRanked(pool->ranked, pool->size);
  return 0;
}
