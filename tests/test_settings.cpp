// Settings snapshots: a call that fails is undone, so the next run is as if it had never been made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/plan.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/stopping.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "include/ovelo/ovelo.h"
#include "support.h"

namespace {

// A host's additions, registered as the gateway registers its own: options with no parameters of
// their own, so that their set-up cells are private, and values of the simple kinds.
int BlendCrossover(OvChromosome*, OvChromosome*) { return 0; }
int NudgeMutation(OvChromosome* c, int) {
  if (c == nullptr) return 1;  // once per chromosome
  OvActions.set_gene_integer(c->bits, 0, OvActions.get_gene_integer(c->bits, 0) + 1);
  return 0;
}
int NeverStop() { return 0; }

OvOption blend_options[] = {{"blend", OV_FN(BlendCrossover)}, {nullptr, nullptr}};
OvOption nudge_options[] = {{"nudge", OV_FN(NudgeMutation)}, {nullptr, nullptr}};
OvOption never_options[] = {{"never", OV_FN(NeverStop)}, {nullptr, nullptr}};
OvChoice host_crossover = {0, nullptr, blend_options};
OvChoice host_mutation = {0, nullptr, nudge_options};
OvChoice host_stop = {0, nullptr, never_options};
double mutation_rate_nudge = 0.0;
double host_weight = 1.0;
int host_steps = 3;
char* host_label = const_cast<char*>("none");
// A host choice whose slot is a cell of the host's own, outside the action table.
int PlainMethod() { return 0; }
int FancyMethod() { return 1; }
OvStageFn host_method_slot = PlainMethod;
OvOption method_options[] = {{"plain", OV_FN(PlainMethod)}, {"fancy", OV_FN(FancyMethod)}, {nullptr, nullptr}};
OvChoice host_method = {0, &host_method_slot, method_options};

OvParameter host_table[] = {
    {"crossover", &host_crossover, nullptr, OV_TYPE_CHOICE},
    {"mutation", &host_mutation, nullptr, OV_TYPE_CHOICE},
    {"stop", &host_stop, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_nudge", &mutation_rate_nudge, nullptr, OV_TYPE_DOUBLE},
    {"host_weight", &host_weight, nullptr, OV_TYPE_DOUBLE},
    {"host_steps", &host_steps, nullptr, OV_TYPE_INT},
    {"host_label", &host_label, nullptr, OV_TYPE_STRING},
    {"host_method", &host_method, nullptr, OV_TYPE_CHOICE},
    {nullptr, nullptr, nullptr, 0},
};

using ovtest::NearThree;

int WeightedOnes(OvChromosome* c, double* fitness) {
  double sum = 1.0;
  for (int p = 0; p < c->length; ++p) sum += OvBitGet(c->bits, p) * (1 + p % 7);
  *fitness = sum;
  return 0;
}

// A fitness function that fails part way through a run, as a host's error or interrupt does.
int evaluations_left = 0;
int FailingFitness(OvChromosome* c, double* fitness) {
  if (--evaluations_left < 0) throw std::runtime_error("fitness function failed");
  return NearThree(c, fitness);
}

// The host's fatal exit: it never returns to the engine.
std::string fatal_text;
int ThrowingFatal(const char* text) {
  fatal_text = text;
  throw std::runtime_error(text);
}

using ovtest::ReadFile;

// Every registered value but the generation counter, by name.
std::vector<std::string> ParameterTexts() {
  std::vector<std::string> texts;
  for (const OvParameter* entry = ov_engine->registry.registry; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, "first_generation") == 0) continue;
    texts.push_back(std::string(entry->name) + " " + OvParameterText(entry));
  }
  return texts;
}

// The name of the option whose function a slot holds, or "?".
std::string SlotName(const OvChoice* choice) {
  OvFunction held = OvLoadSlot(choice->slot);
  for (int i = 0; choice->options[i].name != nullptr; ++i) {
    if (choice->options[i].function == held) return choice->options[i].name;
  }
  return "?";
}

// What the crossover, mutation and stopping set-ups keep for every option, private cells included.
std::string TableText() {
  std::ostringstream out;
  out.precision(17);
  for (int i = 0; i < ov_engine->crossover.crossover_operator_count; ++i) {
    out << "crossover " << OvParams.crossover.options[i].name << " " << *ov_engine->crossover.crossover_rate_cells[i] << "\n";
  }
  for (int i = 0; i < ov_engine->mutation.mutation_operator_count; ++i) {
    const OvChoice* record = ov_engine->mutation.mutation_rate_type_records[i];
    out << "mutation " << OvParams.mutation.options[i].name << " " << *ov_engine->mutation.mutation_rate_cells[i] << " "
        << *ov_engine->mutation.mutation_size_cells[i] << " " << *ov_engine->mutation.mutation_decay_cells[i] << " " << OvChoiceCurrent(record) << " "
        << SlotName(record) << "\n";
  }
  for (int i = 0; i < ov_engine->stopping.stop_condition_count; ++i) {
    out << "stop " << OvParams.stop.options[i].name << " " << *ov_engine->stopping.stop_enabled_cells[i] << "\n";
  }
  return out.str();
}

std::vector<double> Scales(const double* array) {
  return array != nullptr ? std::vector<double>(array, array + ov_engine->representation.scale_count) : std::vector<double>();
}

struct Outcome {
  bool ended_normally;
  std::string output;  // the output file's bytes
  std::string pool;    // ExactPool of the final pool, when the call ended normally
};

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before the save, so that what a test sets in the host's values is put back too.
    OvRegisterParameters(host_table);
    OvSaveSettings(&outside_);
    ovtest::Warnings().clear();
    OvActions.warning = ovtest::CaptureWarning;
    OvActions.fatal_error = ThrowingFatal;
    fatal_text.clear();
    std::string pattern = (std::filesystem::temp_directory_path() / "ovelo_settings_XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    EndCall();
    OvRestoreSettings(outside_);
    OvRestoreDefaults();
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  // What the gateway frees after every call, whether or not it ended normally.
  static void EndCall() {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvCloseOutputFile();
  }

  std::string File(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // One call: a run on a configuration file (or none) and name/value pairs, then the gateway's
  // clean-up; output names the file to read back afterwards.
  Outcome Call(const std::string& config, const std::vector<std::string>& pairs, const std::string& output) {
    std::vector<const char*> argv = {"tarnel"};
    for (const std::string& text : pairs) argv.push_back(text.c_str());
    Outcome outcome{true, "", ""};
    try {
      OvRun(config.empty() ? nullptr : config.c_str(), static_cast<int>(argv.size()), argv.data());
    } catch (const std::runtime_error&) {
      outcome.ended_normally = false;
    }
    if (outcome.ended_normally && ov_engine->pool.current_pool != nullptr) outcome.pool = ovtest::ExactPool();
    EndCall();
    if (!output.empty()) outcome.output = ReadFile(output);
    return outcome;
  }

  OvSavedSettings outside_;
  std::string dir_;
};

}  // namespace

TEST_F(Settings, FailedCallIsUndoneAndTheNextRunMatchesTheOneBefore) {
  const std::string session_output = dir_ + "/session.ovl";
  const std::string session = File(
      "session.cfg",
      "datatype real\nlength 5\npopulation 16\ngenerations 6\nmutation gaussian\nmutation_size 0.4\n"
      "crossover uniform\ncrossover_rate 0.7\nselection tournament\nnormalisation scale\nbias 1.5\n"
      "report_final_pool on\nreport_diversity on\nseed 11\noutput_file " + session_output + "\n"
      "# Ovelo v1.0 ScaleFactors\n\nno_factors 5\n2 1\n0.5 -1\n1 0\n3 2\n1 1\n");
  OvActions.evaluate = NearThree;
  const int generation_before_r1 = OvParams.first_generation;
  const Outcome r1 = Call(session, {}, session_output);
  ASSERT_TRUE(r1.ended_normally);
  ASSERT_NE(r1.output.find("ScaleFactors"), std::string::npos);

  // The next call: the gateway's snapshot, then its own hooks.
  OvSavedSettings snapshot;
  OvSaveSettings(&snapshot);
  const std::vector<std::string> texts = ParameterTexts();
  const std::string tables = TableText();
  const OvActionTable actions = OvActions;
  const int gene_size = ov_engine->representation.gene_size;
  const std::vector<double> factors = Scales(ov_engine->representation.scale_factor);
  const std::vector<double> offsets = Scales(ov_engine->representation.scale_offset);
  const int flags[3] = {ov_engine->flags.pool_ranked, ov_engine->flags.need_fitness_stats, ov_engine->flags.need_diversity};
  const std::string label = host_label;
  OvRegisterParameters(host_table);
  OvActions.evaluate = FailingFitness;
  evaluations_left = 40;

  // Longer than any text held so far, so the registry's copy of output_file is made anew.
  const std::string other_output = dir_ + "/" + std::string(150, 'x') + ".ovl";
  const std::string other = File("other.cfg", "# Ovelo v1.0 ScaleFactors\n\nno_factors 7\n1 2\n1 2\n1 2\n1 2\n1 2\n1 2\n1 2\n");
  const Outcome failed = Call(
      other,
      {"datatype", "integer", "integer_size", "6", "length", "7", "population", "10", "generations", "30",
       "crossover", "blend", "crossover_rate", "0.6", "crossover_rate_twopoint", "0.5", "crossover_points", "5",
       "mutation", "nudge", "mutation_rate", "0.7", "mutation_size", "0.25", "mutation_decay_rate", "0.5",
       "mutation_rate_type", "per_gene", "mutation_rate_step", "1.5", "mutation_size_step", "2",
       "mutation_rate_type_uniform", "per_gene", "mutation_decay_rate_gaussian", "0.9", "init", "gaussian",
       "init_mean", "2", "init_sd", "3", "selection", "roulette", "selection_tournament_size", "4",
       "normalisation", "reverse", "replacement", "ranked", "replacement_condition", "if_improved",
       "replacement_rate", "0.5", "replacement_tournament_size", "3", "stop", "never", "generations", "30",
       "fitness_convergence_level", "-1", "diversity_convergence_level", "-1", "report_every_pool", "on",
       "report_pool_stats_header", "off", "elitism", "off", "reevaluate", "on", "bias", "1.2",
       "annealing_temperature", "3", "host_weight", "7.5", "host_steps", "9", "host_label",
       "set by the call that fails", "host_method", "fancy", "seed", "99", "output_file", other_output},
      "");
  ASSERT_FALSE(failed.ended_normally);
  // The failed call had its configuration in force, and ran generations under it.
  ASSERT_STREQ(OvParameterValueText("datatype"), "integer");
  ASSERT_EQ(ov_engine->representation.scale_count, 7);
  ASSERT_EQ(ov_engine->flags.pool_ranked, 1);
  ASSERT_EQ(host_method_slot, FancyMethod);
  ASSERT_NE(TableText(), tables);
  const int generation_after_failure = OvParams.first_generation;
  ASSERT_GE(generation_after_failure, 6 + 2);

  const size_t warnings = ovtest::Warnings().size();
  OvRestoreSettings(snapshot);
  EXPECT_EQ(ovtest::Warnings().size(), warnings);
  EXPECT_EQ(OvParams.first_generation, generation_after_failure);
  EXPECT_EQ(ParameterTexts(), texts);
  EXPECT_EQ(TableText(), tables);
  EXPECT_EQ(0, std::memcmp(&OvActions, &actions, sizeof actions));
  EXPECT_EQ(ov_engine->representation.gene_size, gene_size);
  EXPECT_EQ(Scales(ov_engine->representation.scale_factor), factors);
  EXPECT_EQ(Scales(ov_engine->representation.scale_offset), offsets);
  EXPECT_EQ(ov_engine->flags.pool_ranked, flags[0]);
  EXPECT_EQ(ov_engine->flags.need_fitness_stats, flags[1]);
  EXPECT_EQ(ov_engine->flags.need_diversity, flags[2]);
  EXPECT_EQ(host_label, label);
  EXPECT_EQ(host_method_slot, PlainMethod);

  OvParams.first_generation = generation_before_r1;
  const Outcome r2 = Call("", {}, session_output);
  ASSERT_TRUE(r2.ended_normally);
  EXPECT_EQ(r2.output, r1.output);
  EXPECT_EQ(r2.pool, r1.pool);
}

// Calls that end in the engine's fatal error; the first is the population of 0 that used to fail
// every later call of the session.
TEST_F(Settings, FatalErrorIsUndone) {
  const std::string output = dir_ + "/base.ovl";
  OvActions.evaluate = WeightedOnes;
  const Outcome r1 = Call("", {"length", "24", "population", "12", "generations", "5", "seed", "3",
                               "report_final_pool", "on", "output_file", output},
                          output);
  ASSERT_TRUE(r1.ended_normally);

  const std::vector<std::vector<std::string>> failing = {
      {"population", "0"},
      {"datatype", "native_double", "mutation", "gaussian", "replacement_rate", "1.5"},
      {"crossover", "npoint", "selection", "integral", "output_file", dir_ + "/" + std::string(100, 'f'),
       "population", "0"},
  };
  for (const std::vector<std::string>& pairs : failing) {
    SCOPED_TRACE(pairs[0] + " " + pairs[1]);
    OvSavedSettings snapshot;
    OvSaveSettings(&snapshot);
    fatal_text.clear();
    ASSERT_FALSE(Call("", pairs, "").ended_normally);
    ASSERT_FALSE(fatal_text.empty());
    OvRestoreSettings(snapshot);
    EXPECT_EQ(OvParams.population, 12);
    OvParams.first_generation = 0;
    const Outcome again = Call("", {}, output);
    ASSERT_TRUE(again.ended_normally) << fatal_text;
    EXPECT_EQ(again.output, r1.output);
    EXPECT_EQ(again.pool, r1.pool);
  }
}

// Snapshots own their copies: many of them, copied, restored in any order and more than once,
// across texts and scale factors that the registry and the input reader replace on every set.
TEST_F(Settings, SnapshotsOwnTheirCopies) {
  std::vector<OvSavedSettings> snapshots;
  std::vector<std::string> labels;
  std::vector<int> counts;
  for (int k = 0; k < 12; ++k) {
    std::string label = std::string(static_cast<size_t>(k * 9), 'a' + k % 26);
    OvSetParameter("host_label", label.c_str());
    OvSetParameter("output_file", (dir_ + "/" + label + ".ovl").c_str());
    int count = k % 3 == 0 ? 0 : k;
    if (count > 0) {
      std::string section = "# Ovelo v1.0 ScaleFactors\n\nno_factors " + std::to_string(count) + "\n";
      for (int i = 0; i < count; ++i) section += std::to_string(k) + " " + std::to_string(i) + "\n";
      OvActions.load_input(File("scales" + std::to_string(k), section).c_str());
    } else {
      delete[] ov_engine->representation.scale_factor;
      delete[] ov_engine->representation.scale_offset;
      ov_engine->representation.scale_factor = ov_engine->representation.scale_offset = nullptr;
      ov_engine->representation.scale_count = 0;
    }
    OvSavedSettings snapshot;
    OvSaveSettings(&snapshot);
    snapshots.push_back(snapshot);  // a copy; the original goes at the end of the loop body
    labels.push_back(label);
    counts.push_back(count);
  }
  ovtest::Warnings().clear();
  for (int round = 0; round < 2; ++round) {
    for (size_t k = snapshots.size(); k-- > 0;) {
      OvRestoreSettings(snapshots[k]);
      EXPECT_EQ(host_label, labels[k]);
      EXPECT_EQ(std::string(OvParams.output_file), dir_ + "/" + labels[k] + ".ovl");
      ASSERT_EQ(ov_engine->representation.scale_count, counts[k]);
      EXPECT_EQ(ov_engine->representation.scale_factor != nullptr, counts[k] > 0);
      for (int i = 0; i < counts[k]; ++i) {
        EXPECT_EQ(ov_engine->representation.scale_factor[i], static_cast<double>(k));
        EXPECT_EQ(ov_engine->representation.scale_offset[i], static_cast<double>(i));
      }
    }
  }
  // A later save replaces what a snapshot held; a snapshot never taken changes nothing.
  OvSavedSettings reused = snapshots.front();
  OvRestoreSettings(snapshots.back());
  OvSaveSettings(&reused);
  OvRestoreSettings(snapshots.front());
  OvRestoreSettings(reused);
  EXPECT_EQ(host_label, labels.back());
  EXPECT_EQ(ov_engine->representation.scale_count, counts.back());
  OvRestoreSettings(OvSavedSettings());
  EXPECT_EQ(host_label, labels.back());
  EXPECT_TRUE(ovtest::Warnings().empty());
}

// Registration is not undone: what a host registered after the save stays, with its values, and
// the saved choice indices still name their options in the longer lists.
TEST_F(Settings, RegistrationAfterTheSaveStays) {
  static double late_rate = 0.25;
  static int late_count = 4;
  static OvOption late_options[] = {{"late_cross", OV_FN(BlendCrossover)}, {nullptr, nullptr}};
  static OvChoice late_choice = {0, nullptr, late_options};
  static OvParameter late_table[] = {
      {"crossover", &late_choice, nullptr, OV_TYPE_CHOICE},
      {"late_rate", &late_rate, nullptr, OV_TYPE_DOUBLE},
      {"late_count", &late_count, nullptr, OV_TYPE_INT},
      {nullptr, nullptr, nullptr, 0},
  };
  OvSetParameter("crossover", "twopoint");
  OvSavedSettings snapshot;
  OvSaveSettings(&snapshot);
  OvRegisterParameters(late_table);
  OvSetParameter("crossover", "late_cross");
  OvSetParameter("late_rate", "0.75");
  OvSetParameter("late_count", "8");
  OvRestoreSettings(snapshot);
  EXPECT_STREQ(OvParameterValueText("crossover"), "twopoint");
  EXPECT_EQ(OvActions.crossover_op, OvCrossoverTwoPoint);
  ASSERT_NE(OvFindParameter("late_rate"), nullptr);
  EXPECT_EQ(late_rate, 0.75);
  EXPECT_EQ(late_count, 8);
  EXPECT_TRUE(OvSetParameter("crossover", "late_cross"));
  EXPECT_STREQ(OvParameterValueText("crossover"), "late_cross");
}

// A breeding step left without its clean-up (a host error that unwinds nothing) keeps the
// mutation plan it worked out; a restore must not let that plan outlive the settings it came from.
TEST_F(Settings, RestoreDropsAPlanOfABreedingStepCutShort) {
  OvSetParameter("length", "16");
  OvMutationSetup(1);
  OvSetParameter("mutation_rate_invert", "0");
  OvSavedSettings snapshot;
  OvSaveSettings(&snapshot);
  OvSetParameter("mutation_rate_invert", "16");  // every bit of a 16-bit chromosome
  OvMutationSetup(0);
  ASSERT_TRUE(OvBreedingPlan().mutation_planned);
  OvMutationPlanUse(true);
  OvRestoreSettings(snapshot);
  unsigned char bits[2] = {0, 0};
  OvChromosome c{16, bits};
  OvMutate(&c);
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[1], 0);
}

// Each test runs in a process of its own, so what this one reads first is the library as loaded.
TEST(Defaults, RestoreGivesTheSettingsOfAFreshlyLoadedLibrary) {
  const std::vector<std::string> fresh = ParameterTexts();
  ASSERT_EQ(OvParams.first_generation, 0);
  const char* argv[] = {"test",          "datatype",        "real",   "length",     "7",  "mutation", "gaussian",
                        "crossover",     "uniform",         "seed",   "42",         "output_file", "elsewhere.ovl",
                        "normalisation", "rank_geometric",  "stop",   "fitness_target", "generations", "2",
                        "file_output",   "off"};
  OvApplyArguments(nullptr, 21, argv);
  OvParams.first_generation = 17;
  ASSERT_NE(ParameterTexts(), fresh);
  OvRestoreDefaults();
  EXPECT_EQ(ParameterTexts(), fresh);
  EXPECT_EQ(OvParams.first_generation, 0);
  EXPECT_EQ(std::memcmp(&OvActions, &OvDefaultActions, sizeof OvActions), 0);
  EXPECT_EQ(ov_engine->representation.gene_size, 1);
}

// The report text of a short fixed-seed run, the Configuration section included.
std::string RunText() {
  ovtest::Report().clear();
  OvActions.write_text = ovtest::CaptureText;
  OvActions.warning = ovtest::CaptureWarning;
  OvActions.evaluate = WeightedOnes;
  const char* argv[] = {"test", "population", "6", "length", "12", "generations", "3", "seed", "5",
                        "report_final_pool", "on", "file_output", "off"};
  OvRun(nullptr, 13, argv);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  return ovtest::Report();
}

TEST(Defaults, RestoreTakesBackWhatAHostRegisteredAndTheRunIsTheFirstOneAgain) {
  const int builtin_count = OvParameterCount(ov_engine->registry.registry);
  const OvOption* crossover_list = OvParams.crossover.options;
  const OvOption* mutation_list = OvParams.mutation.options;
  const OvOption* stop_list = OvParams.stop.options;
  const std::string first = RunText();
  const int crossover_count = ov_engine->crossover.crossover_operator_count;

  ovtest::WarningCapture quiet;
  OvRegisterParameters(host_table);
  OvLeaveOutOfConfiguration(&OvParams.seed);
  const OvOption* merged = OvParams.crossover.options;
  ASSERT_NE(merged, crossover_list);
  const char* host_argv[] = {"test", "crossover", "blend", "mutation", "nudge", "host_weight", "4"};
  OvApplyArguments(nullptr, 7, host_argv);
  ASSERT_NE(RunText(), first);
  ASSERT_GT(ov_engine->crossover.crossover_operator_count, crossover_count);

  OvRestoreDefaults();
  EXPECT_EQ(ov_engine->registry.registry, ov_engine->registry.builtin.data());
  EXPECT_EQ(OvParameterCount(ov_engine->registry.registry), builtin_count);
  EXPECT_EQ(OvFindParameter("host_weight"), nullptr);
  EXPECT_EQ(OvParams.crossover.options, crossover_list);
  EXPECT_EQ(OvParams.mutation.options, mutation_list);
  EXPECT_EQ(OvParams.stop.options, stop_list);
  EXPECT_EQ(ov_engine->crossover.crossover_operator_count, crossover_count);
  // The Configuration section lists the seed again, and the run draws as the first one did.
  EXPECT_EQ(RunText(), first);

  // Registering again after each reset reuses the merged lists: a host that asks for the defaults
  // on every call does not make the process grow.
  for (int call = 0; call < 3; ++call) {
    OvRegisterParameters(host_table);
    EXPECT_EQ(OvParams.crossover.options, merged);
    OvRestoreDefaults();
  }
}

int CountOnes(OvChromosome* c, double* fitness) {
  *fitness = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) *fitness += OvGeneInteger(c, g);
  return 0;
}
int CountOnesOnWorker(OvChromosome* c, double* fitness, int) { return CountOnes(c, fitness); }

double BestAtThreads(const char* threads) {
  OvRunWith(nullptr, {{"length", "16"}, {"population", "12"}, {"generations", "5"}, {"seed", "3"},
                      {"threads", threads}, {"file_output", "off"}, {"screen_output", "off"}});
  const double best = OvBestFitness();
  OvRunFinish();
  return best;
}

// The defaults take back the thread-safe fitness too: the threads then run the default fitness,
// as the calling thread does.
TEST(Defaults, RestoreTakesBackTheFitnessOfTheThreads) {
  OvSetEvaluate(CountOnes, CountOnesOnWorker);
  ASSERT_GT(BestAtThreads("4"), 0.0);
  OvRestoreDefaults();
  EXPECT_EQ(BestAtThreads("1"), 0.0);
  EXPECT_EQ(BestAtThreads("4"), 0.0);
}
