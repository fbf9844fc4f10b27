// Shared by the fuzz targets: engine state saved once and restored after every input, quiet output
// slots, a fatal exit that returns to the harness for the expected fatal errors only, a size budget.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/statistics.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/datatypes.h"

namespace fuzz {

// A fatal error that is the documented end of the input just read; the harness catches it.
struct ExpectedFatal : std::runtime_error {
  explicit ExpectedFatal(const std::string& text) : std::runtime_error(text) {}
};

// Fatal errors that reading arbitrary input may end in: failed (or refused) allocations, the
// pool-size checks that a pool section with a zero length reaches, and the replacement rate checks
// that making a pool under a bad replacement_rate reaches. Anything else means the engine went
// somewhere arbitrary input must not take it.
inline bool IsExpectedFatal(const char* text) {
  static const char* const prefixes[] = {
      "Memory allocation fail", "Malloc failure", "malloc failure", "Parameter population is",
      "Parameter length is", "Replacement Rate ", "Input too large for the fuzz budget",
  };
  for (const char* prefix : prefixes) {
    if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

inline int FatalToHarness(const char* text) {
  if (IsExpectedFatal(text)) throw ExpectedFatal(text);
  std::fprintf(stderr, "Unexpected fatal error: %s\n", text);
  std::abort();
}

// Report text is built (so the writers run) and dropped.
inline std::string& Sink() {
  static std::string sink;
  return sink;
}
inline int CollectText(const char* text) {
  Sink() += text;
  if (Sink().size() > (1u << 20)) Sink().clear();
  return 0;
}
inline int DropWarning(const char*) { return 0; }

// Pools beyond this many bits in all take longer to make than a fuzz input may; they are
// refused as a failed allocation would be.
constexpr long long kPoolBitBudget = 1LL << 20;
inline int BudgetPoolInit() {
  long long members = OvActions.pool_size();
  long long bits = OvActions.chromosome_size();
  if (members > 0 && bits > 0 && members * bits > kPoolBitBudget) {
    OvActions.fatal_error("Input too large for the fuzz budget");
  }
  return OvPoolInit();
}

// Everything an input may change in the engine, saved once and put back after each input.
struct EngineState {
  OvParameterValues params;
  OvActionTable actions;
  int gene_size = 0;
  int resume = 0;
  int ranked = 0;
  int fitness_stats = 0;
  int diversity = 0;

  void Save() {
    params = OvParams;
    actions = OvActions;
    gene_size = ov_engine->representation.gene_size;
    resume = ov_engine->input.resume_generation;
    ranked = ov_engine->flags.pool_ranked;
    fitness_stats = ov_engine->flags.need_fitness_stats;
    diversity = ov_engine->flags.need_diversity;
  }
  void Restore() const {
    if (ov_engine->input.input_stream != nullptr) {
      std::fclose(ov_engine->input.input_stream);
      ov_engine->input.input_stream = nullptr;
    }
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvCloseOutputFile();
    delete[] ov_engine->representation.scale_factor;
    delete[] ov_engine->representation.scale_offset;
    ov_engine->representation.scale_factor = ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
    OvParams = params;
    OvActions = actions;
    ov_engine->representation.gene_size = gene_size;
    ov_engine->input.resume_generation = resume;
    ov_engine->flags.pool_ranked = ranked;
    ov_engine->flags.need_fitness_stats = fitness_stats;
    ov_engine->flags.need_diversity = diversity;
    Sink().clear();
  }
};

// Installs the harness slots; call once at start-up, before EngineState::Save.
inline void InstallHarnessSlots() {
  OvActions.fatal_error = FatalToHarness;
  OvActions.warning = DropWarning;
  OvActions.write_text = CollectText;
  OvActions.pool_init = BudgetPoolInit;
}

// A private scratch folder for the files an input is written to; /dev/shm when there is one.
inline std::string ScratchFolder() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/ovelo_fuzz_XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  static std::string made;
  made = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return pattern;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace fuzz
