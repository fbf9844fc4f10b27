// The per-generation statistics table of the output file.
#pragma once

int OvReportStatistics(int initial);  // default of report_statistics
