// Replacement: rate checks, the five policies, the three conditions and the annealing temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "operators/replacement.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "support.h"

namespace {

// Sixteen bits leave room for the marker in bits[0] and for a second byte, bits[1], which the
// conditions test changes on its own to check that more than the marker is copied.
constexpr int kBits = 16;

OvChromosome* NewChromosome() { return new OvChromosome{kBits, OvAllocateString(kBits)}; }

// Member i has marker byte 10 + i and fitness i; child i has marker 100 + i and fitness 100 + i.
void MakePool(int size, int capacity) {
  // The old pool pointer is overwritten without being freed, so a test that builds pools in a loop
  // must free the current one before calling this again.
  ov_engine->pool.current_pool = new OvPool{};
  ov_engine->pool.current_pool->size = size;
  // The trailing parentheses value-initialise the array, so tests can read fields this helper
  // never sets, such as fresh, without touching indeterminate memory.
  ov_engine->pool.current_pool->members = new OvAugmentedChromosome[size]();
  for (int i = 0; i < size; ++i) {
    ov_engine->pool.current_pool->members[i].chromosome = NewChromosome();
    // The marker survives in a single byte and tells old members from placed children. Members
    // must stay below 100, which allows at most 90 of them, and children must fit in 255, which
    // allows at most 156.
    ov_engine->pool.current_pool->members[i].chromosome->bits[0] = static_cast<unsigned char>(10 + i);
    ov_engine->pool.current_pool->members[i].fitness = i;
  }
  ov_engine->pool.children_capacity = capacity;
  ov_engine->pool.children = capacity > 0 ? new OvAugmentedChromosome[capacity]() : nullptr;
  for (int i = 0; i < capacity; ++i) {
    ov_engine->pool.children[i].chromosome = NewChromosome();
    ov_engine->pool.children[i].chromosome->bits[0] = static_cast<unsigned char>(100 + i);
    ov_engine->pool.children[i].fitness = 100 + i;
  }
  ov_engine->pool.spare_parent = NewChromosome();
  ov_engine->pool.swap_buffer = NewChromosome();
}

OvAugmentedChromosome& Member(int i) { return ov_engine->pool.current_pool->members[i]; }
// The marker is read through the member's chromosome, so it shows whose content the member holds
// now. Once child 2 has been placed the byte is 102 and ReceivedChild gives 2; an untouched member
// 3 still reads 13 and gives -1.
int Marker(int member) { return Member(member).chromosome->bits[0]; }
// Index of the child a member received, or -1.
int ReceivedChild(int member) { return Marker(member) >= 100 ? Marker(member) - 100 : -1; }

// These live at namespace scope because the stubs in SetUp are lambdas without captures. SetUp
// resets direction and sorts but not scripted_children, so a test that runs a policy has to set
// that count itself.
int scripted_children = 0;
int direction = 0;
int sorts = 0;

// Tests install their own entries in OvActions and set parameters, so TearDown restores the
// defaults to keep them from reaching the next test. It also frees the current pool, which is why
// loops that free their own pool must reset the pointer to null, or it would be freed twice.
class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    sorts = 0;
    direction = 0;
    OvActions.child_count = [](int) { return scripted_children; };
    OvActions.normalisation_op = [](int) { return direction; };
    // Counts calls without reordering anything. Member indices therefore stay put, and the tests
    // can compare markers with the positions they started from.
    OvActions.sort_pool = []() {
      ++sorts;
      return 0;
    };
    OvSeedGenerator(12345);
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
};

using ReplacementDeathTest = Replacement;

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, which is the reason for
// the alias.
TEST_F(ReplacementDeathTest, RateOutsideItsRangeIsFatal) {
  // Two rows are less obvious. NaN compares false against both limits, so a check for "below 0 or
  // above 1" would let it through. 20.5 would become 20 if it were cut to an integer first, so it
  // has to be compared with the pool size before any conversion. The messages are regular
  // expressions, hence the escaped brackets.
  const struct {
    const char* type;
    const char* rate;
    const char* message;
  } cases[] = {
      {"proportion", "1.5", "Replacement Rate must be in the range \\[0,1\\] if replacement_rate_type is proportion"},
      {"proportion", "-0.1", "Replacement Rate must be in the range \\[0,1\\] if replacement_rate_type is proportion"},
      {"proportion", "nan", "Replacement Rate must be in the range \\[0,1\\] if replacement_rate_type is proportion"},
      {"absolute", "25", "Replacement Rate cannot exceed pool size"},
      {"absolute", "20.5", "Replacement Rate cannot exceed pool size"},
      {"absolute_kept", "21", "Replacement Rate cannot exceed pool size"},
  };
  // The absolute rates are checked against the size of the current pool, so a pool of 20 must
  // exist even though no children are needed.
  MakePool(20, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.rate);
    OvSetParameter("replacement_rate_type", c.type);
    OvSetParameter("replacement_rate", c.rate);
    // The statement runs in a child process, so its exit does not end the test and the loop can go
    // on to the next row.
    EXPECT_EXIT(OvActions.replacement_rate_type_op(), ::testing::ExitedWithCode(1), c.message);
  }
  // The limits themselves are allowed.
  OvSetParameter("replacement_rate_type", "absolute");
  OvSetParameter("replacement_rate", "20");
  EXPECT_EQ(OvActions.replacement_rate_type_op(), 20);
  // Here the rate counts the members kept: keeping 20 of 20 leaves 0 to replace.
  OvSetParameter("replacement_rate_type", "absolute_kept");
  EXPECT_EQ(OvActions.replacement_rate_type_op(), 0);
}

TEST_F(Replacement, UniformWithElitismReplacesAllButTheBestFromTheLastMemberDown) {
  MakePool(20, 19);
  scripted_children = 19;
  // With 19 children and 20 members, sparing the best leaves exactly as many candidates as
  // children, so the outcome does not depend on the seed.
  ov_engine->pool.current_pool->best = &Member(7);
  OvReplaceUniform();
  // Marked members are taken from the highest index down, one child each.
  std::vector<int> expected(20);
  // The child number advances only when a member is replaced. Members 19 to 8 get children 0 to
  // 11, member 7 is passed over, and members 6 to 0 get children 12 to 18.
  for (int i = 19, c = 0; i >= 0; --i) expected[i] = i == 7 ? -1 : c++;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ReceivedChild(i), expected[i]) << "member " << i;
    EXPECT_EQ(Member(i).fresh, i == 7 ? 0 : 1) << "member " << i;
  }
  EXPECT_EQ(Member(19).fitness, 100.0);
  EXPECT_EQ(sorts, 1);
}

TEST_F(Replacement, UniformUnmarksTheDrawnMembersInIndexOrder) {
  // The best member leaves five candidates, 0, 2, 3, 4 and 5, for two children, so three must be
  // spared. Each draw indexes the candidates still marked: 1 picks member 2, then 2 picks 4 from
  // 0, 3, 4, 5, then 2 picks 5 from 0, 3, 5.
  MakePool(6, 2);
  scripted_children = 2;
  ov_engine->pool.current_pool->best = &Member(1);
  // Seed 12345 draws 1 of 5, 2 of 4, 2 of 3: members 2, 4 and 5 are spared in turn,
  // leaving 0 and 3 marked, and the walk from the top gives child 0 to member 3.
  OvSeedGenerator(12345);
  OvReplaceUniform();
  const int expected[6] = {1, -1, -1, 0, -1, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReceivedChild(i), expected[i]) << "member " << i;
}

TEST_F(Replacement, UniformMarksExactlyTheChildCountAndSparesTheBestOnlyWithElitism) {
  int best_replaced_without_elitism = 0;
  for (int elitism = 0; elitism <= 1; ++elitism) {
    OvSetParameter("elitism", elitism ? "on" : "off");
    for (int seed = 1; seed <= 60; ++seed) {
      SCOPED_TRACE("elitism " + std::to_string(elitism) + " seed " + std::to_string(seed));
      MakePool(12, 5);
      // The best pointer must be set again for each pool, because it has to point into the members
      // just created.
      ov_engine->pool.current_pool->best = &Member(3);
      scripted_children = 5;
      OvSeedGenerator(seed);
      OvReplaceUniform();
      int replaced = 0;
      std::vector<int> seen(5, 0);
      for (int i = 0; i < 12; ++i) {
        if (ReceivedChild(i) >= 0) {
          ++replaced;
          ++seen[ReceivedChild(i)];
        }
        EXPECT_EQ(Member(i).fresh, ReceivedChild(i) >= 0 ? 1 : 0);
      }
      EXPECT_EQ(replaced, 5);
      // Five replaced members could still hide one child placed twice and another lost; the tally
      // per child rules that out.
      EXPECT_EQ(seen, std::vector<int>(5, 1));
      if (elitism) {
        EXPECT_EQ(ReceivedChild(3), -1);
      } else if (ReceivedChild(3) >= 0) {
        ++best_replaced_without_elitism;
      }
      OvPoolFree(ov_engine->pool.current_pool);
      ov_engine->pool.current_pool = nullptr;
    }
  }
  // Without elitism the best member is an ordinary candidate (5 of 12 chances per seed).
  EXPECT_GT(best_replaced_without_elitism, 0);
}

TEST_F(Replacement, UniformWithNoChildrenOnlyClearsTheMarks) {
  MakePool(6, 0);
  // Stands in for marks left by an earlier step, which must be cleared even when there is nothing
  // to place.
  for (int i = 0; i < 6; ++i) Member(i).fresh = 1;
  scripted_children = 0;
  // The state is compared afterwards to show that an empty step uses up no random numbers and so
  // leaves later draws unchanged.
  uint32_t state = ov_engine->random.state;
  OvReplaceUniform();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Member(i).fresh, 0);
    EXPECT_EQ(ReceivedChild(i), -1);
  }
  EXPECT_EQ(ov_engine->random.state, state);
}

TEST_F(Replacement, RefusedChildLeavesItsMarkAndTheMember) {
  MakePool(4, 3);
  scripted_children = 3;
  ov_engine->pool.current_pool->best = &Member(0);
  // With direction 0 a larger fitness is better, so children 0 and 2, at 100 and 102, beat members
  // 3 and 1, while -5 loses to member 2's fitness of 2.
  OvActions.replacement_condition_op = OvConditionIfImproved;
  ov_engine->pool.children[1].fitness = -5;  // worse than every member
  OvReplaceUniform();
  // Members 3, 2, 1 were marked and met children 0, 1, 2; child 1 was refused by member 2.
  EXPECT_EQ(ReceivedChild(3), 0);
  EXPECT_EQ(ReceivedChild(2), -1);
  // The mark is set when the member is chosen, before the condition decides, so a refusal does not
  // clear it. The refused child is not offered to the next member either: member 1 meets child 2.
  EXPECT_EQ(Member(2).fresh, 1);
  EXPECT_EQ(ReceivedChild(1), 2);
}

// The ranked view below lists members best first: 5, 2, 0, 4, 1, 3.
void RankPool() {
  static const int order[] = {5, 2, 0, 4, 1, 3};
  ov_engine->pool.current_pool->ranked = new OvAugmentedChromosome*[6];
  // The view holds pointers into the members array, so replacing through it changes the members in
  // place.
  for (int i = 0; i < 6; ++i) ov_engine->pool.current_pool->ranked[i] = &Member(order[i]);
}

TEST_F(Replacement, RankedTargetsTheWorstFirstAndNeverTheBest) {
  MakePool(6, 5);
  RankPool();
  ov_engine->flags.pool_ranked = 1;
  scripted_children = 5;
  OvSetParameter("replacement", "ranked");
  OvActions.replacement_op();
  EXPECT_EQ(ReceivedChild(3), 0);
  EXPECT_EQ(ReceivedChild(1), 1);
  EXPECT_EQ(ReceivedChild(4), 2);
  EXPECT_EQ(ReceivedChild(0), 3);
  EXPECT_EQ(ReceivedChild(2), 4);
  EXPECT_EQ(ReceivedChild(5), -1);
  // The single sort is the one after replacing, so the view supplied here was used as it stood. A
  // missing view costs a second sort, as the test that builds one shows.
  EXPECT_EQ(sorts, 1);
}

// OvReplaceRanked forwards to the replace_ranked slot and returns its result, so a host can swap
// the work without changing the policy. The counter is static because a lambda without captures
// cannot reach an ordinary local.
TEST_F(Replacement, RankedGoesThroughItsSlot) {
  MakePool(6, 5);
  static int worked = 0;
  worked = 0;
  OvActions.replace_ranked = []() { return ++worked; };
  EXPECT_EQ(OvReplaceRanked(), 1);
  EXPECT_EQ(worked, 1);
}

TEST_F(Replacement, RankedBuildsAMissingViewAndStaysInsideThePool) {
  MakePool(6, 9);
  ASSERT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
  ov_engine->flags.pool_ranked = 0;
  // More children than members: only as many as there are members can be placed.
  scripted_children = 9;
  OvReplaceRankedWork();
  ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
  EXPECT_EQ(ov_engine->flags.pool_ranked, 1);
  std::vector<int> listed(6, 0);
  // Subtracting the array start turns each pointer back into a member index. Each index must
  // appear once; the order cannot be checked here because the sort is a stub.
  for (int i = 0; i < 6; ++i) ++listed[ov_engine->pool.current_pool->ranked[i] - ov_engine->pool.current_pool->members];
  EXPECT_EQ(listed, std::vector<int>(6, 1));
  for (int i = 0; i < 6; ++i) EXPECT_GE(ReceivedChild(i), 0);
  EXPECT_EQ(sorts, 2);  // once for the new view, once after replacing
}

// Draws the next k pool indices the generator will give, leaving its state as it was.
std::vector<int> NextDraws(int k, int size) {
  // Saving and restoring this one value is enough to replay the same draws, so a test can learn
  // what a policy will draw before running it.
  uint32_t state = ov_engine->random.state;
  std::vector<int> draws;
  for (int i = 0; i < k; ++i) draws.push_back(OvRandomBelow(size));
  ov_engine->random.state = state;
  return draws;
}

// Seeds the generator so that the next three draws are distinct pool indices.
std::vector<int> SeedDistinctDraws(int size) {
  // The loop has no upper limit and needs a size of at least 3, since fewer indices can never give
  // three distinct draws. Distinct draws let each scripted value belong to its own member.
  // NextDraws puts the state back, so the caller starts right at the seed.
  for (uint32_t seed = 1;; ++seed) {
    OvSeedGenerator(seed);
    std::vector<int> d = NextDraws(3, size);
    if (d[0] != d[1] && d[1] != d[2] && d[0] != d[2]) return d;
  }
}

// Looked up by the marker of the first argument, so the table works only if the policy passes the
// pool member first and that member still holds its original marker.
double distance_of[10];

int TableDistance(OvChromosome* a, OvChromosome*, double* out) {
  *out = distance_of[a->bits[0] - 10];
  return 0;
}

TEST_F(Replacement, CrowdingReplacesTheClosestDrawnMember) {
  OvActions.distance = TableDistance;
  const struct {
    int size;
    double d[3];  // distances of the three drawn members, in draw order
    int winner;   // which draw is replaced
    int draws_used;
  } cases[] = {
      {3, {4, 2, 3}, 1, 3},
      {3, {2, 2, 1}, 2, 3},
      {3, {1, 1, 1}, 0, 3},  // ties go to the earlier draw
      {1, {9, 0, 0}, 0, 1},
      {0, {9, 0, 0}, 0, 1},  // sizes below 1 draw one member
      {-4, {9, 0, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tournament size " + std::to_string(c.size));
    MakePool(10, 1);
    scripted_children = 1;
    OvSetParameter("replacement_tournament_size", std::to_string(c.size).c_str());
    std::vector<int> draws = SeedDistinctDraws(10);
    // Members outside the three draws are far away, and in the rows for size 1 and below the
    // second and third draws have distance 0. A policy that drew more than one member there would
    // pick one of those instead and fail.
    for (int i = 0; i < 10; ++i) distance_of[i] = 100;
    for (int k = 0; k < 3; ++k) distance_of[draws[k]] = c.d[k];
    // One value more than the policy should use: after three draws, the generator's next number
    // must be the fourth in this list.
    std::vector<int> after = NextDraws(c.draws_used + 1, 10);
    OvReplaceCrowding();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReceivedChild(i), i == draws[c.winner] ? 0 : -1) << "member " << i;
    EXPECT_EQ(OvRandomBelow(10), after.back()) << "draws consumed";
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Replacement, TournamentReplacesTheWorstDrawnMember) {
  const struct {
    int size;
    int direction;
    double f[3];  // fitness of the drawn members, in draw order
    int winner;
    int draws_used;
  } cases[] = {
      {3, 0, {5, 1, 3}, 1, 3},
      {3, 1, {5, 1, 3}, 0, 3},  // smaller is better: the largest is the worst
      {3, 0, {2, 2, 2}, 0, 3},  // ties go to the earlier draw
      {3, 0, {4, 6, 2}, 2, 3},
      {1, 0, {9, 0, 0}, 0, 1},
      {0, 0, {9, 0, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tournament size " + std::to_string(c.size) + " direction " + std::to_string(c.direction));
    MakePool(10, 1);
    scripted_children = 1;
    direction = c.direction;
    OvSetParameter("replacement_tournament_size", std::to_string(c.size).c_str());
    std::vector<int> draws = SeedDistinctDraws(10);
    // For direction 1 this makes the undrawn members worse than any drawn one, so a policy that
    // looked beyond its draws would replace one of them. For direction 0 the zeros in the size 1
    // and size 0 rows do the same job for extra draws.
    for (int i = 0; i < 10; ++i) Member(i).fitness = 50;
    for (int k = 0; k < 3; ++k) Member(draws[k]).fitness = c.f[k];
    std::vector<int> after = NextDraws(c.draws_used + 1, 10);
    OvReplaceTournament();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReceivedChild(i), i == draws[c.winner] ? 0 : -1) << "member " << i;
    EXPECT_EQ(OvRandomBelow(10), after.back()) << "draws consumed";
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Replacement, ParentalReplacesEachChildsFirstParent) {
  MakePool(6, 4);
  scripted_children = 4;
  // The parent pointers lead straight into the members array, so the target is found without a
  // search or a random draw.
  ov_engine->pool.children[0].parent1 = &Member(4);
  ov_engine->pool.children[1].parent1 = &Member(1);
  ov_engine->pool.children[2].parent1 = &Member(5);
  ov_engine->pool.children[3].parent1 = nullptr;  // never bred: nothing to compete for
  OvReplaceParental();
  EXPECT_EQ(ReceivedChild(4), 0);
  EXPECT_EQ(ReceivedChild(1), 1);
  EXPECT_EQ(ReceivedChild(5), 2);
  for (int i : {0, 2, 3}) EXPECT_EQ(ReceivedChild(i), -1);
  EXPECT_EQ(sorts, 1);
}

TEST_F(Replacement, PoliciesNeverReachPastTheChildrenArray) {
  // 40 exceeds both the 8 members and the 3 children, so a limit taken from the pool size alone
  // would still read past the array.
  scripted_children = 40;  // the count grew after the pool was made with room for 3
  OvActions.distance = [](OvChromosome*, OvChromosome*, double* out) {
    *out = 0;
    return 0;
  };
  const struct {
    const char* name;
    OvStageFn policy;
  } policies[] = {{"uniform", OvReplaceUniform},     {"ranked", OvReplaceRankedWork},
                  {"crowding", OvReplaceCrowding},   {"tournament", OvReplaceTournament},
                  {"parental", OvReplaceParental}};
  for (const auto& p : policies) {
    SCOPED_TRACE(p.name);
    MakePool(8, 3);
    for (int i = 0; i < 3; ++i) ov_engine->pool.children[i].parent1 = &Member(i);
    static int placed;
    placed = 0;
    // Wraps the unconditional rule to count attempts. Counting calls rather than changed members
    // keeps the result independent of which members the children land on.
    OvActions.replacement_condition_op = [](OvAugmentedChromosome* t, OvAugmentedChromosome* c) {
      ++placed;
      return OvConditionUnconditional(t, c);
    };
    p.policy();
    EXPECT_EQ(placed, 3);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Replacement, ConditionsDecideAndCopyChromosomeFitnessAndMark) {
  const struct {
    const char* name;
    OvConditionFn condition;
    int direction;
    double target_fitness;
    double child_fitness;
    int replaced;
  } cases[] = {
      {"unconditional worse", OvConditionUnconditional, 0, 5, 1, 1},
      {"if_improved better", OvConditionIfImproved, 0, 5, 6, 1},
      {"if_improved equal", OvConditionIfImproved, 0, 5, 5, 0},
      {"if_improved worse", OvConditionIfImproved, 0, 5, 4, 0},
      {"if_improved smaller is better", OvConditionIfImproved, 1, 5, 4, 1},
      {"if_improved smaller is better, larger child", OvConditionIfImproved, 1, 5, 6, 0},
      {"if_improved NaN child", OvConditionIfImproved, 0, 5, NAN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakePool(2, 1);
    direction = c.direction;
    OvAugmentedChromosome& t = Member(0);
    // Kept so the test can tell a child copied into the member's record from a record pointer that
    // was exchanged.
    OvChromosome* record = t.chromosome;
    t.fitness = c.target_fitness;
    t.normalised_fitness = 0.25;
    t.fresh = 0;
    ov_engine->pool.children[0].fitness = c.child_fitness;
    ov_engine->pool.children[0].chromosome->bits[1] = 0x5A;
    // Differs from kBits so that a copied length can be told from one that was left alone.
    ov_engine->pool.children[0].chromosome->length = 12;
    EXPECT_EQ(c.condition(&t, &ov_engine->pool.children[0]), c.replaced);
    EXPECT_EQ(t.chromosome, record);  // the member keeps its own record
    EXPECT_EQ(t.normalised_fitness, 0.25);
    if (c.replaced) {
      EXPECT_EQ(t.chromosome->bits[0], 100);
      EXPECT_EQ(t.chromosome->bits[1], 0x5A);
      EXPECT_EQ(t.chromosome->length, 12);
      EXPECT_EQ(t.fitness, c.child_fitness);
      EXPECT_EQ(t.fresh, 1);
    } else {
      EXPECT_EQ(t.chromosome->bits[0], 10);
      EXPECT_EQ(t.chromosome->length, kBits);
      EXPECT_EQ(t.fitness, c.target_fitness);
      EXPECT_EQ(t.fresh, 0);
    }
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Replacement, TemperatureFallsWithTheGeneration) {
  // The expected values follow 10 * 0.95^generation: 9.5 after one generation, 5.98737 after ten,
  // and the full 10 at generation zero.
  const struct {
    const char* generation;
    double expected;
  } cases[] = {{"1", 9.5}, {"10", 5.98737}, {"0", 10.0}};
  for (const auto& c : cases) {
    OvSetParameter("first_generation", c.generation);
    OvUpdateTemperature();
    EXPECT_NEAR(ov_engine->replacement.current_temperature, c.expected, 1e-5) << "generation " << c.generation;
  }
}

TEST_F(Replacement, TemperatureIsTheCorrectlyRoundedPower) {
  // 0.91^15 rounded correctly; glibc's pow is one ulp above.
  OvSetParameter("annealing_temperature", "1");
  OvSetParameter("annealing_decay", "0.91");
  OvSetParameter("first_generation", "15");
  OvUpdateTemperature();
  EXPECT_EQ(ov_engine->replacement.current_temperature, 0x1.f1ae4534599d3p-3);
}

TEST_F(Replacement, AnnealingAcceptsAWorseChildWithTheExpectedProbability) {
  OvSetParameter("first_generation", "10");
  OvUpdateTemperature();
  // exp(-1 / 5.987) and exp(-10 / 5.987), worked out by hand.
  const struct {
    double worse_by;
    int direction;
    double probability;
  } cases[] = {{1.0, 0, 0.8461}, {10.0, 0, 0.1882}, {1.0, 1, 0.8461}};
  for (const auto& c : cases) {
    int accepted = 0;
    int trials = 0;
    direction = c.direction;
    // Seeded once per case, not per trial, so the 400 trials see successive numbers. Each trial
    // leaves the generator one draw further on.
    OvSeedGenerator(777);
    for (int trial = 0; trial < 400; ++trial) {
      MakePool(1, 1);
      Member(0).fitness = 50;
      // The child must be worse in either direction: 49 against 50 when larger is better, 51
      // against 50 when smaller is better.
      ov_engine->pool.children[0].fitness = c.direction == 0 ? 50 - c.worse_by : 50 + c.worse_by;
      uint32_t before = ov_engine->random.state;
      // Peeks at the number the condition will draw and then rewinds, so each decision can be
      // predicted and not just the overall rate.
      double u = OvRandomUnit();
      uint32_t after = ov_engine->random.state;
      ov_engine->random.state = before;
      int replaced = OvConditionAnnealed(&Member(0), &ov_engine->pool.children[0]);
      EXPECT_EQ(ov_engine->random.state, after) << "exactly one draw for a worse child";
      // The probabilities are rounded to four decimals, so a draw this close to the limit could
      // rightly fall on either side and is skipped.
      if (std::fabs(u - c.probability) > 1e-3) {
        EXPECT_EQ(replaced, u < c.probability ? 1 : 0) << "trial " << trial << " u " << u;
      }
      accepted += replaced;
      ++trials;
      OvPoolFree(ov_engine->pool.current_pool);
      ov_engine->pool.current_pool = nullptr;
    }
    // Over 400 trials the standard deviation is about 0.02, so 0.08 is roughly four of them.
    EXPECT_NEAR(static_cast<double>(accepted) / trials, c.probability, 0.08);
  }
}

TEST_F(Replacement, AnnealingTakesBetterAndEqualChildren) {
  // The last rows cover where exp(-loss / temperature) misleads: an equal child at temperature
  // zero gives 0 / 0, and a loss of 10 at -3 gives about 28, which would accept everything. The
  // draws column fixes that a better child uses no random number while an equal one uses one, even
  // though it always passes.
  const struct {
    const char* name;
    double temperature;
    double child_fitness;
    int replaced;
    int draws;
  } cases[] = {
      {"better child, no draw", 5.0, 60, 1, 0},
      {"equal child always passes", 5.0, 50, 1, 1},
      {"zero temperature, worse child refused", 0.0, 49, 0, 1},
      {"zero temperature, equal child passes", 0.0, 50, 1, 1},
      {"negative temperature, worse child refused", -3.0, 40, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakePool(1, 1);
    ov_engine->replacement.current_temperature = c.temperature;
    Member(0).fitness = 50;
    ov_engine->pool.children[0].fitness = c.child_fitness;
    uint32_t before = ov_engine->random.state;
    EXPECT_EQ(OvConditionAnnealed(&Member(0), &ov_engine->pool.children[0]), c.replaced);
    uint32_t expected = before;
    // Repeats the generator's state step by hand, with unsigned arithmetic wrapping at 32 bits, so
    // the number of draws is checked without calling the generator.
    for (int i = 0; i < c.draws; ++i) expected = expected * 214013u + 2531011u;
    EXPECT_EQ(ov_engine->random.state, expected);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Replacement, ChoosingRankedSetsTheRankFlagForGood) {
  ov_engine->flags.pool_ranked = 0;
  OvSetParameter("replacement", "crowding");
  EXPECT_EQ(ov_engine->flags.pool_ranked, 0);
  OvSetParameter("replacement", "ranked");
  EXPECT_EQ(ov_engine->flags.pool_ranked, 1);
  EXPECT_EQ(OvActions.replacement_op, OvReplaceRanked);
  OvSetParameter("replacement", "uniform");
  // Switching away from ranked leaves the flag set, so a set flag does not mean that ranked is the
  // policy now in use.
  EXPECT_EQ(ov_engine->flags.pool_ranked, 1);
}

// In a whole run the engine's own steps hand a placed child's string over instead of copying it.
// A replacement step of the host's own may place a child twice: each member must then get the
// child as bred, so that step's children are copied.
int PlaceFirstChildTwice() {
  OvPool* pool = ov_engine->pool.current_pool;
  const int bytes = OvStringBytes(ov_engine->pool.children[0].chromosome->length);
  // A copy taken before the first placement, because a string handed over to a member could no
  // longer serve as the reference for the second.
  const std::vector<unsigned char> bred(ov_engine->pool.children[0].chromosome->bits, ov_engine->pool.children[0].chromosome->bits + bytes);
  OvActions.replacement_condition_op(&pool->members[0], &ov_engine->pool.children[0]);
  OvActions.replacement_condition_op(&pool->members[1], &ov_engine->pool.children[0]);
  for (int m = 0; m < 2; ++m) {
    const unsigned char* got = pool->members[m].chromosome->bits;
    EXPECT_EQ(std::vector<unsigned char>(got, got + bytes), bred) << "member " << m;
  }
  // A replacement step ends by sorting the pool itself, as the built-in policies do, so a host's
  // own step has to do it too.
  OvActions.sort_pool();
  return 0;
}

// Sits in the start_run slot so the custom step is installed as the run begins, then calls the
// default start_run so the usual start still takes place.
int InstallPlaceFirstChildTwice() {
  OvActions.replacement_op = PlaceFirstChildTwice;
  return OvDefaultActions.start_run();
}

// A plain TEST without the fixture, so the real child count and sort are used and the cleanup has
// to be done here by hand.
TEST(ReplacementInARun, AStepOfTheHostsOwnThatPlacesAChildTwiceGetsItAsBredBothTimes) {
  OvActions.evaluate = ovtest::NearThree;
  OvActions.start_run = InstallPlaceFirstChildTwice;
  // After the first entry the arguments are name and value pairs. Six members leave room for the
  // two that the custom step overwrites.
  const char* argv[] = {"run",      "first_generation", "0",   "length",      "40",  "population", "6",
                        "generations", "3",             "file_output", "off", "report_pool_stats", "off"};
  OvRun(nullptr, static_cast<int>(sizeof argv / sizeof argv[0]), argv);
  // Starting at 0 and running 3 generations must end at 3, which shows that the run went through
  // to its end with the custom step installed.
  EXPECT_EQ(OvParams.first_generation, 3);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvRestoreDefaults();
}

}  // namespace
