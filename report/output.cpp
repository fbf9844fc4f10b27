// Report text, warnings and fatal errors, the output file, section headers, Configuration.
#include "report/output.h"

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "params/parameters.h"

FILE* output_stream = nullptr;

int OvWriteTextDefault(const char* text) {
  if (!OvParams.screen_output || output_stream == nullptr) return 0;
  // A failed write (a full disk, say) is ignored; the run goes on.
  std::fputs(text, output_stream);
  return 0;
}

int OvWarningDefault(const char* text) {
  std::fprintf(stderr, "Warning: %s\n", text);
  return 0;
}

int OvFatalErrorDefault(const char* text) {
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
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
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
  OvActions.warning(text.c_str());
}

void OvFatal(const char* text) {
  OvActions.fatal_error(text);
  // A replacement slot that returns must still not let the caller carry on.
  std::exit(1);
}

void OvFatalFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = OvFormatV(format, args);
  va_end(args);
  OvFatal(text.c_str());
}

void OvOpenOutputFile() {
  if (!OvParams.file_output) return;
  if (OvParams.output_file == nullptr) {
    OvActions.warning("File output flag set but no output_file name given");
    return;
  }
  OvCloseOutputFile();
  output_stream = std::fopen(OvParams.output_file, "w+");
  if (output_stream == nullptr) OvWarningFormat("Failed to open output_file [%s]", OvParams.output_file);
}

void OvCloseOutputFile() {
  if (output_stream != nullptr) {
    std::fclose(output_stream);
    output_stream = nullptr;
  }
}

void OvWriteSectionHeader(const char* name) { OvWriteFormat("# %s \n\n", name); }

int OvReportConfiguration() {
  if (!OvParams.report_settings) return 0;
  OvWriteSectionHeader("Configuration");
  for (OvParameter* entry = registry; entry != nullptr && entry->name != nullptr; ++entry) {
    OvWriteText(OvParameterSettingLine(entry));
  }
  OvActions.write_text("\n");
  return 0;
}

int OvOutputFileChanged(OvParameter*) {
  OvParams.file_output = 1;
  return 0;
}
