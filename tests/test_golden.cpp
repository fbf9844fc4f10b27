// Recorded outputs of fixed-seed runs: every run must reproduce its output file byte for byte.
//
// The recorded files live in tests/golden/ as NAME.golden (not .ovl, which git ignores). To record
// them again after an intended change of results, run this test with OVELO_GOLDEN_RECORD=1 in the
// environment and review the diff.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/genes.h"
#include "support.h"

namespace {

// Taken from the path the compiler was given for this source, so recordings are read from and
// written to the source tree: "/x/tests/test_golden.cpp" gives "/x/tests/golden". A relative
// __FILE__ resolves against the working directory of the test process, which stays as it was
// because RunCase changes directory in the child alone.
std::string GoldenDirectory() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/golden";
}

// Fitness functions with few ties, so that ranks, tournaments and conditions all have work to do.
int WeightedOnes(OvChromosome* c, double* fitness) {
  // Starting at 1 keeps the fitness positive even for a chromosome of zeros.
  double sum = 1.0;
  // Weights repeat 1 to 7 along the chromosome. With 24 bits all set the sum is 3 * 28 + 1 + 2 + 3
  // + 1 = 91, so the target of 70 in bit_fitness_target_stop lies below the maximum.
  for (int p = 0; p < c->length; ++p) sum += OvBitGet(c->bits, p) * (1 + p % 7);
  *fitness = sum;
  return 0;
}

using ovtest::NearThree;

// Squared distance from 3: smaller is better, for the reversed normalisations.
int DistanceFromThree(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    // Reading through the action slot lets one function score the integer, real and symbol cases
    // alike.
    double d = OvActions.get_gene_real(c->bits, g) - 3.0;
    sum += d * d;
  }
  *fitness = sum;
  return 0;
}

// Counts the genes that follow the pattern 0, 1, 2, 3, 4, 0, 1 and so on, plus one. The symbol
// case that uses it has an alphabet of 5, so each wanted value can occur and 20 genes score at
// most 21.
int SymbolPattern(OvChromosome* c, double* fitness) {
  int matches = 1;
  for (int g = 0; g < OvGeneCount(c); ++g) matches += OvActions.get_gene_integer(c->bits, g) == g % 5;
  *fitness = matches;
  return 0;
}

// One recorded run. The name also serves as output file name, recording name and gtest parameter
// name, so it must be unique and hold letters, digits and underscores alone.
struct GoldenCase {
  const char* name;
  OvEvaluateFn fitness;
  // Names and values alternate, so the count must be even. The list is appended after kCommon,
  // which lets a case give a name such as "generations" a second time.
  std::vector<const char*> settings;  // name/value pairs
};

// Settings shared by every case: a small pool, a short run, and every report on.
const std::vector<const char*> kCommon = {"population", "16", "generations", "12", "seed", "11",
                                          "report_final_pool", "on", "report_diversity", "on"};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of GoldenCase;
// without it failure messages would show the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Each entry combines several settings in one run. The reversed normalisations are paired with
// DistanceFromThree, where small is good. Changing the name of an entry detaches it from its
// recording, and changing its settings calls for recording it again.
const std::vector<GoldenCase> kCases = {
    {"bit_defaults", WeightedOnes, {"datatype", "bit", "length", "40"}},
    {"bit_integral_uniform_scale", WeightedOnes,
     {"length", "37", "selection", "integral", "crossover", "uniform", "normalisation", "scale",
      "replacement", "ranked", "report_every_pool", "on", "generations", "4"}},
    {"bit_uniform_selection_no_crossover", WeightedOnes,
     {"length", "30", "selection", "uniform", "crossover_rate", "0", "elitism", "off",
      "replacement_rate_type", "absolute", "replacement_rate", "7", "normalisation", "mean_scale"}},
    {"bit_tournament_twopoint_per_gene", WeightedOnes,
     {"length", "45", "selection", "tournament", "selection_tournament_size", "3", "crossover", "twopoint",
      "mutation_rate_type_invert", "per_gene", "mutation_rate_invert", "0.05", "normalisation", "rank_linear",
      "replacement", "crowding", "bias", "1.5"}},
    {"bit_npoint_absolute_kept", WeightedOnes,
     {"length", "50", "crossover", "npoint", "crossover_points", "4", "replacement_rate_type",
      "absolute_kept", "replacement_rate", "5", "normalisation", "rank_geometric", "bias", "0.3",
      "replacement", "parental", "report_interval", "3"}},
    {"bit_mixed_crossover_rates", WeightedOnes,
     {"length", "33", "crossover_rate_uniform", "0.5", "crossover_rate_twopoint", "0.4", "normalisation",
      "invert", "replacement_condition", "if_improved", "population", "15"}},
    {"integer_step_reverse_tournament", DistanceFromThree,
     {"datatype", "integer", "integer_size", "6", "length", "8", "mutation", "step", "mutation_rate", "2",
      "normalisation", "reverse", "selection", "tournament", "replacement", "tournament",
      "replacement_tournament_size", "3", "init_minimum", "-10", "init_maximum", "10"}},
    {"unsigned_uniform_reverse_scale", DistanceFromThree,
     {"datatype", "unsigned_integer", "integer_size", "5", "length", "6", "mutation", "uniform",
      "mutation_size", "2", "normalisation", "reverse_scale", "replacement", "ranked", "init_maximum", "20"}},
    {"real_gaussian_reverse_mean_scale", DistanceFromThree,
     {"datatype", "real", "length", "5", "mutation", "gaussian", "mutation_rate", "1.5", "mutation_size",
      "0.5", "mutation_decay_rate", "0.9", "normalisation", "reverse_mean_scale", "init", "gaussian",
      "init_mean", "1", "init_sd", "2", "crossover", "uniform", "crossover_rate", "0.8"}},
    {"real_annealed_reverse_rank_linear", DistanceFromThree,
     {"datatype", "real", "real_mantissa", "10", "real_exponent", "6", "length", "4", "normalisation",
      "reverse_rank_linear", "replacement_condition", "annealed", "annealing_temperature", "5",
      "selection", "integral", "init_minimum", "-4", "init_maximum", "8"}},
    {"symbol_reinit_rank_geometric", SymbolPattern,
     {"datatype", "symbol", "alphabet_size", "5", "length", "20", "mutation", "reinit", "mutation_rate",
      "2", "normalisation", "rank_geometric", "selection", "tournament", "replacement", "crowding"}},
    {"symbol_reverse_rank_geometric", DistanceFromThree,
     {"datatype", "symbol", "alphabet_size", "7", "length", "12", "normalisation", "reverse_rank_geometric",
      "bias", "0.6", "crossover", "twopoint", "selection", "uniform"}},
    {"native_double_gaussian_init", NearThree,
     {"datatype", "native_double", "length", "3", "init", "gaussian", "init_sd", "3", "mutation",
      "gaussian", "mutation_size", "0.3", "normalisation", "scale", "report_pool_ranked", "on"}},
    {"native_short_step", NearThree,
     {"datatype", "native_short", "length", "4", "mutation", "step", "mutation_rate", "1", "mutation_size",
      "2", "init_minimum", "-20", "init_maximum", "20", "replacement", "parental"}},
    {"native_float_reevaluate", NearThree,
     {"datatype", "native_float", "length", "3", "reevaluate", "on", "init_minimum", "0", "init_maximum",
      "6", "replacement_rate", "0.5"}},
    {"bit_roulette_large_pool", WeightedOnes, {"length", "24", "population", "300", "generations", "5"}},
    // Geometric ranks give most members tiny shares, so many fall into one roulette bucket.
    {"bit_roulette_skewed_large_pool", WeightedOnes,
     {"length", "16", "population", "400", "generations", "4", "normalisation", "rank_geometric", "bias",
      "0.5", "crossover", "twopoint"}},
    {"bit_integral_large_pool", WeightedOnes,
     {"length", "20", "population", "200", "generations", "5", "selection", "integral", "normalisation",
      "rank_linear", "bias", "1.8"}},
    {"bit_fitness_target_stop", WeightedOnes,
     {"length", "24", "stop", "fitness_target", "fitness_target", "70", "stop_generations", "on",
      "generations", "200"}},
};

using ovtest::ReadFile;

// Runs one case in a child process, so that the settings of one case never leak into the next,
// and returns the output file it wrote.
std::string RunCase(const GoldenCase& c, const std::string& directory) {
  // The parent's view of the file; the child reaches the same file by its bare name after changing
  // directory.
  std::string file = directory + "/" + c.name + ".ovl";
  // Text still buffered at the fork would be copied into the child and written twice, once by each
  // process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // With the scratch folder as working directory, the output file setting can be a bare name,
    // and a path that may differ from run to run stays out of the arguments. Exit codes 3 and 4
    // tell a failed chdir from a failed reopening.
    if (chdir(directory.c_str()) != 0) _exit(3);
    std::string output = std::string(c.name) + ".ovl";
    // The first entry stands where a program name would; the name/value pairs follow it.
    std::vector<const char*> argv = {"golden"};
    argv.insert(argv.end(), kCommon.begin(), kCommon.end());
    argv.insert(argv.end(), c.settings.begin(), c.settings.end());
    argv.push_back("output_file");
    // The pointer is borrowed from the local string, which has to stay unchanged and alive through
    // OvRun.
    argv.push_back(output.c_str());
    OvActions.evaluate = c.fitness;
    OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
    // The listing rounds fitness to a few digits; the exact bits and values go after it.
    OvCloseOutputFile();
    // Appending after the engine has closed its own stream puts the exact pool behind the complete
    // listing instead of in the middle of buffered text.
    std::FILE* raw = std::fopen(output.c_str(), "a");
    if (raw == nullptr) _exit(4);
    std::fprintf(raw, "# Exact pool\n");
    // Has to come before the pool is freed below, since it prints the pool's contents.
    std::fputs(ovtest::ExactPool().c_str(), raw);
    std::fclose(raw);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvCloseOutputFile();
    std::fflush(nullptr);
    // _exit leaves out exit handlers and static destructors, which belong to the parent's gtest
    // run. It does not flush stdio either, hence the fflush just before.
    _exit(0);
  }
  int status = 0;
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
  // function returns a string.
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  // A child killed by a signal fails the WIFEXITED half, so a crash is reported as well as a
  // nonzero exit code.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": run ended with status " << status;
  return ReadFile(file);
}

// gtest builds a new fixture for each parameter, so each case has a scratch_ object of its own.
class Golden : public ::testing::TestWithParam<GoldenCase> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_FALSE(scratch_.path.empty());
    directory_ = scratch_.path;
  }
  ovtest::ScratchFolder scratch_{"ovelo_golden"};
  std::string directory_;
};

TEST_P(Golden, OutputFileMatchesTheRecordedOne) {
  const GoldenCase& c = GetParam();
  std::string output = RunCase(c, directory_);
  // Checked ahead of the recording branch, so that a run without output can't overwrite a good
  // recording with an empty file.
  ASSERT_FALSE(output.empty()) << c.name << " wrote no output";
  std::string golden_path = GoldenDirectory() + "/" + c.name + ".golden";
  const char* record = std::getenv("OVELO_GOLDEN_RECORD");
  if (record != nullptr && std::string(record) == "1") {
    // Binary mode keeps the bytes as they are. The temporary stream is closed at the end of the
    // statement.
    std::ofstream(golden_path, std::ios::binary) << output;
    // Ends the test here and marks it skipped, so that a recording run isn't mistaken for a passed
    // comparison.
    GTEST_SKIP() << "recorded " << golden_path;
  }
  std::string golden = ReadFile(golden_path);
  // A new case without a recording fails here instead of passing unnoticed.
  ASSERT_FALSE(golden.empty()) << "no recorded output at " << golden_path;
  if (output == golden) return;
  // Point at the first line that differs rather than printing two whole files.
  std::istringstream got(output), want(golden);
  std::string a, b;
  int line = 1;
  while (true) {
    // Both streams advance before either result is looked at, which keeps them on the same line
    // number.
    bool more_a = static_cast<bool>(std::getline(got, a));
    bool more_b = static_cast<bool>(std::getline(want, b));
    // Reached when all lines agree but the bytes don't, as when one text lacks the final newline.
    if (!more_a && !more_b) break;
    // Comparing the text alone would miss an output that ends where the other still has an empty
    // line.
    if (a != b || more_a != more_b) break;
    ++line;
  }
  ADD_FAILURE() << c.name << ": output differs from " << golden_path << " first at line " << line
                << "\n  recorded: " << b << "\n  produced: " << a;
}

// The case name becomes the last part of the test name, as in
// Runs/Golden.OutputFileMatchesTheRecordedOne/bit_defaults, so a single case can be picked with a
// gtest filter.
INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
