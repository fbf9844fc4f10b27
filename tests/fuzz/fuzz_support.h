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
#include "include/ovelo/ovelo.h"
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

// Installs the harness slots in the engine in force.
inline void InstallHarnessSlots() {
  OvActions.fatal_error = FatalToHarness;
  OvActions.warning = DropWarning;
  OvActions.write_text = CollectText;
  OvActions.pool_init = BudgetPoolInit;
}

// Each input runs on an engine of its own, so that nothing one input sets reaches the next: made
// with the harness slots (and setup's changes) and given back when the input is done.
class InputEngine {
 public:
  explicit InputEngine(void (*setup)() = nullptr) : engine_(OvEngineCreate()) {
    if (engine_ == nullptr) std::abort();
    before_ = OvEngineUse(engine_);
    InstallHarnessSlots();
    if (setup != nullptr) setup();
  }
  ~InputEngine() {
    OvEngineUse(before_);
    OvEngineDestroy(engine_);
    Sink().clear();
  }
  InputEngine(const InputEngine&) = delete;
  InputEngine& operator=(const InputEngine&) = delete;

 private:
  OvEngine* engine_;
  OvEngine* before_ = nullptr;
};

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
