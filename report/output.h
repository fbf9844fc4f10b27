// The output file, its default text writer and the Configuration section.
#pragma once

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

#include "params/registry.h"
#include "report/channel.h"
#include "report/file_replacement.h"

// The engine's output part.
struct OvOutputState {
  FILE* output_stream = nullptr;
  // The open output file behind output_stream.
  OvReplacement output_file;
  // The process that opened it: a forked child that exits leaves it to its parent.
  long output_owner = 0;
  // Storage of parameters that are not part of a run's configuration (threads, which decides how a
  // run is carried out and never what it gives; a host's progress and call-back settings): a file
  // written with them reads back to the same run without them.
  std::vector<const void*> unreported_storage;
  // Set by a caller that replaces the output file together with files of its own: a run that ends
  // well then leaves it finished under its temporary name (OvHeldOutputFile).
  bool hold_commit = false;
  // Files the output file must not be, each with what it is to the caller ("the --record file").
  std::vector<std::pair<std::string, std::string>> guarded;
};

int OvWriteTextDefault(const char* text);

// The output file is written under a temporary name beside output_file and moved over it only
// when the run ends well, so that a failed run (an in-place resume included) leaves the old file.
// A file that cannot be created is fatal, before anything runs.
void OvOpenOutputFile();
// The run ended well: flush, check every write and move the file into place. A failed write or
// move is fatal, naming the file; the old file then stays.
void OvCloseOutputFile();
// The run failed: close, leave any old file as it was and keep what was written beside it as
// "<output_file>.partial". Nothing happens when no file is open.
void OvAbandonOutputFile();
// The output file of a run that ended well while hold_commit is set, for the caller to commit with
// OvReplacementCommitAll (or abandon with OvAbandonOutputFile); null when there is none to move.
OvReplacement* OvHeldOutputFile();
// Ends the run before it starts when output_file is the configuration file it read (the run would
// replace it; a file read through load may be replaced, which is how a run resumes in place) or one
// of the guarded files. Called once the settings are applied, before the file is opened.
void OvRefuseOutputOverInputs(const char* config_file);
int OvReportConfiguration();
// The parameter with this storage is left out of the Configuration section.
void OvLeaveOutOfConfiguration(const void* storage);
// Every parameter but threads shows in the Configuration section again.
void OvReportEveryParameter();
int OvOutputFileChanged(OvParameter* entry);
