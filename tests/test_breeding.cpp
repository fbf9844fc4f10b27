// Breeding: child counts under elitism and rate types, and the order of selections, copies, crossing, mutation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/breeding.h"
#include "engine/pool.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "support.h"

namespace {

// Two bytes per chromosome: bits[0] carries the marker, and bits[1] is free for a test to check
// that more than the marker is copied.
constexpr int kBits = 16;

OvChromosome* NewChromosome() { return new OvChromosome{kBits, OvAllocateString(kBits)}; }

// A pool whose member i carries the marker byte 10 + i, with room for `capacity` children.
void MakePool(int size, int capacity) {
  // The pool, its members and the children are value-initialised, so plain fields such as the
  // parent pointers start out null rather than as garbage.
  ov_engine->pool.current_pool = new OvPool{};
  ov_engine->pool.current_pool->size = size;
  ov_engine->pool.current_pool->members = new OvAugmentedChromosome[size]();
  for (int i = 0; i < size; ++i) {
    ov_engine->pool.current_pool->members[i].chromosome = NewChromosome();
    ov_engine->pool.current_pool->members[i].chromosome->bits[0] = static_cast<unsigned char>(10 + i);
  }
  ov_engine->pool.children_capacity = capacity;
  // With capacity 0 the array is null, and the loop below then touches nothing.
  ov_engine->pool.children = capacity > 0 ? new OvAugmentedChromosome[capacity]() : nullptr;
  for (int i = 0; i < capacity; ++i) ov_engine->pool.children[i].chromosome = NewChromosome();
  // The spare takes the second parent's copy when an odd last child is paired; Name reports it as
  // "spare".
  ov_engine->pool.spare_parent = NewChromosome();
  ov_engine->pool.swap_buffer = NewChromosome();
}

int Marker(const OvChromosome* c) { return c->bits[0]; }

// The log shared by the scripted hooks, in call order; a test compares it whole, so a missing,
// extra or misplaced call shows.
std::vector<std::string> calls;
// Index of the next member to hand out. It must be reset before a new breeding and stay below the
// pool size, since ScriptedSelect does not check it.
int draws = 0;
int scripted_children = 0;
int scripted_crossed = 1;

// Draw k returns member k, so the parents are identified by their draw order.
int ScriptedSelect(OvAugmentedChromosome** out) {
  // A null argument is the request to prepare: it is logged but uses up no draw, so the first real
  // selection still gets member 0.
  if (out == nullptr) {
    calls.push_back("prepare");
    return 0;
  }
  calls.push_back("select " + std::to_string(draws));
  *out = &ov_engine->pool.current_pool->members[draws++];
  return 0;
}

// Compares addresses, not contents. A pool member handed to crossing or mutation would come out as
// "?", so the expected logs also prove that the operators work on the copies and not on the
// parents.
std::string Name(const OvChromosome* c) {
  if (c == ov_engine->pool.spare_parent) return "spare";
  for (int i = 0; i < ov_engine->pool.children_capacity; ++i) {
    if (ov_engine->pool.children[i].chromosome == c) return "c" + std::to_string(i);
  }
  return "?";
}

// A scripted crossing that swaps the marker bytes, so the order against copies and mutation shows.
int ScriptedCross(OvChromosome* a, OvChromosome* b) {
  // Logged before the swap, so the markers are those the chromosomes arrived with.
  calls.push_back("cross " + Name(a) + "=" + std::to_string(Marker(a)) + " " + Name(b) + "=" +
                  std::to_string(Marker(b)));
  // The return value tells the breeder whether crossing took place; the children's recorded
  // parents depend on it.
  if (scripted_crossed) std::swap(a->bits[0], b->bits[0]);
  return scripted_crossed;
}

int ScriptedMutate(OvChromosome* c) {
  // The marker shows what came before: child 0 reads 11 here after a crossing with child 1, and 10
  // if it is still a plain copy of member 0.
  calls.push_back("mutate " + Name(c) + "=" + std::to_string(Marker(c)));
  return 0;
}

// Replaces selection, crossing, mutation and the child count with the scripted versions above.
// SetUp does not reset scripted_children or pair_odd_child, so a test whose result depends on them
// must set them itself.
class Breeding : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    draws = 0;
    scripted_crossed = 1;
    OvActions.selection_op = ScriptedSelect;
    OvActions.cross = ScriptedCross;
    OvActions.mutate = ScriptedMutate;
    // Reads the global at call time, so a test can change the count between breedings without
    // installing the hook again.
    OvActions.child_count = [](int) { return scripted_children; };
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
};

// One breeding of n children, with the complete log it must produce, the prepare call included.
struct BreedCase {
  int n;
  int pair_odd_child;
  int crossed;
  std::vector<std::string> expected;
};

TEST_F(Breeding, CallsHappenInTheFixedOrder) {
  // Members 0 and 1 carry 10 and 11; the swap leaves child 0 with 11 and child 1 with 10 by the
  // time they are mutated.
  const std::vector<std::string> pair0 = {"select 0", "select 1", "cross c0=10 c1=11", "mutate c0=11",
                                          "mutate c1=10"};
  // The first pair is crossed and mutated before the second is selected; drawing all parents up
  // front would fail here.
  const std::vector<std::string> pairs = {"select 0",      "select 1",      "cross c0=10 c1=11",
                                          "mutate c0=11",  "mutate c1=10",  "select 2",
                                          "select 3",      "cross c2=12 c3=13",
                                          "mutate c2=13",  "mutate c3=12"};
  // Takes its first list by value, so pair0 and pairs stay intact for the later cases.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Even no children at all needs the prepare call. An odd last child is either copied from one
  // draw and mutated, or paired: with n = 5, draws 4 and 5 give c4=14 and spare=15, and after the
  // swap only c4, now 15, is mutated.
  const BreedCase cases[] = {
      {0, 1, 1, {"prepare"}},
      {1, 0, 1, {"prepare", "select 0", "mutate c0=10"}},
      {1, 1, 1, {"prepare", "select 0", "select 1", "cross c0=10 spare=11", "mutate c0=11"}},
      {2, 1, 1, join({"prepare"}, pair0)},
      {4, 1, 1, join({"prepare"}, pairs)},
      {5, 0, 1, join(join({"prepare"}, pairs), {"select 4", "mutate c4=14"})},
      {5, 1, 1, join(join({"prepare"}, pairs), {"select 4", "select 5", "cross c4=14 spare=15", "mutate c4=15"})},
      // Not crossed: the children are mutated as plain copies.
      {2, 1, 0, {"prepare", "select 0", "select 1", "cross c0=10 c1=11", "mutate c0=10", "mutate c1=11"}},
      {3, 1, 0, {"prepare", "select 0", "select 1", "cross c0=10 c1=11", "mutate c0=10", "mutate c1=11",
                 "select 2", "select 3", "cross c2=12 spare=13", "mutate c2=12"}},
  };
  for (const BreedCase& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " pair_odd_child=" + std::to_string(c.pair_odd_child) +
                 " crossed=" + std::to_string(c.crossed));
    // Eight members cover the largest case, which makes six draws for five children.
    MakePool(8, 6);
    calls.clear();
    draws = 0;
    scripted_children = c.n;
    scripted_crossed = c.crossed;
    ov_engine->selection.pair_odd_child = c.pair_odd_child;
    OvBreed();
    EXPECT_EQ(calls, c.expected);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Breeding, ChildrenRecordTheirParents) {
  MakePool(8, 6);
  // These pointers serve as the expected parents, so the same pool must last through all the
  // cases.
  OvAugmentedChromosome* m = ov_engine->pool.current_pool->members;
  struct Expect {
    int crossed;
    int pair_odd_child;
    OvAugmentedChromosome* parents[5][2];
  };
  // A crossed child lists the member it was copied from first and its partner second, also when
  // the partner's copy went to the spare. Without crossing, or for an unpaired last child, the
  // second parent is null.
  const Expect cases[] = {
      {1, 1, {{&m[0], &m[1]}, {&m[1], &m[0]}, {&m[2], &m[3]}, {&m[3], &m[2]}, {&m[4], &m[5]}}},
      {0, 1, {{&m[0], nullptr}, {&m[1], nullptr}, {&m[2], nullptr}, {&m[3], nullptr}, {&m[4], nullptr}}},
      {1, 0, {{&m[0], &m[1]}, {&m[1], &m[0]}, {&m[2], &m[3]}, {&m[3], &m[2]}, {&m[4], nullptr}}},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE("crossed=" + std::to_string(e.crossed) + " pair_odd_child=" + std::to_string(e.pair_odd_child));
    // Stale parents from an earlier generation must be overwritten.
    for (int i = 0; i < ov_engine->pool.children_capacity; ++i) ov_engine->pool.children[i].parent1 = ov_engine->pool.children[i].parent2 = &m[7];
    draws = 0;
    // Five of the six children are bred, which leaves child 5 to show that its parents are not
    // touched.
    scripted_children = 5;
    scripted_crossed = e.crossed;
    ov_engine->selection.pair_odd_child = e.pair_odd_child;
    OvBreed();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(ov_engine->pool.children[i].parent1, e.parents[i][0]) << "child " << i;
      EXPECT_EQ(ov_engine->pool.children[i].parent2, e.parents[i][1]) << "child " << i;
    }
    // The child beyond the count is left alone.
    EXPECT_EQ(ov_engine->pool.children[5].parent1, &m[7]);
  }
}

TEST_F(Breeding, CopiesCarryLengthAndBits) {
  MakePool(4, 2);
  ov_engine->pool.current_pool->members[0].chromosome->bits[1] = 0xA5;
  ov_engine->pool.current_pool->members[1].chromosome->bits[1] = 0x3C;
  ov_engine->pool.children[0].chromosome->length = 3;  // a stale length must be replaced too
  scripted_children = 2;
  // No crossing, so child i must equal member i.
  scripted_crossed = 0;
  OvBreed();
  EXPECT_EQ(ov_engine->pool.children[0].chromosome->length, kBits);
  EXPECT_EQ(ov_engine->pool.children[0].chromosome->bits[1], 0xA5);
  EXPECT_EQ(ov_engine->pool.children[1].chromosome->bits[1], 0x3C);
}

// A count beyond the children array (or below zero) must never reach children that do not exist.
TEST_F(Breeding, CountOutsideTheChildrenArrayIsBounded) {
  // Asked for 50 with room for 3, breeding makes three children: two draws for the first pair and
  // two for the paired odd child, 4 in all. A negative count or an empty array gives no draws.
  const struct {
    int asked;
    int capacity;
    int expected_draws;
  } cases[] = {{50, 3, 4}, {-4, 3, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("asked=" + std::to_string(c.asked) + " capacity=" + std::to_string(c.capacity));
    MakePool(8, c.capacity);
    calls.clear();
    draws = 0;
    scripted_children = c.asked;
    ov_engine->selection.pair_odd_child = 1;
    OvBreed();
    EXPECT_EQ(calls.front(), "prepare");
    EXPECT_EQ(draws, c.expected_draws);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

TEST_F(Breeding, ChildCountFollowsRateTypeAndElitism) {
  // Undoes the scripted count from SetUp, as this test is about the engine's own.
  OvActions.child_count = OvDefaultActions.child_count;
  ovtest::WarningCapture capture;
  // For a pool of 20. Elitism holds back one place only when all would be replaced: proportion 1.0
  // gives 19, but 0.5 still gives 10. Absolute 7.9 is cut to 7, and absolute_kept 5 leaves 20 - 5
  // = 15.
  const struct {
    const char* type;
    const char* rate;
    const char* elitism;
    int expected;
  } cases[] = {
      {"proportion", "1.0", "on", 19}, {"proportion", "1.0", "off", 20},  {"proportion", "0.5", "on", 10},
      {"proportion", "0.0", "on", 0},  {"absolute", "20", "on", 19},       {"absolute", "20", "off", 20},
      {"absolute", "7.9", "on", 7},    {"absolute", "0", "on", 0},         {"absolute_kept", "5", "on", 15},
      {"absolute_kept", "0", "on", 19}, {"absolute_kept", "20", "on", 0},
  };
  // Room for 20 children, so that the counts asked during the run are not cut to the array.
  MakePool(20, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.rate + " elitism " + c.elitism);
    OvSetParameter("replacement_rate_type", c.type);
    OvSetParameter("replacement_rate", c.rate);
    OvSetParameter("elitism", c.elitism);
    EXPECT_EQ(OvChildCount(1), c.expected);
  }
  // Asked during the run, after every change, the count follows the settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("during the run: ") + c.type + " " + c.rate + " elitism " + c.elitism);
    OvSetParameter("replacement_rate_type", c.type);
    OvSetParameter("replacement_rate", c.rate);
    OvSetParameter("elitism", c.elitism);
    EXPECT_EQ(OvChildCount(0), c.expected);
    // Asking again with nothing changed must give the same answer.
    EXPECT_EQ(OvChildCount(0), c.expected);
  }
  // A pool that shrank is counted anew.
  OvSetParameter("replacement_rate_type", "proportion");
  OvSetParameter("replacement_rate", "1.0");
  EXPECT_EQ(OvChildCount(0), 19);
  // Only the recorded size changes; twenty members remain allocated, so the size is put back
  // before TearDown frees the pool.
  ov_engine->pool.current_pool->size = 10;
  EXPECT_EQ(OvChildCount(0), 9);
  ov_engine->pool.current_pool->size = 20;
  EXPECT_TRUE(ovtest::Warnings().empty());
}

int rate_type_calls = 0;
int CountingRateType() {
  ++rate_type_calls;
  // Differs from the 19 that the settings give, so the result shows which function was used.
  return 7;
}

TEST_F(Breeding, ARateTypeOfTheHostsIsAskedForEveryCount) {
  OvActions.child_count = OvDefaultActions.child_count;
  MakePool(20, 20);
  OvSetParameter("replacement_rate_type", "proportion");
  OvSetParameter("replacement_rate", "1.0");
  // A count by the built-in rate type comes first, so a result remembered from it would show up
  // below.
  EXPECT_EQ(OvChildCount(0), 19);
  OvActions.replacement_rate_type_op = CountingRateType;
  rate_type_calls = 0;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(OvChildCount(0), 7);
  // Four counts, four calls: the host's answer may change at any time and must not be reused.
  EXPECT_EQ(rate_type_calls, 4);
}

TEST_F(Breeding, NegativeAbsoluteRateCountsAsZeroWithAWarning) {
  OvActions.child_count = OvDefaultActions.child_count;
  ovtest::WarningCapture capture;
  MakePool(20, 0);
  // With -3 taken as 0, absolute replaces nobody, while absolute_kept keeps nobody and replaces
  // all 20, or 19 with elitism.
  const struct {
    const char* type;
    const char* elitism;
    int expected;
  } cases[] = {{"absolute", "on", 0}, {"absolute_kept", "on", 19}, {"absolute_kept", "off", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " elitism " + c.elitism);
    // Cleared per case, so that the single warning expected below belongs to this case.
    ovtest::Warnings().clear();
    OvSetParameter("replacement_rate_type", c.type);
    OvSetParameter("replacement_rate", "-3");
    OvSetParameter("elitism", c.elitism);
    EXPECT_EQ(OvChildCount(1), c.expected);
    ASSERT_EQ(ovtest::Warnings().size(), 1u);
    EXPECT_EQ(ovtest::Warnings()[0], "Replacement Rate -3 is negative; it is taken as 0");
  }
}

TEST_F(Breeding, CountDuringARunIsCutToTheChildrenArrayAndWarnsOnce) {
  OvActions.child_count = OvDefaultActions.child_count;
  ovtest::WarningCapture capture;
  MakePool(20, 0);
  // Asked with 1, the count is not cut, although the children array is still empty.
  EXPECT_EQ(OvChildCount(1), 19);
  // The rates changed after the pool was made with room for 5 children.
  ov_engine->pool.children_capacity = 5;
  EXPECT_EQ(OvChildCount(0), 5);
  // The second request is cut in the same way but adds no second warning.
  EXPECT_EQ(OvChildCount(0), 5);
  ASSERT_EQ(ovtest::Warnings().size(), 1u);
  EXPECT_EQ(ovtest::Warnings()[0], "Check replacement options; 19 children asked for, but the pool has room for 5");
  // No children were allocated, so the capacity goes back to 0 before TearDown frees the pool.
  ov_engine->pool.children_capacity = 0;
}

// Never called here; it just provides an address that no built-in table holds.
int HostSelection(OvAugmentedChromosome**) { return 0; }

// The engine's own options are the tables as built in: a host's option is not among them, even
// once it has been written over a built-in entry in place.
TEST(BuiltinOptions, AreTheTablesAsBuiltIn) {
  // This is the live parameter table, shared with other tests, so the entry is saved and written
  // back at the end.
  OvOption* entry = &OvParams.selection.options[0];
  const OvOption saved = *entry;
  entry->function = OV_FN(HostSelection);
  // The overwritten function still counts as built in, because the lookup does not go by the live
  // entry. The lookup is also per table: tournament belongs to selection and is not found under
  // crossover.
  const struct {
    const OvOptionRow* table;
    OvFunction f;
    bool own;
  } cases[] = {
      {ov_builtin_options.selection, saved.function, true},
      {ov_builtin_options.selection, OV_FN(OvSelectTournament), true},
      {ov_builtin_options.selection, OV_FN(HostSelection), false},
      {ov_builtin_options.crossover, OV_FN(OvSelectTournament), false},
      {ov_builtin_options.rate_type_bits, OvParams.mutation_rate_type_invert.options[1].function, true},
  };
  // EXPECT rather than ASSERT, so a failure does not skip the restoring line below.
  for (const auto& c : cases) EXPECT_EQ(OvBuiltinRow(c.table, c.f) != nullptr, c.own);
  *entry = saved;
}

}  // namespace
