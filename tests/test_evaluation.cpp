// Evaluation of pool and children, member comparison, the ranked view and the pool statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "operators/normalisation.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "support.h"

namespace {

// The tests here build small pools without a run: MakePool sets the size parameters and calls
// pool_init, the test writes fitness values or genes straight into the members, calls one engine
// function and reads the result back from ov_engine. Settings that shape a pool, such as datatype,
// length and the child count, are therefore set before MakePool. The variables at this scope carry
// what the slot functions return or record, since a plain function pointer has no state of its
// own; brood is the child count that MakePool asks for.
int brood = 1;
int ChildCount(int) { return brood; }

std::vector<int> evaluated;  // member or child index per evaluate call, in call order
int sorts = 0;
int child_count_calls = 0;

// The slot receives only a chromosome, so its index is found by comparing the pointer with those
// of the members and the children. The constant fitness of 42 lets a test see that the result was
// stored.
int EvaluateRecording(OvChromosome* c, double* fitness) {
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    if (ov_engine->pool.current_pool->members[i].chromosome == c) evaluated.push_back(i);
  }
  for (int i = 0; i < ov_engine->pool.children_capacity; ++i) {
    // Children are logged from 100 up, so 101 is child 1 and cannot be mistaken for a member of
    // the pools of 4 or 6 used with this function.
    if (ov_engine->pool.children[i].chromosome == c) evaluated.push_back(100 + i);
  }
  *fitness = 42.0;
  return 0;
}
int SortCounting() {
  ++sorts;
  return 0;
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.warning = [](const char*) { return 0; };
    evaluated.clear();
    sorts = 0;
    child_count_calls = 0;
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
  // The child count must be in place before pool_init, which takes the capacity of the children
  // array from it. A test that needs a second pool frees the first and clears current_pool before
  // it calls this again.
  OvPool* MakePool(int members, int length, int children_wanted = 1) {
    brood = children_wanted;
    OvActions.child_count = ChildCount;
    OvSetParameter("population", std::to_string(members).c_str());
    OvSetParameter("length", std::to_string(length).c_str());
    OvActions.pool_init();
    return ov_engine->pool.current_pool;
  }
  // Fills members from index 0 and leaves those past the end of f as they were; f must not be
  // longer than the pool.
  void SetFitness(const std::vector<double>& f) {
    for (size_t i = 0; i < f.size(); ++i) ov_engine->pool.current_pool->members[i].fitness = f[i];
  }
  void SetBits(const std::vector<std::string>& patterns) {
    for (size_t i = 0; i < patterns.size(); ++i) {
      for (size_t b = 0; b < patterns[i].size(); ++b) {
        // Character b of a pattern goes to bit b, so patterns read from bit 0 on the left; a
        // character other than '1' clears the bit.
        OvBitPut(ov_engine->pool.current_pool->members[i].chromosome->bits, static_cast<int>(b), patterns[i][b] == '1');
      }
    }
  }
};

TEST_F(PoolTest, EvaluatePoolAllEvaluatesEveryMemberInOrderClearsFreshAndSorts) {
  MakePool(4, 5);
  OvActions.evaluate = EvaluateRecording;
  OvActions.sort_pool = SortCounting;
  // Set on purpose: with the argument 1 the flags must not spare a member from evaluation.
  for (int i = 0; i < 4; ++i) ov_engine->pool.current_pool->members[i].fresh = 1;
  OvEvaluatePool(1);
  EXPECT_EQ(evaluated, (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ov_engine->pool.current_pool->members[i].fresh, 0);
    EXPECT_EQ(ov_engine->pool.current_pool->members[i].fitness, 42.0);
  }
  EXPECT_EQ(sorts, 1);
}

// With reevaluate on, the members whose fresh flag is 0 are evaluated again, and the pool is
// sorted only if there was at least one. Flags {1, 0, 1, 0} thus give evaluations of 1 and 3 and
// one sort, while four set flags give neither.
TEST_F(PoolTest, EvaluatePoolPerGenerationFollowsReevaluateAndFreshFlags) {
  MakePool(4, 5);
  OvActions.evaluate = EvaluateRecording;
  OvActions.sort_pool = SortCounting;
  struct Case {
    const char* reevaluate;
    std::vector<int> fresh;
    std::vector<int> expected_evaluated;
    int expected_sorts;
  } cases[] = {
      {"off", {1, 0, 1, 0}, {}, 0},
      {"on", {1, 0, 1, 0}, {1, 3}, 1},
      {"on", {1, 1, 1, 1}, {}, 0},
      {"on", {0, 0, 0, 0}, {0, 1, 2, 3}, 1},
  };
  for (const Case& k : cases) {
    OvSetParameter("reevaluate", k.reevaluate);
    for (int i = 0; i < 4; ++i) ov_engine->pool.current_pool->members[i].fresh = k.fresh[i];
    evaluated.clear();
    sorts = 0;
    OvEvaluatePool(0);
    EXPECT_EQ(evaluated, k.expected_evaluated) << k.reevaluate;
    EXPECT_EQ(sorts, k.expected_sorts) << k.reevaluate;
    for (int i = 0; i < 4; ++i) {
      // With reevaluate off the flags stay as they were; with it on they are all cleared, even if
      // no member needed evaluation.
      int still_fresh = std::string(k.reevaluate) == "off" ? k.fresh[i] : 0;
      EXPECT_EQ(ov_engine->pool.current_pool->members[i].fresh, still_fresh) << k.reevaluate << " member " << i;
    }
  }
}

TEST_F(PoolTest, EvaluateChildrenAsksTheCountEachTimeAndStopsAtTheCapacity) {
  MakePool(6, 5, 3);
  ASSERT_EQ(ov_engine->pool.children_capacity, 3);
  OvActions.evaluate = EvaluateRecording;
  OvActions.child_count = [](int) {
    ++child_count_calls;
    return 2;
  };
  OvEvaluateChildren();
  EXPECT_EQ(evaluated, (std::vector<int>{100, 101}));
  // A count of 2 is asked for three times: before child 0, before child 1, and once more to find
  // that there is no child 2.
  EXPECT_EQ(child_count_calls, 3);

  // A count raised after the pool was made must not run past the children array.
  evaluated.clear();
  OvActions.child_count = [](int) { return 50; };
  OvEvaluateChildren();
  EXPECT_EQ(evaluated, (std::vector<int>{100, 101, 102}));
}

// Larger is better under direct and rank_linear, smaller under reverse, invert and
// reverse_rank_geometric. Equal values give 0 both ways, so neither counts as better.
TEST_F(PoolTest, BetterFollowsTheNormalisationDirection) {
  OvAugmentedChromosome a{}, b{}, nan{};
  nan.fitness = NAN;
  struct Case {
    const char* normalisation;
    double fa, fb;
    int a_better, b_better;
  } cases[] = {
      {"direct", 2.0, 1.0, 1, 0},  {"direct", 1.0, 2.0, 0, 1},  {"direct", 3.0, 3.0, 0, 0},
      {"reverse", 2.0, 1.0, 0, 1},  {"reverse", 1.0, 2.0, 1, 0}, {"invert", 1.0, 2.0, 1, 0},
      {"rank_linear", 5.0, -5.0, 1, 0}, {"reverse_rank_geometric", 5.0, -5.0, 0, 1},
  };
  for (const Case& k : cases) {
    OvSetParameter("normalisation", k.normalisation);
    a.fitness = k.fa;
    b.fitness = k.fb;
    EXPECT_EQ(OvBetter(&a, &b), k.a_better) << k.normalisation << " " << k.fa << " " << k.fb;
    EXPECT_EQ(OvBetter(&b, &a), k.b_better) << k.normalisation;
    // NaN gives 0 both ways, just like a tie. This comparison alone can therefore not place NaN in
    // an order, yet the sort tests below expect it last.
    EXPECT_EQ(OvBetter(&a, &nan), 0);
    EXPECT_EQ(OvBetter(&nan, &a), 0);
  }
}

TEST_F(PoolTest, SortPoolOrdersTheRankedViewBestFirstAndNeverTheMembers) {
  // Set before MakePool so that the pool is made with its ranked view, which the assertion checks
  // before any sort.
  ov_engine->flags.pool_ranked = 1;
  MakePool(6, 4);
  ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
  std::vector<double> fitness = {3.0, NAN, 1.0, 5.0, 3.0, -2.0};
  SetFitness(fitness);
  struct Case {
    const char* normalisation;
    std::vector<int> order;  // member indices, best first
  } cases[] = {
      {"direct", {3, 0, 4, 2, 5, 1}},   // equal fitness keep member order; NaN goes last
      {"reverse", {5, 2, 0, 4, 3, 1}},
  };
  for (const Case& k : cases) {
    OvSetParameter("normalisation", k.normalisation);
    OvSortPool();
    std::vector<int> order;
    // The view holds pointers into the members array, so subtracting the array's start turns a
    // rank's entry back into a member index.
    for (int r = 0; r < 6; ++r) order.push_back(static_cast<int>(ov_engine->pool.current_pool->ranked[r] - ov_engine->pool.current_pool->members));
    EXPECT_EQ(order, k.order) << k.normalisation;
    for (int i = 0; i < 6; ++i) {
      // NaN compares unequal even to itself, so the check that the members were left unmoved skips
      // it.
      if (!std::isnan(fitness[i])) {
        EXPECT_EQ(ov_engine->pool.current_pool->members[i].fitness, fitness[i]);
      }
    }
  }
}

TEST_F(PoolTest, SortPoolLeavesAPoolWithoutRankingAloneAndBuildsALateView) {
  ov_engine->flags.pool_ranked = 0;
  MakePool(3, 4);
  SetFitness({1.0, 3.0, 2.0});
  OvSortPool();
  EXPECT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
  ov_engine->flags.pool_ranked = 1;  // set after the pool was made, as a later "ranked" replacement would
  OvSortPool();
  ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
  // Fitness 1, 3, 2 puts member 1 first, then member 2, then member 0.
  EXPECT_EQ(ov_engine->pool.current_pool->ranked[0], &ov_engine->pool.current_pool->members[1]);
  EXPECT_EQ(ov_engine->pool.current_pool->ranked[1], &ov_engine->pool.current_pool->members[2]);
  EXPECT_EQ(ov_engine->pool.current_pool->ranked[2], &ov_engine->pool.current_pool->members[0]);
}

// NaN treated as equal to every number breaks the ordering rules std::sort relies on, and a sort
// may then read or write outside its range. Every third member is NaN here and the others share
// the values 0 to 6, so both NaN and ties are plentiful.
TEST_F(PoolTest, SortingAPoolFullOfNaNAndTiesStaysInsideTheView) {
  ov_engine->flags.pool_ranked = 1;
  MakePool(200, 4);
  for (int i = 0; i < 200; ++i) ov_engine->pool.current_pool->members[i].fitness = i % 3 == 0 ? NAN : (i % 7);
  OvSortPool();
  std::vector<int> seen(200, 0);
  for (int r = 0; r < 200; ++r) {
    int index = static_cast<int>(ov_engine->pool.current_pool->ranked[r] - ov_engine->pool.current_pool->members);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 200);
    ++seen[index];
    // If a rank holds a number, the rank before it must too. Checked along the whole view, this
    // means that all NaN entries stand at the end.
    if (r > 0 && !std::isnan(ov_engine->pool.current_pool->ranked[r]->fitness)) {
      ASSERT_FALSE(std::isnan(ov_engine->pool.current_pool->ranked[r - 1]->fitness));
      ASSERT_GE(ov_engine->pool.current_pool->ranked[r - 1]->fitness, ov_engine->pool.current_pool->ranked[r]->fitness);
    }
  }
  // Each member must appear exactly once; a lost or doubled pointer would show as a count of 0 or
  // 2.
  for (int count : seen) EXPECT_EQ(count, 1);
}

struct FitnessCase {
  std::vector<double> fitness;
  double min, max, mean, sd;
};

// The spread is the sample standard deviation, divided by n - 1: for 1, 2, 3, 4 the squared
// deviations from 2.5 add up to 5, giving sqrt(5 / 3). A single member has to give 0, although n -
// 1 is then 0.
TEST_F(PoolTest, FitnessStatistics) {
  FitnessCase cases[] = {
      {{1, 2, 3, 4}, 1, 4, 2.5, std::sqrt(5.0 / 3.0)},
      {{3, 3, 3}, 3, 3, 3, 0},
      {{5}, 5, 5, 5, 0},
      {{-2, 7, 0.5}, -2, 7, 5.5 / 3, std::sqrt((4 + 49 + 0.25 - 5.5 * 5.5 / 3) / 2)},
  };
  OvSetParameter("report_pool_stats", "on");
  // An interval of 1 makes every generation a reporting one, so the result does not depend on the
  // generation counter.
  OvSetParameter("report_interval", "1");
  for (const FitnessCase& k : cases) {
    MakePool(static_cast<int>(k.fitness.size()), 4);
    SetFitness(k.fitness);
    OvCalcStatistics();
    EXPECT_EQ(ov_engine->statistics.fitness_min, k.min);
    EXPECT_EQ(ov_engine->statistics.fitness_max, k.max);
    EXPECT_DOUBLE_EQ(ov_engine->statistics.fitness_mean, k.mean);
    EXPECT_NEAR(ov_engine->statistics.fitness_sd, k.sd, 1e-12) << k.fitness.size();
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(PoolTest, FitnessStatisticsFollowTheReportIntervalUnlessNeeded) {
  MakePool(2, 4);
  struct Case {
    const char* report_pool_stats;
    const char* interval;
    int need;
    std::vector<int> computed_generations;
  } cases[] = {
      {"on", "5", 0, {0, 5, 10}},
      {"on", "5", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"off", "1", 0, {}},
      {"on", "0", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // below 1 counts as every generation
      {"on", "-3", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& k : cases) {
    OvSetParameter("report_pool_stats", k.report_pool_stats);
    OvSetParameter("report_interval", k.interval);
    // A nonzero need overrides the interval: with 5 the statistics are computed at 0, 5 and 10,
    // with the flag set at all twelve generations.
    ov_engine->flags.need_fitness_stats = k.need;
    ov_engine->statistics.fitness_mean = -1.0;
    std::vector<int> computed;
    for (int g = 0; g < 12; ++g) {
      OvParams.first_generation = g;
      SetFitness({static_cast<double>(g), static_cast<double>(g)});
      OvCalcStatistics();
      // Both members have fitness g, so the mean equals g only if it was computed in this
      // generation. A value left from before is smaller, starting with the -1 set above.
      if (ov_engine->statistics.fitness_mean == g) computed.push_back(g);
    }
    EXPECT_EQ(computed, k.computed_generations) << k.report_pool_stats << " " << k.interval << " " << k.need;
  }
}

// Diversity is the share of member pairs that differ, averaged over the bits. For 1100, 1010 and
// 1001, bit 0 is alike in all and each other bit differs in 2 of 3 pairs, so 6 of 12 differ and
// the result is 0.5. One member has no pairs and gives 0.
TEST_F(PoolTest, BitDiversity) {
  struct Case {
    std::vector<std::string> members;
    double diversity;
  } cases[] = {
      {{"0000", "1111"}, 1.0},
      {{"1010", "1010", "1010"}, 0.0},
      {{"1100", "1010", "1001"}, 0.5},
      {{"0110"}, 0.0},
  };
  OvSetParameter("report_diversity", "on");
  for (const Case& k : cases) {
    MakePool(static_cast<int>(k.members.size()), 4);
    SetBits(k.members);
    // No diversity can be negative, so a -1 that survives the call shows that nothing was
    // computed.
    ov_engine->statistics.pool_diversity = -1.0;
    OvCalcStatistics();
    EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, k.diversity) << k.members[0];
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(PoolTest, DiversityOnlyWhenReportedOrNeeded) {
  MakePool(2, 4);
  SetBits({"0000", "1111"});
  for (int need : {0, 1}) {
    ov_engine->flags.need_diversity = need;
    // Without the need flag this marker has to survive; with it, the two opposite patterns give 1.
    ov_engine->statistics.pool_diversity = -1.0;
    OvCalcStatistics();
    EXPECT_EQ(ov_engine->statistics.pool_diversity, need ? 1.0 : -1.0);
  }
}

TEST_F(PoolTest, SymbolicDiversityCountsDifferingSymbolsPerGene) {
  OvSetParameter("datatype", "symbol");
  OvSetParameter("report_diversity", "on");
  MakePool(3, 2);
  // Gene 0 differs in every pair of members and gene 1 in none, so the mean over the two genes is
  // 0.5.
  const int genes[3][2] = {{0, 1}, {1, 1}, {2, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int g = 0; g < 2; ++g) OvActions.set_gene_integer(ov_engine->pool.current_pool->members[i].chromosome->bits, g, genes[i][g]);
  }
  OvCalcStatistics();
  // gene 0: three symbols once each, 3 x (2 x 1) = 6; gene 1: all alike, 0.
  EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, 6.0 / (3 * 2 * 2));

  // Two symbols give what the bit formula gives for the same pattern.
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvSetParameter("alphabet_size", "2");
  MakePool(3, 4);
  // The same patterns as in BitDiversity, written as symbols 0 and 1, must again give 0.5.
  const char* patterns[3] = {"1100", "1010", "1001"};
  for (int i = 0; i < 3; ++i) {
    for (int g = 0; g < 4; ++g) OvActions.set_gene_integer(ov_engine->pool.current_pool->members[i].chromosome->bits, g, patterns[i][g] == '1');
  }
  OvCalcStatistics();
  EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, 0.5);

  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  MakePool(1, 4);
  ov_engine->statistics.pool_diversity = -1.0;
  OvCalcStatistics();
  EXPECT_EQ(ov_engine->statistics.pool_diversity, 0.0);
}

// Gene 0 holds 1, 2, 3 with a sample standard deviation of 1, gene 1 is constant with 0, and their
// mean is 0.5.
TEST_F(PoolTest, RealDiversityIsTheMeanScaledSpreadOverGenes) {
  OvSetParameter("datatype", "native_double");
  OvSetParameter("report_diversity", "on");
  MakePool(3, 2);
  const double values[3][2] = {{1, 5}, {2, 5}, {3, 5}};
  for (int i = 0; i < 3; ++i) {
    for (int g = 0; g < 2; ++g) OvActions.datatype_set_real(ov_engine->pool.current_pool->members[i].chromosome->bits, g, values[i][g]);
  }
  OvCalcStatistics();
  EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, 0.5);  // spreads 1 and 0

  {
    // Doubling gene 0 raises its spread from 1 to 2, so the mean becomes (2 + 0) / 2 = 1. The 7.0
    // leaves no trace in the result, just as a constant shift leaves a spread unchanged.
    ovtest::ScaleFactors scaled({2.0, 1.0}, {7.0, 0.0});
    OvCalcStatistics();
  }
  EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, 1.0);  // the scaled gene 0 spreads by 2

  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  // With a single member there is no spread to measure, and the result must be 0 rather than a
  // division by n - 1 = 0.
  MakePool(1, 2);
  ov_engine->statistics.pool_diversity = -1.0;
  OvCalcStatistics();
  EXPECT_EQ(ov_engine->statistics.pool_diversity, 0.0);
}

}  // namespace
