// Pool statistics: fitness minimum, maximum, mean, deviation and gene diversity.
#pragma once

extern double fitness_min;
extern double fitness_max;
extern double fitness_mean;
extern double fitness_sd;
extern double pool_diversity;

// Set by the stopping conditions that need the values every generation.
extern int need_fitness_stats;
extern int need_diversity;

int OvCalcStatistics();
void OvCalcSymbolicDiversity();
