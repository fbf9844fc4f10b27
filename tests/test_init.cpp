// Gene initialisers: dispatch by method, the draws and values of each datatype variant.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/random.h"
#include "operators/init.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "support.h"

namespace {

// The generator's rule, written out independently, to predict the values an initialiser used.
struct Reference {
  // Unsigned, so that the multiplication wraps modulo 2^32 without undefined behaviour.
  uint32_t state;
  // Advances first and then returns bits 16 to 30, a value from 0 to 32767. From state 0 the new
  // state is 2531011, and 2531011 >> 16 gives 38.
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 32767u);
  }
  // Gives the state after that many draws. Comparing it with the engine's state shows how many
  // values an initialiser consumed, not just which ones.
  uint32_t After(int draws) {
    for (int i = 0; i < draws; ++i) Next();
    return state;
  }
};

// Tests change the global settings and action slots freely; TearDown frees the chromosomes that
// Make handed out and then puts the defaults back for the next test.
class InitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Silences warnings from settings that a test changes. The replacement lasts until
    // OvRestoreDefaults.
    OvActions.warning = [](const char*) { return 0; };
  }
  void TearDown() override {
    for (OvChromosome& c : made_) OvChromosomeFree(&c);
    OvRestoreDefaults();
  }
  // A chromosome of the current datatype and length, initialised gene by gene through init_op.
  OvChromosome* Make() {
    // The vector may move its elements when it grows, so a pointer returned by an earlier call
    // must not be used after the next Make. The tests finish with one chromosome before they ask
    // for another.
    made_.push_back(OvChromosome{0, nullptr});
    OvChromosome* c = &made_.back();
    OvChromosomeInit(c);
    return c;
  }
  std::vector<OvChromosome> made_ = std::vector<OvChromosome>();
};

TEST_F(InitTest, MethodsPassTheCallToTheDatatypeSlots) {
  // Static, because a lambda has to be without captures to convert to a function pointer, and
  // static variables can be used without capturing.
  static int uniform_gene, gaussian_gene;
  uniform_gene = gaussian_gene = -1;
  OvActions.datatype_init_uniform = [](OvChromosome*, int g) { uniform_gene = g; return 7; };
  OvActions.datatype_init_gaussian = [](OvChromosome*, int g) { gaussian_gene = g; return 8; };
  // The bits may be null here since the two stub slots look at the gene number alone.
  OvChromosome c{8, nullptr};
  EXPECT_EQ(OvInitUniform(&c, 3), 7);
  EXPECT_EQ(uniform_gene, 3);
  // Still the -1 set above, which shows that the uniform method left the other slot alone.
  EXPECT_EQ(gaussian_gene, -1);
  EXPECT_EQ(OvInitGaussian(&c, 5), 8);
  EXPECT_EQ(gaussian_gene, 5);

  OvSetParameter("init", "gaussian");
  EXPECT_EQ(OvActions.init_op, &OvInitGaussian);
  OvSetParameter("init", "uniform");
  EXPECT_EQ(OvActions.init_op, &OvInitUniform);
}

TEST_F(InitTest, DefaultBitChromosomeTakesBit12OfOneValuePerGene) {
  // Lengths below, at and past whole bytes, from several states.
  for (int length : {1, 7, 8, 10, 64, 1003}) {
    // The last seed is above 2147483647, so it would go wrong if the state were handled as a
    // signed int.
    for (uint32_t seed : {0u, 1u, 4000000000u}) {
      OvSetParameter("length", std::to_string(length).c_str());
      OvSeedGenerator(seed);
      // Copied after seeding and before Make, so both sequences start at the same point.
      Reference ref{ov_engine->random.state};
      OvChromosome* c = Make();
      ASSERT_EQ(c->length, length);
      // Bit 12 of the 15-bit draw decides the gene: 4096 to 8191 give 1, 8192 to 12287 give 0.
      for (int g = 0; g < length; ++g) ASSERT_EQ(OvBitGet(c->bits, g), (ref.Next() >> 12) & 1) << length << " " << g;
      // Equal states mean exactly one draw per gene, with none left over for padding bits in the
      // last byte.
      EXPECT_EQ(ov_engine->random.state, ref.state) << length;
    }
  }
}

TEST_F(InitTest, GaussianBitTreatsTheMeanAsTheProbabilityOfAOne) {
  OvSetParameter("init", "gaussian");
  OvSetParameter("length", "200");
  OvSetParameter("init_mean", "0.0");
  OvChromosome* zeros = Make();
  // A draw scaled to 0 up to 32767/32768 is never below 0 and is below 1 in each case, so means of
  // 0 and 1 give fixed results from whatever state the generator is in.
  for (int g = 0; g < 200; ++g) ASSERT_EQ(OvBitGet(zeros->bits, g), 0);
  OvSetParameter("init_mean", "1.0");
  OvChromosome* ones = Make();
  for (int g = 0; g < 200; ++g) ASSERT_EQ(OvBitGet(ones->bits, g), 1);

  OvSetParameter("init_mean", "0.25");
  OvSeedGenerator(42);
  OvChromosome* quarter = Make();
  Reference ref{42};
  int set = 0;
  for (int g = 0; g < 200; ++g) {
    // The factor is 1/32768, so a mean of 0.25 turns draws 0 to 8191 into ones, a quarter of the
    // possible values.
    int expected = ref.Next() * 0.000030517578125 < 0.25 ? 1 : 0;
    ASSERT_EQ(OvBitGet(quarter->bits, g), expected) << g;
    set += expected;
  }
  // About 50 ones are expected. The wide bounds only make sure that the comparison above saw both
  // outcomes.
  EXPECT_GT(set, 25);
  EXPECT_LT(set, 75);
  EXPECT_EQ(ov_engine->random.state, ref.state);
}

TEST_F(InitTest, UniformIntegerCoversTheTruncatedRangeInclusively) {
  OvSetParameter("datatype", "integer");
  OvSetParameter("length", "400");
  struct Case {
    const char* lo;
    const char* hi;
    // Bounds are cut toward zero before the draw: -2.7 to 2.7 becomes -2 to 2, five values. Equal
    // bounds leave one value.
    int min, max;
  } cases[] = {{"-2.7", "2.7", -2, 2}, {"5.0", "5.0", 5, 5}, {"-127", "127", -127, 127}};
  for (const Case& k : cases) {
    OvSetParameter("init_minimum", k.lo);
    OvSetParameter("init_maximum", k.hi);
    OvSeedGenerator(3);
    OvChromosome* c = Make();
    std::set<int> seen;
    for (int g = 0; g < 400; ++g) {
      int v = OvActions.get_gene_integer(c->bits, g);
      ASSERT_GE(v, k.min) << k.lo;
      ASSERT_LE(v, k.max) << k.lo;
      seen.insert(v);
    }
    // Only the narrow ranges must show each value; 400 draws can easily miss some of the 255
    // values from -127 to 127.
    if (k.max - k.min <= 4) {
      EXPECT_EQ(static_cast<int>(seen.size()), k.max - k.min + 1) << k.lo;
    }
    // Holds for the range 5 to 5 too: a value is drawn even when the result can't vary.
    EXPECT_EQ(ov_engine->random.state, Reference{3}.After(400)) << "one value per gene";
  }
}

TEST_F(InitTest, FullNativeIntRangeReachesBothHalves) {
  OvSetParameter("datatype", "native_int");
  // Choosing the datatype alone sets these limits, the whole range of a 32-bit int.
  ASSERT_EQ(OvParams.init_minimum, -2147483648.0);
  ASSERT_EQ(OvParams.init_maximum, 2147483647.0);
  OvSetParameter("length", "300");
  OvSeedGenerator(11);
  OvChromosome* c = Make();
  Reference ref{11};
  int negative = 0, positive = 0;
  for (int g = 0; g < 300; ++g) {
    int v = OvActions.get_gene_integer(c->bits, g);
    // The span 4294967296 doesn't fit an int, so the sum is made in 64 bits. Draw 0 gives
    // -2147483648, draw 16384 gives 0, and neighbouring draws lie 131072 apart.
    int64_t expected = INT64_C(-2147483648) + static_cast<int64_t>(ref.Next() * 0.000030517578125 * 4294967296.0);
    ASSERT_EQ(v, expected) << g;
    (v < 0 ? negative : positive)++;
  }
  EXPECT_GT(negative, 100);
  EXPECT_GT(positive, 100);
}

TEST_F(InitTest, GaussianIntegerTruncatesTheDeviatePlusMean) {
  OvSetParameter("datatype", "integer");
  OvSetParameter("init", "gaussian");
  OvSetParameter("length", "200");
  struct Case {
    const char* mean;
    const char* sd;
  } cases[] = {{"0.0", "1.0"}, {"10.0", "3.0"}, {"-4.5", "0.5"}};
  for (const Case& k : cases) {
    OvSetParameter("init_mean", k.mean);
    OvSetParameter("init_sd", k.sd);
    OvSeedGenerator(5);
    // A normal deviate left over from earlier work would be used for the first gene; clearing the
    // flag here and before the replay makes both start alike.
    ov_engine->random.normal_cached = 0;
    OvChromosome* c = Make();
    uint32_t after = ov_engine->random.state;
    // The replay calls OvRandomGaussian itself, so this test covers the mean, the truncation and
    // the order of draws but not the deviates.
    OvSeedGenerator(5);
    ov_engine->random.normal_cached = 0;
    int zeros_from_small_deviates = 0;
    for (int g = 0; g < 200; ++g) {
      double x = OvRandomGaussian(std::atof(k.sd)) + std::atof(k.mean);
      ASSERT_EQ(OvActions.get_gene_integer(c->bits, g), static_cast<int>(std::trunc(x))) << k.mean;
      // Truncation sends the whole open interval from -1 to 1 to zero, where rounding down would
      // give -1 for its negative half. With mean 0 and deviation 1 about 68% of the genes fall
      // there, some 136 of 200.
      if (x > -1.0 && x < 1.0) ++zeros_from_small_deviates;
    }
    EXPECT_EQ(ov_engine->random.state, after) << "draws in the order of the normal deviates";
    if (std::atof(k.mean) == 0.0) {
      EXPECT_GT(zeros_from_small_deviates, 80);
    }
  }
}

TEST_F(InitTest, UniformRealSpansTheRangeWhicheverWayRound) {
  OvSetParameter("datatype", "real");
  OvSetParameter("datatype", "native_double");  // exact storage, so values can be checked exactly
  ASSERT_EQ(OvParams.init_minimum, -1.0);
  ASSERT_EQ(OvParams.init_maximum, 1.0);
  OvSetParameter("length", "300");
  struct Case {
    const char* lo;
    const char* hi;
  } cases[] = {{"-1.0", "1.0"}, {"2.0", "1.0"}};
  // The second case has its bounds swapped: from 2 to 1 the factor (hi - lo) is -1, and a draw of
  // 16384 gives 2 - 0.5 = 1.5.
  for (const Case& k : cases) {
    OvSetParameter("init_minimum", k.lo);
    OvSetParameter("init_maximum", k.hi);
    double lo = std::atof(k.lo), hi = std::atof(k.hi);
    OvSeedGenerator(8);
    OvChromosome* c = Make();
    Reference ref{8};
    for (int g = 0; g < 300; ++g) {
      double x = OvActions.datatype_get_real(c->bits, g);
      // Compared exactly, so the expression must keep the engine's order of operations.
      ASSERT_EQ(x, lo + ref.Next() * 0.000030517578125 * (hi - lo)) << g;
      ASSERT_GE(x, std::min(lo, hi));
      ASSERT_LE(x, std::max(lo, hi));
    }
  }
}

TEST_F(InitTest, RealInitialisersWriteRawValuesIgnoringScaleFactors) {
  OvSetParameter("datatype", "native_double");
  OvSetParameter("length", "4");
  // Equal bounds make each gene 0.5 whatever is drawn, so no replay is needed.
  OvSetParameter("init_minimum", "0.5");
  OvSetParameter("init_maximum", "0.5");
  OvChromosome* c = nullptr;
  {
    // In force during Make alone: the object ends with the block, before the values are read back.
    ovtest::ScaleFactors scaled({10, 10, 10, 10}, {5, 5, 5, 5});
    c = Make();
  }
  for (int g = 0; g < 4; ++g) EXPECT_EQ(OvActions.datatype_get_real(c->bits, g), 0.5);
}

TEST_F(InitTest, GaussianRealAddsTheMeanToTheDeviate) {
  OvSetParameter("datatype", "native_double");
  OvSetParameter("init", "gaussian");
  OvSetParameter("init_mean", "3.0");
  OvSetParameter("init_sd", "0.5");
  OvSetParameter("length", "51");
  OvSeedGenerator(9);
  ov_engine->random.normal_cached = 0;
  OvChromosome* c = Make();
  OvSeedGenerator(9);
  ov_engine->random.normal_cached = 0;
  for (int g = 0; g < 51; ++g) {
    // One deviate is drawn per turn of the loop, so the genes have to be checked in ascending
    // order.
    ASSERT_EQ(OvActions.datatype_get_real(c->bits, g), OvRandomGaussian(0.5) + 3.0) << g;
  }
}

TEST_F(InitTest, SymbolGenesTakeEveryValueBelowTheAlphabetWithEitherMethod) {
  OvSetParameter("datatype", "symbol");
  OvSetParameter("length", "300");
  // Both slots hold the same function, which is why the two methods below must give the same genes
  // from the same seed.
  ASSERT_EQ(OvActions.datatype_init_uniform, &OvInitSymbol);
  ASSERT_EQ(OvActions.datatype_init_gaussian, &OvInitSymbol);
  for (const char* method : {"uniform", "gaussian"}) {
    OvSetParameter("init", method);
    OvSeedGenerator(21);
    OvChromosome* c = Make();
    Reference ref{21};
    std::set<int> seen;
    for (int g = 0; g < 300; ++g) {
      int v = OvActions.get_gene_integer(c->bits, g);
      // Three symbols by default: draws 0 to 10922 give 0, 10923 to 21845 give 1, and the rest
      // give 2.
      ASSERT_EQ(v, static_cast<int>(ref.Next() * 0.000030517578125 * 3)) << method;
      seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2})) << method;
  }
}

}  // namespace
