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

// The interval in force; a report_interval below 1 counts as 1 (every generation), so it never
// divides by zero. The statistics are worked out for the generations the table has a row for,
// so that each row holds its own generation's values.
int OvReportInterval();
// 1 when the statistics table has a row for this generation number.
int OvStatisticsDue(int generation);

int OvCalcStatistics();
void OvCalcSymbolicDiversity();
