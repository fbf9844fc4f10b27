// Pool statistics: fitness minimum, maximum, mean, deviation and gene diversity.
#pragma once

#include <cstdint>
#include <vector>

// The engine's flags part: what the settings in force ask of the statistics and of the pool. Set by
// on-change actions, they are put back with the settings.
struct OvSettingFlags {
  // Set by the stopping conditions that need the values every generation.
  int need_fitness_stats = 0;
  int need_diversity = 0;
  // Set while a rank method is chosen: the pool then has a ranked view, which every sort keeps in order.
  int pool_ranked = 0;
};

// The engine's statistics part.
struct OvStatisticsState {
  double fitness_min = 0.0;
  double fitness_max = 0.0;
  double fitness_mean = 0.0;
  double fitness_sd = 0.0;
  double pool_diversity = 0.0;
  // Scratch of the diversity counts, kept to spare an allocation each generation.
  std::vector<uint32_t> bit_counts;
  std::vector<uint32_t> symbol_counts;
};

// The interval in force; a report_interval below 1 counts as 1 (every generation), so it never
// divides by zero. The statistics are worked out for the generations the table has a row for,
// so that each row holds its own generation's values.
int OvReportInterval();
// 1 when the statistics table has a row for this generation number.
int OvStatisticsDue(int generation);

int OvCalcStatistics();
void OvCalcSymbolicDiversity();
