// The output channel: report text, warnings, fatal errors, the output file and section headers.
#pragma once

#include <cstdio>
#include "params/registry.h"

// Lets GCC and Clang check the arguments against the format; other compilers do without.
#if defined(__MINGW_PRINTF_FORMAT)
// MinGW's own printf (C99, %zu included) stands in for the system's when its stdio.h says so.
#define OV_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_argument)))
#elif defined(__GNUC__)
#define OV_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define OV_PRINTF_FORMAT(format_index, first_argument)
#endif

extern FILE* output_stream;

int OvWriteTextDefault(const char* text);
int OvWarningDefault(const char* text);
int OvFatalErrorDefault(const char* text);

// Calls the write_text slot unless text is null.
void OvWriteText(const char* text);
// printf-style helpers: the format is always a literal of ours, never data.
void OvWriteFormat(const char* format, ...) OV_PRINTF_FORMAT(1, 2);
void OvWarningFormat(const char* format, ...) OV_PRINTF_FORMAT(1, 2);
// Calls the fatal_error slot; never returns, even if the slot does.
[[noreturn]] void OvFatal(const char* text);
[[noreturn]] void OvFatalFormat(const char* format, ...) OV_PRINTF_FORMAT(1, 2);

// The output file is written under a temporary name beside output_file and moved over it only
// when the run ends well, so that a failed run (an in-place resume included) leaves the old file.
void OvOpenOutputFile();
// The run ended well: flush, check every write and move the file into place. A failed write or
// move is fatal, naming the file; the old file then stays. Called while an error is being handled
// (one that was not when the file was opened), it abandons the file instead.
void OvCloseOutputFile();
// The run failed: close, leave any old file as it was and keep what was written beside it as
// "<output_file>.partial". Nothing happens when no file is open.
void OvAbandonOutputFile();
void OvWriteSectionHeader(const char* name);
int OvReportConfiguration();
// The parameter with this storage is left out of the Configuration section.
void OvLeaveOutOfConfiguration(const void* storage);
int OvOutputFileChanged(OvParameter* entry);
