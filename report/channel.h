// The output channel: report text, warnings and fatal errors through their slots.
#pragma once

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
void OvWriteSectionHeader(const char* name);

// The engine's channel part. fatal_cleanup is run by a fatal error before the process ends, so that
// a failed run leaves an older output file as it was; the engine sets it to the output file's.
struct OvChannelState {
  void (*fatal_cleanup)() = nullptr;
};

// parallel.quiesce_threads of the engine record is set while worker threads may be evaluating
// beside the host thread's own work; it returns once none is. A fatal error calls it first, as does
// a warning slot that calls a host (whose warning may end the call), so that nothing of the run is
// still being read when control leaves it.

