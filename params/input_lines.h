// Reading input files line by line, and recognising section headers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Lines read from input files so far are counted by OvReadInputLine in input.config_line_number
// of the engine record.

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

// Reads one line of at most max_chars characters (0: no limit); the line feed is kept, a carriage
// return before it is dropped. Every line read counts in config_line_number. At the end of the
// file the line is left empty and the result is false, so no stale text survives.
bool OvReadInputLine(FILE* stream, std::string& line, size_t max_chars);

// Section kind, or OV_SECTION_NONE when the line is no section header; any out pointer may be null.
int OvParseSectionHeader(const char* line, int* major, int* minor, std::string* type_word);
bool OvIsSectionHeader(const std::string& line);
