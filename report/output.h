// The output channel: report text, warnings, fatal errors, the output file and section headers.
#pragma once

#include <cstdio>
#include "params/registry.h"

extern FILE* output_stream;

int OvWriteTextDefault(const char* text);
int OvWarningDefault(const char* text);
int OvFatalErrorDefault(const char* text);

// Calls the write_text slot unless text is null.
void OvWriteText(const char* text);
// printf-style helpers: the format is always a literal of ours, never data.
void OvWriteFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OvWarningFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Calls the fatal_error slot; never returns, even if the slot does.
[[noreturn]] void OvFatal(const char* text);
[[noreturn]] void OvFatalFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

void OvOpenOutputFile();
void OvCloseOutputFile();
void OvWriteSectionHeader(const char* name);
int OvReportConfiguration();
int OvOutputFileChanged(OvParameter* entry);
