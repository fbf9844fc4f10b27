// Input files: search path, configuration lines, sections, statistics and scale factors.
#pragma once

#include <cstdio>

extern FILE* input_stream;
extern int resume_generation;

int OvLoadInput(const char* file_name);  // default of load_input
FILE* OvOpenInputFile(const char* file_name);
void OvWriteScaleFactors();
