// Bounds per gene: every datatype and operator keeps genes inside them; bad lists are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "operators/bounds.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/genes.h"
#include "support.h"

namespace {

struct Fatal {
  std::string text;
};
int ThrowFatal(const char* text) { throw Fatal{text}; }

// Pushes even genes up and odd genes down, so that selection drives genes out through both bounds.
int Outward(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    double x = OvActions.get_gene_real(c->bits, g);
    if (!std::isfinite(x)) x = 0.0;
    sum += g % 2 == 0 ? x : -x;
  }
  *fitness = sum;
  return 0;
}

// The bounds under test, as get_gene_real reads genes; checked by the hooks below.
std::vector<double> lower, upper;
long long genes_checked = 0;
long long genes_outside = 0;
long long genes_at_a_bound = 0;
std::string first_outside;

void CheckChromosome(const OvChromosome* c, const char* where) {
  for (int g = 0; g < OvGeneCount(c); ++g) {
    const double l = lower[lower.size() == 1 ? 0 : g];
    const double u = upper[upper.size() == 1 ? 0 : g];
    const double x = OvActions.get_gene_real(c->bits, g);
    ++genes_checked;
    if (!(x >= l && x <= u)) {
      if (genes_outside++ == 0) {
        first_outside = std::string(where) + ": gene " + std::to_string(g) + " reads " + std::to_string(x);
      }
    }
    // Within one step of the code of a bound: the clamp had work to do.
    if (std::fabs(x - l) <= 1e-2 * (1.0 + std::fabs(l)) || std::fabs(x - u) <= 1e-2 * (1.0 + std::fabs(u))) {
      ++genes_at_a_bound;
    }
  }
}

int CheckPool() {
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) CheckChromosome(ov_engine->pool.current_pool->members[i].chromosome, "member");
  return 0;
}

int CheckPoolAndChildren() {
  CheckPool();
  for (int i = 0; i < OvActions.child_count(0) && i < ov_engine->pool.children_capacity; ++i) {
    CheckChromosome(ov_engine->pool.children[i].chromosome, "child");
  }
  return 0;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t used = 0;
    values.push_back(std::stod(text.substr(pos), &used));
    pos += used;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',')) ++pos;
  }
  return values;
}

class Bounds : public ovtest::EngineFixture {
 protected:
  void TearDown() override {
    ovtest::EngineFixture::TearDown();
  }
  // One run with these settings after the fitness and hooks are in place; the output file is off.
  void Run(std::vector<std::string> settings, OvEvaluateFn fitness = Outward) {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvActions.evaluate = fitness;
    // Settings first, so that a leading "load" stays the first argument.
    std::vector<std::string> all = {"tarnel"};
    all.insert(all.end(), settings.begin(), settings.end());
    all.insert(all.end(), {"first_generation", "0", "file_output", "off"});
    std::vector<const char*> argv;
    for (const std::string& s : all) argv.push_back(s.c_str());
    OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
  }
  std::string FatalOf(std::vector<std::string> settings) {
    OvActions.fatal_error = ThrowFatal;
    std::string text;
    try {
      Run(settings);
    } catch (const Fatal& fatal) {
      text = fatal.text;
    }
    OvActions.fatal_error = OvDefaultActions.fatal_error;
    return text;
  }
  std::vector<unsigned char> PoolBytes() {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
      const OvChromosome* c = ov_engine->pool.current_pool->members[i].chromosome;
      bytes.insert(bytes.end(), c->bits, c->bits + OvStringBytes(c->length));
    }
    return bytes;
  }
};

struct DatatypeCase {
  const char* datatype;
  const char* lower;  // six genes
  const char* upper;
  const char* size;   // mutation size: large enough to carry genes well past the bounds
};

const DatatypeCase datatype_cases[] = {
    {"bit", "0 1 0 0 0 1", "1 1 0 1 1 1", "1"},
    {"integer", "-5 0 3 -100 -7.5 -2", "5 2 9.9 -90 7.5 2", "40"},
    {"unsigned_integer", "0 10 3 100 2.5 0", "4 20 9 200 7.5 1", "40"},
    {"real", "-5.12 0.1 -3 2 -0.3 -1000", "5.12 0.2 -2.5 7.5 0.3 1000", "20"},
    {"symbol", "0 1 0 2 1 0", "1 2 0 2 2 0", "1"},
    {"native_char", "-100 0 5 -128 -3 100", "100 1 50 -120 3 127", "60"},
    {"native_unsigned_char", "0 10 200 0 7 100", "5 20 255 255 9 101", "60"},
    {"native_short", "-1000 0 5 -32768 -3 30000", "1000 1 50 -32000 3 32767", "900"},
    {"native_unsigned_short", "0 10 60000 0 7 100", "5 20 65535 65535 9 101", "900"},
    {"native_int", "-1e6 0 5 -2147483648 -3 2e9", "1e6 1 50 -2e9 3 2147483647", "1e7"},
    {"native_unsigned_int", "0 10 3e9 0 7 100", "5 20 4294967295 4294967295 9 101", "1e7"},
    {"native_float", "-5.12 0.1 -3 2 -1e30 1e-3", "5.12 0.2 -2.5 7.5 1e30 2e-3", "20"},
    {"native_double", "-5.12 0.1 -3 2 -1e300 1e-300", "5.12 0.2 -2.5 7.5 1e300 2e-300", "20"},
};

const char* const mutations[] = {"invert", "reinit", "step", "uniform", "gaussian"};

// Every gene of every member and child lies within its bounds after initialisation and after
// each generation's crossover and mutation, for every datatype and mutation operator, with all
// four crossover operators acting on every pair and both initialisers.
TEST_F(Bounds, EveryDatatypeAndOperatorKeepsGenesWithinBounds) {
  OvActions.start_run = CheckPool;
  OvActions.end_generation = CheckPoolAndChildren;
  for (const DatatypeCase& d : datatype_cases) {
    for (const char* mutation : mutations) {
      for (const char* init : {"uniform", "gaussian"}) {
        SCOPED_TRACE(std::string(d.datatype) + " / " + mutation + " / " + init);
        lower = Numbers(d.lower);
        upper = Numbers(d.upper);
        genes_checked = genes_outside = genes_at_a_bound = 0;
        first_outside.clear();
        Run({"datatype", d.datatype, "length", "6", "population", "16", "generations", "40", "seed", "11",
             "selection", "tournament", "init", init, "init_sd", "1000", "mutation", mutation,
             "mutation_rate_type", "per_gene", "mutation_rate", "0.5", "mutation_size", d.size,
             "crossover_rate_uniform", "0.5", "crossover_rate_onepoint", "0.5", "crossover_rate_twopoint", "0.5",
             "crossover_rate_npoint", "0.5", "lower_bounds", d.lower, "upper_bounds", d.upper});
        EXPECT_EQ(genes_outside, 0) << first_outside;
        EXPECT_GE(genes_checked, 6LL * (16 + 40 * 16));
        // The fitness drives genes out, so the bounds were met, not merely never reached.
        EXPECT_GT(genes_at_a_bound, genes_checked / 10);
        // The returned best, as the host reads it.
        for (int g = 0; g < 6; ++g) {
          double x = OvActions.get_gene_real(ov_engine->pool.current_pool->best->chromosome->bits, g);
          EXPECT_GE(x, lower[g]);
          EXPECT_LE(x, upper[g]);
        }
      }
    }
  }
}

// Bounds apply to the values get_gene_real gives, scale factors included (a negative factor turns
// the raw range round); one value serves every gene.
TEST_F(Bounds, BoundsApplyThroughScaleFactors) {
  std::string path = File("scaled.cfg",
                          "# Ovelo v1.0 ScaleFactors\n\nno_factors 3\n-2\t1\n0.5\t10\n4\t0\n");
  OvActions.start_run = CheckPool;
  OvActions.end_generation = CheckPoolAndChildren;
  const char* datatypes[] = {"real", "integer", "native_double"};
  for (const char* datatype : datatypes) {
    SCOPED_TRACE(datatype);
    lower = {-3.0};
    upper = {4.0};
    genes_checked = genes_outside = 0;
    first_outside.clear();
    Run({"load", path, "datatype", datatype, "length", "5", "population", "12", "generations", "30",
         "selection", "tournament", "mutation_size", "8", "lower_bounds", "-3", "upper_bounds", "4"});
    EXPECT_EQ(genes_outside, 0) << first_outside;
    EXPECT_GT(genes_checked, 0);
  }
  // Gene 0 reads -2 x raw + 1: its raw values run from -1.5 to 2.
  EXPECT_EQ(OvBoundLow(0), -1.5);
  EXPECT_EQ(OvBoundHigh(0), 2.0);
}

// The raw ends are values the coding holds that read within the bounds: the real code truncates
// toward zero, so a positive lower bound moves up to the next value it can hold.
TEST_F(Bounds, RawEndsAreHeldValuesInsideTheBounds) {
  Run({"datatype", "real", "length", "2", "generations", "0", "lower_bounds", "0.1, -5.12",
       "upper_bounds", "0.2,5.12"});
  ASSERT_TRUE(ov_engine->bounds.in_force);
  // 0.1 is held as 0.099609375 (102/128 x 2^-3); the next value up is 103/128 x 2^-3.
  EXPECT_EQ(OvBoundLow(0), 103.0 / 1024.0);
  EXPECT_EQ(OvBoundHigh(0), 102.0 / 512.0);
  EXPECT_EQ(OvBoundLow(1), -81.0 / 16.0);
  EXPECT_EQ(OvBoundHigh(1), 81.0 / 16.0);
  Run({"datatype", "integer", "length", "2", "generations", "0", "lower_bounds", "-2.5 3", "upper_bounds",
       "2.5 1e9"});
  EXPECT_EQ(OvBoundLow(0), -2.0);
  EXPECT_EQ(OvBoundHigh(0), 2.0);
  EXPECT_EQ(OvBoundLow(1), 3.0);
  EXPECT_EQ(OvBoundHigh(1), 127.0);  // the 8-bit code's largest
}

TEST_F(Bounds, ListsThatCannotBeKeptAreFatalAndNameTheParameter) {
  struct Case {
    std::vector<std::string> settings;
    std::string message;
  } cases[] = {
      {{"lower_bounds", "0 0 0", "upper_bounds", "1"},
       "Parameter lower_bounds has 3 values; give one for all genes or one per gene (length is 10)"},
      {{"lower_bounds", "0", "upper_bounds", "1 2"},
       "Parameter upper_bounds has 2 values; give one for all genes or one per gene (length is 10)"},
      {{"lower_bounds", "0", "upper_bounds", "1 2 x"},
       "Parameter upper_bounds: \"x\" is not a number; give numbers separated by blanks or commas"},
      {{"lower_bounds", "0;1", "upper_bounds", "1"},
       "Parameter lower_bounds: \"0;1\" is not a number; give numbers separated by blanks or commas"},
      {{"lower_bounds", "inf", "upper_bounds", "1"},
       "Parameter lower_bounds: value 1 (inf) is not a bound; give a finite number, or -Inf for none on that side"},
      {{"lower_bounds", "0", "upper_bounds", "-1e999"},
       "Parameter upper_bounds: value 1 (-1e999) is not a bound; give a finite number, or Inf for none on that side"},
      {{"lower_bounds", "0", "upper_bounds", "nan"},
       "Parameter upper_bounds: value 1 (nan) is not a bound; give a finite number, or Inf for none on that side"},
      {{"lower_bounds", "0 0 0 0 0 0 0 0 0 NaN"},
       "Parameter lower_bounds: value 10 (NaN) is not a bound; give a finite number, or -Inf for none on that side"},
      {{"lower_bounds", ",", "upper_bounds", "1"}, "Parameter lower_bounds holds no number"},
      {{"length", "3", "lower_bounds", "0 2 0", "upper_bounds", "1 1 1"},
       "Gene 2: lower_bounds 2 is above upper_bounds 1"},
      {{"datatype", "integer", "length", "2", "lower_bounds", "0 0.2", "upper_bounds", "1 0.8"},
       "Gene 2: datatype integer holds no value from lower_bounds 0.2 to upper_bounds 0.8"},
      {{"lower_bounds", "0.2", "upper_bounds", "0.8"},
       "Gene 1: datatype bit holds no value from lower_bounds 0.2 to upper_bounds 0.8"},
      {{"datatype", "native_char", "lower_bounds", "200", "upper_bounds", "300"},
       "Gene 1: datatype native_char holds no value from lower_bounds 200 to upper_bounds 300"},
      {{"datatype", "real", "lower_bounds", "0.1", "upper_bounds", "0.1001"},
       "Gene 1: datatype real holds no value from lower_bounds 0.1 to upper_bounds 0.1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from unset bounds, as the settings of one run stay for the next.
    OvSetParameter("lower_bounds", "");
    OvSetParameter("upper_bounds", "");
    std::vector<std::string> settings = {"datatype", "bit", "length", "10"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    EXPECT_EQ(FatalOf(settings), c.message);
  }
  // A list that fits the length is taken, commas, blanks and line ends alike.
  OvSetParameter("lower_bounds", "");
  OvSetParameter("upper_bounds", "");
  EXPECT_EQ(FatalOf({"length", "3", "lower_bounds", " 0,\t0 ,0\n", "upper_bounds", "1,,1 1"}), "");
  EXPECT_TRUE(ov_engine->bounds.in_force);
}

// Either list alone, or an infinity on a list's own side, leaves that side of the gene open: genes
// stay within the sides given, and the first pool is spread over the gene's initialisation range
// slid inside the bound it has, not piled on the bound.
TEST_F(Bounds, OneSidedBoundsKeepTheSideGivenAndSpreadTheFirstPool) {
  struct Case {
    const char* datatype;
    std::vector<std::string> settings;
    std::vector<double> lower, upper;  // per gene, for the checks
    double first_low, first_high;      // where gene 0 of the first pool lies
  } cases[] = {
      {"native_double", {"lower_bounds", "100"}, {100}, {INFINITY}, 100, 102},
      {"native_double", {"lower_bounds", "100", "upper_bounds", "inf"}, {100}, {INFINITY}, 100, 102},
      {"native_double", {"upper_bounds", "-50"}, {-INFINITY}, {-50}, -52, -50},
      {"native_double", {"lower_bounds", "0.5"}, {0.5}, {INFINITY}, 0.5, 1},
      {"native_double", {"lower_bounds", "-inf 3 -inf", "upper_bounds", "-7 inf inf"}, {-INFINITY, 3, -INFINITY},
       {-7, INFINITY, INFINITY}, -9, -7},
      {"real", {"lower_bounds", "2"}, {2}, {INFINITY}, 2, 4},
      {"integer", {"init_minimum", "-3", "init_maximum", "3", "lower_bounds", "20"}, {20}, {INFINITY}, 20, 26},
      {"native_int", {"init_minimum", "-3", "init_maximum", "3", "upper_bounds", "-20"}, {-INFINITY}, {-20}, -26,
       -20},
  };
  OvActions.end_generation = CheckPoolAndChildren;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datatype) + " " + c.settings[0] + " " + c.settings[1]);
    OvSetParameter("lower_bounds", "");
    OvSetParameter("upper_bounds", "");
    OvSetParameter("init_minimum", "0");
    OvSetParameter("init_maximum", "0");
    lower = c.lower;
    upper = c.upper;
    genes_checked = genes_outside = 0;
    first_outside.clear();
    double first_min = INFINITY, first_max = -INFINITY;
    std::vector<std::string> settings = {"datatype", c.datatype, "length", "3", "population", "30", "generations",
                                         "0",        "seed",     "5"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    EXPECT_EQ(FatalOf(settings), "");
    ASSERT_TRUE(ov_engine->bounds.in_force);
    for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
      const double x = OvActions.get_gene_real(ov_engine->pool.current_pool->members[i].chromosome->bits, 0);
      first_min = std::fmin(first_min, x);
      first_max = std::fmax(first_max, x);
    }
    EXPECT_GE(first_min, c.first_low);
    EXPECT_LE(first_max, c.first_high);
    EXPECT_GT(first_max - first_min, 0.3 * (c.first_high - c.first_low));
    CheckPool();
    settings[7] = "30";
    settings.insert(settings.end(), {"mutation", "gaussian", "mutation_size", "5", "selection", "tournament"});
    EXPECT_EQ(FatalOf(settings), "");
    EXPECT_EQ(genes_outside, 0) << first_outside;
    EXPECT_GT(genes_checked, 0);
  }
  // Open on every side: no bounds, the run the lists were never set for.
  OvSetParameter("lower_bounds", "");
  OvSetParameter("upper_bounds", "");
  const std::vector<std::string> settings = {"datatype", "native_double", "length", "3", "generations", "5",
                                             "seed",     "5",             "mutation", "gaussian"};
  Run(settings);
  const std::vector<unsigned char> unbounded = PoolBytes();
  std::vector<std::string> open = settings;
  open.insert(open.end(), {"lower_bounds", "-inf", "upper_bounds", "inf inf inf"});
  Run(open);
  EXPECT_FALSE(ov_engine->bounds.in_force);
  EXPECT_EQ(PoolBytes(), unbounded);
}

TEST_F(Bounds, ScaleFactorThatLeavesNoValueIsFatal) {
  std::string path = File("flat.cfg", "# Ovelo v1.0 ScaleFactors\n\nno_factors 2\n1\t0\n0\t7\n");
  EXPECT_EQ(FatalOf({"load", path, "datatype", "real", "length", "2", "lower_bounds", "-1", "upper_bounds", "1"}),
            "Gene 2: datatype real holds no value from lower_bounds -1 to upper_bounds 1 once its scale factor and "
            "offset are applied");
}

// With bounds unset (never set, or set back to blank) a run is what it was: the same pool, and a
// Configuration section without the two lines. Set, the line quotes the list so that an output
// file read back as input gives the whole list again.
TEST_F(Bounds, UnsetBoundsChangeNothingAndSetOnesAreListedQuoted) {
  const std::vector<std::string> settings = {"datatype", "real", "length", "6", "generations", "25", "seed", "4"};
  Run(settings);
  const std::vector<unsigned char> before = PoolBytes();
  const std::string report_before = ovtest::Report();
  EXPECT_FALSE(ov_engine->bounds.in_force);

  std::vector<std::string> bounded = settings;
  bounded.insert(bounded.end(), {"lower_bounds", "-0.5 -1 -1 -1 -1 -1", "upper_bounds", "0.25"});
  ovtest::Report().clear();
  Run(bounded);
  EXPECT_TRUE(ov_engine->bounds.in_force);
  EXPECT_NE(PoolBytes(), before);
  EXPECT_NE(ovtest::Report().find(std::string(18, ' ') + "lower_bounds  \"-0.5 -1 -1 -1 -1 -1\"\n"),
            std::string::npos);
  EXPECT_NE(ovtest::Report().find(std::string(18, ' ') + "upper_bounds  \"0.25\"\n"), std::string::npos);

  std::vector<std::string> unset = settings;
  unset.insert(unset.end(), {"lower_bounds", "", "upper_bounds", " "});
  ovtest::Report().clear();
  Run(unset);
  EXPECT_FALSE(ov_engine->bounds.in_force);
  EXPECT_EQ(PoolBytes(), before);
  EXPECT_EQ(ovtest::Report(), report_before);
  EXPECT_EQ(ovtest::Report().find("_bounds"), std::string::npos);

  // The quoted line read back as a configuration line.
  std::string path = File("again.cfg", std::string(18, ' ') + "lower_bounds  \"-0.5 -1 -1 -1 -1 -1\"\n");
  Run({"load", path, "upper_bounds", "0.25", "datatype", "real", "length", "6", "generations", "0"});
  EXPECT_STREQ(OvParams.lower_bounds, "-0.5 -1 -1 -1 -1 -1");
  EXPECT_EQ(OvBoundLow(0), -0.5);
  EXPECT_EQ(OvBoundLow(1), -1.0);
}

// A pool loaded from a file, or kept from the run before, starts the run within the bounds.
TEST_F(Bounds, AKeptPoolIsBroughtWithinBounds) {
  lower = {-0.25};
  upper = {0.25};
  Run({"datatype", "real", "length", "6", "generations", "5", "mutation_size", "3"});
  genes_checked = genes_outside = 0;
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) CheckChromosome(ov_engine->pool.current_pool->members[i].chromosome, "before");
  EXPECT_GT(genes_outside, 0);  // the unbounded run left genes outside
  // A second run on the same pool: the library keeps a pool that was not freed.
  OvActions.evaluate = Outward;
  OvActions.start_run = CheckPool;
  genes_checked = genes_outside = 0;
  const char* argv[] = {"tarnel", "generations", "0", "lower_bounds", "-0.25", "upper_bounds", "0.25"};
  OvRun(nullptr, 7, argv);
  EXPECT_EQ(genes_checked, 6 * ov_engine->pool.current_pool->size);
  EXPECT_EQ(genes_outside, 0) << first_outside;
}

// Uniform initialisation draws across each gene's bounds, not within the init range (-1 to 1 for
// reals), so the first pool covers the whole space the bounds allow.
TEST_F(Bounds, UniformInitialisationSpansTheBounds) {
  Run({"datatype", "real", "length", "1", "population", "400", "generations", "0", "lower_bounds", "-5.12",
       "upper_bounds", "5.12"});
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    const double x = OvActions.get_gene_real(ov_engine->pool.current_pool->members[i].chromosome->bits, 0);
    lo = std::fmin(lo, x);
    hi = std::fmax(hi, x);
  }
  EXPECT_LT(lo, -4.5);
  EXPECT_GT(hi, 4.5);
  Run({"datatype", "integer", "length", "1", "population", "400", "generations", "0", "lower_bounds", "50",
       "upper_bounds", "60"});
  std::vector<int> seen(11, 0);
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    const int v = OvActions.get_gene_integer(ov_engine->pool.current_pool->members[i].chromosome->bits, 0);
    ASSERT_GE(v, 50);
    ASSERT_LE(v, 60);
    ++seen[v - 50];
  }
  for (int k = 0; k <= 10; ++k) EXPECT_GT(seen[k], 0) << 50 + k;
}


// whole_genes: the genes listed hold whole numbers within their bounds in every member and child,
// with or without bounds; the others stay free. Bad lists are fatal and name the parameter or gene.
long long whole_off = 0;
long long free_fractional = 0;
bool whole_children = false;  // the children hold this generation's brood (not at the run's start)
int CheckWhole() {
  const int members = ov_engine->pool.current_pool->size;
  const int children = whole_children ? OvActions.child_count(0) : 0;
  whole_children = true;
  for (int i = 0; i < members + children; ++i) {
    if (i >= members && i - members >= ov_engine->pool.children_capacity) break;
    const OvChromosome* c = i < members ? ov_engine->pool.current_pool->members[i].chromosome
                                        : ov_engine->pool.children[i - members].chromosome;
    for (int g = 0; g < OvGeneCount(c); ++g) {
      const double x = OvActions.get_gene_real(c->bits, g);
      const bool whole = g == 0 || g == 2;
      if (whole && (x != std::round(x) || x < lower[g] || x > upper[g])) ++whole_off;
      if (!whole && x != std::round(x)) ++free_fractional;
    }
  }
  return 0;
}

TEST_F(Bounds, WholeGenesHoldWholeNumbersWithinTheirBounds) {
  OvActions.start_run = CheckWhole;
  OvActions.end_generation = CheckWhole;
  const struct {
    const char* lower;
    const char* upper;
    std::vector<double> low, high;
  } cases[] = {
      {"0.5 -3 -2.5", "4.5 3 2.5", {1, -3, -2}, {4, 3, 2}},
      {"", "", {-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}},
      {"-inf", "7.9", {-1e300, -1e300, -1e300}, {7, 7.9, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " / " + c.upper);
    lower = c.low;
    upper = c.high;
    whole_off = free_fractional = 0;
    whole_children = false;
    std::vector<std::string> settings = {"datatype", "native_double", "length", "3", "population", "16",
                                         "generations", "30", "seed", "5", "selection", "tournament",
                                         "mutation", "gaussian", "mutation_size", "2", "init_minimum", "-5",
                                         "init_maximum", "5", "whole_genes", "1, 3"};
    if (*c.lower != '\0') settings.insert(settings.end(), {"lower_bounds", c.lower, "upper_bounds", c.upper});
    Run(settings);
    EXPECT_EQ(whole_off, 0);
    EXPECT_GT(free_fractional, 0);
  }
  EXPECT_EQ(FatalOf({"datatype", "native_double", "length", "3", "whole_genes", "4"}),
            "Parameter whole_genes: \"4\" is not a gene number; give numbers from 1 to 3 (length) separated by blanks "
            "or commas");
  EXPECT_EQ(FatalOf({"datatype", "native_double", "length", "3", "whole_genes", "1.5"}),
            "Parameter whole_genes: \"1.5\" is not a gene number; give numbers from 1 to 3 (length) separated by "
            "blanks or commas");
  EXPECT_EQ(FatalOf({"datatype", "native_double", "length", "3", "whole_genes", "2", "lower_bounds", "0.2",
                     "upper_bounds", "0.8"}),
            "Gene 2 is in whole_genes but holds no whole number from lower_bounds 0.2 to upper_bounds 0.8");
}

}  // namespace
