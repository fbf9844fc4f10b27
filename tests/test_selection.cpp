// Parent selection: roulette, integral, uniform and tournament, their preparations and draw budgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/breeding.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "operators/normalisation.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "support.h"

namespace {

// The lambdas that SetUp puts into OvActions capture nothing, so the values they hand back live at
// namespace scope. SetUp does not reset brood, so a test has to set it, through MakePool or by
// hand, before it prepares a selection.
int brood = 1;
double crossover_rate_value = 0.0;
int selection_calls = 0;
// The real method behind CountingSelection. It has to be set before the hook is swapped, since
// CountingSelection calls it without a check.
OvSelectFn counted_selection = nullptr;

// Counts draws and not preparations: a null out asks a selection method to prepare, a non-null one
// asks it for a parent. Both are passed on unchanged.
int CountingSelection(OvAugmentedChromosome** out) {
  if (out != nullptr) ++selection_calls;
  return counted_selection(out);
}

// Steps the generator rule on a copy, as the engine does.
uint32_t StateAfter(uint32_t state, int draws) {
  // The unsigned arithmetic wraps modulo 2^32, which is the modulus of the generator itself.
  for (int i = 0; i < draws; ++i) state = state * 214013u + 2531011u;
  return state;
}

// Sets the generator so that its next value is k, so that the next OvRandomUnit() is k / 32768.
void SetNextDraw(int k) {
  // An odd number is its own inverse modulo 8, so the multiplier starts as an inverse right in its
  // low 3 bits. Each pass doubles that: 6, 12, 24, 48, so the 32 bits are right after four passes
  // and the fifth changes nothing.
  uint32_t inverse = 214013u;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  // The draw is read from bits 16 to 30 of the state, so k must lie in 0 to 32767. The low 16 bits
  // do not matter and are left 0.
  uint32_t next = static_cast<uint32_t>(k) << 16;
  // Runs the step backwards: the seed s solves s * 214013 + 2531011 = next, so the engine's own
  // step then lands on next.
  OvSeedGenerator((next - 2531011u) * inverse);
}

// Tests drive a selection method in two phases through one function pointer: called with null it
// prepares from the current pool, called through Draw it gives one parent. The pool is the
// engine's global one, so each test builds it with MakePool and TearDown gives it back.
class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Silences warnings for tests that do not look at them; the tests that do put a WarningCapture
    // in scope.
    OvActions.warning = [](const char*) { return 0; };
    // The lambda reads brood at the time of the call, so a test can change the number of children
    // between two preparations without making a new pool.
    OvActions.child_count = [](int) { return brood; };
    OvActions.crossover_rate = [](double* out) {
      *out = crossover_rate_value;
      return 0;
    };
    crossover_rate_value = 0.0;
    selection_calls = 0;
  }
  // The pool goes first, while the engine is still set up as the test left it; restoring the
  // defaults then removes the hooks set in SetUp and in the test.
  void TearDown() override {
    FreePool();
    OvRestoreDefaults();
  }
  // The pointer is cleared because Normalise tests it to decide whether a pool exists, and a
  // second FreePool, such as the one in TearDown after a test's own, must not see the old address.
  void FreePool() {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
  // Does not free a pool that is already there, so a test that wants another size calls FreePool
  // first. The population has to be set before pool_init runs.
  OvPool* MakePool(int members, int children_wanted) {
    brood = children_wanted;
    OvSetParameter("population", std::to_string(members).c_str());
    OvSetParameter("length", "4");
    OvActions.pool_init();
    return ov_engine->pool.current_pool;
  }
  // Writes the shares straight into the pool, past any normalisation. There must be no more shares
  // than members, and a preparation made earlier knows nothing of the change: prepare again or
  // invalidate before drawing.
  void SetShares(const std::vector<double>& shares) {
    for (size_t i = 0; i < shares.size(); ++i) ov_engine->pool.current_pool->members[i].normalised_fitness = shares[i];
  }
  // The pointer difference has a meaning only for a member of the current pool, so a pick must be
  // turned into an index before the pool is freed.
  int Index(const OvAugmentedChromosome* m) const { return static_cast<int>(m - ov_engine->pool.current_pool->members); }
  // One draw, as the index of the chosen member. For integral and uniform it also uses up one of
  // the prepared picks.
  int Draw(OvSelectFn select) {
    OvAugmentedChromosome* out = nullptr;
    select(&out);
    return Index(out);
  }
};

TEST_F(SelectionTest, RouletteStopsAtTheFirstSumAboveU) {
  struct Case {
    std::vector<double> shares;
    int k;  // u = k / 32768
    int expected;
  } cases[] = {
      {{0.5, 0.3, 0.2}, 16384, 1},  // u = 0.5: the sum 0.5 is not above it
      {{0.5, 0.3, 0.2}, 16056, 0},  // u = 0.49
      {{0.5, 0.3, 0.2}, 0, 0},
      {{0.5, 0.3, 0.2}, 32767, 2},
      {{0.5, 0.3, 0.1}, 31130, 2},  // u = 0.95 beyond a sum of 0.9: the last member
      {{0.0, 0.0, 1.0}, 0, 2},
  };
  MakePool(3, 2);
  for (const Case& k : cases) {
    SetShares(k.shares);
    // The same u must give the same member whether the draw uses the prepared table or, after
    // OvSelectionInvalidate, scans the running sum.
    for (bool prepared : {true, false}) {
      if (prepared) {
        OvSelectRoulette(nullptr);
      } else {
        OvSelectionInvalidate();
      }
      // Set after the preparation and directly before the draw, so that nothing else can use up
      // the chosen value.
      SetNextDraw(k.k);
      EXPECT_EQ(Draw(OvSelectRoulette), k.expected) << "k " << k.k << (prepared ? " prepared" : " scanned");
    }
  }
  EXPECT_EQ(ov_engine->selection.pair_odd_child, 1);
}

// Members whose fitness is negative get no share under "direct"; roulette and integral can then
// never choose them, and the run is told once, without a draw being made or changed.
class UnchoosableMembers : public SelectionTest {
 protected:
  // Goes the way the engine does, from raw fitness through the named normalisation to shares. The
  // pool is kept when its size already fits, so the same call also refreshes shares that an
  // integral preparation has spent. A new pool takes the brood in force, so tests set brood first.
  void Normalise(const std::vector<double>& fitness, const char* normalisation, double bias = 0.0) {
    if (ov_engine->pool.current_pool == nullptr || ov_engine->pool.current_pool->size != static_cast<int>(fitness.size())) {
      FreePool();
      MakePool(static_cast<int>(fitness.size()), brood);
    }
    OvSetParameter("normalisation", normalisation);
    OvParams.bias = bias;
    for (size_t i = 0; i < fitness.size(); ++i) ov_engine->pool.current_pool->members[i].fitness = fitness[i];
    OvActions.normalisation_op(0);
  }
  // The warnings one preparation gives. Roulette's preparation draws nothing, warning or not.
  std::vector<std::string> Prepare(OvSelectFn select) {
    ovtest::WarningCapture capture;
    if (select == OvSelectIntegral) SetNextDraw(0);  // any top-up draw goes to a member with a share
    const uint32_t start = ov_engine->random.state;
    // The start state is read after SetNextDraw, which itself moves the generator, so the
    // comparison below sees the preparation's draws alone.
    select(nullptr);
    if (select == OvSelectRoulette) {
      EXPECT_EQ(ov_engine->random.state, start) << "the preparation drew a number";
    }
    // Read while capture is still in scope; the returned copy outlives it.
    return ovtest::Warnings();
  }
};

TEST_F(UnchoosableMembers, RouletteAndIntegralNameTheMembersTheyCanNeverChoose) {
  const std::string advice = "Use a rank normalisation (rank_linear, rank_geometric), a reverse one if a smaller "
                             "fitness is better, a bias that makes every fitness + bias at least 0, or a fitness "
                             "that is never negative";
  brood = 20;
  Normalise({-1, 2, -3, 5}, "direct");
  // Re-arms the warning, which is given once per run. Without it a warning already given in the
  // run would keep the next preparation silent.
  OvSelectionRunStart();
  EXPECT_EQ(Prepare(OvSelectRoulette),
            std::vector<std::string>{"Selection roulette can never choose 2 of the 4 members: their fitness is "
                                     "negative, and normalisation direct gives them no share. " + advice});
  std::map<int, int> picks;
  // Roulette draws with replacement, so one preparation serves any number of draws.
  for (int d = 0; d < 4000; ++d) ++picks[Draw(OvSelectRoulette)];
  EXPECT_EQ(picks.count(0), 0u);
  EXPECT_EQ(picks.count(2), 0u);
  EXPECT_GT(picks[1], 0);
  EXPECT_GT(picks[3], 0);
  // Once per run, whichever method prepares next.
  EXPECT_TRUE(Prepare(OvSelectRoulette).empty());
  EXPECT_TRUE(Prepare(OvSelectIntegral).empty());
  OvSelectionRunStart();
  std::vector<std::string> integral = Prepare(OvSelectIntegral);
  ASSERT_EQ(integral.size(), 1u);
  EXPECT_EQ(integral[0].rfind("Selection integral can never choose 2 of the 4 members", 0), 0u) << integral[0];
  int copies[4] = {0, 0, 0, 0};
  // Exactly brood draws: integral hands out prepared copies, and one draw more would end the
  // program.
  for (int d = 0; d < brood; ++d) ++copies[Draw(OvSelectIntegral)];
  EXPECT_EQ(copies[0] + copies[2], 0);
}

// The last member takes what the integral top-up's remainders fall short of, so there it can be
// chosen without a share; under roulette it cannot.
TEST_F(UnchoosableMembers, TheLastMemberIsLeftOutByRouletteOnly) {
  brood = 3;
  Normalise({1, 1, -1}, "direct");
  OvSelectionRunStart();
  std::vector<std::string> roulette = Prepare(OvSelectRoulette);
  ASSERT_EQ(roulette.size(), 1u);
  EXPECT_EQ(roulette[0].rfind("Selection roulette can never choose 1 of the 3 members", 0), 0u) << roulette[0];
  // A stride of 97 samples 338 values of u from one end of the range to the other, which is enough
  // to meet a pick that falls to the last member.
  for (int k = 0; k < 32768; k += 97) {
    SetNextDraw(k);
    EXPECT_NE(Draw(OvSelectRoulette), 2) << "k " << k;
  }
  OvSelectionRunStart();
  bool last_chosen = false;
  // With shares 0.5, 0.5 and 0 and three children, the first two members get one copy each and
  // keep remainders of 1/6. A top-up u of 1/3 or more is beyond their sum and falls to the last
  // member; in steps of 1024 the first such k is 11264.
  for (int k = 0; k < 32768 && !last_chosen; k += 1024) {
    Normalise({1, 1, -1}, "direct");  // the integral preparation spends the shares
    ovtest::WarningCapture capture;
    // The top-up draw is made inside the preparation, so the value has to be in place before that
    // call.
    SetNextDraw(k);
    OvSelectIntegral(nullptr);
    // The message is evaluated only when the check fails, and then the list has an element 0 to
    // show.
    EXPECT_TRUE(ovtest::Warnings().empty()) << ovtest::Warnings()[0];
    last_chosen = ov_engine->pool.current_pool->members[2].selection_count > 0;
  }
  EXPECT_TRUE(last_chosen);
}

TEST_F(UnchoosableMembers, EveryMemberChoosableGivesNoWarning) {
  // Bias 3 is the edge case here: it lifts the lowest fitness, -3, to exactly 0, which no longer
  // counts as negative. Tournament and uniform do not choose by share, so negative fitness gives
  // them nothing to warn about.
  struct Case {
    const char* what;
    std::vector<double> fitness;
    const char* normalisation;
    double bias;
    OvSelectFn select;
  } cases[] = {
      {"every fitness 0: equal shares, as for any equal fitness", {0, 0, 0, 0}, "direct", 0.0, OvSelectRoulette},
      {"zero fitness is no negative one", {0, 1, 2, 0}, "direct", 0.0, OvSelectRoulette},
      {"a bias that lifts every fitness", {-1, 2, -3, 5}, "direct", 3.0, OvSelectRoulette},
      {"rank normalisation", {-1, 2, -3, 5}, "rank_linear", 2.0, OvSelectRoulette},
      {"mean scaling leaves the worst out by design", {-1, 2, -3, 5}, "mean_scale", 2.0, OvSelectIntegral},
      {"tournament compares raw fitness", {-1, 2, -3, 5}, "direct", 0.0, OvSelectTournament},
      {"uniform ignores the shares", {-1, 2, -3, 5}, "direct", 0.0, OvSelectUniform},
  };
  brood = 4;
  for (const Case& c : cases) {
    Normalise(c.fitness, c.normalisation, c.bias);
    OvSelectionRunStart();
    EXPECT_TRUE(Prepare(c.select).empty()) << c.what;
  }
  // reverse with a bias below some fitness leaves those out, as direct does with negatives.
  Normalise({1, 20, 3, 4}, "reverse", 10.0);
  OvSelectionRunStart();
  std::vector<std::string> reverse = Prepare(OvSelectRoulette);
  // Only the fitness 20 lies above the bias of 10, so one member loses its share while the others
  // keep 9, 7 and 6 before scaling.
  ASSERT_EQ(reverse.size(), 1u);
  EXPECT_NE(reverse[0].find("1 of the 4 members"), std::string::npos) << reverse[0];
  EXPECT_NE(reverse[0].find("normalisation reverse"), std::string::npos) << reverse[0];
}

// The warning counts exactly the members that no u of the generator picks, and says why truly. It
// used to blame a negative fitness when scale's formula lost its precision on close fitness
// values, to leave out the -0 share of a -inf fitness under invert, and to say nothing when a NaN
// or infinite fitness left every draw to the last member.
TEST_F(UnchoosableMembers, TheCountIsOfTheMembersNoDrawReaches) {
  const double near = 1e8;
  // The distance from 1e8 to the next double, 2^-26 or about 1.5e-8, so fitness values two and
  // three steps up differ by the least amount a double can hold there.
  const double step = std::nextafter(near, 2e8) - near;
  const double nan = std::nan("");
  const std::string negative = "their fitness is negative";
  const std::string broken = "gives them shares that are negative, not a number or 0 beside an infinite one";
  struct Case {
    const char* what;
    std::vector<double> fitness;
    const char* normalisation;
    double bias;
    std::vector<double> shares;  // set over the normalisation's when given
    // A reference to one of the two strings above, which therefore have to be declared before the
    // cases and outlive them.
    const std::string& reason;
  } cases[] = {
      {"scale over fitness values a step or two apart",
       {near + 2 * step, near + 3 * step, near + 3 * step, near + 2 * step, near + 2 * step, near + 3 * step,
        near + 3 * step, near + 2 * step, near + 2 * step, near + 3 * step},
       "scale", 10.0, {}, broken},
      {"invert with a fitness of -inf", {1, -HUGE_VAL, 2, 3}, "invert", 0.0, {}, negative},
      {"invert with -inf and a negative fitness", {1, -HUGE_VAL, -2, 3}, "invert", 0.0, {}, negative},
      {"direct with a NaN fitness", {1, nan, 2, 3}, "direct", 0.0, {}, broken},
      {"direct with an infinite fitness", {1, HUGE_VAL, 2, 3}, "direct", 0.0, {}, broken},
      {"a positive share behind a negative one", {1, 2, 3, 4}, "direct", 0.0, {0.6, -0.5, 0.3, 0.6}, broken},
  };
  brood = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Normalise(c.fitness, c.normalisation, c.bias);
    // Comes after Normalise, which would overwrite the shares. With 0.6, -0.5, 0.3, 0.6 the
    // running sums are 0.6, 0.1, 0.4 and 1.0: u below 0.6 picks member 0 and the rest pick member
    // 3, so member 2 is out of reach in spite of its positive share.
    if (!c.shares.empty()) SetShares(c.shares);
    OvSelectionRunStart();
    std::vector<std::string> w = Prepare(OvSelectRoulette);
    std::set<int> chosen;
    // Goes through every value the generator can give, so chosen is the exact set of reachable
    // members and not a sample. The warning's count is checked against it.
    for (int k = 0; k < 32768; ++k) {
      SetNextDraw(k);
      chosen.insert(Draw(OvSelectRoulette));
    }
    const int n = static_cast<int>(c.fitness.size());
    // Guards the case itself: if every member could be reached, there would be nothing to warn
    // about and the checks below would mean nothing.
    ASSERT_LT(static_cast<int>(chosen.size()), n) << "every member can be chosen";
    EXPECT_EQ(w.size(), 1u);
    // The checks below index w[0], so the case is skipped when there is no single warning, and the
    // remaining cases still run.
    if (w.size() != 1u) continue;
    // rfind from position 0 can match only at the start, so this tests that the warning begins
    // with the text.
    EXPECT_EQ(w[0].rfind("Selection roulette can never choose " + std::to_string(n - static_cast<int>(chosen.size())) +
                             " of the " + std::to_string(n) + " members: ",
                         0),
              0u)
        << w[0];
    EXPECT_NE(w[0].find(c.reason), std::string::npos) << w[0];
  }
}

// With no share at all every member is given an equal one: roulette and integral then choose
// alike, a random search, which used to go untold.
TEST_F(UnchoosableMembers, NoShareAtAllIsToldAsARandomSearch) {
  struct Case {
    const char* what;
    std::vector<double> fitness;
    const char* normalisation;
  } cases[] = {
      {"every fitness negative", {-4, -2, -3, -1}, "direct"},
      {"fitness 0 and below", {0, -1, 0}, "direct"},
      {"reverse with every fitness above the bias", {1, 2, 3, 4}, "reverse"},
      {"invert with every fitness + bias below 0", {-1, -2, -HUGE_VAL}, "invert"},
  };
  brood = 4;
  for (const Case& c : cases) {
    for (OvSelectFn select : {OvSelectRoulette, OvSelectIntegral}) {
      SCOPED_TRACE(std::string(c.what) + (select == OvSelectRoulette ? " roulette" : " integral"));
      Normalise(c.fitness, c.normalisation);
      OvSelectionRunStart();
      std::vector<std::string> w = Prepare(select);
      EXPECT_EQ(w.size(), 1u);
      if (w.size() != 1u) continue;
      EXPECT_NE(w[0].find("chooses every member alike: normalisation " + std::string(c.normalisation) +
                          " gives none of the " + std::to_string(c.fitness.size()) + " members a share"),
                std::string::npos)
          << w[0];
      EXPECT_NE(w[0].find("the run is a random search"), std::string::npos) << w[0];
      // Fresh shares, since an integral preparation has changed them, but no new run start: the
      // same condition met again must stay silent.
      Normalise(c.fitness, c.normalisation);
      EXPECT_TRUE(Prepare(select).empty()) << "told once per run";
    }
  }
}

TEST_F(UnchoosableMembers, NegativeSharesFromAnotherNormalisation) {
  brood = 4;
  Normalise({1, 2, 3}, "direct");
  // The running sums are -0.25, 0.5 and 1.0: u below 0.5 picks member 1, the rest pick member 2,
  // and member 0 is out of reach. The fitness is positive throughout, so the warning has to come
  // from the shares themselves.
  SetShares({-0.25, 0.75, 0.5});
  OvSelectionRunStart();
  std::vector<std::string> w = Prepare(OvSelectRoulette);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("can never choose 1 of the 3 members"), std::string::npos) << w[0];
}

// Compares the prepared table with the plain running sum on random pools of 1 to 300 members: the
// table is a shortcut and must not change a single pick.
TEST_F(SelectionTest, RouletteTableGivesThePicksOfTheRunningSum) {
  uint32_t rng = 12345;
  // A generator of the test's own, so that making the pools does not touch the engine's. The top
  // 24 bits over 2^24 give a value from 0 up to but not including 1.
  auto next = [&rng]() {
    rng = rng * 1664525u + 1013904223u;
    return (rng >> 8) / 16777216.0;
  };
  for (int trial = 0; trial < 150; ++trial) {
    int size = 1 + static_cast<int>(next() * 300);
    MakePool(size, 1);
    double total = 0.0;
    for (int i = 0; i < size; ++i) {
      double x = next();
      if (x < 0.3) x = 0.0;                        // many zero shares
      if (trial % 10 == 3 && i == size / 2) x = -0.2;  // a negative share: the table must step aside
      if (trial % 10 == 7 && i < size / 2) x = 1e-6;   // many sums crowded into the first bucket
      ov_engine->pool.current_pool->members[i].normalised_fitness = x;
      total += x;
    }
    // Sums of 0.9 leave some u beyond the last sum, and sums of 1.1 leave sums that no u reaches.
    // The periods 3 and 10 have no common factor, so each special pool shape above meets each of
    // the three targets.
    double target = trial % 3 == 0 ? 1.0 : (trial % 3 == 1 ? 0.9 : 1.1);  // exact, short, over
    // When every share came out 0, dividing by 1 keeps them 0 instead of making them NaN.
    for (int i = 0; i < size; ++i) ov_engine->pool.current_pool->members[i].normalised_fitness *= target / (total == 0 ? 1 : total);
    std::vector<int> by_table, by_scan;
    OvSelectRoulette(nullptr);
    OvSeedGenerator(static_cast<uint32_t>(trial));
    for (int d = 0; d < 400; ++d) by_table.push_back(Draw(OvSelectRoulette));
    OvSelectionInvalidate();
    // The same seed as for the table, so draw d sees the same u in both lists.
    OvSeedGenerator(static_cast<uint32_t>(trial));
    for (int d = 0; d < 400; ++d) by_scan.push_back(Draw(OvSelectRoulette));
    ASSERT_EQ(by_table, by_scan) << "trial " << trial << " size " << size;
    FreePool();
  }
}

TEST_F(SelectionTest, IntegralGivesIntegerPartsAndNoRouletteWhenExact) {
  MakePool(3, 10);
  SetShares({0.5, 0.3, 0.2});
  OvSeedGenerator(77);
  // Ten children times 0.5, 0.3 and 0.2 give 5, 3 and 2 whole copies. Nothing is left to top up,
  // so the generator must still stand at its seed.
  OvSelectIntegral(nullptr);
  EXPECT_EQ(ov_engine->random.state, 77u) << "no roulette draw";
  EXPECT_EQ(ov_engine->pool.current_pool->members[0].selection_count, 5);
  EXPECT_EQ(ov_engine->pool.current_pool->members[1].selection_count, 3);
  EXPECT_EQ(ov_engine->pool.current_pool->members[2].selection_count, 2);
  EXPECT_EQ(ov_engine->selection.selection_remaining, 10);
  // The prepared picks match the number of children, so with an odd brood the last child is bred
  // from one parent and no extra one is drawn.
  EXPECT_EQ(ov_engine->selection.pair_odd_child, 0);
  std::map<int, int> drawn;
  for (int d = 0; d < 10; ++d) ++drawn[Draw(OvSelectIntegral)];
  EXPECT_EQ(drawn, (std::map<int, int>{{0, 5}, {1, 3}, {2, 2}}));
  EXPECT_EQ(ov_engine->random.state, StateAfter(77, 10)) << "one value per draw";
  EXPECT_EQ(ov_engine->selection.selection_remaining, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ov_engine->pool.current_pool->members[i].selection_count, 0);

  // No children: nothing to share out, and the shares are left as they were.
  brood = 0;
  SetShares({0.5, 0.3, 0.2});
  OvSelectIntegral(nullptr);
  EXPECT_EQ(ov_engine->selection.selection_remaining, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ov_engine->pool.current_pool->members[i].selection_count, 0);
  EXPECT_EQ(ov_engine->pool.current_pool->members[1].normalised_fitness, 0.3);
}

// Checks the picks against a plain model: choose a number below the copies left, then walk the
// members' counts up to it.
TEST_F(SelectionTest, DrawsWithoutReplacementMatchARunningCountScan) {
  struct Case {
    const char* selection;
    int pool, children;
  } cases[] = {{"integral", 50, 37}, {"integral", 9, 40}, {"uniform", 60, 45}, {"uniform", 33, 4}};
  // With a crossover rate of 0 uniform hands out its members in pool order and draws nothing at
  // random; a rate above 0 gives the random order this test is about.
  crossover_rate_value = 1.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.selection) + " " + std::to_string(k.children) + " of " + std::to_string(k.pool));
    MakePool(k.pool, k.children);
    double total = 0.0;
    // Fixed, uneven weights from 0 to 12; every thirteenth member gets 0, so the walk also has
    // empty members to step over.
    for (int i = 0; i < k.pool; ++i) total += (ov_engine->pool.current_pool->members[i].normalised_fitness = (i * 7919) % 13);
    for (int i = 0; i < k.pool; ++i) ov_engine->pool.current_pool->members[i].normalised_fitness /= total;
    OvSetParameter("selection", k.selection);
    OvSeedGenerator(2024);
    OvActions.selection_op(nullptr);
    // The model replays the draws alone, so it starts from the state the preparation left. The
    // counts are copied now as well, because drawing uses them up.
    uint32_t prepared = ov_engine->random.state;
    std::vector<int> counts;
    for (int i = 0; i < k.pool; ++i) counts.push_back(ov_engine->pool.current_pool->members[i].selection_count);
    std::vector<int> picks;
    for (int d = 0; d < k.children; ++d) picks.push_back(Draw(OvActions.selection_op));
    OvSeedGenerator(prepared);
    int remaining = k.children;
    for (int d = 0; d < k.children; ++d) {
      int a = OvRandomBelow(remaining--);
      // The walk stops at the first member whose running count is above a. With counts 2, 0, 1 and
      // a = 2 the sums are 2, 2 and 3, so member 2 is picked; a member without copies cannot be.
      int sum = 0, index = 0;
      while ((sum += counts[index]) <= a) ++index;
      --counts[index];
      ASSERT_EQ(picks[d], index) << "draw " << d;
    }
    FreePool();
  }
}

// Three children times 0.55 and 0.45 are 1.65 and 1.35: one whole copy each and one more to top
// up. The remainders are 0.2167 and 0.1167, and u is held against them unscaled, so k up to 7099
// picks member 0. From u = 1/3 on, the sum is passed and the last member takes the copy, as for k
// = 13000 and 30000.
TEST_F(SelectionTest, IntegralTopsUpTheRemaindersByRoulette) {
  struct Case {
    int k;  // u = k / 32768 for the one top-up draw
    int gets_third_copy;
  } cases[] = {{6554, 0}, {7000, 0}, {7200, 1}, {13000, 1}, {30000, 1}};
  MakePool(2, 3);
  for (const Case& k : cases) {
    // Set anew for each case, because the preparation leaves the remainders in the shares.
    SetShares({0.55, 0.45});
    SetNextDraw(k.k);
    OvSelectIntegral(nullptr);
    EXPECT_NEAR(ov_engine->pool.current_pool->members[0].normalised_fitness, 0.55 - 1.0 / 3, 1e-15);
    EXPECT_NEAR(ov_engine->pool.current_pool->members[1].normalised_fitness, 0.45 - 1.0 / 3, 1e-15);
    EXPECT_EQ(ov_engine->pool.current_pool->members[0].selection_count, k.gets_third_copy == 0 ? 2 : 1) << k.k;
    EXPECT_EQ(ov_engine->pool.current_pool->members[1].selection_count, k.gets_third_copy == 1 ? 2 : 1) << k.k;
    EXPECT_EQ(ov_engine->selection.selection_remaining, 3);
  }
}

TEST_F(SelectionTest, UniformMarksExactlyTheBroodAndKeepsPoolOrderWithoutCrossover) {
  struct Case {
    int pool, children;
  } cases[] = {{20, 19}, {20, 5}, {20, 10}, {7, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.children) + " of " + std::to_string(k.pool));
    MakePool(k.pool, k.children);
    std::vector<int> orders[2];
    // Both passes start from the same seed and differ only in the crossover rate. The cursor tells
    // the two modes apart: 0 is the place to start in pool order, -1 stands for random order.
    for (int crossing = 0; crossing < 2; ++crossing) {
      crossover_rate_value = crossing ? 0.7 : 0.0;
      OvSeedGenerator(31);
      OvSelectUniform(nullptr);
      EXPECT_EQ(ov_engine->selection.pair_odd_child, 0);
      EXPECT_EQ(ov_engine->selection.selection_cursor, crossing ? -1 : 0);
      std::set<int> marked;
      for (int i = 0; i < k.pool; ++i) {
        int c = ov_engine->pool.current_pool->members[i].selection_count;
        ASSERT_TRUE(c == 0 || c == 1);
        if (c) marked.insert(i);
      }
      ASSERT_EQ(static_cast<int>(marked.size()), k.children);
      for (int d = 0; d < k.children; ++d) orders[crossing].push_back(Draw(OvSelectUniform));
      EXPECT_EQ(std::set<int>(orders[crossing].begin(), orders[crossing].end()), marked);
    }
    EXPECT_TRUE(std::is_sorted(orders[0].begin(), orders[0].end()));
    // A random order of few members can come out sorted by chance, so only the largest brood is
    // checked; for 19 the chance is one in 19!.
    if (k.children == 19) {
      EXPECT_FALSE(std::is_sorted(orders[1].begin(), orders[1].end()));
    }
    FreePool();
  }
}

// The loop after the second seeding is the model: the first entrant holds its place unless a later
// one is strictly better. Members 2 and 3 of the last case tie at 9, which shows a change of that
// rule.
TEST_F(SelectionTest, TournamentKeepsTheEarlierDrawOnTiesAndFollowsTheDirection) {
  MakePool(6, 2);
  struct Case {
    std::vector<double> fitness;
    const char* normalisation;
    int size;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1}, "direct", 3},  {{4, 2, 6, 1, 5, 3}, "direct", 2},
      {{4, 2, 6, 1, 5, 3}, "reverse", 3}, {{4, 2, 6, 1, 5, 3}, "direct", 1},
      {{4, 2, 6, 1, 5, 3}, "direct", 0},  {{2, 2, 9, 9, 2, 2}, "direct", 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.normalisation) + " size " + std::to_string(k.size));
    for (int i = 0; i < 6; ++i) ov_engine->pool.current_pool->members[i].fitness = k.fitness[i];
    OvSetParameter("normalisation", k.normalisation);
    // Size 0 acts like size 1: the model draws its first entrant before the loop, so a parent
    // takes at least one value.
    OvParams.selection_tournament_size = k.size;
    const bool smaller = std::string(k.normalisation) == "reverse";
    OvSelectTournament(nullptr);
    EXPECT_EQ(ov_engine->selection.pair_odd_child, 1);
    OvSeedGenerator(5);
    std::vector<int> picks;
    for (int d = 0; d < 50; ++d) picks.push_back(Draw(OvSelectTournament));
    uint32_t after = ov_engine->random.state;
    OvSeedGenerator(5);
    for (int d = 0; d < 50; ++d) {
      int winner = OvRandomBelow(6);
      for (int c = 1; c < k.size; ++c) {
        int b = OvRandomBelow(6);
        double fb = k.fitness[b], fw = k.fitness[winner];
        if (smaller ? fb < fw : fb > fw) winner = b;
      }
      ASSERT_EQ(picks[d], winner) << "draw " << d;
    }
    // Equal end states show that the engine used as many values as the model, even where an extra
    // draw would not have changed a winner.
    EXPECT_EQ(ov_engine->random.state, after);
  }
}

// Five children make two pairs and an odd one. Roulette and tournament draw a full pair for the
// odd child, six parents in all; integral and uniform prepare one pick per child and stop at five.
TEST_F(SelectionTest, BreedingFiveChildrenDrawsSixOrFiveParents) {
  struct Case {
    const char* selection;
    int parents;
    int values_per_parent;
  } cases[] = {{"roulette", 6, 1}, {"tournament", 6, 2}, {"integral", 5, 1}, {"uniform", 5, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.selection);
    MakePool(10, 5);
    for (int i = 0; i < 10; ++i) {
      ov_engine->pool.current_pool->members[i].normalised_fitness = 0.1;  // exact integral shares: no top-up draws
      ov_engine->pool.current_pool->members[i].fitness = i;
    }
    // Puts the real method back into selection_op on each pass. Without it the second pass would
    // save CountingSelection as counted_selection, which would then call itself without end.
    OvSetParameter("selection", k.selection);
    counted_selection = OvActions.selection_op;
    OvActions.selection_op = CountingSelection;
    // Crossover and mutation become stubs that draw nothing, so the generator's final state
    // measures the selection alone.
    OvActions.cross = [](OvChromosome*, OvChromosome*) { return 0; };
    OvActions.mutate = [](OvChromosome*) { return 0; };
    crossover_rate_value = 0.5;
    // The preparation's own draws are counted apart from the parents'.
    OvSeedGenerator(1);
    counted_selection(nullptr);
    uint32_t prepared = ov_engine->random.state;
    int preparation_values = 0;
    // Steps from the seed until the state reaches the one the preparation left; the number of
    // steps is the number of values it used.
    for (uint32_t s = 1; s != prepared; s = StateAfter(s, 1)) ++preparation_values;
    // OvBreed prepares again by itself, so it starts from the same seed and its total is the
    // preparation's values plus the parents'. Tournament, for one, takes 6 * 2 = 12 values for its
    // parents.
    OvSeedGenerator(1);
    selection_calls = 0;
    OvBreed();
    EXPECT_EQ(selection_calls, k.parents);
    EXPECT_EQ(ov_engine->random.state, StateAfter(1, preparation_values + k.parents * k.values_per_parent));
    FreePool();
  }
}

using SelectionDeathTest = SelectionTest;

TEST_F(SelectionDeathTest, DrawsBeyondThePreparedBudgetStopWithAMessage) {
  const char* message = "more parents than this generation's selection prepared";
  MakePool(4, 3);
  SetShares({0.25, 0.25, 0.25, 0.25});
  OvSelectIntegral(nullptr);
  for (int d = 0; d < 3; ++d) Draw(OvSelectIntegral);
  // EXPECT_EXIT runs the draw in a child process, so the exit leaves the selection state in this
  // process as it was.
  EXPECT_EXIT(Draw(OvSelectIntegral), ::testing::ExitedWithCode(1), message);

  ov_engine->selection.selection_remaining = 0;
  EXPECT_EXIT(Draw(OvSelectIntegral), ::testing::ExitedWithCode(1), message);

  crossover_rate_value = 0.0;  // in pool order
  OvSelectUniform(nullptr);
  for (int d = 0; d < 3; ++d) Draw(OvSelectUniform);
  EXPECT_EXIT(Draw(OvSelectUniform), ::testing::ExitedWithCode(1), message);

  // A brood larger than the pool: each member once, then a clear stop.
  FreePool();
  MakePool(4, 6);
  crossover_rate_value = 1.0;
  // Uniform marks a member at most once, so a pool of 4 yields 4 picks even though 6 children are
  // wanted, and the fifth draw is the one that stops.
  OvSelectUniform(nullptr);
  std::set<int> drawn;
  for (int d = 0; d < 4; ++d) drawn.insert(Draw(OvSelectUniform));
  EXPECT_EQ(drawn.size(), 4u);
  EXPECT_EXIT(Draw(OvSelectUniform), ::testing::ExitedWithCode(1), message);
}

TEST_F(SelectionDeathTest, UniformPicksTheGeneratorCannotReachStopInsteadOfHanging) {
  // Above 32768 members OvRandomBelow reaches only 32768 of them.
  MakePool(70000, 1);
  brood = 30000;
  OvSelectUniform(nullptr);
  int marked = 0;
  for (int i = 0; i < 70000; ++i) marked += ov_engine->pool.current_pool->members[i].selection_count;
  // 30000 different members still fit within the 32768 that the generator can reach; the 35000
  // asked for next do not, and the preparation has to notice that instead of drawing for ever.
  EXPECT_EQ(marked, 30000);
  brood = 35000;
  EXPECT_EXIT(OvSelectUniform(nullptr), ::testing::ExitedWithCode(1),
              "Uniform selection cannot choose 35000 of 70000 members");
}

TEST_F(SelectionDeathTest, SelectionWithoutAPoolStops) {
  // SetUp makes no pool, so the test relies on the earlier tests having cleared the global
  // pointer. A draw and a preparation are each tried, since either may be the first call.
  ASSERT_EQ(ov_engine->pool.current_pool, nullptr);
  OvAugmentedChromosome* out = nullptr;
  EXPECT_EXIT(OvSelectRoulette(&out), ::testing::ExitedWithCode(1), "Selection needs a pool");
  EXPECT_EXIT(OvSelectTournament(nullptr), ::testing::ExitedWithCode(1), "Selection needs a pool");
}

}  // namespace
