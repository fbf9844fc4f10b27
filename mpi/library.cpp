// The library's MPI interface of include/ovelo/ovelo_mpi.h: rank 0's run and the workers' part, over the batch protocol.
#include "include/ovelo/ovelo_mpi.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/evaluation.h"
#include "mpi/batch.h"
#include "params/config_input.h"
#include "report/channel.h"

namespace {

// A worker's fatal error, carried out of its evaluation to be sent to rank 0.
struct WorkerFatal {
  std::string text;
};

// Ends a worker's own run once it has served rank 0's.
struct Served {};

bool DescribeError(std::exception_ptr error, std::string*, std::string* text) {
  try {
    std::rethrow_exception(error);
  } catch (const WorkerFatal& e) {
    *text = e.text;
    return true;
  } catch (const std::exception& e) {
    *text = e.what();
    return true;
  } catch (...) {
    return false;
  }
}

void RaiseError(const std::string&, const std::string& text) { OvFatal(text.c_str()); }

std::vector<std::string> worker_warnings;

void TakeWarnings(std::vector<std::string>* out) { out->swap(worker_warnings); }

void GiveWarning(const std::string& text) { OvActions.warning(text.c_str()); }

const OvMpiHooks library_hooks = {"ovelo", DescribeError, RaiseError, nullptr, TakeWarnings, GiveWarning, false};

int ThrowFatal(const char* text) { throw WorkerFatal{text != nullptr ? text : ""}; }

int KeepWarning(const char* text) {
  worker_warnings.emplace_back(text != nullptr ? text : "");
  return 0;
}

int ShowNothing(const char*) { return 0; }

bool serving = false;

int ServeBatch(OvChromosome**, double**, int) {
  serving = true;
  // What the worker's own run warned of before this is rank 0's to say.
  worker_warnings.clear();
  OvMpiServe(nullptr);
  throw Served{};
}

// A file's text as rank 0 reads it: present (1) and its text, or absent (0).
void PutFile(OvMpiWriter* w, const char* name) {
  std::string content;
  const bool present = name != nullptr && OvMpiReadFile(name, &content);
  w->Int(present ? 1 : 0);
  if (present) w->Text(content);
}

bool FirstIsLoad(const OvSettings& settings) { return !settings.empty() && settings[0].first == "load"; }

// The worker's part of a run: rank 0's settings over copies of rank 0's files, then batches.
void WorkerRun() {
  std::vector<unsigned char> description;
  if (!OvMpiAwaitRun(&description)) OvMpiAbort("rank 0 ended the job while this rank began another run");
  OvMpiReader in(description);
  const bool has_config = in.Int() != 0;
  const std::string config_text = has_config ? in.Text() : std::string();
  // The name rank 0 gave, which this rank never opens.
  const bool has_config_name = in.Int() != 0;
  if (has_config_name) in.Text();
  const size_t count = in.Count(2 * sizeof(int64_t));
  OvSettings settings;
  for (size_t k = 0; k < count && in.ok; ++k) {
    std::string name = in.Text();
    settings.emplace_back(std::move(name), in.Text());
  }
  const bool has_load = in.Int() != 0;
  const std::string load_text = has_load ? in.Text() : std::string();
  if (!in.ok || in.at != description.size()) OvMpiAbort("the settings from rank 0 are malformed");

  // The user's files are rank 0's to read: one rank 0 could not read ends its run before any
  // evaluation, and this rank does not look for it.
  if ((has_config_name && !has_config) || (FirstIsLoad(settings) && !has_load)) {
    const std::string text = "ovelo: MPI rank " + std::to_string(OvMpiRank()) +
                             " could not start the run: rank 0 could not read its configuration file";
    OvMpiServe(&text);
    return;
  }
  std::unique_ptr<OvMpiTempFile> config_copy, load_copy;
  if (has_config) config_copy.reset(new OvMpiTempFile(config_text));
  if (has_load && FirstIsLoad(settings)) {
    load_copy.reset(new OvMpiTempFile(load_text));
    settings[0].second = load_copy->path;
  }
  const char* config = has_config ? config_copy->path.c_str() : nullptr;
  // The output file is rank 0's.
  settings.emplace_back("file_output", "off");

  const OvTextFn fatal_error = OvActions.fatal_error, warning = OvActions.warning, write_text = OvActions.write_text;
  OvActions.fatal_error = ThrowFatal;
  OvActions.warning = KeepWarning;
  OvActions.write_text = ShowNothing;
  const OvBatchEvaluateFn batch = ov_engine->evaluation.hooks.evaluate_batch;
  ov_engine->evaluation.hooks.evaluate_batch = ServeBatch;
  serving = false;
  std::string why;
  try {
    OvRunWith(config, settings);
    why = "its run ended before its first evaluation";
  } catch (const Served&) {
  } catch (const WorkerFatal& e) {
    why = e.text;
  } catch (const std::bad_alloc&) {
    why = "Out of memory.";
  }
  ov_engine->evaluation.hooks.evaluate_batch = batch;
  worker_warnings.clear();
  if (!serving) {
    const std::string text = "ovelo: MPI rank " + std::to_string(OvMpiRank()) + " could not start the run: " + why;
    OvMpiServe(&text);
  }
  try {
    OvRunFinish();
  } catch (const WorkerFatal&) {
  }
  OvActions.fatal_error = fatal_error;
  OvActions.warning = warning;
  OvActions.write_text = write_text;
}

}  // namespace

int OvMpiStart(int* argc, char*** argv) {
  OvMpiJoin(argc, argv, &library_hooks);
  return OvMpiRanks();
}

bool OvMpiIsWorker() { return OvMpiInJob() && OvMpiRank() > 0; }

void OvMpiRunWith(const char* config_file, const OvSettings& settings) {
  if (!OvMpiInJob() || OvMpiRanks() < 2) {
    OvRunWith(config_file, settings);
    return;
  }
  if (OvMpiIsWorker()) {
    WorkerRun();
    return;
  }
  OvMpiWriter w;
  PutFile(&w, config_file);
  w.Int(config_file != nullptr ? 1 : 0);
  if (config_file != nullptr) w.Text(config_file);
  w.Int(static_cast<int64_t>(settings.size()));
  for (const auto& setting : settings) {
    w.Text(setting.first);
    w.Text(setting.second);
  }
  if (FirstIsLoad(settings)) {
    PutFile(&w, settings[0].second.c_str());
  } else {
    w.Int(0);
  }
  OvMpiBeginRun(w.bytes);
  // A fatal slot of the user's that leaves by an exception ends the run for the workers too.
  try {
    OvRunWith(config_file, settings);
  } catch (...) {
    OvMpiEndRun();
    throw;
  }
  OvMpiEndRun();
}

void OvMpiFinish() { OvMpiLeave(); }
