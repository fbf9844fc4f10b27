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
static bool fitness_warning_given = false;
static inline void OvCheckFitness(double fitness) {
  if (!std::isfinite(fitness) && !fitness_warning_given) {
    fitness_warning_given = true;
    OvWarningFormat("Fitness function returned %g, which is not a finite number", fitness);
  }
}

OvBatchEvaluateFn ov_evaluate_batch = nullptr;

// The batch of one evaluation step, kept between steps so that a run allocates it once.
static std::vector<OvChromosome*> batch_chromosomes;
static std::vector<double*> batch_fitness;

// A batch that ended in an error leaves its members behind; a new one starts empty.
static void OvBatchStart() {
  batch_chromosomes.clear();
  batch_fitness.clear();
}

static void OvBatchAdd(OvAugmentedChromosome* m) {
  batch_chromosomes.push_back(m->chromosome);
  batch_fitness.push_back(&m->fitness);
}

// Evaluates the batch gathered, then checks each fitness in order.
static void OvBatchEvaluate() {
  if (!batch_chromosomes.empty()) {
    ov_evaluate_batch(batch_chromosomes.data(), batch_fitness.data(), static_cast<int>(batch_chromosomes.size()));
  }
  for (double* fitness : batch_fitness) OvCheckFitness(*fitness);
  batch_chromosomes.clear();
  batch_fitness.clear();
}

// A host's batch hook comes first; then the workers, when the fitness may run on them.
static bool OvGathered() { return ov_evaluate_batch != nullptr || OvParallelWanted(); }

static void OvCheckBatchMember(int k) { OvCheckFitness(*batch_fitness[static_cast<size_t>(k)]); }

// Evaluates the batch gathered with the hook or the workers; each fitness is checked in order, a
// host-thread evaluation of a member coming after the check of the one before, as in one by one.
static void OvGatheredEvaluate() {
  if (ov_evaluate_batch != nullptr) {
    OvBatchEvaluate();
    return;
  }
  OvEvaluateInParallelThen(batch_chromosomes.data(), batch_fitness.data(), static_cast<int>(batch_chromosomes.size()),
                           OvCheckBatchMember);
  batch_chromosomes.clear();
  batch_fitness.clear();
}

int OvEvaluatePool(int all) {
  OvPool* pool = current_pool;
  if (pool == nullptr) return 0;
  if (all && OvGathered()) {
    fitness_warning_given = false;
    OvBatchStart();
    for (int i = 0; i < pool->size; ++i) {
      OvBatchAdd(&pool->members[i]);
      pool->members[i].fresh = 0;
    }
    OvGatheredEvaluate();
    OvActions.sort_pool();
    return 0;
  }
  if (all) {
    // A run starts by evaluating the whole pool.
    fitness_warning_given = false;
    for (int i = 0; i < pool->size; ++i) {
      OvAugmentedChromosome* m = &pool->members[i];
      OvActions.evaluate(m->chromosome, &m->fitness);
      OvCheckFitness(m->fitness);
      m->fresh = 0;
    }
    OvActions.sort_pool();
    return 0;
  }
  if (!OvParams.reevaluate) return 0;
  int evaluated = 0;
  if (OvGathered()) {
    OvBatchStart();
    for (int i = 0; i < pool->size; ++i) {
      OvAugmentedChromosome* m = &pool->members[i];
      if (m->fresh) {
        m->fresh = 0;
        continue;
      }
      OvBatchAdd(m);
      ++evaluated;
    }
    OvGatheredEvaluate();
    if (evaluated > 0) OvActions.sort_pool();
    return 0;
  }
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    if (m->fresh) {
      m->fresh = 0;  // just replaced: its fitness is new
      continue;
    }
    OvActions.evaluate(m->chromosome, &m->fitness);
    OvCheckFitness(m->fitness);
    ++evaluated;
  }
  if (evaluated > 0) OvActions.sort_pool();
  return 0;
}

int OvEvaluateChildren() {
  // The count is asked before every child; the capacity bounds it should the rates have changed.
  if (OvGathered()) {
    OvBatchStart();
    for (int i = 0; i < OvActions.child_count(0) && i < children_capacity; ++i) OvBatchAdd(&children[i]);
    OvGatheredEvaluate();
    return 0;
  }
  for (int i = 0; i < OvActions.child_count(0) && i < children_capacity; ++i) {
    OvActions.evaluate(children[i].chromosome, &children[i].fitness);
    OvCheckFitness(children[i].fitness);
  }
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
  OvPool* pool = current_pool;
  if (!pool_ranked || pool == nullptr) return 0;
  // The flag may have been set after the pool was made without a view.
  if (pool->ranked == nullptr) OvPoolInitializeRank();
  OvSortRanked(pool->ranked, pool->size);
  return 0;
}
