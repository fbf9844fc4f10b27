// Mutation: the table and its parameter order, rate rules, skip distances, operators and variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "engine/rounded_math.h"
#include "operators/mutation.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

namespace {

// A chromosome whose bits live in the vector beside it. Copying one would leave c.bits pointing
// into the source's buffer, so the tests build each object in place and pass on the address of c.
struct Bits {
  std::vector<unsigned char> store;
  OvChromosome c;
  // The extra byte keeps the store from being empty for a chromosome of length 0, which one of the
  // tests uses.
  explicit Bits(int length, int fill = 0) : store(static_cast<size_t>(OvStringBytes(length)) + 1, 0) {
    c.length = length;
    c.bits = store.data();
    for (int p = 0; p < length; ++p) OvBitPut(c.bits, p, fill);
  }
  // Positions come out in ascending order, so two results can be compared as vectors.
  std::vector<int> ones() const {
    std::vector<int> at;
    for (int p = 0; p < c.length; ++p)
      if (OvBitGet(c.bits, p)) at.push_back(p);
    return at;
  }
};

// Test datatypes wired by hand: 8-bit sign-and-magnitude integers and 64-bit doubles.
int Size8() { return 8; }
// Gene g occupies bits 8g to 8g + 7, the same layout that SetSigned8 writes.
int GetSigned8(unsigned char* bits, int g) { return OvBitsToSigned(bits, 8 * g, 8); }
int SetSigned8(unsigned char* bits, int g, int v) {
  OvSignedToBits(bits, 8 * g, 8, v);
  return 0;
}
int Size64() { return 64; }
double GetDouble(unsigned char* bits, int g) {
  double x;
  // memcpy avoids reading a double through a byte pointer that may not be aligned for it.
  std::memcpy(&x, bits + 8 * g, sizeof x);
  return x;
}
int SetDouble(unsigned char* bits, int g, double x) {
  std::memcpy(bits + 8 * g, &x, sizeof x);
  return 0;
}

// Fills the slots directly instead of setting the datatype, which would also choose a mutation
// operator. The stored gene size and the size slot have to agree. The fixture's TearDown undoes
// both.
void UseInteger8() {
  ov_engine->representation.gene_size = 8;
  OvActions.datatype_gene_size = Size8;
  OvActions.datatype_get_integer = GetSigned8;
  OvActions.datatype_set_integer = SetSigned8;
  OvActions.datatype_mutate_step = OvMutateStepInteger;
  OvActions.datatype_mutate_uniform = OvMutateUniformInteger;
  OvActions.datatype_mutate_gaussian = OvMutateGaussianInteger;
}

// The same wiring for doubles, with the real getter and setter in place of the integer ones.
void UseDouble64() {
  ov_engine->representation.gene_size = 64;
  OvActions.datatype_gene_size = Size64;
  OvActions.datatype_get_real = GetDouble;
  OvActions.datatype_set_real = SetDouble;
  OvActions.datatype_mutate_step = OvMutateStepReal;
  OvActions.datatype_mutate_uniform = OvMutateUniformReal;
  OvActions.datatype_mutate_gaussian = OvMutateGaussianReal;
}

// In the order of the engine's table, so the position of a name here is the index of its cells: 0
// for "invert", 2 for "step", 4 for "gaussian".
const char* const kOperators[] = {"invert", "reinit", "step", "uniform", "gaussian"};

// Brings the mutation settings to a known start. The general values are set before "invert" is
// chosen, because choosing an operator hands them on to it; the loop then resets what earlier
// cases left in the operators' own parameters.
void ResetMutationParameters() {
  OvSetParameter("mutation_rate", "1");
  OvSetParameter("mutation_size", "1");
  OvSetParameter("mutation_decay_rate", "1");
  OvSetParameter("mutation_rate_type", "per_chromosome");
  OvSetParameter("mutation", "invert");
  for (const char* op : kOperators) {
    std::string name = op;
    OvSetParameter(("mutation_rate_type_" + name).c_str(), "per_chromosome");
    OvSetParameter(("mutation_size_" + name).c_str(), "1");
    OvSetParameter(("mutation_decay_rate_" + name).c_str(), "1");
  }
  OvSetParameter("first_generation", "0");
  OvSetParameter("length", "10");
}

// The engine's mutation state is global, so each test starts from the default actions and a newly
// built table. OvMutationSetup(1) builds the operator table, and OvMutationSetup(0) prepares a
// generation from the current settings. Tests that change a rate or size call the latter before
// they mutate children.
class Mutation : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions = OvDefaultActions;
    OvMutationSetup(1);
  }
  void TearDown() override { OvRestoreDefaults(); }
};

// Counts generator steps from a saved state to the current one.
int DrawsSince(uint32_t before) {
  uint32_t state = before;
  int n = 0;
  // The limit ends the search when the state isn't reached within ten million steps; the limit
  // itself is then returned.
  while (state != ov_engine->random.state && n < 10000000) {
    state = state * 214013u + 2531011u;
    ++n;
  }
  return n;
}

// A gene operator reached through the "step" slot, recording where it was applied.
std::vector<int> spy_positions;
// Counted instead of asserted, since the operator runs inside OvMutate and the test checks the
// total afterwards.
int spy_bad_positions = 0;
int spy_genes = 0;
// Changes no gene, so a test sees which positions were chosen without depending on a datatype's
// step. A position is bad if it lies outside the announced genes or if its first bit is past the
// end of the chromosome.
int SpyStep(OvChromosome* c, int gene) {
  spy_positions.push_back(gene);
  if (gene < 0 || gene >= spy_genes || gene * ov_engine->representation.gene_size >= c->length) ++spy_bad_positions;
  return 0;
}

// Clears the records as well, so calling it again starts a new count.
void UseStepSpy(int genes) {
  OvActions.datatype_mutate_step = SpyStep;
  spy_positions.clear();
  spy_bad_positions = 0;
  spy_genes = genes;
}

TEST_F(Mutation, TableCellsAreTheParametersOrPrivate) {
  ASSERT_EQ(ov_engine->mutation.mutation_operator_count, 5);
  // Addresses are compared, not values: a cell must be the parameter itself, so that a later
  // OvSetParameter is seen by the table at once.
  double* rates[] = {&OvParams.mutation_rate_invert, &OvParams.mutation_rate_reinit, &OvParams.mutation_rate_step,
                     &OvParams.mutation_rate_uniform, &OvParams.mutation_rate_gaussian};
  OvChoice* types[] = {&OvParams.mutation_rate_type_invert, &OvParams.mutation_rate_type_reinit,
                       &OvParams.mutation_rate_type_step, &OvParams.mutation_rate_type_uniform,
                       &OvParams.mutation_rate_type_gaussian};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ov_engine->mutation.mutation_rate_cells[i], rates[i]) << i;
    EXPECT_EQ(ov_engine->mutation.mutation_rate_type_records[i], types[i]) << i;
  }
  EXPECT_EQ(ov_engine->mutation.mutation_size_cells[2], &OvParams.mutation_size_step);
  EXPECT_EQ(ov_engine->mutation.mutation_decay_cells[4], &OvParams.mutation_decay_rate_gaussian);
  // "invert" and "reinit" have no size parameters: private cells at 1.0.
  for (int i = 0; i < 2; ++i) {
    // If the cell were the general size parameter, setting "mutation_size" for another operator
    // would change this one too.
    EXPECT_NE(ov_engine->mutation.mutation_size_cells[i], &OvParams.mutation_size) << i;
    EXPECT_DOUBLE_EQ(*ov_engine->mutation.mutation_size_cells[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(*ov_engine->mutation.mutation_decay_cells[i], 1.0) << i;
  }
}

TEST_F(Mutation, SettingsActInTheOrderGiven) {
  typedef std::vector<std::pair<const char*, const char*>> Pairs;
  struct Case {
    Pairs settings;
    Pairs expected;
  };
  // Choosing an operator gives it the general values and sets the other rates to 0. So a gaussian
  // rate of 0.3 set before the choice becomes 1, and one set after it stays. General settings go
  // to the operator chosen at that moment, and values set earlier go along with the next choice:
  // "per_gene" set under "uniform" also reaches "invert" when that is chosen. Setting an
  // operator's own parameter chooses nothing, so "invert" keeps its rate of 1 in the last case.
  const Case cases[] = {
      {{{"mutation_rate_gaussian", "0.3"}, {"mutation", "gaussian"}},
       {{"mutation_rate_gaussian", "1"}, {"mutation_rate_invert", "0"}}},
      {{{"mutation", "gaussian"}, {"mutation_rate_gaussian", "0.3"}},
       {{"mutation_rate_gaussian", "0.3"}, {"mutation_rate_invert", "0"}}},
      {{{"mutation", "step"}, {"mutation_rate", "0.2"}, {"mutation_size", "2.5"}, {"mutation_decay_rate", "0.9"}},
       {{"mutation_rate_step", "0.2"}, {"mutation_size_step", "2.5"}, {"mutation_decay_rate_step", "0.9"},
        {"mutation_size_uniform", "1"}, {"mutation_rate_invert", "0"}}},
      {{{"mutation_size", "3"}, {"mutation_rate_type", "per_gene"}, {"mutation", "uniform"}},
       {{"mutation_size_uniform", "3"}, {"mutation_rate_type_uniform", "per_gene"},
        {"mutation_rate_type_step", "per_chromosome"}, {"mutation_rate_uniform", "1"}}},
      {{{"mutation", "uniform"}, {"mutation_rate_type", "per_gene"}, {"mutation", "invert"}},
       {{"mutation_rate_type_invert", "per_gene"}, {"mutation_rate_type_uniform", "per_gene"},
        {"mutation_rate_uniform", "0"}, {"mutation_rate_invert", "1"}}},
      {{{"mutation_rate_step", "0.5"}, {"mutation_size_step", "4"}},
       {{"mutation_rate_step", "0.5"}, {"mutation_size_step", "4"}, {"mutation_rate_invert", "1"}}},
  };
  for (const Case& k : cases) {
    // Needed before each case, because the settings of one would carry over into the next.
    ResetMutationParameters();
    for (const auto& s : k.settings) OvSetParameter(s.first, s.second);
    for (const auto& e : k.expected) {
      // Compares the printed text, so the formatting counts too: a rate of one must read "1".
      EXPECT_STREQ(OvParameterValueText(e.first), e.second) << "after " << k.settings[0].first << " ...";
    }
  }
}

TEST_F(Mutation, InvertRuleTurnsBitCountedWhenChosen) {
  // Before any choice is made, the rule counts genes. Wiring 8-bit genes doesn't change it;
  // choosing "invert" by name does.
  EXPECT_EQ(OvActions.mutation_rate_type_invert_op, OvRatePerChromosome);
  UseInteger8();
  OvSetParameter("mutation", "invert");
  EXPECT_EQ(OvActions.mutation_rate_type_invert_op, OvRatePerChromosomeBits);
  // 8-bit genes, 10 genes, rate 1 per chromosome: one bit in 80.
  double p = 0.0;
  // A rule reads the value it is given as a question: 0 asks for the probability per position, and
  // 1 for the expected number per chromosome.
  OvActions.mutation_rate_type_invert_op(&p);
  EXPECT_DOUBLE_EQ(p, 1.0 / 80.0);
}

TEST_F(Mutation, RateRulesCountGenesOrBits) {
  UseInteger8();  // 10 genes of 8 bits: 80 bits
  OvSetParameter("mutation", "step");
  OvSetParameter("mutation_rate", "2");
  struct Case {
    OvRateFn rule;
    double per_position, per_chromosome;
  };
  // With rate 2, 10 genes and 80 bits, the per-chromosome rules divide to get the position's
  // share, 2 / 10 = 0.2 or 2 / 80 = 0.025. The per-gene rules multiply to get the total, 2 * 10 =
  // 20 or 2 * 80 = 160.
  const Case cases[] = {
      {OvRatePerChromosome, 0.2, 2.0},
      {OvRatePerGene, 2.0, 20.0},
      {OvRatePerChromosomeBits, 0.025, 2.0},
      {OvRatePerGeneBits, 2.0, 160.0},
  };
  for (const Case& k : cases) {
    // p and q start as the two questions and are overwritten with the answers.
    double p = 0.0, q = 1.0;
    k.rule(&p);
    k.rule(&q);
    EXPECT_DOUBLE_EQ(p, k.per_position);
    EXPECT_DOUBLE_EQ(q, k.per_chromosome);
  }
}

TEST_F(Mutation, SkipDistanceCarriesAcrossChildren) {
  OvSetParameter("mutation_rate_type_invert", "per_gene");
  OvSetParameter("mutation_rate_invert", "0.15");
  // Five 10-bit children mutate exactly as one 50-bit chromosome would.
  OvSeedGenerator(2024);
  // Set up after seeding in both runs, so that whatever distance the set-up prepares starts from
  // the same state.
  OvMutationSetup(0);
  std::vector<int> laid_end_to_end;
  for (int k = 0; k < 5; ++k) {
    Bits child(10);
    OvMutate(&child.c);
    // Bit p of child k stands for bit 10k + p of the long chromosome, so a flip at 23 there has to
    // appear as bit 3 of child 2.
    for (int p : child.ones()) laid_end_to_end.push_back(10 * k + p);
  }
  OvSeedGenerator(2024);
  OvMutationSetup(0);
  Bits whole(50);
  OvMutate(&whole.c);
  EXPECT_EQ(laid_end_to_end, whole.ones());
  // Seven or eight flips are expected in 50 bits at 0.15; without this check two empty lists would
  // also pass.
  EXPECT_GE(whole.ones().size(), 3u);
  EXPECT_GE(ov_engine->mutation.mutation_skip[0], 0);
}

TEST_F(Mutation, DecayedSizeIsTheCorrectlyRoundedPower) {
  // 0.91^15 rounded correctly is 0x1.f1ae4534599d3p-3; glibc's pow gives 0x1.f1ae4534599d4p-3 and
  // MinGW-w64's others still, so a size from either would change with the platform.
  OvSetParameter("mutation_rate_gaussian", "0.1");
  OvSetParameter("mutation_size_gaussian", "1");
  OvSetParameter("mutation_decay_rate_gaussian", "0.91");
  // No run is in progress, so the first generation's number is the current one and becomes the
  // exponent.
  OvSetParameter("first_generation", "15");
  OvMutationSetup(0);
  // Index 4 is "gaussian". The comparison is exact on purpose, since a difference in the last bit
  // is what the test is for.
  EXPECT_EQ(ov_engine->mutation.mutation_current_size[4], 0x1.f1ae4534599d3p-3);
}

TEST_F(Mutation, SkipDistancesAreThoseOfTheEnginesLog) {
  // The table must hold, bit for bit, what the engine's log gives at run time for every draw.
  volatile double unit = 0.000030517578125;  // kept from being folded at compile time
  EXPECT_TRUE(ov_skip_log_table) << "this build wrote no table: the skip calls log itself";
  int differing = 0;
  // Starts at 1 because 0 has no finite logarithm; the skip draws again when it gets a zero.
  for (int k = 1; k < 32768; ++k) {
    const double expected = OvLog(k * unit);
    const double read = OvSkipLog(k);
    // Compares the bytes, so that even a difference == would overlook, such as the sign of a zero,
    // is counted.
    if (std::memcmp(&expected, &read, sizeof expected) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0);

  // And a skip is that log times the operator's inverse log, for whatever draw comes.
  OvSetParameter("mutation_rate_type_invert", "per_gene");
  OvSetParameter("mutation_rate_invert", "0.01");
  OvMutationSetup(0);
  const double inverse_log = ov_engine->mutation.mutation_inverse_log[0];
  // Each draw is below 1 and has a negative log, so the factor must be negative too for the
  // product to be a distance.
  ASSERT_LT(inverse_log, 0.0);
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    // The multiplier spreads the seeds over the 32-bit range, wrapping as unsigned arithmetic
    // does, instead of trying 3000 neighbouring states.
    OvSeedGenerator(seed * 2654435761u);
    uint32_t state = ov_engine->random.state;
    int k;
    // Follows the engine's redraw of zeros, so the state compared below matches even when one skip
    // takes more than one draw.
    do {
      state = state * 214013u + 2531011u;
      k = static_cast<int>((state >> 16) & 32767u);
    } while (k == 0);
    // The product is cut to a whole number and raised by one, so a distance is at least 1. With an
    // inverse log of -100 and k = 16384 it is -0.693 * -100 = 69.3, giving 70.
    const int expected = static_cast<int>(OvLog(k * unit) * inverse_log) + 1;
    ASSERT_EQ(OvMutationSkip(), expected) << "seed " << seed;
    ASSERT_EQ(ov_engine->random.state, state);
  }
}

// Once an inverse log has held for two generations the distances come from a table made from it:
// a series of children of mixed lengths then gets the flips, draws and carried distance that the
// logs themselves give, at rates from a flip in thousands of bits to most bits and to distances
// past the largest.
TEST_F(Mutation, TableOfDistancesFlipsAsTheLogsDo) {
  struct Case {
    const char* type;
    const char* rate;
  };
  const Case cases[] = {{"per_chromosome", "1"}, {"per_gene", "0.001"}, {"per_gene", "0.3"},
                        {"per_gene", "0.97"},    {"per_gene", "1e-12"}, {"per_gene", "1e-300"}};
  // Includes an empty chromosome and lengths on and off byte boundaries, so that distances run out
  // inside a child, at its end and several children later.
  const int lengths[] = {0, 1, 7, 8, 64, 1000, 3, 250};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + " " + k.rate);
    OvSetParameter("mutation_rate_type_invert", k.type);
    OvSetParameter("mutation_rate_invert", k.rate);
    auto series = [&](bool table) {
      OvSeedGenerator(77);
      // Two set-ups with unchanged settings count as two generations, which is what makes the
      // engine build the table.
      OvMutationSetup(0);
      OvMutationSetup(0);
      EXPECT_TRUE(ov_engine->mutation.skip_table_built);
      // Turning the flag off after the same set-up makes the second run compute from the logs,
      // with all other state equal.
      if (!table) ov_engine->mutation.skip_table_built = false;
      std::vector<std::vector<int>> flips;
      for (int r = 0; r < 400; ++r) {
        Bits child(lengths[r % 8]);
        OvMutate(&child.c);
        flips.push_back(child.ones());
      }
      // The final generator state and carried distance join the flips, so runs that agree in their
      // flips but drew differently still compare unequal.
      flips.push_back({static_cast<int>(ov_engine->random.state), ov_engine->mutation.mutation_skip[0]});
      return flips;
    };
    const std::vector<std::vector<int>> with_table = series(true);
    EXPECT_EQ(with_table, series(false));
  }
}

// OvMutate points the general index and slots at each operator while it runs. They are saved here
// after the settings and must be the same afterwards, or the next shortcut setting would go to the
// wrong operator.
TEST_F(Mutation, MutateRestoresTheSlotsAndIndex) {
  OvSetParameter("mutation_rate_gaussian", "0.5");
  int index = OvParams.mutation.index;
  OvGeneFn op = OvActions.mutation_op;
  OvRateFn rule = OvActions.mutation_rate_type_op;
  OvSeedGenerator(1);
  OvMutationSetup(0);
  Bits child(10);
  OvMutate(&child.c);
  EXPECT_EQ(OvParams.mutation.index, index);
  EXPECT_EQ(OvActions.mutation_op, op);
  EXPECT_EQ(OvActions.mutation_rate_type_op, rule);
}

TEST_F(Mutation, ProbabilityOneMutatesEverythingWithoutDrawing) {
  struct Case {
    const char* type_parameter;
    const char* type;
    const char* rate_parameter;
    const char* rate;
  };
  // Each entry comes to a probability of 1 per gene: 10 per chromosome over 10 genes, or 1 per
  // gene.
  const Case cases[] = {
      {"mutation_rate_type_invert", "per_chromosome", "mutation_rate_invert", "10"},
      {"mutation_rate_type_invert", "per_gene", "mutation_rate_invert", "1"},
      {"mutation_rate_type_step", "per_chromosome", "mutation_rate_step", "10"},
  };
  for (const Case& k : cases) {
    ResetMutationParameters();
    // Turns off the default flip first, so the step case isn't disturbed by it; the invert cases
    // set the rate again two lines below.
    OvSetParameter("mutation_rate_invert", "0");
    OvSetParameter(k.type_parameter, k.type);
    OvSetParameter(k.rate_parameter, k.rate);
    OvSeedGenerator(9);
    OvMutationSetup(0);
    for (int child = 0; child < 3; ++child) {
      Bits c(10, 0);
      OvMutate(&c.c);
      // Each bit starts at 0 and must be changed exactly once, since a second flip would clear it
      // again.
      EXPECT_EQ(c.ones().size(), 10u) << k.rate_parameter << " " << k.rate;
    }
    // Seeding stores the seed as the state, so a state still equal to 9 means that nothing was
    // drawn.
    EXPECT_EQ(ov_engine->random.state, 9u) << k.rate_parameter << " " << k.rate;
  }
}

int rule_calls = 0;
// Gives the same answer as the engine's rule but is a different function, so the engine can't take
// its result for granted.
int CountingRule(double* value) {
  ++rule_calls;
  return OvRatePerChromosome(value);
}

// The replaced rule has to be asked for each child even though the step rate is 0, as a host's
// rule may return anything. Twenty children therefore cost twenty calls, while the other
// operators, with the engine's own rules and zero rates, are passed over.
TEST_F(Mutation, ZeroRatesCostOneRuleCallAndNoDraw) {
  OvSetParameter("mutation_rate_invert", "0");
  OvActions.mutation_rate_type_step_op = CountingRule;
  OvSeedGenerator(5);
  OvMutationSetup(0);
  // Reset after the set-up, so calls made there don't count.
  rule_calls = 0;
  for (int child = 0; child < 20; ++child) {
    Bits c(10, 0);
    OvMutate(&c.c);
    ASSERT_TRUE(c.ones().empty());
  }
  EXPECT_EQ(ov_engine->random.state, 5u);
  EXPECT_EQ(rule_calls, 20);
}

// The engine's rule of each rate-type slot behind a wrapper of the host's, so that every rule is
// asked for every child: rate types the script sets are wrapped again before the next child.
const int kRuleSlots = 6;
// Holds the function each wrapper forwards to; WrapRules has to fill an entry before its wrapper
// is called.
OvRateFn wrapped_rules[kRuleSlots];
template <int K>
int WrappedRule(double* value) {
  return wrapped_rules[K](value);
}
// A plain function pointer can't carry its slot number, so each slot gets its own instance of the
// template.
const OvRateFn kWrappers[kRuleSlots] = {WrappedRule<0>, WrappedRule<1>, WrappedRule<2>,
                                        WrappedRule<3>, WrappedRule<4>, WrappedRule<5>};
// Slot 0 is the general rule; 1 to 5 follow the operators in table order. The addresses are of the
// live action slots, so writing through them takes effect at once.
OvRateFn* RuleSlot(int k) {
  OvRateFn* slots[kRuleSlots] = {&OvActions.mutation_rate_type_op,         &OvActions.mutation_rate_type_invert_op,
                                 &OvActions.mutation_rate_type_reinit_op,  &OvActions.mutation_rate_type_step_op,
                                 &OvActions.mutation_rate_type_uniform_op, &OvActions.mutation_rate_type_gaussian_op};
  return slots[k];
}
void WrapRules() {
  for (int k = 0; k < kRuleSlots; ++k) {
    OvRateFn* slot = RuleSlot(k);
    // Wrapping twice would record the wrapper as its own target, and the first call would then
    // recurse without end.
    if (*slot == kWrappers[k]) continue;
    wrapped_rules[k] = *slot;
    *slot = kWrappers[k];
  }
}

// Settings changed between children, each followed by a new generation's set-up or not.
struct Step {
  // Null means that nothing is set, so the step just mutates three children with the settings in
  // force.
  const char* parameter;
  const char* value;
  bool new_generation;
};

// Flipped positions of every child, step spy positions and the generator state after the script.
std::vector<int> RunScript(const std::vector<Step>& script, bool wrap) {
  // Both runs of a script have to start from equal settings, because the script leaves its own
  // behind.
  ResetMutationParameters();
  OvSetParameter("mutation_rate_invert", "0");
  // The gene limit is far above the child's 12 bits, so it plays no part; the spy is here to
  // record positions.
  UseStepSpy(1 << 20);
  OvSeedGenerator(31);
  OvMutationSetup(1);
  OvMutationSetup(0);
  std::vector<int> seen;
  for (const Step& step : script) {
    if (step.parameter != nullptr) OvSetParameter(step.parameter, step.value);
    // Comes after the setting and before the set-up, so that the set-up and the children all see
    // wrapped rules.
    if (wrap) WrapRules();
    if (step.new_generation) OvMutationSetup(0);
    for (int child = 0; child < 3; ++child) {
      // The rules ask the length setting; the child's own length only bounds the positions.
      Bits c(12);
      OvMutate(&c.c);
      for (int p : c.ones()) seen.push_back(p);
      // Marks the end of a child. Without it, a flip that moved from the end of one child to the
      // start of the next could go unnoticed.
      seen.push_back(-1);
    }
  }
  // The step positions follow all the flips, since the spy collects them in a list of its own over
  // the whole script.
  seen.insert(seen.end(), spy_positions.begin(), spy_positions.end());
  seen.push_back(static_cast<int>(ov_engine->random.state));
  return seen;
}

// Zero and NaN rates of the engine's rules are passed over without asking; the runs must agree
// with the same script where every rule is asked.
TEST_F(Mutation, PassingOverZeroRatesChangesNothing) {
  // Rates go to zero and back both with and without a new generation, and the rule type and length
  // change while a rate is in force. A negative length, a NaN and a negative rate are included
  // because they lead to probabilities outside the usual range. The last steps do the same with
  // the step operator after the flip has been given a rate again.
  const std::vector<Step> script = {
      {nullptr, nullptr, false},
      {"mutation_rate_invert", "3", true},
      {"mutation_rate_invert", "0", false},
      {"mutation_rate_invert", "2", false},
      {"mutation_rate_type_invert", "per_gene", false},
      {"mutation_rate_invert", "0.2", true},
      {"length", "40", false},
      {"mutation_rate_type_invert", "per_chromosome", true},
      {"length", "7", false},
      {"mutation_rate_invert", "6", true},
      {"length", "-3", false},
      {"mutation_rate_type_invert", "per_gene", false},
      {"mutation_rate_type_invert", "per_chromosome", false},
      {"length", "10", false},
      {"mutation_rate_invert", "nan", false},
      {"mutation_rate_invert", "-1", false},
      {"mutation_rate_invert", "1", true},
      {"mutation_rate_step", "0.5", false},
      {"mutation_rate_step", "0", true},
      {"mutation_rate_type_step", "per_gene", false},
      {"mutation_rate_step", "0.3", true},
  };
  // The plain run uses the engine's own rules, which it may pass over; the second asks each rule
  // through a wrapper.
  std::vector<int> kept = RunScript(script, false);
  std::vector<int> asked = RunScript(script, true);
  EXPECT_EQ(kept, asked);
  // The script mutates something both through the flip and through the step operator.
  EXPECT_GT(std::count(kept.begin(), kept.end(), -1), 0);
  // The 21 steps write 63 end marks, so a size above 103 means at least 40 entries from flips,
  // step positions and the final state.
  EXPECT_GT(kept.size(), 3u * script.size() + 40u);
  // The spy is cleared at the start of each run, so this looks at the wrapped run, which the
  // comparison has shown to equal the plain one.
  EXPECT_FALSE(spy_positions.empty());
}

TEST_F(Mutation, WorkFollowsTheMutationsNotTheGenes) {
  OvSetParameter("mutation_rate_invert", "0");
  OvSetParameter("mutation_rate_type_step", "per_gene");
  OvSetParameter("mutation_rate_step", "0.001");
  UseStepSpy(100000);
  OvSeedGenerator(17);
  OvMutationSetup(0);
  // Taken after the set-up, so only draws made while mutating are counted.
  uint32_t before = ov_engine->random.state;
  Bits c(100000);
  OvMutate(&c.c);
  int draws = DrawsSince(before);
  size_t calls = spy_positions.size();
  // A rate of 0.001 over 100000 genes gives about 100 calls. Drawing once per gene would fail the
  // bound on draws below by a wide margin.
  EXPECT_GT(calls, 50u);
  EXPECT_LT(calls, 200u);
  // One distance per mutation, plus the rare redraw of a zero.
  EXPECT_GE(draws, static_cast<int>(calls));
  EXPECT_LE(draws, static_cast<int>(calls) + 5);
  EXPECT_EQ(spy_bad_positions, 0);
}

TEST_F(Mutation, ProbabilitiesOutsideZeroToOneStayInsideTheChromosome) {
  struct Case {
    const char* type;
    const char* rate;
    size_t calls_per_child;  // SIZE_MAX: none expected, and no draw
  };
  // Separate from 0: with "none" the operator must not draw at all, while a tiny positive rate may
  // draw a distance that goes past all the children.
  const size_t none = static_cast<size_t>(-1);
  // Rates above one are cut off at each gene once: 25 per chromosome is 2.5 per gene and still
  // makes 10 calls per child.
  const Case cases[] = {
      {"per_gene", "1.5", 10},  {"per_chromosome", "25", 10}, {"per_gene", "-0.5", none},
      {"per_chromosome", "-3", none}, {"per_gene", "nan", none}, {"per_gene", "1e-300", 0},
      {"per_gene", "1e-15", 0},
  };
  for (const Case& k : cases) {
    ResetMutationParameters();
    OvSetParameter("mutation_rate_invert", "0");
    OvSetParameter("mutation_rate_type_step", k.type);
    OvSetParameter("mutation_rate_step", k.rate);
    UseStepSpy(10);
    OvSeedGenerator(3);
    OvMutationSetup(0);
    for (int child = 0; child < 50; ++child) {
      Bits c(10);
      OvMutate(&c.c);
    }
    std::string where = std::string(k.type) + " " + k.rate;
    EXPECT_EQ(spy_bad_positions, 0) << where;
    // Index 2 is "step". Tiny rates lead to distances far beyond an int, and a careless conversion
    // would show up here as a negative value.
    EXPECT_GE(ov_engine->mutation.mutation_skip[2], 0) << where;
    EXPECT_FALSE(std::isnan(ov_engine->mutation.mutation_inverse_log[2])) << where;
    if (k.calls_per_child == none) {
      EXPECT_TRUE(spy_positions.empty()) << where;
      EXPECT_EQ(ov_engine->random.state, 3u) << where;
    } else {
      // 500 calls in the certain cases and 0 in the tiny ones, over 50 children.
      EXPECT_EQ(spy_positions.size(), 50 * k.calls_per_child) << where;
    }
  }
}

// A whole-chromosome operator, as a host adds one.
int whole_calls = 0;
// Counts calls made with the wrong position or with the general slots not yet pointing at this
// operator.
int whole_bad = 0;
int WholeChromosome(OvChromosome* c, int position) {
  // A null chromosome is a question about the operator's kind; the 1 declares that it works on the
  // whole chromosome rather than on a gene.
  if (c == nullptr) return 1;
  ++whole_calls;
  // The added option follows the five built-in ones, so its index is 5 and its position argument
  // is 0.
  if (position != 0 || OvParams.mutation.index != 5 || OvActions.mutation_op != WholeChromosome) ++whole_bad;
  return 0;
}

TEST_F(Mutation, ChromosomeOperatorRunsOncePerChildWithItsRate) {
  OvOption* builtin = OvParams.mutation.options;
  // Copies the built-in options, because the table of names has to be one array ended by a null
  // entry.
  std::vector<OvOption> options(builtin, builtin + 5);
  options.push_back({"whole", OV_FN(WholeChromosome)});
  options.push_back({nullptr, nullptr});
  OvParams.mutation.options = options.data();
  // The table is made from the option list, so it has to be built again after the list is
  // replaced.
  OvMutationSetup(1);
  ASSERT_EQ(ov_engine->mutation.mutation_operator_count, 6);
  // No parameter of that name exists, so the rate is a private cell, and it starts at 0 so that a
  // new option does nothing until it is chosen.
  EXPECT_DOUBLE_EQ(*ov_engine->mutation.mutation_rate_cells[5], 0.0);

  OvSetParameter("mutation_rate_type", "per_gene");
  OvSetParameter("mutation", "whole");
  // Choosing an operator that works on whole chromosomes replaces the "per_gene" set just before.
  EXPECT_STREQ(OvParameterValueText("mutation_rate_type"), "per_chromosome");
  EXPECT_DOUBLE_EQ(OvParams.mutation_rate_invert, 0.0);

  struct Case {
    const char* rate;
    int low, high;
  };
  // At rate 1 each of the 1000 children is mutated; at 0.3 about 300 are, with 60 allowed either
  // way.
  for (const Case& k : {Case{"1", 1000, 1000}, Case{"0.3", 240, 360}}) {
    OvSetParameter("mutation_rate", k.rate);
    OvSeedGenerator(6);
    OvMutationSetup(0);
    whole_calls = 0;
    whole_bad = 0;
    uint32_t before = ov_engine->random.state;
    for (int child = 0; child < 1000; ++child) {
      Bits c(10);
      OvMutate(&c.c);
    }
    EXPECT_GE(whole_calls, k.low) << k.rate;
    EXPECT_LE(whole_calls, k.high) << k.rate;
    EXPECT_EQ(whole_bad, 0) << k.rate;
    // One draw per child at both rates: unlike the gene operators, this kind draws even when the
    // outcome is certain.
    EXPECT_EQ(DrawsSince(before), 1000) << k.rate;
  }

  // The choice goes back to a built-in option while the long list is still in place. The list is a
  // local vector, so the parameter and the table must both let go of it before the test returns.
  OvSetParameter("mutation", "invert");
  OvParams.mutation.options = builtin;
  OvMutationSetup(1);
}

// Applies a datatype variant through a slot with the size of "step"/"uniform"/"gaussian".
struct Applied {
  int up, down;
  std::set<int> changes;
};

// Puts gene 3 back to 10 before each trial, so the recorded differences are single moves and don't
// add up. Calling the variant directly leaves rates and skip distances out of it.
Applied ApplyInteger(OvGeneFn variant, int trials) {
  Applied seen{0, 0, {}};
  Bits c(80);
  for (int t = 0; t < trials; ++t) {
    SetSigned8(c.c.bits, 3, 10);
    variant(&c.c, 3);
    int change = GetSigned8(c.c.bits, 3) - 10;
    seen.changes.insert(change);
    if (change > 0) ++seen.up;
    if (change < 0) ++seen.down;
  }
  return seen;
}

// The order matters: the general size goes to the operator chosen just before, and the set-up then
// works out the current size that the variants read.
void ChooseWithSize(const char* op, const char* size) {
  OvSetParameter("mutation", op);
  OvSetParameter("mutation_size", size);
  OvMutationSetup(0);
}

TEST_F(Mutation, IntegerStepAndUniformRoundTheSize) {
  UseInteger8();
  struct Case {
    const char* op;
    OvGeneFn variant;
    const char* size;
    std::set<int> changes;
  };
  // The size is rounded to the nearest whole number with halves going up: 0.4 gives no move, 0.5
  // moves by one and 1.6 by two. "step" moves by exactly that much either way, whereas "uniform"
  // takes any whole number up to it, zero included.
  const Case cases[] = {
      {"step", OvMutateStepInteger, "0.4", {0}},
      {"step", OvMutateStepInteger, "0.5", {-1, 1}},
      {"step", OvMutateStepInteger, "1.6", {-2, 2}},
      {"uniform", OvMutateUniformInteger, "2", {-2, -1, 0, 1, 2}},
      {"uniform", OvMutateUniformInteger, "1", {-1, 0, 1}},
      {"uniform", OvMutateUniformInteger, "0.4", {0}},
  };
  OvSeedGenerator(12);
  for (const Case& k : cases) {
    ChooseWithSize(k.op, k.size);
    // With at most five possible changes, 400 trials leave practically no chance of missing one.
    Applied seen = ApplyInteger(k.variant, 400);
    EXPECT_EQ(seen.changes, k.changes) << k.op << " " << k.size;
  }
}

TEST_F(Mutation, IntegerGaussianTruncatesTowardZeroAfterAddingAHalf) {
  UseInteger8();
  ChooseWithSize("gaussian", "1");
  Bits c(80);
  int pulled_to_zero = 0, rounded_up = 0;
  OvSeedGenerator(31);
  for (int t = 0; t < 2000; ++t) {
    SetSigned8(c.c.bits, 0, 10);
    ov_engine->random.normal_cached = 0;
    uint32_t before = ov_engine->random.state;
    OvMutateGaussianInteger(&c.c, 0);
    uint32_t after = ov_engine->random.state;
    // The saved state works as a seed, so the same deviate can be drawn again and compared with
    // what the operator did.
    OvSeedGenerator(before);
    ov_engine->random.normal_cached = 0;
    double deviate = OvRandomGaussian(1.0);
    ASSERT_EQ(ov_engine->random.state, after);
    // Adding a half and cutting toward zero isn't symmetric: 0.7 gives 1.2 and moves up by 1,
    // while -0.7 gives -0.2 and doesn't move. The first downward move needs a deviate of -1.5 or
    // less.
    int expected = 10 + static_cast<int>(std::trunc(deviate + 0.5));
    ASSERT_EQ(GetSigned8(c.c.bits, 0), expected) << deviate;
    if (deviate > -1.5 && deviate < -0.5) ++pulled_to_zero;  // trunc gives 0, not -1
    if (deviate > 0.5 && deviate < 1.5) ++rounded_up;
  }
  // Makes sure that the trials reached the two regions where this differs from plain truncation or
  // rounding.
  EXPECT_GT(pulled_to_zero, 0);
  EXPECT_GT(rounded_up, 0);
}

TEST_F(Mutation, RealVariantsMoveRawValuesBySize) {
  UseDouble64();
  Bits c(128);
  OvSeedGenerator(44);

  ChooseWithSize("step", "0.25");
  std::set<double> steps;
  for (int t = 0; t < 200; ++t) {
    SetDouble(c.c.bits, 1, 3.0);
    OvMutateStepReal(&c.c, 1);
    steps.insert(GetDouble(c.c.bits, 1));
  }
  // 2.75 and 3.25 have exact binary forms, so a set of doubles can be compared without a
  // tolerance.
  EXPECT_EQ(steps, (std::set<double>{2.75, 3.25}));

  ChooseWithSize("uniform", "0.5");
  for (int t = 0; t < 200; ++t) {
    SetDouble(c.c.bits, 1, 3.0);
    uint32_t before = ov_engine->random.state;
    OvMutateUniformReal(&c.c, 1);
    OvSeedGenerator(before);
    double u = OvRandomUnit();
    double x = GetDouble(c.c.bits, 1);
    // Evaluated in the engine's order so that the result is exactly equal. A unit draw of 0.25
    // gives 0.25 + 3 - 0.5 = 2.75.
    ASSERT_EQ(x, 2.0 * u * 0.5 + 3.0 - 0.5);
    ASSERT_GE(x, 2.5);
    // Strictly below, because the unit draw doesn't reach 1.
    ASSERT_LT(x, 3.5);
  }

  ChooseWithSize("gaussian", "2");
  SetDouble(c.c.bits, 0, -1.0);
  ov_engine->random.normal_cached = 0;
  uint32_t before = ov_engine->random.state;
  OvMutateGaussianReal(&c.c, 0);
  OvSeedGenerator(before);
  // Cleared again, as the operator's own call may have left a second deviate behind that the
  // replay would otherwise return.
  ov_engine->random.normal_cached = 0;
  EXPECT_EQ(GetDouble(c.c.bits, 0), -1.0 + OvRandomGaussian(2.0));
}

TEST_F(Mutation, SizeDecaysWithTheGenerationNumber) {
  OvSetParameter("mutation", "gaussian");
  OvSetParameter("mutation_size_gaussian", "2");
  OvSetParameter("mutation_decay_rate_gaussian", "0.9");
  struct Case {
    const char* generation;
    double size;
  };
  // The size is 2 * 0.9^generation: 1.8 after one, 2 * 0.729 = 1.458 after three, and the full 2
  // at generation 0.
  for (const Case& k : {Case{"1", 1.8}, Case{"3", 1.458}, Case{"0", 2.0}}) {
    OvSetParameter("first_generation", k.generation);
    OvMutationSetup(0);
    double size = 0.0;
    // Read through the general slot, which answers for the operator chosen above.
    OvActions.mutation_size(&size);
    EXPECT_NEAR(size, k.size, 1e-12) << "generation " << k.generation;
  }
}

TEST_F(Mutation, DatatypeForcesItsOperatorThroughTheTable) {
  OvSetParameter("mutation_rate_gaussian", "0.3");
  OvSetParameter("datatype", "integer");
  // Setting the datatype acts like choosing its operator by hand: "uniform" takes over the rate of
  // 1, and the others, including the 0.3 set before, drop to 0.
  EXPECT_STREQ(OvParameterValueText("mutation"), "uniform");
  EXPECT_DOUBLE_EQ(OvParams.mutation_rate_uniform, 1.0);
  EXPECT_DOUBLE_EQ(OvParams.mutation_rate_gaussian, 0.0);
  EXPECT_DOUBLE_EQ(OvParams.mutation_rate_invert, 0.0);
  // "invert" on 10 genes of 8 bits, one mutation per chromosome: one bit in 80.
  OvSetParameter("mutation", "invert");
  double p = 0.0;
  OvActions.mutation_rate_type_invert_op(&p);
  EXPECT_DOUBLE_EQ(p, 1.0 / 80.0);
}

TEST_F(Mutation, IntegerStepThroughMutateMovesGenesByOne) {
  OvSetParameter("datatype", "integer");
  // Has to follow the datatype, which chooses an operator of its own and would replace this one.
  OvSetParameter("mutation", "step");
  OvSeedGenerator(8);
  OvMutationSetup(0);
  int changed = 0;
  for (int child = 0; child < 30; ++child) {
    Bits c(80);
    for (int g = 0; g < 10; ++g) OvActions.set_gene_integer(c.c.bits, g, 5);
    OvMutate(&c.c);
    for (int g = 0; g < 10; ++g) {
      int v = OvActions.get_gene_integer(c.c.bits, g);
      // A gene is visited at most once per child, so with size 1 it can't move further than one
      // from 5.
      ASSERT_TRUE(v == 4 || v == 5 || v == 6) << v;
      changed += v != 5;
    }
  }
  // One mutation per child is expected, about 30 in all, so the bound only excludes a run in which
  // hardly anything happens.
  EXPECT_GT(changed, 10);
}

TEST_F(Mutation, RealDatatypeMovesGenesByUpToTheSize) {
  OvSetParameter("datatype", "real");
  // Set after the datatype, so that it reaches the "uniform" operator which the datatype selects.
  OvSetParameter("mutation_size", "0.5");
  EXPECT_STREQ(OvParameterValueText("mutation"), "uniform");
  OvSeedGenerator(21);
  OvMutationSetup(0);
  int genes = OvParams.length;
  int changed = 0;
  for (int child = 0; child < 30; ++child) {
    // Sized by the engine for the current datatype and length, since the width of a real gene
    // depends on its settings.
    Bits c(OvActions.chromosome_size());
    for (int g = 0; g < genes; ++g) OvActions.datatype_set_real(c.c.bits, g, 0.25);
    OvMutate(&c.c);
    for (int g = 0; g < genes; ++g) {
      double x = OvActions.datatype_get_real(c.c.bits, g);
      // The coding keeps 8 mantissa bits, so allow one step of it.
      ASSERT_GE(x, 0.25 - 0.5 - 1.0 / 128) << x;
      ASSERT_LE(x, 0.25 + 0.5 + 1.0 / 128) << x;
      changed += x != 0.25;
    }
  }
  EXPECT_GT(changed, 10);
}

// Runs in the child process of the test below and reports through its exit code, where 0 means
// that all checks held.
void ShortcutsBeforeSetup() {
  // Cells that already exist would mean that a set-up has run, and the checks below would then
  // prove nothing.
  int failed = ov_engine->mutation.mutation_rate_cells != nullptr;
  OvSetParameter("mutation", "gaussian");
  OvSetParameter("mutation_rate", "0.5");
  OvSetParameter("mutation_size", "3");
  // Without the table, the shortcuts can't reach the operators: "invert" keeps its default rate of
  // 1 and "gaussian" stays at rate 0 and size 1, while the general rate does become 0.5.
  failed |= OvParams.mutation_rate_invert != 1.0 || OvParams.mutation_rate_gaussian != 0.0;
  failed |= OvParams.mutation_size_gaussian != 1.0 || OvParams.mutation_rate != 0.5;
  std::exit(failed);
}

// Runs in a fresh process, so the table has never been built.
TEST(MutationBeforeSetup, ShortcutsChangeOnlyTheGlobalParameters) {
  // This style starts the test program again for the child. A plain fork would inherit the table
  // built by tests that ran earlier in the same process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShortcutsBeforeSetup(), ::testing::ExitedWithCode(0), "");
}

int constrained_calls = 0;
// Answers the null question like WholeChromosome, so it is called once per child and not once per
// gene.
int ConstrainedLike(OvChromosome* c, int) {
  if (c == nullptr) return 1;
  ++constrained_calls;
  return 0;
}

using MutationHostOptions = Mutation;

TEST_F(MutationHostOptions, RegisteredOptionJoinsTheTable) {
  // These tables are static because the registry and the operator table keep using their addresses
  // after the calls that pass them.
  static OvOption host_options[] = {{"constrained", OV_FN(ConstrainedLike)}, {nullptr, nullptr}};
  static OvChoice host_choice = {0, nullptr, host_options};
  static double host_rate = 1.0;
  // The entry reuses the engine's name "mutation", so its option is added to the built-in choice.
  // The rate is matched to that option by the name "mutation_rate_constrained".
  static OvParameter host_table[] = {
      {"mutation", &host_choice, nullptr, OV_TYPE_CHOICE},
      {"mutation_rate_constrained", &host_rate, nullptr, OV_TYPE_DOUBLE},
      {nullptr, nullptr, nullptr, 0},
  };
  for (int call = 0; call < 3; ++call) {
    // Each host call registers again and starts a run with a fresh set-up.
    OvRegisterParameters(host_table);
    OvMutationSetup(1);
  }
  // Still six after three registrations: a repeated option must not be added again.
  ASSERT_EQ(ov_engine->mutation.mutation_operator_count, 6);
  EXPECT_EQ(ov_engine->mutation.mutation_rate_cells[5], &host_rate);
  // The option has no rate-type, size or decay parameter of its own: private cells stand in.
  OvChoice* record = ov_engine->mutation.mutation_rate_type_records[5];
  // A private record shares the list of rate types but not the selection, so changing the general
  // rate type doesn't change this one directly.
  EXPECT_NE(record, &OvParams.mutation_rate_type);
  EXPECT_EQ(record->options, OvParams.mutation_rate_type.options);
  EXPECT_EQ(*ov_engine->mutation.mutation_size_cells[5], 1.0);
  EXPECT_EQ(*ov_engine->mutation.mutation_decay_cells[5], 1.0);

  OvMutationSetup(0);
  constrained_calls = 0;
  for (int child = 0; child < 10; ++child) {
    Bits c(10);
    OvMutate(&c.c);
  }
  EXPECT_EQ(constrained_calls, 10) << "the default rate 1 applies to every child";

  // Registry entries move as it grows; the table must still reach the parameters.
  static double other = 0.0;
  static OvParameter later[] = {{"unrelated_extra", &other, nullptr, OV_TYPE_DOUBLE}, {nullptr, nullptr, nullptr, 0}};
  // One more entry makes the registry grow after the table was built. The two choices that follow
  // fail if the table kept pointers into the registry instead of to the parameters.
  OvRegisterParameters(later);
  OvSetParameter("mutation", "gaussian");
  EXPECT_EQ(host_rate, 0.0) << "the shortcut reaches the host's rate";
  EXPECT_EQ(OvParams.mutation_rate_gaussian, 1.0);
  // Choosing the option back has to return the general rate to the host's own variable and clear
  // the one of "gaussian".
  OvSetParameter("mutation", "constrained");
  EXPECT_EQ(host_rate, 1.0) << "the host's option is chosen";
  EXPECT_EQ(OvParams.mutation_rate_gaussian, 0.0);
}

}  // namespace
