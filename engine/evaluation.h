// Evaluating members and children, comparing members, keeping the ranked view sorted.
#pragma once

#include <vector>

#include "engine/records.h"

// Evaluates count chromosomes at once: fitness[k] for chromosomes[k]. When set, each evaluation
// step (the whole pool, the members re-evaluated, the children) makes one call of it in place of
// one evaluate per member, in the same order and with the same checks afterwards.
typedef int (*OvBatchEvaluateFn)(OvChromosome** chromosomes, double** fitness, int count);

// What a host installs around the fitness: replaced whole when a call starts or is undone.
struct OvEvaluationHooks {
  OvBatchEvaluateFn evaluate_batch = nullptr;
  // Set by whoever installs a thread-safe fitness alongside OvActions.evaluate; null when there is
  // none (see engine/parallel.h).
  int (*parallel_evaluate)(OvChromosome* chromosome, double* fitness, int worker) = nullptr;
  // A host's share of a run's memory (see engine/run_memory.h), or null.
  double (*host_run_bytes)(int members, int bits) = nullptr;
};

// The engine's evaluation part.
struct OvEvaluationState {
  OvEvaluationHooks hooks;
  bool fitness_warning_given = false;
  bool capacity_warned = false;
  std::vector<OvChromosome*> batch_chromosomes;
  std::vector<double*> batch_fitness;
  std::vector<OvChromosome*> bred_chromosomes;
  std::vector<double> bred_fitness;
  std::vector<double*> bred_cells;
  bool bred_batch = false;  // a growing batch holds this generation's children
};

int OvEvaluatePool(int all);
int OvEvaluateChildren();

// Whether the evaluation step hands its children to the worker threads (no host batch hook).
bool OvChildrenGoToThreads();
// From the engine's breeding, when the plan sends the children to the threads while they are bred:
// count children are about to be bred, and then children 0 .. count-1 are complete.
void OvChildrenToBreed(int count);
void OvChildrenBred(int count);
int OvBetter(const OvAugmentedChromosome* a, const OvAugmentedChromosome* b);
int OvSortPool();

// Sorts any view of n member pointers best first, as sort_pool does for the ranked view:
// NaN fitness last, members of equal fitness in address order.
void OvSortRanked(OvAugmentedChromosome** view, int n);
