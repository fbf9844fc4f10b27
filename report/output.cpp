// The output file (written beside the old one and moved into place) and the Configuration section.
#include "report/output.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "engine/actions.h"
#include "params/parameters.h"
#include "report/file_replacement.h"



static long OvProcessId() {
#if defined(_WIN32)
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

int OvWriteTextDefault(const char* text) {
  if (!OvParams.screen_output || ov_engine->output.output_stream == nullptr) return 0;
  // A failed write (a full disk, say) does not stop the run; closing the file reports it.
  if (std::fputs(text, ov_engine->output.output_stream) == EOF && ov_engine->output.output_stream == ov_engine->output.output_file.stream && ov_engine->output.output_file.write_error == 0) {
    ov_engine->output.output_file.write_error = errno != 0 ? errno : EIO;
  }
  return 0;
}

// What a failed close says, naming the file and the reason.
static std::string OvWriteFailedText(bool replacing, const std::string& why) {
  const char* name = ov_engine->output.output_file.name.c_str();
  char text[1024];
  if (replacing) {
    std::snprintf(text, sizeof text,
                  "Failed to write output_file [%s] (%s); an earlier file of that name is left as it was", name,
                  why.c_str());
  } else {
    std::snprintf(text, sizeof text, "Failed to write output_file [%s] (%s)", name, why.c_str());
  }
  return text;
}

// A run that ended well but whose file was never closed: exit used to flush it into place.
static void OvCloseOutputFileAtExit() {
  if (ov_engine->output.output_file.stream == nullptr || ov_engine->output.output_owner != OvProcessId()) return;
  ov_engine->output.output_stream = nullptr;
  const bool replacing = !ov_engine->output.output_file.temporary.empty();
  std::string why;
  // Exit is under way, so no fatal exit now.
  if (!OvReplacementCommit(&ov_engine->output.output_file, &why)) OvWarningDefault(OvWriteFailedText(replacing, why).c_str());
}

void OvOpenOutputFile() {
  if (!OvParams.file_output) return;
  if (OvParams.output_file == nullptr) {
    OvActions.warning("File output flag set but no output_file name given");
    return;
  }
  // A file still open belongs to an earlier run that ended well.
  OvCloseOutputFile();
  if (!OvReplacementOpen(OvParams.output_file, &ov_engine->output.output_file)) {
    OvWarningFormat("Failed to open output_file [%s]", OvParams.output_file);
    return;
  }
  ov_engine->output.output_stream = ov_engine->output.output_file.stream;
  ov_engine->output.output_owner = OvProcessId();
  // Once for the process, whichever engine opens a file first.
  static const bool exit_hook = std::atexit(OvCloseOutputFileAtExit) == 0;
  (void)exit_hook;
}

// Closes a stream that someone else stored in output_stream, when the engine holds no file of its
// own; true when that was the case.
static bool OvCloseForeignStream() {
  if (ov_engine->output.output_file.stream != nullptr) return false;
  if (ov_engine->output.output_stream != nullptr) std::fclose(ov_engine->output.output_stream);
  ov_engine->output.output_stream = nullptr;
  return true;
}

void OvCloseOutputFile() {
  if (OvCloseForeignStream()) return;
  ov_engine->output.output_stream = nullptr;
  const bool replacing = !ov_engine->output.output_file.temporary.empty();
  std::string why;
  if (!OvReplacementCommit(&ov_engine->output.output_file, &why)) OvFatal(OvWriteFailedText(replacing, why).c_str());
}

void OvAbandonOutputFile() {
  if (OvCloseForeignStream()) return;
  ov_engine->output.output_stream = nullptr;
  OvReplacementAbandon(&ov_engine->output.output_file, true);
}


void OvLeaveOutOfConfiguration(const void* storage) {
  for (const void* known : ov_engine->output.unreported_storage) {
    if (known == storage) return;
  }
  ov_engine->output.unreported_storage.push_back(storage);
}

void OvReportEveryParameter() { ov_engine->output.unreported_storage.assign(1, &OvParams.threads); }

static bool OvReported(const OvParameter* entry) {
  for (const void* known : ov_engine->output.unreported_storage) {
    if (known == entry->storage) return false;
  }
  return true;
}

int OvReportConfiguration() {
  if (!OvParams.report_settings) return 0;
  OvWriteSectionHeader("Configuration");
  for (OvParameter* entry = ov_engine->registry.registry; entry != nullptr && entry->name != nullptr; ++entry) {
    if (OvReported(entry)) OvWriteText(OvParameterSettingLine(entry));
  }
  OvActions.write_text("\n");
  return 0;
}

int OvOutputFileChanged(OvParameter*) {
  OvParams.file_output = 1;
  return 0;
}
