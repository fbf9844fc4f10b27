// Input files: search path, configuration lines, Statistics and ScaleFactors sections, load_input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "params/input_lines.h"

// The engine's input part.
struct OvInputState {
  FILE* input_stream = nullptr;
  int resume_generation = 0;
  int config_line_number = 0;  // lines read from input files so far
  std::string file_name;       // as named, of the file being read (or read last)
};

typedef void (*OvConfigAction)(const char* name, const char* value);

int OvLoadInput(const char* file_name);  // default of load_input
// Tries the name, then under OVELO_USERDIR and OVELO_SYSDIR. When nothing opens, reasons (if
// given) says why for every place tried.
FILE* OvOpenInputFile(const char* file_name, std::string* reasons = nullptr);

// Configuration lines up to a section header (left in buffer) or the end of the file.
void OvReadConfigurationLines(FILE* stream, std::string& buffer, OvConfigAction action);
int OvSplitConfigLine(const char* line, std::string& name, std::string& value);

// Section readers: buffer holds the header line; they read the section from input_stream.
void OvReadStatistics(std::string& buffer);
void OvReadScaleFactors(std::string& buffer);
