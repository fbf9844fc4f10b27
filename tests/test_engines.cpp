// Engines of their own: several in one process, on several threads at once, each as if alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions.h"
#include "include/ovelo/ovelo.h"
#include "tests/scratch.h"

namespace {

// Reads genes only through the library's calls, which read the engine in force.
int Bowl(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    const double d = OvGeneValue(c, g) - 0.25 * g;
    sum += d * d;
  }
  *fitness = -sum;
  return 0;
}

int BowlOnWorker(OvChromosome* c, double* fitness, int) { return Bowl(c, fitness); }

struct RunResult {
  std::vector<double> genes;
  double fitness = 0.0;
  std::string file;  // the output file's bytes
};

// Eight runs that differ in every part the engine keeps: datatype, operators, bounds, threads.
std::vector<OvSettings> Configurations(const std::string& folder) {
  std::vector<OvSettings> runs = {
      {{"datatype", "real"}, {"length", "6"}, {"selection", "tournament"}, {"mutation", "gaussian"}},
      {{"datatype", "bit"}, {"length", "40"}, {"selection", "roulette"}, {"normalisation", "rank_linear"}, {"bias", "1.5"}},
      {{"datatype", "integer"}, {"length", "5"}, {"integer_size", "12"}, {"crossover", "twopoint"}},
      {{"datatype", "native_double"}, {"length", "4"}, {"lower_bounds", "-2"}, {"upper_bounds", "2"}},
      {{"datatype", "real"}, {"length", "8"}, {"threads", "3"}, {"replacement", "ranked"}},
      {{"datatype", "symbol"}, {"length", "9"}, {"alphabet_size", "5"}, {"selection", "integral"}},
      {{"datatype", "native_float"}, {"length", "3"}, {"replacement_condition", "annealed"}},
      {{"datatype", "unsigned_integer"}, {"length", "4"}, {"stop", "fitness_convergence"}},
  };
  for (size_t k = 0; k < runs.size(); ++k) {
    runs[k].push_back({"seed", std::to_string(11 + 7 * k)});
    runs[k].push_back({"population", std::to_string(20 + 3 * k)});
    runs[k].push_back({"generations", "150"});
    runs[k].push_back({"file_output", "on"});
    runs[k].push_back({"output_file", folder + "/run" + std::to_string(k) + ".ovl"});
  }
  return runs;
}

RunResult RunAlone(const OvSettings& settings) {
  RunResult result;
  OvEngine* engine = OvEngineCreate();
  if (engine == nullptr) return result;
  OvEngineSetEvaluate(engine, Bowl, BowlOnWorker);
  OvEngineRun(engine, nullptr, settings);
  result.genes = OvEngineBestGenes(engine);
  result.fitness = OvEngineBestFitness(engine);
  OvEngineRunFinish(engine);
  OvEngineDestroy(engine);
  for (const auto& s : settings) {
    if (s.first == "output_file") result.file = ovtest::ReadFile(s.second);
  }
  return result;
}

TEST(Engines, EightOnEightThreadsGiveTheRunsOneByOne) {
  ovtest::ScratchFolder alone_folder("engines_alone"), together_folder("engines_together");
  const std::vector<OvSettings> alone_runs = Configurations(alone_folder.path);
  const std::vector<OvSettings> together_runs = Configurations(together_folder.path);

  std::vector<RunResult> alone;
  for (const OvSettings& settings : alone_runs) alone.push_back(RunAlone(settings));

  std::vector<RunResult> together(together_runs.size());
  std::vector<std::thread> threads;
  for (size_t k = 0; k < together_runs.size(); ++k) {
    threads.emplace_back([&, k] { together[k] = RunAlone(together_runs[k]); });
  }
  for (std::thread& t : threads) t.join();

  for (size_t k = 0; k < alone.size(); ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    ASSERT_FALSE(alone[k].genes.empty());
    EXPECT_EQ(together[k].genes, alone[k].genes);
    EXPECT_EQ(std::memcmp(&together[k].fitness, &alone[k].fitness, sizeof(double)), 0);
    ASSERT_FALSE(alone[k].file.empty());
    // The files name their own folders; the rest is the same byte for byte.
    std::string file = together[k].file;
    for (size_t at; (at = file.find(together_folder.path)) != std::string::npos;) {
      file.replace(at, together_folder.path.size(), alone_folder.path);
    }
    EXPECT_EQ(file, alone[k].file);
  }
  // The runs differ from one another, so equal results above are not one run eight times.
  EXPECT_NE(alone[0].genes, alone[4].genes);
}

TEST(Engines, KeepTheirSettingsToThemselves) {
  OvEngine* a = OvEngineCreate();
  OvEngine* b = OvEngineCreate();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::string population = OvSetting("population");
  EXPECT_TRUE(OvEngineSet(a, "population", "7"));
  EXPECT_FALSE(OvEngineSet(a, "no_such_parameter", "1"));
  EXPECT_STREQ(OvEngineSetting(a, "population"), "7");
  EXPECT_EQ(std::string(OvEngineSetting(b, "population")), population);
  EXPECT_EQ(std::string(OvSetting("population")), population);

  // OvEngineUse puts an engine in force for the free functions, and gives back the one before.
  OvEngine* before = OvEngineUse(a);
  EXPECT_STREQ(OvSetting("population"), "7");
  OvEngine* was = OvEngineUse(before);
  EXPECT_EQ(was, a);
  EXPECT_EQ(std::string(OvSetting("population")), population);

  // A run keeps its pool in its own engine: the other has none.
  OvEngineSetEvaluate(a, Bowl);
  OvEngineRun(a, nullptr, {{"length", "16"}, {"generations", "3"}, {"screen_output", "off"}});
  EXPECT_FALSE(OvEngineBestGenes(a).empty());
  EXPECT_TRUE(OvEngineBestGenes(b).empty());
  OvEngineDestroy(a);
  OvEngineDestroy(b);
}

}  // namespace

namespace {

// The default table names every slot: one left out when a slot is added would be null.
TEST(Engines, StartWithEverySlotSet) {
  OvEngine* engine = OvEngineCreate();
  ASSERT_NE(engine, nullptr);
  OvEngine* before = OvEngineUse(engine);
  const size_t slots = sizeof(OvActionTable) / sizeof(void (*)());
  for (size_t i = 0; i < slots; ++i) {
    void (*slot)() = nullptr;
    std::memcpy(&slot, reinterpret_cast<const char*>(&OvActions) + i * sizeof slot, sizeof slot);
    EXPECT_NE(slot, nullptr) << "slot " << i + 1;
  }
  EXPECT_EQ(std::memcmp(&OvActions, &OvDefaultActions, sizeof(OvActionTable)), 0);
  OvEngineUse(before);
  OvEngineDestroy(engine);
}

}  // namespace
