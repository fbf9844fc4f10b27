// Crossover: the rate table and its parameter order, cross, cut points and the four operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "operators/crossover.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

namespace {

// A chromosome together with the memory for its bits. The store has one byte more than the string
// needs, which tests fill with a marker to detect writes past the end. c.bits points into the
// store, so the tests hand a Bits on by reference.
struct Bits {
  std::vector<unsigned char> store;
  OvChromosome c;
  explicit Bits(int length, int fill = 0) : store(static_cast<size_t>(OvStringBytes(length)) + 1, 0) {
    c.length = length;
    c.bits = store.data();
    // Only the positions below length are filled; the spare bits of the last byte stay 0.
    for (int p = 0; p < length; ++p) OvBitPut(c.bits, p, fill);
  }
  // Position 0 comes first, so a cut at 3 shows as a change after the third character.
  std::string text() const {
    std::string s;
    for (int p = 0; p < c.length; ++p) s += OvBitGet(c.bits, p) ? '1' : '0';
    return s;
  }
};

// Reads the rate through the registry by its name, so a test sees what a user would be shown, not
// just the field in OvParams.
double Rate(const char* name) { return std::atof(OvParameterValueText(name)); }

class Crossover : public ::testing::Test {
 protected:
  // The slots are reset before the table is built, because tests replace single slots and a
  // replaced one would otherwise carry over into the next test.
  void SetUp() override {
    OvActions = OvDefaultActions;
    OvCrossoverSetup(1);
  }
  void TearDown() override { OvRestoreDefaults(); }
};

// Cut positions handed out in order by a replaced crossover_point slot.
std::vector<int> scripted_cuts;
size_t next_cut = 0;
// Ignores the length it is given, so a test can also return cuts outside the chromosome. The list
// starts again at its end, which lets one entry serve several calls; it must not be empty.
int ScriptedCut(int) { return scripted_cuts[next_cut++ % scripted_cuts.size()]; }

// The cells point at the parameters themselves, so setting a rate needs no new table. Their order,
// uniform, onepoint, twopoint, npoint, is also the order in which OvCross draws and applies, which
// later tests rely on.
TEST_F(Crossover, TableCellsAreTheRateParameters) {
  ASSERT_EQ(ov_engine->crossover.crossover_operator_count, 4);
  EXPECT_EQ(ov_engine->crossover.crossover_rate_cells[0], &OvParams.crossover_rate_uniform);
  EXPECT_EQ(ov_engine->crossover.crossover_rate_cells[1], &OvParams.crossover_rate_onepoint);
  EXPECT_EQ(ov_engine->crossover.crossover_rate_cells[2], &OvParams.crossover_rate_twopoint);
  EXPECT_EQ(ov_engine->crossover.crossover_rate_cells[3], &OvParams.crossover_rate_npoint);
}

// Choosing an operator gives it the value of crossover_rate and sets the other rates to 0. Setting
// crossover_rate changes the chosen operator's rate, and setting a single rate changes that one
// only. The result therefore depends on the order.
TEST_F(Crossover, SettingsActInTheOrderGiven) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> settings;
    double uniform, onepoint, twopoint, npoint;
  };
  // In the first case choosing "twopoint" wipes out the 0.5 given before it; in the second the 0.5
  // comes later and stays beside the 1. In the fourth, "npoint" takes over the 0.3 that onepoint
  // had held.
  const Case cases[] = {
      {{{"crossover_rate_uniform", "0.5"}, {"crossover", "twopoint"}}, 0.0, 0.0, 1.0, 0.0},
      {{{"crossover", "twopoint"}, {"crossover_rate_uniform", "0.5"}}, 0.5, 0.0, 1.0, 0.0},
      {{{"crossover", "uniform"}, {"crossover_rate", "0.6"}}, 0.6, 0.0, 0.0, 0.0},
      {{{"crossover_rate", "0.3"}, {"crossover", "npoint"}}, 0.0, 0.0, 0.0, 0.3},
      {{{"crossover_rate_twopoint", "0.25"}}, 0.0, 1.0, 0.25, 0.0},
  };
  for (const Case& k : cases) {
    // Every case starts from the rates 0, 1, 0, 0. The last one shows it: onepoint keeps its 1
    // beside the 0.25 for twopoint.
    OvSetParameter("crossover_rate", "1");
    OvSetParameter("crossover", "onepoint");
    for (const auto& s : k.settings) OvSetParameter(s.first, s.second);
    std::string where = std::string(k.settings[0].first) + " ...";
    EXPECT_DOUBLE_EQ(Rate("crossover_rate_uniform"), k.uniform) << where;
    EXPECT_DOUBLE_EQ(Rate("crossover_rate_onepoint"), k.onepoint) << where;
    EXPECT_DOUBLE_EQ(Rate("crossover_rate_twopoint"), k.twopoint) << where;
    EXPECT_DOUBLE_EQ(Rate("crossover_rate_npoint"), k.npoint) << where;
  }
}

TEST_F(Crossover, RateSlotReadsTheCellOfTheChosenOperator) {
  OvSetParameter("crossover", "twopoint");
  OvSetParameter("crossover_rate_twopoint", "0.75");
  // A value that no rate can have, so a slot that writes nothing is noticed.
  double rate = -1.0;
  OvActions.crossover_rate(&rate);
  EXPECT_DOUBLE_EQ(rate, 0.75);
}

// Repeats by hand the random draws that OvCross should make and compares the final generator
// state, so an extra, missing or misplaced draw is found even if the children look right.
TEST_F(Crossover, DefaultsCrossOnceAtAGeneBoundaryInDrawOrder) {
  for (uint32_t seed : {0u, 123456789u, 2654435761u, 42424242u}) {
    Bits a(10, 0), b(10, 1);
    OvSeedGenerator(seed);
    EXPECT_EQ(OvCross(&a.c, &b.c), 1);
    uint32_t after = ov_engine->random.state;

    // One rate draw per operator in list order, the cut drawn inside "onepoint".
    OvSeedGenerator(seed);
    OvRandomUnit();
    OvRandomUnit();
    // Ten genes of one bit have nine inner boundaries, so the cut lies between 1 and 9 and both
    // parts hold at least one bit.
    int cut = OvRandomBelow(9) + 1;
    OvRandomUnit();
    OvRandomUnit();
    EXPECT_EQ(ov_engine->random.state, after) << "seed " << seed;
    // The first child keeps its head and takes the other's tail: a cut at 3 gives 0001111111, and
    // the second child is its complement.
    EXPECT_EQ(a.text(), std::string(cut, '0') + std::string(10 - cut, '1')) << "seed " << seed;
    EXPECT_EQ(b.text(), std::string(cut, '1') + std::string(10 - cut, '0')) << "seed " << seed;
  }
}

// With genes of 4 bits, a string of 40 has ten genes and nine inner boundaries, 4 to 36. A cut at
// any other position would tear a gene apart.
TEST_F(Crossover, CutsFallOnInnerGeneBoundariesOnly) {
  ov_engine->representation.gene_size = 4;
  // Indexed by bit position; 41 entries cover 0 to 40, both ends included.
  std::vector<int> seen(41, 0);
  OvSeedGenerator(3);
  for (int i = 0; i < 2000; ++i) {
    int cut = OvCrossoverPoint(40);
    ASSERT_GE(cut, 4);
    ASSERT_LE(cut, 36);
    ASSERT_EQ(cut % 4, 0);
    ++seen[cut];
  }
  // The seed is fixed, so whether 2000 draws reach all nine boundaries does not vary from run to
  // run.
  for (int cut = 4; cut <= 36; cut += 4) EXPECT_GT(seen[cut], 0) << cut;
  // One gene: the cut is the end; less than a gene: still no cut inside.
  EXPECT_EQ(OvCrossoverPoint(4), 4);
  EXPECT_EQ(OvCrossoverPoint(3), 3);
}

// The draws do not depend on the rates, so a rate of 0 uses up as many random numbers as any
// other.
TEST_F(Crossover, AllRatesZeroCrossNothingButDrawOncePerOperator) {
  OvSetParameter("crossover_rate", "0");
  OvSetParameter("crossover", "onepoint");
  Bits a(10, 0), b(10, 1);
  OvSeedGenerator(11);
  // OvCross shows the operator at work through this slot and the index, so both are noted here and
  // must be back in place when it returns, even if no operator was applied.
  OvPairFn slot_before = OvActions.crossover_op;
  int index_before = OvParams.crossover.index;
  EXPECT_EQ(OvCross(&a.c, &b.c), 0);
  uint32_t after = ov_engine->random.state;
  OvSeedGenerator(11);
  for (int i = 0; i < ov_engine->crossover.crossover_operator_count; ++i) OvRandomDraw();
  EXPECT_EQ(ov_engine->random.state, after);
  EXPECT_EQ(a.text(), "0000000000");
  EXPECT_EQ(b.text(), "1111111111");
  EXPECT_EQ(OvActions.crossover_op, slot_before);
  EXPECT_EQ(OvParams.crossover.index, index_before);
}

TEST_F(Crossover, TwoCutsExchangeTheSegmentBetweenThem) {
  struct Case {
    std::vector<int> cuts;
    const char* a_after;
  };
  // The two cuts may come in either order. Equal cuts enclose an empty segment, and the cuts 0 and
  // 10 exchange the whole string.
  const Case cases[] = {
      {{3, 7}, "0001111000"},
      {{7, 3}, "0001111000"},
      {{5, 5}, "0000000000"},
      {{0, 10}, "1111111111"},
  };
  OvActions.crossover_point = ScriptedCut;
  for (const Case& k : cases) {
    scripted_cuts = k.cuts;
    next_cut = 0;
    Bits a(10, 0), b(10, 1);
    OvCrossoverTwoPoint(&a.c, &b.c);
    EXPECT_EQ(a.text(), k.a_after) << k.cuts[0] << "," << k.cuts[1];
    // The parents differ at every position, and an exchange cannot change that. Two equal bits
    // would mean that one was copied instead of exchanged.
    for (int p = 0; p < 10; ++p) EXPECT_NE(OvBitGet(a.c.bits, p), OvBitGet(b.c.bits, p));
  }
}

// Long segments go through the block swaps; every alignment of both ends is checked against a
// bit-by-bit exchange, and the bytes past the strings stay as they were.
TEST_F(Crossover, LongSegmentsExchangeExactlyTheirBits) {
  const int length = 700;
  OvActions.crossover_point = ScriptedCut;
  unsigned state = 12345;
  // A small generator of the test's own, so making the parents leaves the engine's random state
  // alone. The upper bits are used because the lowest ones of such a generator repeat after a few
  // steps.
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  std::vector<int> spans;
  // Every span up to 140 bits meets every remainder after the wide steps; then a few long ones.
  for (int span = 1; span <= 140; ++span) spans.push_back(span);
  for (int span : {255, 256, 257}) spans.push_back(span);
  // Eighty starts take every position within a byte ten times, and every position within a 64-bit
  // word at least once.
  for (int start = 0; start < 80; ++start) {
    for (int span : spans) {
      int end = start + span;
      if (end > length) continue;
      Bits a(length), b(length);
      for (int p = 0; p < length; ++p) {
        OvBitPut(a.c.bits, p, next() & 1);
        OvBitPut(b.c.bits, p, next() & 1);
      }
      // The two markers differ in every bit, so an exchange that runs on into the last byte is
      // noticed whichever bits it touches.
      a.store.back() = 0x5A;
      b.store.back() = 0xA5;
      std::string want_a = a.text(), want_b = b.text();
      // The reference result, made on the texts one position at a time and so independent of how
      // the operator moves its bits.
      for (int p = start; p < end; ++p) std::swap(want_a[p], want_b[p]);
      scripted_cuts = {start, end};
      next_cut = 0;
      OvCrossoverTwoPoint(&a.c, &b.c);
      ASSERT_EQ(a.text(), want_a) << start << ".." << end;
      ASSERT_EQ(b.text(), want_b) << start << ".." << end;
      EXPECT_EQ(a.store.back(), 0x5A) << start << ".." << end;
      EXPECT_EQ(b.store.back(), 0xA5) << start << ".." << end;
    }
  }
}

TEST_F(Crossover, CutsOutsideTheChromosomeTouchNothingOutsideIt) {
  OvActions.crossover_point = ScriptedCut;
  // A cut before the start acts as a cut at 0, so everything is exchanged; a cut past the end
  // leaves an empty tail, and nothing is. The huge value would reach far outside the store if it
  // were used as it is.
  for (int cut : {-5, 12, 1 << 30}) {
    scripted_cuts = {cut};
    next_cut = 0;
    Bits a(10, 0), b(10, 1);
    a.store.back() = 0x5A;
    b.store.back() = 0xA5;
    OvExchangeTails(&a.c, &b.c, 1);
    EXPECT_EQ(a.store.back(), 0x5A) << cut;
    EXPECT_EQ(b.store.back(), 0xA5) << cut;
    EXPECT_EQ(a.text(), cut < 0 ? "1111111111" : "0000000000") << cut;
  }
}

TEST_F(Crossover, NPointWithoutCutsExchangesNothingYetCounts) {
  OvSetParameter("crossover", "npoint");
  // A negative number of cuts behaves like zero. OvCross still returns 1 because the result tells
  // that an operator was applied, not that bits were changed.
  for (const char* points : {"0", "-4"}) {
    OvSetParameter("crossover_points", points);
    Bits a(10, 0), b(10, 1);
    OvSeedGenerator(1);
    EXPECT_EQ(OvCross(&a.c, &b.c), 1) << points;
    EXPECT_EQ(a.text(), "0000000000") << points;
    EXPECT_EQ(b.text(), "1111111111") << points;
  }
  // Three cuts at 2, 5 and 8 exchange [2,5) and [8,10).
  OvSetParameter("crossover_points", "3");
  OvActions.crossover_point = ScriptedCut;
  // The third cut opens a segment that no fourth one closes, so it runs to the end of the string.
  scripted_cuts = {2, 5, 8};
  next_cut = 0;
  Bits a(10, 0), b(10, 1);
  OvCrossoverNPoint(&a.c, &b.c);
  EXPECT_EQ(a.text(), "0011100011");
}

// The only gene fills the string, so the cut falls on its end, 16, and the tail to exchange is
// empty. The crossing is counted all the same.
TEST_F(Crossover, OneGeneChromosomeIsCrossedWithoutChange) {
  ov_engine->representation.gene_size = 16;
  Bits a(16, 0), b(16, 1);
  OvSeedGenerator(2);
  EXPECT_EQ(OvCross(&a.c, &b.c), 1);
  EXPECT_EQ(a.text(), std::string(16, '0'));
  EXPECT_EQ(b.text(), std::string(16, '1'));
}

TEST_F(Crossover, UniformExchangesWholeGenesOneBitDrawEach) {
  ov_engine->representation.gene_size = 16;
  Bits a(96, 0), b(96, 1);
  OvSeedGenerator(8);
  OvCrossoverUniform(&a.c, &b.c);
  uint32_t after = ov_engine->random.state;
  OvSeedGenerator(8);
  std::string expected;
  // One random bit decides for a whole gene: a 1 exchanges its 16 bits, so the first child shows
  // ones there. Six genes take six draws, which the state check confirms.
  for (int g = 0; g < 6; ++g) expected += std::string(16, OvRandomBit() ? '1' : '0');
  EXPECT_EQ(ov_engine->random.state, after);
  EXPECT_EQ(a.text(), expected);
  for (int p = 0; p < 96; ++p) EXPECT_NE(OvBitGet(a.c.bits, p), OvBitGet(b.c.bits, p));
}

TEST_F(Crossover, SeveralOperatorsActInListOrderOnTheSamePair) {
  // "uniform" at 0.5 then "onepoint" at 1: over many pairs uniform fires about half the time,
  // and the result is always a one-point exchange applied after it.
  OvSetParameter("crossover_rate_uniform", "0.5");
  int uniform_fired = 0;
  OvSeedGenerator(77);
  for (int pair = 0; pair < 400; ++pair) {
    Bits a(12, 0), b(12, 1);
    // The state before the call is used as a seed below, which sets the generator back to the same
    // point so that the draws can be repeated by hand.
    uint32_t before = ov_engine->random.state;
    ASSERT_EQ(OvCross(&a.c, &b.c), 1);
    uint32_t after = ov_engine->random.state;

    OvSeedGenerator(before);
    Bits ea(12, 0), eb(12, 1);
    // An operator is applied when its draw lies below its rate. If uniform is applied, its own
    // draws come next, before onepoint draws for its rate.
    if (OvRandomUnit() < 0.5) {
      ++uniform_fired;
      OvCrossoverUniform(&ea.c, &eb.c);
    }
    // The rate of onepoint is 1, so the value of its draw does not matter, but it has to be taken
    // to stay in step.
    OvRandomUnit();
    OvCrossoverOnePoint(&ea.c, &eb.c);
    // Two-point and n-point have rate 0 and still use one draw each.
    OvRandomUnit();
    OvRandomUnit();
    ASSERT_EQ(ov_engine->random.state, after) << pair;
    ASSERT_EQ(a.text(), ea.text()) << pair;
    ASSERT_EQ(b.text(), eb.text()) << pair;
  }
  // About 200 of 400 pairs are expected with a standard deviation of 10, so the limits lie five
  // deviations away on either side.
  EXPECT_GT(uniform_fired, 150);
  EXPECT_LT(uniform_fired, 250);
}

// An extra option, as a host adds one, seen through the option list of the choice.
OvPairFn seen_slot = nullptr;
int seen_index = -1;
int extra_calls = 0;
int ExtraCrossover(OvChromosome*, OvChromosome*) {
  // Records what the engine shows while the operator is running: the slot and the index should
  // name this operator, whichever one the user has chosen.
  seen_slot = OvActions.crossover_op;
  seen_index = OvParams.crossover.index;
  ++extra_calls;
  return 0;
}

TEST_F(Crossover, OptionWithoutRateParameterRunsOnlyWhenChosen) {
  OvOption* builtin = OvParams.crossover.options;
  std::vector<OvOption> options;
  // The built-in options are copied up to the entry without a name that ends the list, and the new
  // list needs such an end as well.
  for (int i = 0; builtin[i].name != nullptr; ++i) options.push_back(builtin[i]);
  options.push_back({"extra", OV_FN(ExtraCrossover)});
  options.push_back({nullptr, nullptr});
  OvParams.crossover.options = options.data();
  // The table is made from the option list at setup, so a changed list has to be followed by a new
  // setup.
  OvCrossoverSetup(1);
  ASSERT_EQ(ov_engine->crossover.crossover_operator_count, 5);

  Bits a(10, 0), b(10, 1);
  extra_calls = 0;
  OvSeedGenerator(4);
  OvCross(&a.c, &b.c);
  // An option without a rate parameter has no rate that could apply it beside another operator, so
  // it stays out while "onepoint" is chosen.
  EXPECT_EQ(extra_calls, 0);

  // Choosing the extra option sets the built-in rates to 0 like any other choice, which leaves it
  // as the one operator applied.
  OvSetParameter("crossover", "extra");
  EXPECT_DOUBLE_EQ(Rate("crossover_rate_onepoint"), 0.0);
  OvPairFn chosen_slot = OvActions.crossover_op;
  OvSeedGenerator(4);
  EXPECT_EQ(OvCross(&a.c, &b.c), 1);
  EXPECT_EQ(extra_calls, 1);
  // The four built-in options have the indices 0 to 3, so the added one is 4.
  EXPECT_EQ(seen_index, 4);
  EXPECT_EQ(seen_slot, ExtraCrossover);
  EXPECT_EQ(OvActions.crossover_op, chosen_slot);
  EXPECT_EQ(OvParams.crossover.index, 4);

  // The choice goes back to a built-in option first, as index 4 does not exist in the built-in
  // list. The list itself must be restored before the local vector is destroyed, and the table is
  // then built again from it.
  OvSetParameter("crossover", "onepoint");
  OvParams.crossover.options = builtin;
  OvCrossoverSetup(1);
}

// Runs in the child process of a death test and reports through its exit code: 0 if no table
// exists and the rates of the single operators kept their defaults, 1 for onepoint and 0 for
// twopoint.
void ShortcutsBeforeSetup() {
  int failed = ov_engine->crossover.crossover_rate_cells != nullptr;
  OvSetParameter("crossover", "twopoint");
  OvSetParameter("crossover_rate", "0.4");
  failed |= OvParams.crossover_rate_onepoint != 1.0 || OvParams.crossover_rate_twopoint != 0.0;
  failed |= OvParams.crossover_rate != 0.4;
  std::exit(failed);
}

// Runs in a fresh process, so the table has never been built.
TEST(CrossoverBeforeSetup, ShortcutsChangeOnlyTheGlobalParameters) {
  // The threadsafe style starts the test program anew for the child. The default style would fork
  // this process, in which an earlier test may already have built the table.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShortcutsBeforeSetup(), ::testing::ExitedWithCode(0), "");
}

int ArithmeticLike(OvChromosome*, OvChromosome*) {
  // Counts its calls and changes nothing; its result of 0 does not keep OvCross from reporting
  // that the pair was crossed.
  ++extra_calls;
  return 0;
}

using CrossoverHostOptions = Crossover;

TEST_F(CrossoverHostOptions, RegisteredOptionsAndRatesJoinTheTable) {
  // Static, because the registry and the rate table keep pointers to these objects, and those
  // pointers outlive the test body.
  static OvOption host_options[] = {{"arithmetic", OV_FN(ArithmeticLike)}, {nullptr, nullptr}};
  static OvChoice host_choice = {0, nullptr, host_options};
  static double host_rate = 0.0;
  static OvParameter host_table[] = {
      {"crossover", &host_choice, nullptr, OV_TYPE_CHOICE},
      {"crossover_rate_arithmetic", &host_rate, nullptr, OV_TYPE_DOUBLE},
      {nullptr, nullptr, nullptr, 0},
  };
  OvRegisterParameters(host_table);
  // The table must be built after the registration, since it joins the option "arithmetic" with
  // the parameter crossover_rate_arithmetic.
  OvCrossoverSetup(1);
  ASSERT_EQ(ov_engine->crossover.crossover_operator_count, 5);
  EXPECT_EQ(ov_engine->crossover.crossover_rate_cells[4], &host_rate);
  // Entries move when the registry grows; the cells must not.
  static double other = 0.0;
  static OvParameter later[] = {{"unrelated_extra", &other, nullptr, OV_TYPE_DOUBLE}, {nullptr, nullptr, nullptr, 0}};
  OvRegisterParameters(later);
  // Sets the rate through the table after the second registration, so a cell that pointed into
  // moved registry memory would show here.
  OvSetParameter("crossover", "arithmetic");
  EXPECT_EQ(host_rate, 1.0) << "the shortcut reaches the host's rate";
  EXPECT_EQ(OvParams.crossover_rate_onepoint, 0.0);
  Bits a(10, 0), b(10, 1);
  extra_calls = 0;
  OvSeedGenerator(0);
  EXPECT_EQ(OvCross(&a.c, &b.c), 1);
  EXPECT_EQ(extra_calls, 1) << "the host's operator is applied";
}

}  // namespace

namespace {

// Random parents of the given lengths, with random bits also in the spare bits of the last byte.
void RandomParents(Bits& p1, Bits& p2, unsigned& state) {
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  // Runs over the whole store, which includes the spare bits and the extra byte. Code that takes
  // bits past the length from a parent then gives children that differ.
  for (unsigned char& byte : p1.store) byte = static_cast<unsigned char>(next());
  for (unsigned char& byte : p2.store) byte = static_cast<unsigned char>(next());
}

}  // namespace

// Copying while crossing must leave exactly what two copies and cross leave: the same bytes,
// lengths, result, draws, index and slot, whatever operators are active and whatever the cuts.
TEST_F(Crossover, CopyingWhileCrossingEqualsCopyingThenCrossing) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int gene_size;
  };
  const Case cases[] = {
      {"onepoint", {{"crossover", "onepoint"}, {"crossover_rate", "1"}}, 1},
      {"onepoint at 0.5", {{"crossover", "onepoint"}, {"crossover_rate", "0.5"}}, 1},
      {"no crossover", {{"crossover", "onepoint"}, {"crossover_rate", "0"}}, 1},
      {"onepoint and twopoint", {{"crossover", "onepoint"}, {"crossover_rate", "1"}, {"crossover_rate_twopoint", "0.7"}}, 1},
      {"uniform then onepoint", {{"crossover", "onepoint"}, {"crossover_rate", "0.8"}, {"crossover_rate_uniform", "0.6"}}, 1},
      {"npoint", {{"crossover", "npoint"}, {"crossover_rate", "1"}}, 1},
      {"onepoint on 12-bit genes", {{"crossover", "onepoint"}, {"crossover_rate", "1"}}, 12},
  };
  // Equal and unequal lengths, on and off byte boundaries, down to a single bit. With 13 and 200
  // the shorter parent comes first, with 64 and 40 the longer one.
  const int lengths[][2] = {{1000, 1000}, {37, 37}, {8, 8}, {1, 1}, {24, 24}, {64, 40}, {40, 64}, {13, 200}};
  unsigned state = 99;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OvSetParameter("crossover_rate_uniform", "0");
    OvSetParameter("crossover_rate_twopoint", "0");
    for (const auto& s : k.settings) OvSetParameter(s.first, s.second);
    ov_engine->representation.gene_size = k.gene_size;
    OvActions.gene_size = OvDefaultActions.gene_size;
    for (const auto& len : lengths) {
      for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(std::to_string(len[0]) + "/" + std::to_string(len[1]) + " trial " + std::to_string(trial));
        Bits p1(len[0]), p2(len[1]);
        RandomParents(p1, p2, state);
        // Children bigger than either parent, filled with a marker, so stray writes show.
        Bits a1(1024), b1(1024), a2(1024), b2(1024);
        // Filled before the copies are made. Copying sets the length to that of the parent, and
        // the bytes beyond it should still hold the marker.
        for (Bits* c : {&a1, &b1, &a2, &b2}) std::fill(c->store.begin(), c->store.end(), 0x3C);
        const int index = OvParams.crossover.index;
        const OvPairFn op = OvActions.crossover_op;
        // The same seed stands before both ways, so they meet the same rate draws and the same
        // cuts, and any difference comes from the copying.
        OvSeedGenerator(1000u + static_cast<unsigned>(trial));
        OvChromosomeCopy(&a1.c, &p1.c);
        OvChromosomeCopy(&b1.c, &p2.c);
        int crossed1 = OvCross(&a1.c, &b1.c);
        uint32_t after1 = ov_engine->random.state;
        OvSeedGenerator(1000u + static_cast<unsigned>(trial));
        int crossed2 = OvCrossCopies(&a2.c, &b2.c, &p1.c, &p2.c);
        ASSERT_EQ(crossed2, crossed1);
        ASSERT_EQ(ov_engine->random.state, after1);
        ASSERT_EQ(a2.c.length, a1.c.length);
        ASSERT_EQ(b2.c.length, b1.c.length);
        // Compares the whole stores, not just the bits within the length, so spare bits and
        // untouched bytes have to agree too.
        ASSERT_EQ(a2.store, a1.store);
        ASSERT_EQ(b2.store, b1.store);
        EXPECT_EQ(OvParams.crossover.index, index);
        EXPECT_EQ(OvActions.crossover_op, op);
      }
    }
  }
}

// Every cut of equal-length parents, across the lengths where copying while crossing changes its
// way of writing the child (16 bytes and 256 bytes), against two copies and the exchange.
TEST_F(Crossover, CopyingWhileCrossingEqualsCopyingThenCrossingAtEveryCut) {
  OvSetParameter("crossover", "onepoint");
  OvSetParameter("crossover_rate", "1");
  OvActions.crossover_point = ScriptedCut;
  // 128 bits are 16 bytes and 2048 bits are 256 bytes; the lengths around them fall just below, on
  // and just above both limits.
  const int lengths[] = {120, 127, 128, 129, 135, 1000, 1001, 2040, 2047, 2048, 2049, 2056};
  unsigned state = 7;
  for (int length : lengths) {
    // Both ends are included: cut 0 exchanges everything and a cut at the length exchanges
    // nothing.
    for (int cut = 0; cut <= length; ++cut) {
      SCOPED_TRACE("length " + std::to_string(length) + " cut " + std::to_string(cut));
      Bits p1(length), p2(length);
      RandomParents(p1, p2, state);
      Bits a1(length), b1(length), a2(length), b2(length);
      for (Bits* c : {&a1, &b1, &a2, &b2}) std::fill(c->store.begin(), c->store.end(), 0x3C);
      scripted_cuts = {cut};
      // Not repeated before the second way, because a list with one entry gives the same cut on
      // every call.
      next_cut = 0;
      OvSeedGenerator(5);
      OvChromosomeCopy(&a1.c, &p1.c);
      OvChromosomeCopy(&b1.c, &p2.c);
      ASSERT_EQ(OvCross(&a1.c, &b1.c), 1);
      OvSeedGenerator(5);
      ASSERT_EQ(OvCrossCopies(&a2.c, &b2.c, &p1.c, &p2.c), 1);
      ASSERT_EQ(a2.store, a1.store);
      ASSERT_EQ(b2.store, b1.store);
    }
  }
}

namespace {

int HostRateAllOnes(double* rate) {
  *rate = 1.0;
  return 0;
}

// A host's operator that swaps nothing but puts a rate query of its own in the slot.
int SwitchesTheRateQuery(OvChromosome*, OvChromosome*) {
  // Takes effect in the middle of a cross: the operators after this one in the list get their
  // rates from the new query.
  OvActions.crossover_rate = HostRateAllOnes;
  return 0;
}

}  // namespace

// OvCrossCopies must ask for a rate only when the operator's turn comes. Had it read all rates in
// advance, it would take onepoint for inactive and miss the crossing that the new query causes.
TEST_F(Crossover, CopyingWhileCrossingFollowsARateQueryAHostOperatorPutsInPlace) {
  OvSetParameter("crossover", "onepoint");
  // This gives the chosen operator, onepoint, rate 0, while uniform gets 1 on the next line.
  // Uniform stands first in the list, so its replaced function surely runs before the rate of
  // onepoint is asked for.
  OvSetParameter("crossover_rate", "0");
  OvSetParameter("crossover_rate_uniform", "1");
  OvOption saved = OvParams.crossover.options[0];
  OvParams.crossover.options[0].function = OV_FN(SwitchesTheRateQuery);
  unsigned state = 7;
  for (int trial = 0; trial < 20; ++trial) {
    Bits p1(300), p2(300), a1(300), b1(300), a2(300), b2(300);
    RandomParents(p1, p2, state);
    // The operator leaves its own query in the slot, so the default is put back before each of the
    // two ways; otherwise the second would start with every rate at 1.
    OvActions.crossover_rate = OvDefaultActions.crossover_rate;
    OvSeedGenerator(50u + static_cast<unsigned>(trial));
    OvChromosomeCopy(&a1.c, &p1.c);
    OvChromosomeCopy(&b1.c, &p2.c);
    int crossed1 = OvCross(&a1.c, &b1.c);
    uint32_t after1 = ov_engine->random.state;
    OvActions.crossover_rate = OvDefaultActions.crossover_rate;
    OvSeedGenerator(50u + static_cast<unsigned>(trial));
    int crossed2 = OvCrossCopies(&a2.c, &b2.c, &p1.c, &p2.c);
    EXPECT_EQ(crossed2, crossed1);
    EXPECT_EQ(ov_engine->random.state, after1);
    EXPECT_EQ(a2.store, a1.store);
    EXPECT_EQ(b2.store, b1.store);
    // The host's query gave one-point a rate of 1, so the children are crossed.
    EXPECT_NE(a1.store, p1.store);
  }
  // The option list is shared with other tests, so the built-in function is put back in its entry.
  OvParams.crossover.options[0] = saved;
  OvSetParameter("crossover_rate_uniform", "0");
}
