// Evaluating members and children, comparing members, keeping the ranked view sorted.
#pragma once

#include "engine/records.h"

// Evaluates count chromosomes at once: fitness[k] for chromosomes[k]. When set, each evaluation
// step (the whole pool, the members re-evaluated, the children) makes one call of it in place of
// one evaluate per member, in the same order and with the same checks afterwards.
typedef int (*OvBatchEvaluateFn)(OvChromosome** chromosomes, double** fitness, int count);
extern OvBatchEvaluateFn ov_evaluate_batch;

int OvEvaluatePool(int all);
int OvEvaluateChildren();
int OvBetter(const OvAugmentedChromosome* a, const OvAugmentedChromosome* b);
int OvSortPool();

// Sorts any view of n member pointers best first, as sort_pool does for the ranked view:
// NaN fitness last, members of equal fitness in address order.
void OvSortRanked(OvAugmentedChromosome** view, int n);
