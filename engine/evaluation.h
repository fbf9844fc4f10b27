// Evaluating members and children, comparing members, keeping the ranked view sorted.
#pragma once

#include "engine/records.h"

int OvEvaluatePool(int all);
int OvEvaluateChildren();
int OvBetter(const OvAugmentedChromosome* a, const OvAugmentedChromosome* b);
int OvCompareRanked(const void* p, const void* q);
int OvSortPool();

// Sorts any view of n member pointers best first, as sort_pool does for the ranked view:
// NaN fitness last, members of equal fitness in address order.
void OvSortRanked(OvAugmentedChromosome** view, int n);
