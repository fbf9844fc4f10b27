// Placeholder definitions; each is replaced by the real stage when it is built.
#include "engine/statistics.h"

double fitness_min = 0.0;
double fitness_max = 0.0;
double fitness_mean = 0.0;
double fitness_sd = 0.0;
double pool_diversity = 0.0;
int need_fitness_stats = 0;
int need_diversity = 0;

int OvCalcStatistics() { return 0; }
void OvCalcSymbolicDiversity() {}
