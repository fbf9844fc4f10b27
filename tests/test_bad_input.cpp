// Settings, fitness values and input files that could crash, hang or corrupt a run: each gives a
// clear warning and the run ends normally, or a fatal error ends the process with its message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string kMax = std::to_string(INT_MAX);

int CountOnes(OvChromosome* c, double* fitness) {
  int ones = 0;
  for (int i = 0; i < c->length; ++i) ones += OvBitGet(c->bits, i);
  *fitness = ones;
  return 0;
}

// Fitness functions that give a value that is not a finite number to members whose first bit is
// set, and the count of ones to the others.
template <int kind>
int OddFitness(OvChromosome* c, double* fitness) {
  if (OvBitGet(c->bits, 0) == 0) return CountOnes(c, fitness);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL};
  *fitness = values[kind];
  return 0;
}

// Every fitness is NaN.
int AllNaN(OvChromosome*, double* fitness) {
  *fitness = std::numeric_limits<double>::quiet_NaN();
  return 0;
}

int generations_run = 0;
int CountGeneration() {
  ++generations_run;
  return 0;
}

int last_generation_at_start = 0;
// Notes the planned end of the run, then cuts the run to two generations.
int NoteLastGeneration() {
  last_generation_at_start = ov_engine->driver.last_generation;
  ov_engine->driver.last_generation = OvParams.first_generation + 2;
  return 0;
}

bool HasWarning(const std::string& part) {
  for (const std::string& w : ovtest::Warnings()) {
    if (w.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string AllWarnings() {
  std::string all;
  for (const std::string& w : ovtest::Warnings()) all += "[" + w + "] ";
  return all;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BadInput : public ovtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    OvActions.end_generation = CountGeneration;
    generations_run = 0;
  }

  // A small run with the given settings after it, so that they override the small defaults.
  void Run(const std::vector<std::string>& settings, const char* config_file = nullptr,
           OvEvaluateFn fitness = CountOnes) {
    OvActions.evaluate = fitness;
    std::vector<std::string> pairs = {"population", "6", "length", "8", "generations", "3", "seed", "5"};
    pairs.insert(pairs.end(), settings.begin(), settings.end());
    std::vector<const char*> argv = {nullptr};
    for (const std::string& s : pairs) argv.push_back(s.c_str());
    OvRun(config_file, static_cast<int>(argv.size()), argv.data());
  }

};

// Settings the run can carry on with: each gives its warning, and the run makes its generations.
struct WarnedSetting {
  std::vector<std::string> settings;
  const char* warning;
};

TEST_F(BadInput, SettingsThatWarnAndRunOn) {
  const WarnedSetting rows[] = {
      {{"report_interval", "0"}, "Parameter report_interval is 0; it must be at least 1, so 1 is used"},
      {{"report_interval", "-7"}, "Parameter report_interval is -7; it must be at least 1, so 1 is used"},
      {{"datatype", "symbol", "alphabet_size", "0"}, "Parameter alphabet_size is 0; it must be at least 1"},
      {{"datatype", "symbol", "alphabet_size", "-4"}, "Parameter alphabet_size is -4; it must be at least 1"},
      {{"datatype", "integer", "integer_size", "0"}, "Parameter integer_size is 0; it must be from 1 to 32"},
      {{"datatype", "integer", "integer_size", "-1"}, "Parameter integer_size is -1; it must be from 1 to 32"},
      {{"datatype", "integer", "integer_size", kMax}, "it must be from 1 to 32, so 32 is used"},
      {{"datatype", "unsigned_integer", "integer_size", kMax}, "it must be from 1 to 32, so 32 is used"},
      {{"datatype", "real", "real_mantissa", "0"}, "Parameter real_mantissa is 0; it must be from 1 to 32"},
      {{"datatype", "real", "real_mantissa", "-2"}, "Parameter real_mantissa is -2; it must be from 1 to 32"},
      {{"datatype", "real", "real_mantissa", kMax}, "it must be from 1 to 32, so 32 is used"},
      {{"datatype", "real", "real_exponent", "0"}, "Parameter real_exponent is 0; it must be from 1 to 32"},
      {{"datatype", "real", "real_exponent", "-9"}, "Parameter real_exponent is -9; it must be from 1 to 32"},
      {{"datatype", "real", "real_exponent", kMax}, "it must be from 1 to 32, so 32 is used"},
      {{"mutation_rate_type_invert", "per_gene", "mutation_rate_invert", "1.5"},
       "Mutation probability 1.5 per position for [invert] is above 1; every position is mutated"},
      {{"mutation_rate_invert", "1e9"}, "per position for [invert] is above 1; every position is mutated"},
      {{"datatype", "real", "mutation_rate_type_uniform", "per_gene", "mutation_rate_uniform", "3"},
       "Mutation probability 3 per position for [uniform] is above 1"},
      {{"replacement_rate_type", "absolute", "replacement_rate", "-3"}, "Replacement Rate -3 is negative"},
      {{"replacement_rate_type", "absolute_kept", "replacement_rate", "-2"}, "Replacement Rate -2 is negative"},
      {{"selection", "tournament", "selection_tournament_size", "0"},
       "Parameter selection_tournament_size is 0; it must be at least 1, so 1 is used"},
      {{"replacement", "tournament", "replacement_tournament_size", "0"},
       "Parameter replacement_tournament_size is 0; it must be at least 1, so 1 is used"},
      {{"replacement", "crowding", "replacement_tournament_size", "-5"},
       "Parameter replacement_tournament_size is -5; it must be at least 1, so 1 is used"},
      {{"crossover", "npoint", "crossover_points", "-2"},
       "Parameter crossover_points is -2; it must be at least 0, so npoint makes no cut"},
      {{"generations", "3 generations"}, "Parameter generations value [3 generations] is not an integer; 3 is used"},
      {{"mutation_rate_invert", "0,01"}, "Parameter mutation_rate_invert value [0,01] is not a number; 0 is used"},
      {{"population", "6e2"}, "Parameter population value [6e2] is not an integer; 6 is used"},
  };
  for (const WarnedSetting& row : rows) {
    SCOPED_TRACE(row.settings[row.settings.size() - 2] + " " + row.settings.back());
    TearDown();
    SetUp();
    Run(row.settings);
    EXPECT_TRUE(HasWarning(row.warning)) << AllWarnings();
    ASSERT_NE(ov_engine->pool.current_pool, nullptr);
    EXPECT_EQ(generations_run, 3);
    EXPECT_EQ(ov_engine->pool.current_pool->size, 6);
  }
}

// A number beyond the int range used to wrap (length 4294967304 ran with length 8).
TEST_F(BadInput, IntSettingsBeyondTheIntRangeTakeTheNearestLimit) {
  const struct {
    const char* text;
    int value;
  } rows[] = {{"4294967304", INT_MAX}, {"-4294967304", INT_MIN}, {"99999999999999999999999", INT_MAX}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    ovtest::Warnings().clear();
    OvSetParameter("length", row.text);
    EXPECT_EQ(OvParams.length, row.value);
    EXPECT_TRUE(HasWarning(std::string("Parameter length value ") + row.text + " is beyond the int range; " +
                           std::to_string(row.value) + " is used"))
        << AllWarnings();
  }
  // In range, the conversion is atoi's: leading blanks, a sign, digits up to the first other character.
  OvSetParameter("length", "  -12abc");
  EXPECT_EQ(OvParams.length, -12);
  OvSetParameter("length", "x");
  EXPECT_EQ(OvParams.length, 0);
}

TEST_F(BadInput, NegativeGenerationsRunNoGeneration) {
  Run({"generations", "-5"});
  EXPECT_TRUE(HasWarning("Parameter generations is -5; it must be at least 0, so no generation is run"))
      << AllWarnings();
  EXPECT_EQ(generations_run, 0);
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  EXPECT_NE(ov_engine->pool.current_pool->best, nullptr);
}

// A run whose generations would carry the counter past the largest int is refused before it
// starts: the counter used to stop there, so first_generation 2147483640 with generations 20 made
// 7 generations and said nothing (and, before that, a huge count wrapped to a negative end).
TEST_F(BadInput, GenerationsPastTheCountersEndAreFatal) {
  const std::string sep = "# -------------------------------------------\n";
  // A resumed run takes its counter from the file's last statistics row.
  const std::string resumed = File("resume.ovl", "length 8\n# Ovelo v1.0 Statistics\n\nGen\tMin\tMax\t\n"
                                                 "2147483640\t1\t2\t\n\n# Ovelo v1.0 Pool\n\n"
                                                 "# Size 2\tLength 8\tType bitwise\n" + sep +
                                                 "C00[1,0.5]\t10000000\nC01[2,0.5]\t11000000\n" + sep);
  const struct {
    std::vector<std::string> settings;
    const char* config_file;
    const char* message;
  } rows[] = {
      {{"first_generation", "2147483640", "generations", "20"}, nullptr,
       "Parameters first_generation 2147483640 and generations 20 would end the run at generation 2147483660, "
       "past the largest generation number, 2147483647; give a first_generation of at most 2147483627, or fewer "
       "generations"},
      {{"first_generation", "5", "generations", kMax}, nullptr,
       "Parameters first_generation 5 and generations 2147483647 would end the run at generation 2147483652"},
      {{"first_generation", kMax, "generations", "1"}, nullptr,
       "Parameters first_generation 2147483647 and generations 1 would end"},
      {{"generations", "20"}, resumed.c_str(),
       "Parameters first_generation 2147483640 and generations 20 would end the run at generation 2147483660"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings[1] + " " + row.settings.back());
    OvActions.warning = OvDefaultActions.warning;
    EXPECT_EXIT(Run(row.settings, row.config_file), ::testing::ExitedWithCode(1),
                std::string("OVELO Fatal Error\n") + row.message);
  }
  OvActions.warning = ovtest::CaptureWarning;
  // Up to the largest generation number, a run makes every generation asked for.
  Run({"first_generation", "2147483627", "generations", "20"});
  EXPECT_EQ(generations_run, 20);
  EXPECT_EQ(OvParams.first_generation, INT_MAX);
  // The end is worked out in 64 bits, so a count that reaches it exactly does not wrap.
  OvActions.start_run = NoteLastGeneration;
  Run({"first_generation", "5", "generations", std::to_string(INT_MAX - 5)});
  EXPECT_EQ(last_generation_at_start, INT_MAX);
  EXPECT_EQ(generations_run, 22);
  // Without the generations stop the count plans nothing, and is not checked.
  OvActions.start_run = OvDefaultActions.start_run;
  Run({"first_generation", kMax, "generations", "20", "stop_generations", "off", "stop", "fitness_target",
       "fitness_target", "0"});
  EXPECT_EQ(generations_run, 22);
}

// Sizes the engine cannot make a pool of end the process with their message, quickly and without
// trying to allocate what the machine does not have.
struct FatalSetting {
  std::vector<std::string> settings;
  const char* message;
};

TEST_F(BadInput, SizesThatCannotMakeAPoolAreFatal) {
  const FatalSetting rows[] = {
      {{"population", "0"}, "Parameter population is 0; it must be at least 1"},
      {{"population", "-5"}, "Parameter population is -5; it must be at least 1"},
      {{"population", kMax},
       "Not enough memory for this run: population 2147483647, length 8 \\(8 bits per chromosome\\), datatype bit need"},
      {{"length", "0"}, "Parameter length is 0, giving 0 bits per chromosome; it must be at least 1"},
      {{"length", "-3"}, "Parameter length is -3, giving -3 bits per chromosome; it must be at least 1"},
      {{"population", "1000", "length", kMax},
       "Not enough memory for this run: population 1000, length 2147483647 \\(2147483647 bits per chromosome\\)"},
      {{"datatype", "native_double", "length", kMax},
       "Parameter length is 2147483647, giving 137438953408 bits per chromosome; at most 2147483647 are possible"},
      {{"datatype", "integer", "integer_size", "32", "length", "1073741824"},
       "Parameter length is 1073741824, giving 34359738368 bits per chromosome; at most 2147483647 are possible"},
      {{"replacement_rate", "-0.5"}, "Replacement Rate must be in the range \\[0,1\\] if replacement_rate_type is proportion"},
      {{"replacement_rate_type", "absolute", "replacement_rate", "7"}, "Replacement Rate cannot exceed pool size"},
  };
  for (const FatalSetting& row : rows) {
    SCOPED_TRACE(row.settings.back());
    OvActions.warning = OvDefaultActions.warning;
    EXPECT_EXIT(Run(row.settings), ::testing::ExitedWithCode(1),
                std::string("OVELO Fatal Error\n") + row.message);
  }
}

TEST_F(BadInput, HugeButUsableSettingsRunNormally) {
  // A statistics interval longer than the run, and the largest alphabet: nothing to warn about.
  Run({"report_interval", kMax});
  EXPECT_EQ(generations_run, 3);
  Run({"datatype", "symbol", "alphabet_size", kMax});
  EXPECT_EQ(generations_run, 6);
  EXPECT_EQ(ov_engine->representation.gene_size, 31);
  EXPECT_TRUE(ovtest::Warnings().empty()) << AllWarnings();
}

// Fitness values that are not finite numbers, under every normalisation and selection: the run
// warns once, finishes, and the best member is never one whose fitness is NaN while a number exists.
TEST_F(BadInput, FitnessThatIsNotAFiniteNumber) {
  const OvEvaluateFn kinds[] = {OddFitness<0>, OddFitness<1>, OddFitness<2>};
  const char* kind_names[] = {"nan", "inf", "-inf"};
  const char* normalisations[] = {"direct",        "reverse",            "invert",     "scale",
                                  "reverse_scale", "mean_scale",         "reverse_mean_scale",
                                  "rank_linear",   "reverse_rank_linear", "rank_geometric",
                                  "reverse_rank_geometric"};
  const char* selections[] = {"roulette", "integral", "uniform", "tournament"};
  for (int k = 0; k < 3; ++k) {
    for (const char* normalisation : normalisations) {
      for (const char* selection : selections) {
        SCOPED_TRACE(std::string(kind_names[k]) + " " + normalisation + " " + selection);
        TearDown();
        SetUp();
        Run({"normalisation", normalisation, "selection", selection, "population", "10", "generations", "4"}, nullptr,
            kinds[k]);
        ASSERT_NE(ov_engine->pool.current_pool, nullptr);
        EXPECT_EQ(generations_run, 4);
        EXPECT_TRUE(HasWarning(std::string("Fitness function returned ") + kind_names[k] +
                               ", which is not a finite number"))
            << AllWarnings();
        bool any_number = false;
        for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) any_number |= !std::isnan(ov_engine->pool.current_pool->members[i].fitness);
        ASSERT_NE(ov_engine->pool.current_pool->best, nullptr);
        if (any_number) {
          EXPECT_FALSE(std::isnan(ov_engine->pool.current_pool->best->fitness));
        }
      }
    }
  }
  TearDown();
  SetUp();
  Run({}, nullptr, AllNaN);
  EXPECT_EQ(generations_run, 3);
  EXPECT_EQ(std::count_if(ovtest::Warnings().begin(), ovtest::Warnings().end(),
                          [](const std::string& w) { return w.find("not a finite number") != std::string::npos; }),
            1);
}

// Configuration and pool files cut short, garbled, or with lines longer than any buffer: each
// gives its warning, and the run goes on with what could be read.
struct BadFile {
  const char* name;
  std::string text;
  const char* warning;  // null: the file is sound however long its lines, and gives none
  int population;       // after the run: from the file, or the run's own 6
};

TEST_F(BadInput, TruncatedGarbledAndOverlongInputFiles) {
  const std::string sep = "# -------------------------------------------\n";
  const std::string pool_head = "# Ovelo v1.0 Pool\n\n# Size 3\tLength 8\tType bitwise\n" + sep;
  const std::string long_name(5000, 'q');
  const BadFile rows[] = {
      {"cut inside a line", "populat", "line 2: unknown parameter populat; the nearest name is population", 6},
      {"binary bytes", std::string("\x01\x02\xff\xfe zz\x7f\n\x80\x81", 10), "unknown parameter \x01\x02\xff\xfe", 6},
      {"a line longer than the line buffer", long_name + " 4\n", "line 2: unknown parameter qqq", 6},
      {"header without a type word", "# Ovelo v1.0\nx\n", "Unrecognised section type <> found in input file", 6},
      {"garbled header version", "# Ovelo vX.Y Pool\n", "Unrecognised section type <> found in input file", 6},
      {"pool cut after its head line", pool_head.substr(0, pool_head.size() - sep.size()),
       "Pool section ended after 0 of 3 members; pool not loaded", 6},
      {"pool cut after one member", pool_head + "C00[1,0.5]\t10101010\n",
       "Pool section ended after 1 of 3 members; pool not loaded", 3},  // Size is taken before the members
      {"pool Size one more than its member lines",
       "# Ovelo v1.0 Pool\n\n# Size 3\tLength 8\tType bitwise\n" + sep + "C00[1,0.5]\t10101010\nC01[2,0.5]\t11110000\n" +
           sep,
       "Pool section ended after 2 of 3 members; pool not loaded", 3},
      {"pool head line garbled", "# Ovelo v1.0 Pool\n\n# Size x\tLength 8\n", "Pool section head line cannot be read", 6},
      {"pool of negative size", "# Ovelo v1.0 Pool\n\n# Size -4\tLength 8\tType bitwise\n" + sep,
       "Pool section gives Size -4; pool not loaded", 6},
      {"pool of the wrong length", "# Ovelo v1.0 Pool\n\n# Size 1\tLength 9\tType bitwise\n" + sep + "C00[1,1]\t1\n",
       "Chromosomes in file are the wrong length for current Ovelo settings", 6},
      {"pool of the wrong kind", "# Ovelo v1.0 Pool\n\n# Size 1\tLength 8\tType real\n" + sep + "C00[1,1]\t1\n",
       "Couldn't load non-bitwise pool with bit datatype set", 6},
      {"pool member line longer than every buffer",
       pool_head + "C00[1" + std::string(100000, '0') + ",0.5]\t10101010\nC01[2,0.5]\t11110000\nC02[3." +
           std::string(100000, '0') + ",0.5]\t11111111" + std::string(100000, ' ') + "\n" + sep,
       nullptr, 3},
      // Member lines that are not a chromosome of the Length: before, filled from the new pool, cut
      // or taken as bits. Size is taken before the members.
      {"pool member line short of its Length", pool_head + "C00[1,0.5]\t10101010\nC01[2,0.5]\t1111\n",
       "Pool section line 7 (member 2 of 3) is not a chromosome of Length 8: it has 4 of the 8 bits; pool not "
       "loaded", 3},
      {"pool member line past its Length", pool_head + "C00[1,0.5]\t101010101\n",
       "Pool section line 6 (member 1 of 3) is not a chromosome of Length 8: it has more than the 8 bits", 3},
      {"pool member line with a character that is no bit", pool_head + "C00[1,0.5]\t1010x010\n",
       "Pool section line 6 (member 1 of 3) is not a chromosome of Length 8: bit 5 is not 0 or 1", 3},
      {"scale factors cut short", "# Ovelo v1.0 ScaleFactors\n\nno_factors 3\n1 0\n",
       "ScaleFactors section ends after 1 of 3 factor lines; scale factors unchanged", 6},
      {"scale factors garbled", "# Ovelo v1.0 ScaleFactors\n\nno_factors 2\n1 0\nabc\n",
       "ScaleFactors section line 2 of 2 cannot be read; scale factors unchanged", 6},
      {"scale factor count missing", "# Ovelo v1.0 ScaleFactors\n\nnumber 2\n",
       "ScaleFactors section missing first line; no_factors", 6},
      {"statistics rows longer than their buffer",
       "# Ovelo v1.0 Statistics\n\nGen\tMin\n" + std::string(3000, '7') + "\n\n# Ovelo v1.0 nothing\n",
       "Unrecognised section type <nothing> found in input file", 6},
  };
  for (const BadFile& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    // The file comes first, the run's settings after it; population is left to the file.
    std::string path = File("input.ovl", "length 8\n" + row.text);
    OvActions.evaluate = CountOnes;
    std::vector<const char*> argv = {nullptr, "length", "8", "generations", "3", "seed", "5"};
    OvParams.population = 6;
    OvRun(path.c_str(), static_cast<int>(argv.size()), argv.data());
    if (row.warning != nullptr) {
      EXPECT_TRUE(HasWarning(row.warning)) << AllWarnings();
    } else {
      EXPECT_TRUE(ovtest::Warnings().empty()) << AllWarnings();
    }
    ASSERT_NE(ov_engine->pool.current_pool, nullptr);
    EXPECT_EQ(ov_engine->pool.current_pool->size, row.population);
    EXPECT_EQ(generations_run, 3);
    EXPECT_EQ(ov_engine->input.input_stream, nullptr);
  }
}

// A run on the defaults instead of the file asked for would report success for the wrong run.
TEST_F(BadInput, AConfigurationFileThatCannotBeOpenedIsFatal) {
  OvActions.warning = OvDefaultActions.warning;
  const std::string missing = dir_ + "/no-such-file.ovl";
  EXPECT_EXIT(Run({}, missing.c_str()), ::testing::ExitedWithCode(1),
              "OVELO Fatal Error\nFailed to open input file " + missing + ": No such file or directory");
  EXPECT_EXIT(Run({}, dir_.c_str()), ::testing::ExitedWithCode(1),
              "OVELO Fatal Error\nFailed to open input file " + dir_ + ": Is a directory");
#if defined(__linux__)
  // It opens, but every read fails: it used to run on the defaults and report success.
  EXPECT_EXIT(Run({}, "/proc/self/mem"), ::testing::ExitedWithCode(1),
              "OVELO Fatal Error\nFailed to read input file /proc/self/mem: Input/output error");
#endif
}

// An output file that cannot be made, or that is one of the run's inputs, would have the run report
// success without a result, or replace what the user wrote: the run ends before it starts.
TEST_F(BadInput, OutputFilesThatCannotBeWrittenOrWouldReplaceAnInputAreFatal) {
  OvActions.warning = OvDefaultActions.warning;
  const std::string config_text = "output_file " + dir_ + "/run.cfg\npopulation 6\n";
  const std::string config = File("run.cfg", config_text);
  const std::string record = dir_ + "/record.csv";
  ov_engine->output.guarded.emplace_back(record, "the --record file");
  struct Row {
    std::vector<std::string> settings;
    const char* config_file;
    std::string message;
  } rows[] = {
      {{"output_file", dir_ + "/no-such-folder/out.ovl"}, nullptr,
       "Failed to open output_file \\[" + dir_ + "/no-such-folder/out.ovl\\] \\(No such file or directory\\); nothing was run"},
      {{"output_file", dir_}, nullptr, "Failed to open output_file \\[" + dir_ + "\\] \\(Is a directory\\)"},
      {{"output_file", ""}, nullptr, "File output is on \\(file_output\\) but no output_file name is given"},
      {{}, config.c_str(), "output_file \\[" + config + "\\] is the configuration file this run reads"},
      {{"output_file", dir_ + "/./run.cfg"}, config.c_str(),
       "output_file \\[" + dir_ + "/./run.cfg\\] is the configuration file this run reads"},
      {{"output_file", record}, nullptr, "output_file \\[" + record + "\\] is also the --record file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings.empty() ? row.config_file : row.settings.back());
    EXPECT_EXIT(Run(row.settings, row.config_file), ::testing::ExitedWithCode(1),
                std::string("OVELO Fatal Error\n") + row.message);
  }
  EXPECT_EQ(ReadWhole(config), config_text);
  ov_engine->output.guarded.clear();

  // Read through load, the same file may be replaced: that is how a run resumes in place.
  std::vector<const char*> argv = {nullptr, "load", config.c_str(), "length", "8", "generations", "2"};
  OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
  OvCloseOutputFile();
  EXPECT_NE(ReadWhole(config), config_text);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "run.cfg");
  }
}

int OnesLessFour(OvChromosome* c, double* fitness) {
  CountOnes(c, fitness);
  *fitness -= 4.0;
  return 0;
}

// A fitness that is negative for some members: under "direct", roulette and integral selection
// never choose those, and the run says so once; the other selections and normalisations choose
// every member and say nothing.
TEST_F(BadInput, NegativeFitnessThatSelectionCanNeverChooseIsToldOnce) {
  const struct {
    std::vector<std::string> settings;
    int warnings;
  } rows[] = {
      {{"selection", "roulette"}, 1},
      {{"selection", "integral"}, 1},
      {{"selection", "tournament"}, 0},
      {{"selection", "uniform"}, 0},
      {{"normalisation", "rank_linear", "bias", "2"}, 0},
      {{"bias", "4"}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings[0] + " " + row.settings[1]);
    TearDown();
    SetUp();
    std::vector<std::string> settings = row.settings;
    settings.insert(settings.end(), {"population", "30", "generations", "5"});
    Run(settings, nullptr, OnesLessFour);
    EXPECT_EQ(generations_run, 5);
    EXPECT_EQ(std::count_if(ovtest::Warnings().begin(), ovtest::Warnings().end(),
                            [](const std::string& w) { return w.find("can never choose") != std::string::npos; }),
              row.warnings)
        << AllWarnings();
  }
}

}  // namespace
