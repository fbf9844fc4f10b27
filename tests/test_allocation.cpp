// Failed allocations: raw arrays and records, and container growth inside a run, end in the fatal error.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "params/settings.h"
#include "support.h"

namespace {

struct FatalSeen : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int ThrowFatal(const char* text) { throw FatalSeen(text); }

int ThrowOutOfMemory() { throw std::bad_alloc(); }
int ThrowOutOfMemoryQuery(int) { throw std::bad_alloc(); }
int ThrowOutOfMemoryLoad(const char*) { throw std::bad_alloc(); }
int ThrowOutOfMemoryEvaluate(OvChromosome*, double*) { throw std::bad_alloc(); }

class Allocation : public ::testing::Test {
 protected:
  void SetUp() override {
    OvRestoreDefaults();
    OvActions.fatal_error = ThrowFatal;
    OvActions.warning = ovtest::CaptureWarning;
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
};

// Growth can fail in any stage of a run; each stands in here for a container that cannot grow.
TEST_F(Allocation, ContainerGrowthInARunIsTheFatalError) {
  struct Case {
    const char* stage;
    const char* config_file;
    void (*install)();
  };
  const Case cases[] = {
      {"configuration", "in.cfg", [] { OvActions.load_input = ThrowOutOfMemoryLoad; }},
      {"pool creation", nullptr, [] { OvActions.pool_init = ThrowOutOfMemory; }},
      {"evaluation", nullptr, [] { OvActions.evaluate = ThrowOutOfMemoryEvaluate; }},
      {"breeding", nullptr, [] { OvActions.breed = ThrowOutOfMemory; }},
      {"statistics", nullptr, [] { OvActions.report_statistics = ThrowOutOfMemoryQuery; }},
  };
  const char* argv[] = {"ovelo", "population", "4", "length", "8", "generations", "2"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
    OvActions.fatal_error = ThrowFatal;
    OvActions.warning = ovtest::CaptureWarning;
    c.install();
    std::string seen;
    try {
      OvRun(c.config_file, 7, argv);
    } catch (const FatalSeen& e) {
      seen = e.what();
    }
    EXPECT_EQ(seen, "Memory allocation failed");
  }
}

// What cannot be counted in bytes fails like an allocation the system refuses, with the caller's text.
TEST_F(Allocation, ArraysBeyondTheAddressSpaceAreTheCallersFatalError) {
  std::string seen;
  try {
    OvNewArray<double>(SIZE_MAX / sizeof(double) + 1, "Memory allocation failed in OvTest");
  } catch (const FatalSeen& e) {
    seen = e.what();
  }
  EXPECT_EQ(seen, "Memory allocation failed in OvTest");

  // A count of 0 still gives an array, cleared like every other.
  double* empty = OvNewArray<double>(0, "unused");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0.0);
  delete[] empty;
  int* cleared = OvNewArray<int>(5, "unused");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cleared[i], 0);
  delete[] cleared;
}

}  // namespace
