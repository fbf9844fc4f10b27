// Placeholder definitions; each is replaced by the real stage when it is built.
#include "report/statistics_report.h"

int OvReportStatistics(int) { return 0; }
