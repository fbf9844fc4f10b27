// The statistics table: the section header, the column headings and one row per reported generation.
#include "report/statistics_report.h"

#include <string>

#include "engine/actions.h"
#include "engine/statistics.h"
#include "params/parameters.h"
#include "report/output.h"

// Builds a tab-separated table, with one row for each reporting call that is due and a heading
// before the row of an initial call. Heading and row test the same report flags in the same order,
// which keeps titles above their values, so a new column needs a matching test in both. The
// figures are read from ov_engine->statistics as they stand; nothing is computed here.
static void OvWriteStatisticsHeading() {
  if (!OvParams.report_pool_stats || !OvParams.report_pool_stats_header) return;
  OvWriteSectionHeader("Statistics");
  std::string heading;
  if (OvParams.report_generation) heading += "Gen\t";
  if (OvParams.report_fitness_min) heading += "Min\t";
  if (OvParams.report_fitness_max) heading += "Max\t";
  if (OvParams.report_fitness_mean) heading += "Mean\t";
  if (OvParams.report_fitness_sd) heading += "SD\t";
  if (OvParams.report_diversity) heading += "Diverse\t";
  if (heading.empty()) return;
  heading += "\n";
  OvActions.write_text(heading.c_str());
}

int OvReportStatistics(int initial) {
  if (!OvParams.report_pool_stats) return 0;
  // This comes before the heading, so an initial call that is not due writes neither heading nor
  // row.
  if (!OvStatisticsDue(OvParams.first_generation)) return 0;
  if (initial) OvWriteStatisticsHeading();
  // One write per cell: a host watching write_text sees the cells one by one.
  if (OvParams.report_generation) OvWriteFormat("%02d\t", OvParams.first_generation);
  if (OvParams.report_fitness_min) OvWriteFormat("%.5g\t", ov_engine->statistics.fitness_min);
  if (OvParams.report_fitness_max) OvWriteFormat("%.5g\t", ov_engine->statistics.fitness_max);
  if (OvParams.report_fitness_mean) OvWriteFormat("%.5g\t", ov_engine->statistics.fitness_mean);
  if (OvParams.report_fitness_sd) OvWriteFormat("%.5g\t", ov_engine->statistics.fitness_sd);
  if (OvParams.report_diversity) OvWriteFormat("%.5g\t", ov_engine->statistics.pool_diversity);
  // Ends the row; each cell brought its own trailing tab.
  OvActions.write_text("\n");
  return 0;
}
