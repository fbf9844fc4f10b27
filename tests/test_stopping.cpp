// Stopping conditions: the table, the stop shortcut, the threshold actions, stop_check and the four tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "operators/stopping.h"
#include "params/parameters.h"
#include "params/settings.h"

namespace {

// What the replaced normalisation_op returns. In the target cases below, 1 means that smaller
// fitness is better. It has static storage so that the captureless lambda in SetUp can read it.
int direction = 0;

// Gives each test a newly built condition table and a pool of one member. The tests then set
// parameters by name, or write engine fields directly, and look at the switches, the request flags
// or the result of OvStopCheck.
class Stopping : public ::testing::Test {
 protected:
  void SetUp() override {
    direction = 0;
    OvActions.normalisation_op = [](int) { return direction; };
    OvStoppingConditionSetup();
    // A one-member pool whose best member the target test reads.
    ov_engine->pool.current_pool = new OvPool{};
    ov_engine->pool.current_pool->size = 1;
    // The empty parentheses value-initialise the member instead of leaving its fields
    // indeterminate.
    ov_engine->pool.current_pool->members = new OvAugmentedChromosome[1]();
    ov_engine->pool.current_pool->best = &ov_engine->pool.current_pool->members[0];
  }
  // CheckHoldsWhenAnEnabledTestHolds also calls this by hand between its cases, so it has to leave
  // a state from which SetUp can start again.
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
  // Maps an index from 0 to 3 to the switch parameter of that test, in the order of the condition
  // table. It returns the address, so callers can compare storage as well as read and write the
  // value.
  int* Switch(int i) {
    int* switches[] = {&OvParams.stop_generations, &OvParams.stop_fitness_convergence,
                       &OvParams.stop_fitness_target, &OvParams.stop_diversity_convergence};
    return switches[i];
  }
};

TEST_F(Stopping, TableHoldsTheSwitchStorageAndActions) {
  // Registering moves the registry entries; the table must not depend on them.
  static double extra = 0.0;
  // Static storage keeps the entry and its variable alive after the test body ends, as they have
  // been handed to the registry.
  static OvParameter more[] = {{"stopping_test_extra", &extra, nullptr, OV_TYPE_DOUBLE},
                               {nullptr, nullptr, nullptr, 0}};
  OvRegisterParameters(more);
  // Repeating the set-up shows that it rebuilds the table instead of appending to it: the count
  // stays at 4.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("set-up " + std::to_string(run));
    OvStoppingConditionSetup();
    ASSERT_EQ(ov_engine->stopping.stop_condition_count, 4);
    // Addresses are compared, not values: each cell must be the parameter's own storage, so that a
    // change made through either is seen by both.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ov_engine->stopping.stop_enabled_cells[i], Switch(i)) << "test " << i;
    // The generations and target tests need no extra statistics, so they have no action; the two
    // convergence tests do.
    EXPECT_EQ(ov_engine->stopping.stop_enable_actions[0], nullptr);
    EXPECT_EQ(ov_engine->stopping.stop_enable_actions[1], OvStopFitnessConvergenceChanged);
    EXPECT_EQ(ov_engine->stopping.stop_enable_actions[2], nullptr);
    EXPECT_EQ(ov_engine->stopping.stop_enable_actions[3], OvStopDiversityConvergenceChanged);
  }
  // Entries move once more, this time with the table already built, and choosing a test by name
  // must still reach the right switches.
  OvRegisterParameters(more);
  OvSetParameter("stop", "fitness_target");
  EXPECT_EQ(OvParams.stop_fitness_target, 1);
  EXPECT_EQ(OvParams.stop_generations, 0);
}

TEST_F(Stopping, StopTurnsOnExactlyTheChosenTest) {
  const struct {
    const char* option;
    int index;
    int fitness_stats;
    int diversity;
  } cases[] = {{"generations", 0, 0, 0},
               {"fitness_convergence", 1, 1, 0},
               {"fitness_target", 2, 0, 0},
               {"diversity_convergence", 3, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // All four start on, so the check proves that the other three are turned off and not merely
    // left alone.
    for (int i = 0; i < 4; ++i) *Switch(i) = 1;
    // Choosing a test does not lower these flags, so a request from the previous case would show
    // up in this one.
    ov_engine->flags.need_fitness_stats = 0;
    ov_engine->flags.need_diversity = 0;
    OvSetParameter("stop", c.option);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*Switch(i), i == c.index ? 1 : 0) << "switch " << i;
    EXPECT_EQ(ov_engine->flags.need_fitness_stats, c.fitness_stats);
    EXPECT_EQ(ov_engine->flags.need_diversity, c.diversity);
  }
  // An unknown option leaves the choice as it was, and the action still applies it.
  *Switch(0) = 1;
  // The loop ended on diversity_convergence. The unknown name keeps that choice, and applying it
  // again clears switch 0, which was just set by hand.
  OvSetParameter("stop", "no_such_test");
  EXPECT_EQ(*Switch(0), 0);
  EXPECT_EQ(*Switch(3), 1);
}

TEST_F(Stopping, ThresholdsSwitchTheirTestsOnAndRequestStatistics) {
  // This turns the generations test off, so that the next call shows a threshold turning its own
  // test on.
  OvSetParameter("stop", "fitness_target");
  ASSERT_EQ(OvParams.stop_generations, 0);
  OvSetParameter("generations", "50");
  EXPECT_EQ(OvParams.stop_generations, 1);
  EXPECT_EQ(OvParams.generations, 50);

  // Setting a threshold adds its test to those already on, whereas setting stop replaces the whole
  // selection.
  OvSetParameter("fitness_target", "0.95");
  EXPECT_EQ(OvParams.stop_fitness_target, 1);
  EXPECT_EQ(OvParams.stop_generations, 1);

  OvSetParameter("fitness_convergence_level", "0.01");
  EXPECT_EQ(OvParams.stop_fitness_convergence, 1);
  EXPECT_EQ(ov_engine->flags.need_fitness_stats, 1);
  OvSetParameter("stop", "generations");
  EXPECT_EQ(OvParams.stop_fitness_convergence, 0);
  EXPECT_EQ(OvParams.stop_generations, 1);
  EXPECT_EQ(ov_engine->flags.need_fitness_stats, 1);  // never cleared

  EXPECT_EQ(ov_engine->flags.need_diversity, 0);
  OvSetParameter("diversity_convergence_level", "0.2");
  EXPECT_EQ(OvParams.stop_diversity_convergence, 1);
  EXPECT_EQ(ov_engine->flags.need_diversity, 1);
}

TEST_F(Stopping, SwitchActionsRequestStatisticsOnlyWhenOn) {
  const struct {
    const char* name;
    const char* value;
    // The request flag belonging to the switch in this row. It is zeroed before each set, so a 1
    // can only come from that row.
    int* flag;
    int expected;
  } cases[] = {{"stop_fitness_convergence", "off", &ov_engine->flags.need_fitness_stats, 0},
               {"stop_fitness_convergence", "on", &ov_engine->flags.need_fitness_stats, 1},
               {"stop_diversity_convergence", "off", &ov_engine->flags.need_diversity, 0},
               {"stop_diversity_convergence", "on", &ov_engine->flags.need_diversity, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    *c.flag = 0;
    OvSetParameter(c.name, c.value);
    EXPECT_EQ(*c.flag, c.expected);
  }
}

TEST_F(Stopping, CheckHoldsWhenAnEnabledTestHolds) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and work on the globals
    // alone. Each runs on a fresh fixture.
    void (*arrange)();
    int expected;
  };
  // The generations test holds once first_generation reaches last_generation: 99 against 100 gives
  // 0, 100 against 100 gives 1.
  const Case cases[] = {
      {"defaults before the last generation", [] { OvParams.first_generation = 99; ov_engine->driver.last_generation = 100; }, 0},
      {"defaults at the last generation", [] { OvParams.first_generation = 100; ov_engine->driver.last_generation = 100; }, 1},
      {"generations 0",
       [] {
         // With 0 generations the last one equals the first, so the check holds at once.
         OvSetParameter("generations", "0");
         ov_engine->driver.last_generation = OvParams.generations + OvParams.first_generation;
       },
       1},
      {"target alone, not reached",
       [] {
         OvSetParameter("stop", "fitness_target");
         OvParams.fitness_target = 5;
         // Far past the last generation, yet the result is 0, because choosing the target alone
         // has switched the generations test off.
         OvParams.first_generation = 500;
         ov_engine->driver.last_generation = 100;
         ov_engine->pool.current_pool->best->fitness = 4.9;
       },
       0},
      {"target alone, reached",
       [] {
         OvSetParameter("stop", "fitness_target");
         OvParams.fitness_target = 5;
         ov_engine->pool.current_pool->best->fitness = 5;
       },
       1},
      {"target, smaller is better, reached",
       [] {
         OvSetParameter("stop", "fitness_target");
         // Reverses the comparison: fitness 10 meets a target of 10, while 10.5 in the next case
         // is still too large.
         direction = 1;
         OvParams.fitness_target = 10;
         ov_engine->pool.current_pool->best->fitness = 10;
       },
       1},
      {"target, smaller is better, not reached",
       [] {
         OvSetParameter("stop", "fitness_target");
         direction = 1;
         OvParams.fitness_target = 10;
         ov_engine->pool.current_pool->best->fitness = 10.5;
       },
       0},
      {"target with no best member yet",
       [] {
         OvSetParameter("stop", "fitness_target");
         // The target test has to answer 0 here without reading a fitness. The member itself still
         // belongs to the pool's members array.
         ov_engine->pool.current_pool->best = nullptr;
       },
       0},
      {"target in addition to generations, generations first",
       [] {
         // Generations stays on beside the target, so the check holds at generation 100 although
         // 0.5 is short of 0.95.
         OvSetParameter("fitness_target", "0.95");
         ov_engine->pool.current_pool->best->fitness = 0.5;
         OvParams.first_generation = 100;
         ov_engine->driver.last_generation = 100;
       },
       1},
      {"convergence level 0 with equal fitness",
       [] {
         // The deviation may equal its level: 0 against level 0 holds, 0.1 does not.
         OvSetParameter("stop", "fitness_convergence");
         ov_engine->statistics.fitness_sd = 0.0;
       },
       1},
      {"convergence level 0 with spread fitness",
       [] {
         OvSetParameter("stop", "fitness_convergence");
         ov_engine->statistics.fitness_sd = 0.1;
       },
       0},
      {"convergence with a NaN deviation",
       [] {
         OvSetParameter("stop", "fitness_convergence");
         // Ordered comparisons with NaN are false, so an undefined deviation does not stop a run.
         ov_engine->statistics.fitness_sd = NAN;
       },
       0},
      {"diversity level 0 never holds",
       [] {
         // Unlike the fitness test, this one needs a value strictly below its level. Diversity 0
         // is not below 0, and in the later cases 0.4 is below 0.5 but 0.5 is not.
         OvSetParameter("stop", "diversity_convergence");
         ov_engine->statistics.pool_diversity = 0.0;
       },
       0},
      {"diversity below its level",
       [] {
         OvSetParameter("diversity_convergence_level", "0.5");
         // Setting the level has already switched this test on beside generations; this call
         // leaves it as the only one.
         OvSetParameter("stop", "diversity_convergence");
         ov_engine->statistics.pool_diversity = 0.4;
       },
       1},
      {"diversity at its level",
       [] {
         OvSetParameter("diversity_convergence_level", "0.5");
         OvSetParameter("stop", "diversity_convergence");
         ov_engine->statistics.pool_diversity = 0.5;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run by hand so that thresholds, switches and pool from one case do not reach the next. The
    // framework's own TearDown then frees the last pool.
    TearDown();
    SetUp();
    c.arrange();
    EXPECT_EQ(OvStopCheck(), c.expected);
  }
}

std::vector<std::string> called;
// The answer each recording test gives, indexed like the condition table.
int holds[4];

// An option stores a function without arguments, so the index is a template parameter and each
// test gets a distinct address to look for in the slot.
template <int I>
int RecordingTest() {
  static const char* names[] = {"generations", "fitness_convergence", "fitness_target", "diversity_convergence"};
  called.push_back(names[I]);
  // While a test runs it is found in the slot.
  EXPECT_EQ(OvActions.stop_op, &RecordingTest<I>);
  return holds[I];
}

TEST_F(Stopping, CheckRunsEnabledTestsInOrderAndRestoresTheSlot) {
  OvOption recording[] = {{"generations", OV_FN(RecordingTest<0>)},
                          {"fitness_convergence", OV_FN(RecordingTest<1>)},
                          {"fitness_target", OV_FN(RecordingTest<2>)},
                          {"diversity_convergence", OV_FN(RecordingTest<3>)},
                          {nullptr, nullptr}};
  OvOption* saved_options = OvParams.stop.options;
  // This array lives on the stack, so the saved list must be back in place before the test
  // returns.
  OvParams.stop.options = recording;
  OvStoppingConditionSetup();
  // Only its address matters: finding it in the slot afterwards shows that the check put back what
  // was there before.
  OvStageFn sentinel = []() { return 7; };
  // The first row stops after generations, because a test that holds ends the search. The fourth
  // skips tests 0 and 2, which would hold but are off, and goes on from test 1 to test 3. With
  // nothing enabled the check gives 0.
  const struct {
    int enabled[4];
    int holds[4];
    int expected;
    std::vector<std::string> calls;
  } cases[] = {
      {{1, 0, 1, 0}, {1, 0, 1, 0}, 1, {"generations"}},
      {{1, 0, 1, 0}, {0, 0, 1, 0}, 1, {"generations", "fitness_target"}},
      {{1, 1, 1, 1}, {0, 0, 0, 0}, 0, {"generations", "fitness_convergence", "fitness_target", "diversity_convergence"}},
      {{0, 1, 0, 1}, {1, 0, 1, 1}, 1, {"fitness_convergence", "diversity_convergence"}},
      {{0, 0, 0, 0}, {1, 1, 1, 1}, 0, {}},
  };
  for (const auto& c : cases) {
    called.clear();
    for (int i = 0; i < 4; ++i) {
      *Switch(i) = c.enabled[i];
      holds[i] = c.holds[i];
    }
    OvActions.stop_op = sentinel;
    EXPECT_EQ(OvStopCheck(), c.expected);
    EXPECT_EQ(called, c.calls);
    EXPECT_EQ(OvActions.stop_op, sentinel);
  }
  OvParams.stop.options = saved_options;
  // Builds the table again from the restored options, so that the recording functions do not stay
  // in use.
  OvStoppingConditionSetup();
}

int extra_test_calls = 0;
// Holds whenever it is called, so the result of the check depends only on whether its cell is on.
int ExtraTest() {
  ++extra_test_calls;
  return 1;
}

// An option added by registration has no switch parameter; it gets a private cell.
TEST_F(Stopping, AddedOptionGetsAPrivateCell) {
  // Taken before registering, which puts a merged list in its place.
  OvOption* saved_options = OvParams.stop.options;
  static OvOption added[] = {{"after_lunch", OV_FN(ExtraTest)}, {nullptr, nullptr}};
  static OvChoice extension = {0, nullptr, added};
  static OvParameter table[] = {{"stop", &extension, nullptr, OV_TYPE_CHOICE}, {nullptr, nullptr, nullptr, 0}};
  OvRegisterParameters(table);
  OvStoppingConditionSetup();
  ASSERT_EQ(ov_engine->stopping.stop_condition_count, 5);
  EXPECT_EQ(*ov_engine->stopping.stop_enabled_cells[4], 0);
  EXPECT_EQ(ov_engine->stopping.stop_enable_actions[4], nullptr);
  extra_test_calls = 0;
  // Generation 0 of 10 keeps the default generations test from holding, so a 1 could only come
  // from the added test.
  OvParams.first_generation = 0;
  ov_engine->driver.last_generation = 10;
  EXPECT_EQ(OvStopCheck(), 0);
  EXPECT_EQ(extra_test_calls, 0);
  // Choosing the added option works as for the others: its cell goes on and the four switches go
  // off.
  OvSetParameter("stop", "after_lunch");
  EXPECT_EQ(*ov_engine->stopping.stop_enabled_cells[4], 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*Switch(i), 0);
  EXPECT_EQ(OvStopCheck(), 1);
  EXPECT_EQ(extra_test_calls, 1);
  // A new table starts the private cell at 0 again.
  OvStoppingConditionSetup();
  EXPECT_EQ(*ov_engine->stopping.stop_enabled_cells[4], 0);
  // Undo the extension; the merged list stays the registry's.
  OvParams.stop.options = saved_options;
  // The choice still points at the fifth option, which the restored list does not have.
  OvParams.stop.index = 0;
  OvStoppingConditionSetup();
}

}  // namespace
