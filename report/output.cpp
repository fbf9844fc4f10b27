// The output file (written beside the old one and moved into place) and the Configuration section.
#include "report/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

void OvRefuseOutputOverInputs(const char* config_file) {
  if (!OvParams.file_output || OvParams.output_file == nullptr) return;
  const std::string output = OvParams.output_file;
  if (config_file != nullptr && OvSameFile(output, config_file)) {
    OvFatalFormat("output_file [%s] is the configuration file this run reads, which the run would replace; "
                  "name another output_file (a run resumes in place from a file given through load)",
                  OvParams.output_file);
  }
  for (const auto& guarded : ov_engine->output.guarded) {
    if (OvSameFile(output, guarded.first)) {
      OvFatalFormat("output_file [%s] is also %s; give the two different names", OvParams.output_file,
                    guarded.second.c_str());
    }
  }
}

OvReplacement* OvHeldOutputFile() {
  OvReplacement* file = &ov_engine->output.output_file;
  return file->stream == nullptr && !file->temporary.empty() ? file : nullptr;
}

void OvOpenOutputFile() {
  if (!OvParams.file_output) return;
  // Without a file the run would report success and leave nothing behind.
  if (OvParams.output_file == nullptr || OvParams.output_file[0] == '\0') {
    OvFatal("File output is on (file_output) but no output_file name is given");
  }
  // A file still open belongs to an earlier run that ended well; one held for a caller that never
  // took it is dropped.
  if (OvReplacement* held = OvHeldOutputFile()) OvReplacementAbandon(held, false);
  OvCloseOutputFile();
  if (!OvReplacementOpen(OvParams.output_file, &ov_engine->output.output_file)) {
    OvFatalFormat("Failed to open output_file [%s] (%s); nothing was run", OvParams.output_file, std::strerror(errno));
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
  const bool written = ov_engine->output.hold_commit ? OvReplacementFinish(&ov_engine->output.output_file, &why)
                                                     : OvReplacementCommit(&ov_engine->output.output_file, &why);
  if (!written) OvFatal(OvWriteFailedText(replacing, why).c_str());
}

void OvAbandonOutputFile() {
  if (OvHeldOutputFile() == nullptr && OvCloseForeignStream()) return;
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
