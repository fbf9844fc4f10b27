// The per-generation statistics table of the output file.
#pragma once

int OvReportStatistics(int initial);  // default of report_statistics

// The interval in force; a report_interval below 1 counts as 1 (every generation), so it never
// divides by zero. calc_statistics should use the same rule so rows hold their own generation's values.
int OvReportInterval();
// 1 when the statistics table has a row for this generation number.
int OvStatisticsDue(int generation);
