// The per-generation statistics table of the output file.
#pragma once

int OvReportStatistics(int initial);
