// Report text, warnings and fatal errors through their slots, and their default handlers.
#include "report/channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/engine.h"


static void OvFatalCleanup() {
  if (ov_engine->channel.fatal_cleanup != nullptr) ov_engine->channel.fatal_cleanup();
}

int OvWarningDefault(const char* text) {
  std::fprintf(stderr, "Warning: %s\n", text);
  return 0;
}

int OvFatalErrorDefault(const char* text) {
  // Must come before exit, whose at-exit handler would otherwise move the incomplete output file
  // over the older one.
  OvFatalCleanup();
  std::fputs("\n\nOVELO Fatal Error\n", stderr);
  std::fputs(text, stderr);
  std::fputs("\nProgram terminated.\n\n", stderr);
  std::exit(1);
}

void OvWriteText(const char* text) {
  if (text != nullptr) OvActions.write_text(text);
}

static std::string OvFormatV(const char* format, va_list args) {
  va_list copy;
  // Measuring consumes a list, so it works on a copy and leaves args for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // The extra byte holds the terminator: "Pool" measures 4, needs 5 and returns 4 characters.
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

void OvWriteFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = OvFormatV(format, args);
  va_end(args);
  OvActions.write_text(text.c_str());
}

void OvWarningFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = OvFormatV(format, args);
  va_end(args);
  // A warning slot may be a host's: no thread is still evaluating children when it runs.
  if (ov_engine->parallel.quiesce_threads != nullptr) ov_engine->parallel.quiesce_threads();
  OvActions.warning(text.c_str());
}

void OvFatal(const char* text) {
  if (ov_engine->parallel.quiesce_threads != nullptr) ov_engine->parallel.quiesce_threads();
  OvActions.fatal_error(text);
  // A replacement slot that returns must still not let the caller carry on.
  OvFatalCleanup();
  std::exit(1);
}

void OvFatalFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = OvFormatV(format, args);
  va_end(args);
  OvFatal(text.c_str());
}

void OvWriteSectionHeader(const char* name) { OvWriteFormat("# %s \n\n", name); }
