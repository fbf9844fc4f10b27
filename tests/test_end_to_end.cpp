// Complete runs: default and non-default configurations finish, keep their invariants and repeat bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "operators/crossover.h"
#include "operators/selection.h"
#include "operators/replacement.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "support.h"
#include "representation/genes.h"

namespace {

// Fitness functions, each larger-is-better.
int CountOnes(OvChromosome* c, double* fitness) {
  int ones = 0;
  for (int i = 0; i < c->length; ++i) ones += OvBitGet(c->bits, i);
  *fitness = ones;
  return 0;
}

int NearOrigin(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    double x = OvActions.get_gene_real(c->bits, g);
    sum += x * x;
  }
  *fitness = -sum;
  return 0;
}

int CountZeroSymbols(OvChromosome* c, double* fitness) {
  int zeros = 0;
  for (int g = 0; g < OvGeneCount(c); ++g) zeros += OvActions.get_gene_integer(c->bits, g) == 0;
  *fitness = zeros;
  return 0;
}

// What each generation left behind, read by the end_generation hook.
std::vector<double> best_per_generation;
std::vector<int> generation_numbers;
int runaway_generation = 0;

int RecordStart() {
  best_per_generation.clear();
  generation_numbers.clear();
  return 0;
}

int RecordGeneration() {
  best_per_generation.push_back(ov_engine->pool.current_pool->best->fitness);
  generation_numbers.push_back(OvParams.first_generation);
  // A safety stop for runs that rely on a fitness test: fail rather than hang.
  if (OvParams.first_generation >= 3000 && runaway_generation == 0) {
    runaway_generation = OvParams.first_generation;
    OvParams.stop_generations = 1;
    ov_engine->driver.last_generation = 0;
  }
  return 0;
}

struct Member {
  std::vector<unsigned char> bits;
  double fitness;
  bool operator==(const Member& o) const {
    return bits == o.bits && (fitness == o.fitness || (std::isnan(fitness) && std::isnan(o.fitness)));
  }
};

std::vector<Member> Snapshot() {
  std::vector<Member> pool;
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    const OvChromosome* c = ov_engine->pool.current_pool->members[i].chromosome;
    pool.push_back({std::vector<unsigned char>(c->bits, c->bits + OvStringBytes(c->length)),
                    ov_engine->pool.current_pool->members[i].fitness});
  }
  return pool;
}

double BestFitness() {
  double best = ov_engine->pool.current_pool->members[0].fitness;
  for (int i = 1; i < ov_engine->pool.current_pool->size; ++i) best = std::max(best, ov_engine->pool.current_pool->members[i].fitness);
  return best;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    runaway_generation = 0;
    OvActions.start_run = RecordStart;
    OvActions.end_generation = RecordGeneration;
    OvActions.write_text = ovtest::CaptureText;
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    // Every setting made by a run stays in force.
    OvRestoreDefaults();
  }

  // Runs with argv name/value pairs, after putting the generation counter back to 0.
  void Run(OvEvaluateFn fitness, std::vector<const char*> pairs) {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvActions.evaluate = fitness;
    std::vector<const char*> argv = {"tarnel", "first_generation", "0"};
    argv.insert(argv.end(), pairs.begin(), pairs.end());
    OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
  }
};

// Each configuration, run twice with one seed, must give the same pool; the run makes every generation.
struct Configuration {
  const char* name;
  OvEvaluateFn fitness;
  std::vector<const char*> pairs;
  bool keeps_best;  // the best member is never replaced, so the best fitness never falls
};

const Configuration configurations[] = {
    {"defaults", CountOnes, {"seed", "17", "length", "32"}, true},
    {"real with gaussian mutation",
     NearOrigin,
     {"seed", "5", "datatype", "real", "length", "6", "mutation", "gaussian", "mutation_size_gaussian", "0.1",
      "generations", "60"},
     true},
    {"tournament selection, ranked replacement, rank_linear",
     CountOnes,
     {"seed", "9", "length", "32", "selection", "tournament", "replacement", "ranked", "normalisation",
      "rank_linear", "generations", "60"},
     true},
    {"symbol with crowding and annealing",
     CountZeroSymbols,
     {"seed", "3", "datatype", "symbol", "alphabet_size", "4", "length", "12", "replacement", "crowding",
      "replacement_tournament_size", "3", "replacement_condition", "annealed", "generations", "60"},
     false},
};

TEST_F(EndToEnd, ConfigurationsFinishAndRepeatExactly) {
  for (const Configuration& c : configurations) {
    SCOPED_TRACE(c.name);
    Run(c.fitness, c.pairs);
    ASSERT_NE(ov_engine->pool.current_pool, nullptr);
    std::vector<Member> first = Snapshot();
    int generations = OvParams.generations;
    EXPECT_EQ(OvParams.first_generation, generations);
    ASSERT_EQ(static_cast<int>(generation_numbers.size()), generations);
    EXPECT_EQ(generation_numbers.front(), 1);
    EXPECT_EQ(generation_numbers.back(), generations);
    std::vector<double> first_best = best_per_generation;
    if (c.keeps_best) {
      for (size_t g = 1; g < first_best.size(); ++g) {
        EXPECT_GE(first_best[g], first_best[g - 1]) << "generation " << g + 1;
      }
      EXPECT_GT(first_best.back(), first_best.front());
    }

    Run(c.fitness, c.pairs);
    EXPECT_TRUE(Snapshot() == first) << "the second run with the same seed gave a different pool";
    EXPECT_EQ(best_per_generation, first_best);
    TearDown();
    SetUp();
  }
}

TEST_F(EndToEnd, DifferentSeedsGiveDifferentPools) {
  Run(CountOnes, {"seed", "17", "length", "32"});
  std::vector<Member> first = Snapshot();
  Run(CountOnes, {"seed", "18", "length", "32"});
  EXPECT_FALSE(Snapshot() == first);
}

TEST_F(EndToEnd, DefaultRunImprovesOnTheInitialPool) {
  Run(CountOnes, {"seed", "17", "length", "32", "generations", "0"});
  double start = BestFitness();
  Run(CountOnes, {"seed", "17", "length", "32", "generations", "100"});
  ASSERT_EQ(best_per_generation.size(), 100u);
  EXPECT_GE(best_per_generation.front(), start);
  EXPECT_GT(best_per_generation.back(), start);
  EXPECT_EQ(ov_engine->pool.current_pool->best->fitness, BestFitness());
  // 19 children a generation were bred into a pool of 20.
  EXPECT_EQ(ov_engine->pool.children_capacity, 19);
}

TEST_F(EndToEnd, RankedRunKeepsASortedViewAndTheBest) {
  Run(CountOnes, {"seed", "9", "length", "32", "selection", "tournament", "replacement", "ranked",
                  "normalisation", "rank_linear", "generations", "60"});
  ASSERT_EQ(ov_engine->flags.pool_ranked, 1);
  ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
  for (int i = 1; i < ov_engine->pool.current_pool->size; ++i) {
    EXPECT_GE(ov_engine->pool.current_pool->ranked[i - 1]->fitness, ov_engine->pool.current_pool->ranked[i]->fitness) << "rank " << i;
  }
  EXPECT_EQ(ov_engine->pool.current_pool->ranked[0]->fitness, BestFitness());
}

TEST_F(EndToEnd, SymbolRunKeepsGenesInsideTheAlphabet) {
  Run(CountZeroSymbols, {"seed", "3", "datatype", "symbol", "alphabet_size", "4", "length", "12", "replacement",
                         "crowding", "replacement_tournament_size", "3", "replacement_condition", "annealed",
                         "generations", "60"});
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    OvChromosome* c = ov_engine->pool.current_pool->members[i].chromosome;
    ASSERT_EQ(OvGeneCount(c), 12);
    for (int g = 0; g < 12; ++g) {
      int symbol = OvActions.get_gene_integer(c->bits, g);
      EXPECT_GE(symbol, 0);
      EXPECT_LT(symbol, 4);
    }
  }
  EXPECT_NEAR(ov_engine->replacement.current_temperature, 10.0 * std::pow(0.95, 60), 1e-9);
}

TEST_F(EndToEnd, StoppingConfigurations) {
  struct Case {
    const char* name;
    std::vector<const char*> pairs;
    int expected_generations;  // -1: any count below the safety stop
  };
  const Case cases[] = {
      {"generations 0 runs no generation", {"generations", "0"}, 0},
      {"generations 7", {"generations", "7"}, 7},
      {"fitness target alone", {"length", "12", "stop", "fitness_target", "fitness_target", "12"}, -1},
      {"fitness target in addition to generations, generations first",
       {"length", "64", "generations", "5", "fitness_target", "64"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> pairs = {"seed", "4"};
    pairs.insert(pairs.end(), c.pairs.begin(), c.pairs.end());
    Run(CountOnes, pairs);
    int made = OvParams.first_generation;
    EXPECT_EQ(runaway_generation, 0) << "the run did not stop by itself";
    if (c.expected_generations >= 0) {
      EXPECT_EQ(made, c.expected_generations);
    } else {
      EXPECT_GE(ov_engine->pool.current_pool->best->fitness, OvParams.fitness_target);
      // The run ended at the first generation whose best reached the target.
      for (size_t g = 0; g + 1 < best_per_generation.size(); ++g) {
        EXPECT_LT(best_per_generation[g], OvParams.fitness_target) << "generation " << g + 1;
      }
    }
    EXPECT_EQ(static_cast<int>(generation_numbers.size()), made);
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// A selection of the host's: roulette, but every seventh parent it turns the flip rate up or
// down, so a breeding step that kept the rates from its start would mutate differently.
int host_selections = 0;
int RateTogglingRoulette(OvAugmentedChromosome** out) {
  if (out != nullptr && ++host_selections % 7 == 0) {
    OvSetParameter("mutation_rate_invert", host_selections % 2 == 0 ? "0" : "4");
  }
  return OvSelectRoulette(out);
}

// The same crossover as one-point, registered by the host, with the same rate change.
int RateTogglingOnePoint(OvChromosome* a, OvChromosome* b) {
  if (++host_selections % 5 == 0) OvSetParameter("mutation_rate_invert", host_selections % 2 == 0 ? "0" : "3");
  return OvCrossoverOnePoint(a, b);
}

int WrappedSize() { return OvChromosomeSize(); }

}  // namespace

TEST_F(EndToEnd, HostCodeThatChangesRatesDuringBreedingIsFollowed) {
  // Each case runs twice: as it is, and with a size slot of the host's, which keeps the
  // engine from planning mutation for the step. The two must agree.
  enum Host { kSelection, kCrossover };
  for (Host host : {kSelection, kCrossover}) {
    SCOPED_TRACE(host == kSelection ? "host selection" : "host crossover");
    std::vector<Member> pools[2];
    for (int asked = 0; asked < 2; ++asked) {
      host_selections = 0;
      OvActions.start_run = [] {
        RecordStart();
        OvSetParameter("mutation_rate_invert", "1");
        return 0;
      };
      if (host == kSelection) {
        OvActions.start_generation = [] {
          OvActions.selection_op = RateTogglingRoulette;
          return 0;
        };
      } else {
        OvActions.start_generation = [] {
          // The host's operator in place of one-point, as a registered option would be.
          OvParams.crossover.options[OvParams.crossover.index].function = OV_FN(RateTogglingOnePoint);
          return 0;
        };
      }
      if (asked) OvActions.chromosome_size = WrappedSize;
      OvOption saved = OvParams.crossover.options[OvParams.crossover.index];
      Run(CountOnes, {"seed", "23", "length", "48", "generations", "15"});
      OvParams.crossover.options[OvParams.crossover.index] = saved;
      pools[asked] = Snapshot();
      EXPECT_GT(host_selections, 20);
      OvActions = OvDefaultActions;
      SetUp();
    }
    EXPECT_TRUE(pools[0] == pools[1]);
  }
}
