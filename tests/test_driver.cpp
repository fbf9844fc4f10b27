// The run driver and the generation step: slot order, the generation counter, listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "support.h"

namespace {

// Log of the slots that OvRun calls, in call order. SetUp fills the action table with recorders
// that append their slot's name here, some with the argument they got, and the tests then compare
// the log with the sequence they expect. SetUp clears this log but not generations_left, so a test
// that relies on ScriptedStop sets that counter itself before the run.
std::vector<std::string> calls;
int generations_left = 0;

int RecordQuery(const char* name, int value) {
  calls.push_back(std::string(name) + "(" + std::to_string(value) + ")");
  return 0;
}

// A lambda without captures converts to the plain function pointer a slot holds. It can still
// reach calls, which lives at namespace scope, and #slot turns the slot's name into the logged
// text.
#define RECORD0(slot) \
  [](){ calls.push_back(#slot); return 0; }
#define RECORD1(slot) \
  [](int v){ return RecordQuery(#slot, v); }

int RecordLoad(const char* file) {
  calls.push_back(std::string("load_input ") + file);
  return 0;
}

// The counter is read before it is lowered: with 2 the checks give 0, 0, 1 and two generations
// run, with 0 the first check already stops the run.
int ScriptedStop() {
  calls.push_back("stop_check");
  return generations_left-- <= 0;
}

// Logs the call and also does the real work, so a run leaves a pool behind that TearDown frees.
int RecordPoolInit() {
  calls.push_back("pool_init");
  return OvPoolInit();
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    OvActions.crossover_setup = RECORD1(crossover_setup);
    OvActions.mutation_setup = RECORD1(mutation_setup);
    OvActions.stop_setup = RECORD0(stop_setup);
    OvActions.load_input = RecordLoad;
    OvActions.seed_random = RECORD0(seed_random);
    OvActions.report_configuration = RECORD0(report_configuration);
    OvActions.pool_init = RecordPoolInit;
    OvActions.start_run = RECORD0(start_run);
    OvActions.evaluate_pool = RECORD1(evaluate_pool);
    OvActions.normalisation_op = RECORD1(normalisation_op);
    OvActions.calc_statistics = RECORD0(calc_statistics);
    OvActions.report_statistics = RECORD1(report_statistics);
    OvActions.stop_check = ScriptedStop;
    OvActions.start_generation = RECORD0(start_generation);
    OvActions.breed = RECORD0(breed);
    OvActions.evaluate_children = RECORD0(evaluate_children);
    OvActions.replacement_op = RECORD0(replacement_op);
    OvActions.end_generation = RECORD0(end_generation);
    OvActions.end_run = RECORD0(end_run);
    OvActions.child_count = [](int) { return 3; };
    OvActions.warning = ovtest::CaptureWarning;
    OvActions.write_text = ovtest::CaptureText;
    ovtest::Report().clear();
  }
  void TearDown() override {
    // The pointer is cleared after the free because OvRun keeps a pool it finds present; the next
    // test would otherwise start on freed memory.
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
};

}  // namespace

TEST_F(Driver, RunAndGenerationCallTheSlotsInOrder) {
  generations_left = 2;
  OvSetParameter("first_generation", "0");
  OvRun("config.txt", 1, nullptr);
  // Each generation ends with its own stop_check, and one more check comes before the first, so
  // two generations give three checks. The argument 0 marks the evaluation within a generation, 1
  // the initial one.
  std::vector<std::string> generation = {"start_generation", "breed", "evaluate_children", "replacement_op",
                                         "evaluate_pool(0)", "normalisation_op(0)", "calc_statistics",
                                         "report_statistics(0)", "end_generation", "stop_check"};
  std::vector<std::string> expected = {"crossover_setup(1)", "mutation_setup(1)", "stop_setup",
                                       "load_input config.txt", "seed_random", "report_configuration",
                                       "pool_init", "start_run", "evaluate_pool(1)", "normalisation_op(0)",
                                       "calc_statistics", "report_statistics(1)", "stop_check"};
  expected.insert(expected.end(), generation.begin(), generation.end());
  expected.insert(expected.end(), generation.begin(), generation.end());
  expected.push_back("end_run");
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(OvParams.first_generation, 2);
  // The statistics table is closed by one empty line.
  EXPECT_EQ(ovtest::Report(), "\n");
}

TEST_F(Driver, GenerationCounterCarriesIntoTheNextRun) {
  OvActions.stop_check = []() { return OvParams.first_generation >= ov_engine->driver.last_generation ? 1 : 0; };
  const char* argv[] = {"x", "generations", "3"};
  OvRun(nullptr, 3, argv);
  EXPECT_EQ(OvParams.first_generation, 3);
  EXPECT_EQ(ov_engine->driver.last_generation, 3);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  // An argc of 1 hides the name/value pair, so generations keeps the 3 of the first run. The
  // counter goes on from 3, and the new limit is 3 + 3 = 6.
  OvRun(nullptr, 1, argv);
  EXPECT_EQ(OvParams.first_generation, 6);
  EXPECT_EQ(ov_engine->driver.last_generation, 6);
}

TEST_F(Driver, NoGenerationWhenStoppedAtOnceButEndRunStillRuns) {
  generations_left = 0;
  OvRun(nullptr, 1, nullptr);
  EXPECT_EQ(calls.back(), "end_run");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "breed"), 0);
}

TEST_F(Driver, PresentPoolIsKeptAndEvaluatedAgain) {
  // Called directly and not through the recording slot, so a pool_init in the log could only come
  // from OvRun.
  OvPoolInit();
  OvPool* loaded = ov_engine->pool.current_pool;
  generations_left = 0;
  OvRun(nullptr, 1, nullptr);
  EXPECT_EQ(ov_engine->pool.current_pool, loaded);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pool_init"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "evaluate_pool(1)"), 1);
}

TEST_F(Driver, StatisticsSwitchOffLeavesNoClosingLine) {
  generations_left = 1;
  OvSetParameter("report_pool_stats", "off");
  OvRun(nullptr, 1, nullptr);
  EXPECT_EQ(ovtest::Report(), "");
  OvSetParameter("report_pool_stats", "on");
}
