// Fitness normalisation: the shares, best and worst of every method, bias overrides, direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "operators/normalisation.h"
#include "params/parameters.h"
#include "params/settings.h"

namespace {

// Collected at namespace scope because the warning hook is a plain function with no fixture object
// to write to. SetUp empties it, so the count a test sees starts at zero.
std::vector<std::string> warnings;
// Stands in for the engine's warning output, so tests can compare the exact text and number of
// messages.
int CaptureWarning(const char* text) {
  warnings.push_back(text);
  return 0;
}

class NormalisationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.warning = CaptureWarning;
    warnings.clear();
  }
  // The pool goes first, while the settings it was built under are still in force; the defaults
  // come back afterwards.
  void TearDown() override {
    FreePool();
    OvRestoreDefaults();
  }
  // Clearing the pointer matters because looping tests free their last pool themselves and
  // TearDown then calls this again; without it the same pool would be freed twice.
  void FreePool() {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
  // A pool with these raw fitness values, its ranked view sorted as evaluation leaves it.
  OvPool* MakePool(const std::vector<double>& fitness) {
    // The population and length must be set before pool_init, which takes no arguments and builds
    // the pool from the current settings. Fitness is written next and sorted last, so a ranked
    // view, if the pool has one, reflects these values.
    OvActions.child_count = [](int) { return 1; };
    OvSetParameter("population", std::to_string(fitness.size()).c_str());
    OvSetParameter("length", "4");
    OvActions.pool_init();
    for (size_t i = 0; i < fitness.size(); ++i) ov_engine->pool.current_pool->members[i].fitness = fitness[i];
    OvActions.sort_pool();
    return ov_engine->pool.current_pool;
  }
  // Pointer subtraction gives the member's position, which is meaningful only for a pointer into
  // the current pool's own members array.
  int Index(const OvAugmentedChromosome* m) const { return static_cast<int>(m - ov_engine->pool.current_pool->members); }
};

// Shares, best and worst refer to members in the order the fitness values are listed, not in rank
// order. The bias is text because parameters are set from strings.
struct Case {
  const char* method;
  const char* bias;
  std::vector<double> fitness;
  std::vector<double> shares;
  int best, worst;
};

// Best and worst follow raw fitness and the method's direction, not the shares: invert on {-1, 1}
// names member 0 best although its share is 0. Ties go to the lowest index, as in {3, 5, 5}, where
// member 1 is best. Negative biased values count as zero, so direct on {-1, 1, 3} divides by 4,
// and if every value drops to zero the shares are equal.
TEST_F(NormalisationTest, SharesBestAndWorstOfEveryMethod) {
  // Mean scaling aims to give the top member bias times the mean: {4, 5, 6, 9} has mean 6, maps to
  // 2, 4, 6, 12 and divides by 24. For {0, 10, 10, 10} that stretch would push the lowest below
  // zero, so a gentler one puts it at exactly 0. Geometric bias below 1 is the ratio itself; above
  // 1 it is best over worst, so 4 over three members gives (1/4)^(1/2) = 0.5, matching the row
  // with bias 0.5. With one member there are no steps between ranks, and the share is 1.
  const Case cases[] = {
      {"direct", "0", {1, 2, 3, 4}, {0.1, 0.2, 0.3, 0.4}, 3, 0},
      {"direct", "0", {-1, 1, 3}, {0, 0.25, 0.75}, 2, 0},
      {"direct", "0", {3, 5, 5}, {3.0 / 13, 5.0 / 13, 5.0 / 13}, 1, 0},
      {"direct", "0", {-3, -1}, {0.5, 0.5}, 1, 0},
      {"direct", "1", {2, 0, 2}, {3.0 / 7, 1.0 / 7, 3.0 / 7}, 0, 1},
      {"reverse", "10", {1, 2, 3, 4}, {9.0 / 30, 8.0 / 30, 7.0 / 30, 6.0 / 30}, 0, 3},
      {"reverse", "0", {2, 1, 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1, 2},
      {"invert", "0", {1, 2, 4}, {4.0 / 7, 2.0 / 7, 1.0 / 7}, 0, 2},
      {"invert", "0", {-1, 1}, {0, 1}, 0, 1},
      {"scale", "2", {1, 2, 3}, {2.0 / 9, 3.0 / 9, 4.0 / 9}, 2, 0},
      {"scale", "3", {-4, 0, -4}, {0.2, 0.6, 0.2}, 1, 0},
      {"reverse_scale", "2", {1, 2, 3}, {4.0 / 9, 3.0 / 9, 2.0 / 9}, 0, 2},
      {"mean_scale", "2", {1, 2, 3}, {0, 1.0 / 3, 2.0 / 3}, 2, 0},
      {"mean_scale", "2", {0, 10, 10, 10}, {0, 1.0 / 3, 1.0 / 3, 1.0 / 3}, 1, 0},
      {"mean_scale", "2", {4, 5, 6, 9}, {1.0 / 12, 2.0 / 12, 3.0 / 12, 6.0 / 12}, 3, 0},
      {"reverse_mean_scale", "2", {1, 2, 3}, {2.0 / 3, 1.0 / 3, 0}, 0, 2},
      {"reverse_mean_scale", "2", {10, 0, 0, 0}, {0, 1.0 / 3, 1.0 / 3, 1.0 / 3}, 1, 0},
      {"rank_linear", "2", {1, 2, 3, 4}, {1.0 / 6, 2.0 / 9, 5.0 / 18, 1.0 / 3}, 3, 0},
      {"rank_linear", "2", {4, 1, 3, 2}, {1.0 / 3, 1.0 / 6, 5.0 / 18, 2.0 / 9}, 0, 1},
      {"reverse_rank_linear", "2", {1, 2, 3, 4}, {1.0 / 3, 5.0 / 18, 2.0 / 9, 1.0 / 6}, 0, 3},
      {"rank_geometric", "0.5", {1, 2, 3}, {1.0 / 7, 2.0 / 7, 4.0 / 7}, 2, 0},
      {"rank_geometric", "4", {1, 2, 3}, {1.0 / 7, 2.0 / 7, 4.0 / 7}, 2, 0},
      {"reverse_rank_geometric", "0.5", {1, 2, 3}, {4.0 / 7, 2.0 / 7, 1.0 / 7}, 0, 2},
      {"rank_geometric", "4", {7}, {1.0}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " bias " + k.bias + " N " + std::to_string(k.fitness.size()));
    // Method and bias come before the pool, because choosing a rank method raises the flag that
    // makes a new pool carry a ranked view.
    OvSetParameter("normalisation", k.method);
    OvSetParameter("bias", k.bias);
    MakePool(k.fitness);
    OvActions.normalisation_op(0);
    double sum = 0.0;
    for (size_t i = 0; i < k.fitness.size(); ++i) {
      EXPECT_NEAR(ov_engine->pool.current_pool->members[i].normalised_fitness, k.shares[i], 1e-12) << "member " << i;
      sum += ov_engine->pool.current_pool->members[i].normalised_fitness;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(Index(ov_engine->pool.current_pool->best), k.best);
    EXPECT_EQ(Index(ov_engine->pool.current_pool->worst), k.worst);
    // The list is not emptied between rows, so one unexpected warning also fails the rows after
    // it.
    EXPECT_TRUE(warnings.empty());
    FreePool();
  }
}

// Equal fitness leaves no spread between highest and lowest, a case the scaling methods must
// handle without dividing by zero. Rank methods still separate the members by position.
TEST_F(NormalisationTest, EqualFitnessGivesEqualSharesExceptByRank) {
  const char* methods[] = {"direct", "reverse", "invert", "scale", "reverse_scale", "mean_scale",
                           "reverse_mean_scale", "rank_linear", "reverse_rank_linear", "rank_geometric",
                           "reverse_rank_geometric"};
  for (const char* method : methods) {
    OvSetParameter("normalisation", method);
    // Reverse subtracts fitness from the bias, so 10 leaves 6 for each member, while 3 would leave
    // -1 and exercise the all-zero case instead.
    OvSetParameter("bias", std::string(method) == "reverse" ? "10" : "3");
    MakePool({4, 4, 4});
    OvActions.normalisation_op(0);
    const bool by_rank = std::string(method).find("rank") != std::string::npos;
    // Methods that don't rank may run on a pool with no view, hence the null test; these two
    // values are used only for the rank methods.
    double first = ov_engine->pool.current_pool->ranked != nullptr ? ov_engine->pool.current_pool->ranked[0]->normalised_fitness : 0.0;
    double last = ov_engine->pool.current_pool->ranked != nullptr ? ov_engine->pool.current_pool->ranked[2]->normalised_fitness : 0.0;
    if (by_rank) {
      // Bias 3 is the ratio of first to last for both kinds: linear directly, geometric as two
      // steps of (1/3)^(1/2).
      EXPECT_NEAR(first, 3 * last, 1e-12) << method;
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(ov_engine->pool.current_pool->members[i].normalised_fitness, 1.0 / 3) << method;
    }
    FreePool();
  }
}

TEST_F(NormalisationTest, GeometricRatioIsTheCorrectlyRoundedPower) {
  // With bias 3.4 over 17 members, r = (1/3.4)^(1/16), correctly rounded 0x1.da4ca224a8b57p-1
  // (glibc's pow gives 0x1.da4ca224a8b58p-1); each share is the one above it times r.
  OvSetParameter("normalisation", "rank_geometric");
  // Seventeen members make sixteen steps between best and worst, hence the sixteenth root.
  OvSetParameter("bias", "3.4");
  std::vector<double> fitness;
  for (int i = 0; i < 17; ++i) fitness.push_back(i);
  MakePool(fitness);
  OvActions.normalisation_op(0);
  OvAugmentedChromosome** ranked = ov_engine->pool.current_pool->ranked;
  ASSERT_NE(ranked, nullptr);
  // Exact equality is intended: a ratio off by one unit in the last place, or shares rescaled
  // after the multiplication, could show up here, while a tolerance would hide it.
  for (int k = 1; k < 17; ++k)
    EXPECT_EQ(ranked[k]->normalised_fitness, ranked[k - 1]->normalised_fitness * 0x1.da4ca224a8b57p-1) << k;
}

TEST_F(NormalisationTest, UnusableBiasWarnsOnceAndIsOverriddenToTwo) {
  const std::string scaled = "Need bias > 1.0 for scaled fitness normalisation; overriding to 2.0";
  const std::string mean = "Need bias > 1.0 for mean scale normalisation; overriding to 2.0";
  const std::string ranked = "Need bias > 1.0 for ranked fitness normalisation; overriding to 2.0";
  const std::string geometric =
      "Need bias > 0.0, not equal 1.0 for geometric ranked fitness normalisation; overriding to 2.0";
  // The nan row needs a check that fails for unordered values: nan > 1.0 is false and so is
  // refused, but a test written as bias <= 1.0 would let it through.
  struct BiasCase {
    const char* method;
    const char* bias;
    std::string warning;  // empty: the bias is kept
  } cases[] = {
      {"scale", "0", scaled},           {"reverse_scale", "1", scaled},
      {"scale", "1.5", ""},             {"mean_scale", "0.9", mean},
      {"reverse_mean_scale", "-2", mean}, {"rank_linear", "1", ranked},
      {"reverse_rank_linear", "0", ranked}, {"rank_geometric", "1", geometric},
      {"rank_geometric", "0", geometric}, {"reverse_rank_geometric", "-0.5", geometric},
      {"rank_geometric", "0.3", ""},    {"scale", "nan", scaled},
  };
  for (const BiasCase& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " bias " + k.bias);
    OvSetParameter("normalisation", k.method);
    OvSetParameter("bias", k.bias);
    MakePool({1, 2, 3});
    // Only messages from the two normalisation calls should count, so anything raised while
    // building the pool is dropped.
    warnings.clear();
    OvActions.normalisation_op(0);
    // The first call stores 2.0 as the bias, so the second finds a usable value and stays silent.
    OvActions.normalisation_op(0);
    if (k.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ(OvParams.bias, std::atof(k.bias));
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{k.warning});
      EXPECT_EQ(OvParams.bias, 2.0);
      // The override must reach the parameter's text as well as its number, so a later reader of
      // either sees the same bias.
      EXPECT_STREQ(OvParameterValueText("bias"), "2");
    }
    FreePool();
  }
}

// Unlike the bias override, nothing is corrected in the settings, so each of the two zeros warns
// again on every call: two messages, then four.
TEST_F(NormalisationTest, InvertWarnsForEachZeroBiasedFitnessEveryTime) {
  OvSetParameter("normalisation", "invert");
  OvSetParameter("bias", "0");
  MakePool({2, 0, 4, 0});
  const std::string message = "A biased fitness of zero was found; should be strictly positive";
  OvActions.normalisation_op(0);
  EXPECT_EQ(warnings, (std::vector<std::string>{message, message}));
  OvActions.normalisation_op(0);
  EXPECT_EQ(warnings.size(), 4u);
  // The zeros are treated as a tiny positive number whose inverse is huge but finite. Members 1
  // and 3 therefore split nearly everything, and 1/2 and 1/4 become negligible beside them.
  EXPECT_GT(ov_engine->pool.current_pool->members[1].normalised_fitness, 0.4999);
  EXPECT_GT(ov_engine->pool.current_pool->members[3].normalised_fitness, 0.4999);
  EXPECT_LT(ov_engine->pool.current_pool->members[0].normalised_fitness, 1e-150);
  EXPECT_EQ(ov_engine->pool.current_pool->best, &ov_engine->pool.current_pool->members[1]);
}

// An argument of 1 asks only for the direction: 0 means higher fitness is better, 1 means lower is
// better.
TEST_F(NormalisationTest, QueryReportsTheDirectionAndTouchesNothing) {
  struct Direction {
    const char* method;
    int direction;
  } cases[] = {{"direct", 0},       {"reverse", 1},           {"invert", 1},
               {"scale", 0},        {"reverse_scale", 1},     {"mean_scale", 0},
               {"reverse_mean_scale", 1}, {"rank_linear", 0}, {"reverse_rank_linear", 1},
               {"rank_geometric", 0}, {"reverse_rank_geometric", 1}};
  MakePool({1, 2, 3});
  // No method yields a negative share, so -7 surviving proves that nothing was written.
  for (int i = 0; i < 3; ++i) ov_engine->pool.current_pool->members[i].normalised_fitness = -7.0;
  ov_engine->pool.current_pool->best = ov_engine->pool.current_pool->worst = nullptr;
  for (const Direction& k : cases) {
    OvSetParameter("normalisation", k.method);
    // Zero is unusable for the scale and rank methods, so a query that ran the bias check would
    // change it to 2 and warn.
    OvSetParameter("bias", "0");
    EXPECT_EQ(OvActions.normalisation_op(1), k.direction) << k.method;
    EXPECT_EQ(OvParams.bias, 0.0) << k.method;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ov_engine->pool.current_pool->members[i].normalised_fitness, -7.0) << k.method;
    EXPECT_EQ(ov_engine->pool.current_pool->best, nullptr);
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(NormalisationTest, OnlyRankMethodsSetTheRankFlagAndNothingClearsIt) {
  struct FlagCase {
    const char* method;
    int ranked;
  } cases[] = {{"direct", 0},        {"mean_scale", 0},          {"rank_linear", 1},
               {"reverse_rank_linear", 1}, {"rank_geometric", 1}, {"reverse_rank_geometric", 1}};
  for (const FlagCase& k : cases) {
    // Lowered by hand for each row, since choosing a method such as direct leaves a raised flag as
    // it is.
    ov_engine->flags.pool_ranked = 0;
    OvSetParameter("normalisation", k.method);
    EXPECT_EQ(ov_engine->flags.pool_ranked, k.ranked) << k.method;
  }
  OvSetParameter("normalisation", "direct");
  EXPECT_EQ(ov_engine->flags.pool_ranked, 1);
}

// The view must be made ready by the normalisation call itself, whichever way the rank method was
// selected and whatever state the view was in.
TEST_F(NormalisationTest, RankMethodOnAPoolMadeWithoutAViewBuildsAndSortsOne) {
  enum Route { kParameter, kSlot, kUnsortedView };
  for (Route route : {kParameter, kSlot, kUnsortedView}) {
    SCOPED_TRACE(route == kParameter ? "set by parameter" : route == kSlot ? "slot stored directly"
                                                                          : "unsorted view left by a listing");
    // The flag, not the selected method, decides whether a new pool gets a view: on the second
    // pass rank_linear is still selected, yet the pool comes without one.
    ov_engine->flags.pool_ranked = 0;
    MakePool({1, 4, 2, 3});
    ASSERT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
    if (route == kParameter) {
      OvSetParameter("normalisation", "rank_linear");
    } else {
      // Storing the function directly bypasses the parameter code, so the flag stays 0 until
      // normalisation runs. The unsorted view case also takes this branch.
      OvActions.normalisation_op = OvNormaliseRankLinear;
    }
    if (route == kUnsortedView) {
      // The flag is raised just for this call and lowered again, leaving a view that exists while
      // the flag says there is none.
      ov_engine->flags.pool_ranked = 1;
      OvPoolInitializeRank();  // in member order, never sorted
      ov_engine->flags.pool_ranked = 0;
    }
    OvSetParameter("bias", "2");
    OvActions.normalisation_op(0);
    ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
    EXPECT_EQ(ov_engine->flags.pool_ranked, 1);
    // Fitness {1, 4, 2, 3} ranks members 1, 3, 2, 0, which get 6, 5, 4 and 3 eighteenths. A view
    // left in member order would give member 0 the largest share instead.
    const double expected[] = {1.0 / 6, 1.0 / 3, 2.0 / 9, 5.0 / 18};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ov_engine->pool.current_pool->members[i].normalised_fitness, expected[i], 1e-12);
    EXPECT_EQ(ov_engine->pool.current_pool->best, &ov_engine->pool.current_pool->members[1]);
    EXPECT_EQ(ov_engine->pool.current_pool->worst, &ov_engine->pool.current_pool->members[0]);
    // Later sorts keep the view in order.
    ov_engine->pool.current_pool->members[0].fitness = 10.0;
    // Member 0 now has 10 against the previous top of 4, so it must move from the end of the view
    // to its head.
    OvActions.sort_pool();
    EXPECT_EQ(ov_engine->pool.current_pool->ranked[0], &ov_engine->pool.current_pool->members[0]);
    FreePool();
  }
}

}  // namespace
