// Placeholder definitions; each is replaced by the real stage when it is built.
#include "engine/evaluation.h"

int OvEvaluatePool(int) { return 0; }
int OvEvaluateChildren() { return 0; }
int OvBetter(const OvAugmentedChromosome*, const OvAugmentedChromosome*) { return 0; }
int OvCompareRanked(const void*, const void*) { return 0; }
int OvSortPool() { return 0; }
