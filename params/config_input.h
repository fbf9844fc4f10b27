// Input files: search path, configuration lines, sections, statistics and scale factors.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

extern FILE* input_stream;
extern int resume_generation;
extern int config_line_number;

// Piece sizes: a longer line is read in pieces, each piece counting as a line.
constexpr size_t OV_CONFIG_LINE_CHARS = 99;
constexpr size_t OV_STATISTICS_LINE_CHARS = 999;

// Section kinds returned by OvParseSectionHeader.
enum {
  OV_SECTION_NONE = -1,
  OV_SECTION_UNKNOWN = 0,
  OV_SECTION_CONFIGURATION = 1,
  OV_SECTION_STATISTICS = 2,
  OV_SECTION_POOL = 3,
  OV_SECTION_LAYOUT = 4,
  OV_SECTION_CONFIGURATION_LAYOUT = 5,
  OV_SECTION_OUTPUT = 6,
  OV_SECTION_SCALEFACTORS = 7,
};

typedef void (*OvConfigAction)(const char* name, const char* value);

int OvLoadInput(const char* file_name);  // default of load_input
// Tries the name, then under OVELO_USERDIR and OVELO_SYSDIR. When nothing opens, reasons (if
// given) says why for every place tried.
FILE* OvOpenInputFile(const char* file_name, std::string* reasons = nullptr);

// Reads one line of at most max_chars characters (0: no limit); the line feed is kept, a carriage
// return before it is dropped. Every line read counts in config_line_number. At the end of the
// file the line is left empty and the result is false, so no stale text survives.
bool OvReadInputLine(FILE* stream, std::string& line, size_t max_chars);

// Configuration lines up to a section header (left in buffer) or the end of the file.
void OvReadConfigurationLines(FILE* stream, std::string& buffer, OvConfigAction action);
int OvSplitConfigLine(const char* line, std::string& name, std::string& value);
// Section kind, or OV_SECTION_NONE when the line is no section header; any out pointer may be null.
int OvParseSectionHeader(const char* line, int* major, int* minor, std::string* type_word);

// Section readers: buffer holds the header line; they read the section from input_stream.
void OvReadStatistics(std::string& buffer);
void OvReadScaleFactors(std::string& buffer);
void OvWriteScaleFactors();
