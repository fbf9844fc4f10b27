// Evaluation on worker threads: the same runs at any thread count, errors in child order, the threads
// parameter, and threads that never outlive a run.
#include <gtest/gtest.h>
#include <ovelo/ovelo.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "params/registry.h"
#include "report/output.h"
#include "params/parameters.h"
#include "support.h"
#include "representation/genes.h"

namespace {

// ---- fitness functions that may run on several threads ----

// Weighted ones; a NaN for some patterns, so that the non-finite warning has to come in order.
int WeightedOnesSometimesNaN(OvChromosome* c, double* fitness) {
  double sum = 1.0;
  for (int p = 0; p < c->length; ++p) sum += OvBitGet(c->bits, p) * (1 + p % 7);
  *fitness = static_cast<int>(sum) % 17 == 0 ? std::nan("") : sum;
  return 0;
}

// Distance of every gene from 3 (scale factors applied), through the public accessor; infinite far out.
int DistanceFromThree(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    const double d = OvGeneValue(c, g) - 3.0;
    sum += d * d;
  }
  *fitness = sum > 400.0 ? HUGE_VAL : sum;
  return 0;
}

int SymbolPattern(OvChromosome* c, double* fitness) {
  int matches = 1;
  for (int g = 0; g < OvGeneCount(c); ++g) matches += OvGeneInteger(c, g) == g % 5;
  *fitness = matches;
  return 0;
}

// The worker-index form: each worker keeps its scratch apart; indices out of range are counted.
std::atomic<int> bad_worker_index{0};
std::vector<double> scratch(static_cast<size_t>(ov_max_threads));

int DistanceFromThreeOnWorker(OvChromosome* c, double* fitness, int worker) {
  if (worker < 0 || worker >= OvEvaluationWorkers()) {
    ++bad_worker_index;
    return 1;
  }
  double& sum = scratch[static_cast<size_t>(worker)];
  sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    const double d = OvActions.get_gene_real(c->bits, g) - 3.0;
    sum += d * d;
  }
  *fitness = sum > 400.0 ? HUGE_VAL : sum;
  return 0;
}

// ---- one run in a child process, so that no setting of one run leaks into the next ----

using ovtest::ReadFile;

std::string& RunLog() {
  static std::string log;
  return log;
}

int LogWarning(const char* text) {
  RunLog() += "warning: ";
  RunLog() += text;
  RunLog() += "\n";
  return 0;
}

// Ends the run as a host's error exit does, by unwinding.
int ThrowFatal(const char* text) { throw std::runtime_error(text); }

int RecordGeneration() {
  char line[128];
  std::snprintf(line, sizeof line, "generation %d best %.17g worst %.17g\n", OvParams.first_generation,
                ov_engine->pool.current_pool->best->fitness, ov_engine->pool.current_pool->worst->fitness);
  RunLog() += line;
  return 0;
}

struct Fitness {
  OvFitnessFunction serial;
  OvParallelEvaluateFn parallel;  // null: serial marked thread-safe
};

struct Shown {
  int workers;       // the run's own count, -1 when it failed
  int on_workers;    // evaluations handed to the fitness for the worker threads
  int on_host;       // evaluations made with the evaluate slot
  std::string text;  // record, warnings, error, output file and the final pool to the last bit
};

// Counts what goes to the fitness installed for the worker threads, and the evaluations made with the
// evaluate slot other than on its behalf (OvSetThreadSafeEvaluate's calls the slot on the workers).
OvParallelEvaluateFn installed = nullptr;
std::atomic<int> handed_to_workers{0};
thread_local bool for_workers = false;

int Counting(OvChromosome* c, double* fitness, int worker) {
  ++handed_to_workers;
  struct ForWorkers {
    ForWorkers() { for_workers = true; }
    ~ForWorkers() { for_workers = false; }  // a fitness may throw
  } mark;
  return installed(c, fitness, worker);
}

OvEvaluateFn installed_serial = nullptr;
std::atomic<int> made_on_host{0};

int CountingSerial(OvChromosome* c, double* fitness) {
  if (!for_workers) ++made_on_host;
  return installed_serial(c, fitness);
}

// Runs in a child process and gives back everything the run showed.
Shown RunAt(int threads, const Fitness& fitness, const std::vector<const char*>& settings,
                  const std::string& directory) {
  // Each run in a folder of its own, under the same file name, since the name is in the file.
  const std::string folder = directory + "/threads" + std::to_string(threads);
  std::filesystem::create_directories(folder);
  const std::string tag = folder + "/run";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(3);
    if (fitness.parallel != nullptr) {
      OvSetEvaluate(fitness.serial, fitness.parallel);
    } else {
      OvSetThreadSafeEvaluate(fitness.serial);
    }
    installed = ov_engine->evaluation.hooks.parallel_evaluate;
    ov_engine->evaluation.hooks.parallel_evaluate = Counting;
    installed_serial = OvActions.evaluate;
    OvActions.evaluate = CountingSerial;
    OvActions.warning = LogWarning;
    OvActions.fatal_error = ThrowFatal;
    OvActions.end_generation = RecordGeneration;
    const std::string output = "run.ovl";
    const std::string thread_text = std::to_string(threads);
    std::vector<const char*> argv = {"parallel", "population", "24", "generations", "10", "seed", "7",
                                     "report_final_pool", "on", "report_diversity", "on"};
    argv.insert(argv.end(), settings.begin(), settings.end());
    for (const char* s : {"output_file", output.c_str(), "threads", thread_text.c_str()}) argv.push_back(s);
    int workers = -1;  // a failed run gives none
    try {
      OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
      workers = OvEvaluationWorkers();
      OvCloseOutputFile();
    } catch (const std::exception& e) {
      RunLog() += std::string("error: ") + e.what() + "\n";
      OvAbandonOutputFile();
    }
    std::string result = RunLog() + ReadFile(output);
    if (workers < 0) result += ReadFile(output + ".partial");
    if (ov_engine->pool.current_pool != nullptr) result += ovtest::ExactPool();
    if (bad_worker_index != 0) result += "worker index out of range\n";
    std::ofstream(tag + ".txt", std::ios::binary)
        << workers << " " << handed_to_workers << " " << made_on_host << "\n" << result;
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run ended with status " << status;
  std::istringstream in(ReadFile(tag + ".txt"));
  Shown shown{-2, -1, -1, ""};
  in >> shown.workers >> shown.on_workers >> shown.on_host;
  in.ignore(1);
  shown.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return shown;
}

class ParallelRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path.empty());
    directory_ = scratch_.path;
  }
  ovtest::ScratchFolder scratch_{"ovelo_parallel"};
  std::string directory_;
};

struct Case {
  const char* name;
  Fitness fitness;
  std::vector<const char*> settings;
};

const Case kCases[] = {
    {"bit_roulette_onepoint_invert", {WeightedOnesSometimesNaN, nullptr}, {"datatype", "bit", "length", "40"}},
    {"bit_tournament_twopoint_crowding",
     {WeightedOnesSometimesNaN, nullptr},
     {"length", "45", "selection", "tournament", "selection_tournament_size", "3", "crossover", "twopoint",
      "mutation_rate_type_invert", "per_gene", "mutation_rate_invert", "0.05", "replacement", "crowding",
      "normalisation", "rank_linear", "bias", "1.5"}},
    {"integer_step_reverse_reevaluate",
     {DistanceFromThree, nullptr},
     {"datatype", "integer", "integer_size", "6", "length", "8", "mutation", "step", "mutation_rate", "2",
      "normalisation", "reverse", "selection", "integral", "replacement", "tournament", "reevaluate", "on",
      "replacement_rate", "0.5", "init_minimum", "-10", "init_maximum", "10"}},
    {"unsigned_uniform_absolute_kept",
     {DistanceFromThree, DistanceFromThreeOnWorker},
     {"datatype", "unsigned_integer", "integer_size", "5", "length", "6", "mutation", "uniform", "mutation_size",
      "2", "normalisation", "reverse_scale", "replacement_rate_type", "absolute_kept", "replacement_rate", "9"}},
    {"real_gaussian_annealed",
     {DistanceFromThree, DistanceFromThreeOnWorker},
     {"datatype", "real", "length", "5", "mutation", "gaussian", "mutation_rate", "1.5", "mutation_size", "0.5",
      "normalisation", "reverse_mean_scale", "replacement_condition", "annealed", "crossover", "uniform",
      "init_minimum", "-30", "init_maximum", "30"}},
    {"symbol_reinit_uniform_selection",
     {SymbolPattern, nullptr},
     {"datatype", "symbol", "alphabet_size", "5", "length", "20", "mutation", "reinit", "mutation_rate", "2",
      "selection", "uniform", "crossover", "npoint", "crossover_points", "3", "replacement", "parental"}},
    {"native_double_scale_ranked",
     {DistanceFromThree, nullptr},
     {"datatype", "native_double", "length", "3", "init", "gaussian", "init_sd", "3", "mutation", "gaussian",
      "mutation_size", "0.3", "normalisation", "scale", "replacement", "ranked", "report_pool_ranked", "on"}},
};

// Everything a run shows is the same on 1, 2, 3 and 8 threads.
TEST_F(ParallelRuns, EveryThreadCountGivesTheSameRun) {
  for (const Case& c : kCases) {
    const Shown one = RunAt(1, c.fitness, c.settings, directory_);
    ASSERT_EQ(one.workers, 1) << c.name << "\n" << one.text;
    EXPECT_EQ(one.on_workers, 0) << c.name << ": one thread evaluates as it always did";
    ASSERT_NE(one.text.find("# Pool"), std::string::npos) << c.name << ": no output file\n" << one.text;
    ASSERT_NE(one.text.find("generation 10 "), std::string::npos) << c.name << ": no record\n" << one.text;
    EXPECT_EQ(one.text.find("threads"), std::string::npos) << c.name << ": the setting reached the output file";
    for (int threads : {2, 3, 8}) {
      const Shown many = RunAt(threads, c.fitness, c.settings, directory_);
      EXPECT_EQ(many.workers, threads) << c.name;
      // Every evaluation of the run went to the workers: the pool, the children and, with
      // reevaluate, the members scored again.
      EXPECT_EQ(many.on_workers, one.on_host) << c.name << " on " << threads;
      EXPECT_EQ(many.on_host, 0) << c.name << " on " << threads;
      EXPECT_EQ(one.text, many.text) << c.name << " differs on " << threads << " threads";
    }
  }
}

// The warning for a fitness that is not finite really comes from the runs compared above.
TEST_F(ParallelRuns, TheComparedRunsWarnOfNonFiniteFitness) {
  const Shown run = RunAt(3, kCases[0].fitness, kCases[0].settings, directory_);
  EXPECT_NE(run.text.find("warning: Fitness function returned nan, which is not a finite number"), std::string::npos)
      << run.text;
}

// Children whose evaluation the workers decline (by returning non-zero or by throwing) are evaluated
// on the host thread in child order, where the first of them to fail is the error reported.
int failing_from = 3;

// A rugged landscape keeps the pool varied, so that the children that fail differ from each other.
unsigned Hash(const OvChromosome* c) {
  unsigned h = 2166136261u;
  for (int b = 0; b < OvStringBytes(c->length); ++b) h = (h ^ c->bits[b]) * 16777619u;
  return h;
}

bool Fails(OvChromosome* c) { return OvParams.first_generation >= failing_from && Hash(c) % 4 == 0; }

int Rugged(OvChromosome* c, double* fitness) {
  *fitness = static_cast<double>(Hash(c) % 1000);
  return 0;
}

int SerialRaising(OvChromosome* c, double* fitness) {
  if (Fails(c)) {
    std::string bits;
    for (int p = 0; p < c->length; ++p) bits += static_cast<char>('0' + OvBitGet(c->bits, p));
    OvFatalFormat("Cannot score chromosome %s", bits.c_str());
  }
  return Rugged(c, fitness);
}

int DeclineFailing(OvChromosome* c, double* fitness, int) {
  if (Fails(c)) return 1;
  return Rugged(c, fitness);
}

int ThrowOnFailing(OvChromosome* c, double* fitness, int) {
  if (Fails(c)) throw std::runtime_error("not on a worker");
  return Rugged(c, fitness);
}

// Declines every chromosome, so that all of them go to the host thread.
int DeclineAll(OvChromosome*, double* fitness, int) {
  *fitness = -1.0;  // must not be kept
  return 1;
}

int SerialNeverFailing(OvChromosome* c, double* fitness) { return WeightedOnesSometimesNaN(c, fitness); }

TEST_F(ParallelRuns, DeclinedChildrenAreEvaluatedOnTheHostThreadInChildOrder) {
  const std::vector<const char*> settings = {"length", "16", "population", "40", "mutation_rate_type_invert",
                                             "per_gene", "mutation_rate_invert", "0.2"};
  struct DeclineCase {
    const char* name;
    Fitness fitness;
    bool fails;
  } cases[] = {
      {"declined by returning 1", {SerialRaising, DeclineFailing}, true},
      {"declined by throwing", {SerialRaising, ThrowOnFailing}, true},
      {"every chromosome declined", {SerialNeverFailing, DeclineAll}, false},
  };
  for (const DeclineCase& c : cases) {
    const Shown one = RunAt(1, c.fitness, settings, directory_);
    EXPECT_EQ(one.workers, c.fails ? -1 : 1) << c.name;
    EXPECT_EQ(one.text.find("error: Cannot score chromosome") != std::string::npos, c.fails) << c.name << "\n"
                                                                                           << one.text;
    for (int threads : {2, 8}) {
      const Shown many = RunAt(threads, c.fitness, settings, directory_);
      EXPECT_EQ(many.workers, c.fails ? -1 : threads) << c.name;
      if (!c.fails) {
        EXPECT_EQ(many.on_host, one.on_host) << c.name << ": every chromosome goes to the host";
      }
      EXPECT_EQ(one.text, many.text) << c.name << " differs on " << threads << " threads";
    }
  }
}

// ---- in this process: the parameter, the threads' lifetime, the batch on its own ----

class Parallel : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = OvParams;
    ovtest::Warnings().clear();
    OvActions.warning = ovtest::CaptureWarning;
    OvActions.write_text = ovtest::CaptureText;
    OvParams.file_output = 0;
    OvParams.report_pool_stats = 0;
    OvParams.report_settings = 0;
  }
  void TearDown() override {
    OvRunFinish();
    OvActions = OvDefaultActions;
    ov_engine->evaluation.hooks.parallel_evaluate = nullptr;
    OvParams = saved_;
    ovtest::Report().clear();
  }
  OvParameterValues saved_;
};

std::atomic<int> parallel_calls{0};

int CountedOnWorker(OvChromosome* c, double* fitness, int) {
  ++parallel_calls;
  return WeightedOnesSometimesNaN(c, fitness);
}

int TaskCount() {
  int tasks = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++tasks;
  }
  return tasks;
}

TEST_F(Parallel, TheThreadsSettingIsKeptWithinItsRange) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  struct {
    const char* text;
    int stored;
    int workers;  // 0: every core the process may use
    bool warned;
  } cases[] = {{"1", 1, 1, false}, {"6", 6, 6, false}, {"256", 256, 256, false}, {"0", 0, 0, false},
               {"-1", 1, 1, true},  {"257", 256, 256, true}, {"100000", 256, 256, true}};
  for (const auto& c : cases) {
    ovtest::Warnings().clear();
    OvSetParameter("threads", c.text);
    EXPECT_EQ(OvParams.threads, c.stored) << c.text;
    if (c.workers == 0) {
      EXPECT_GE(OvEvaluationWorkers(), 1) << c.text;
      EXPECT_LE(OvEvaluationWorkers(), cores > 0 ? cores : 1) << c.text;
    } else {
      EXPECT_EQ(OvEvaluationWorkers(), c.workers) << c.text;
    }
    ASSERT_EQ(ovtest::Warnings().size(), c.warned ? 1u : 0u) << c.text;
    if (c.warned) {
      EXPECT_EQ(ovtest::Warnings()[0], "Parameter threads is " + std::string(c.text) +
                                           "; it must be from 0 (every core) to 256, so " +
                                           std::to_string(c.stored) + " is used");
    }
  }
}

// Every worker of the batch is at work at the same moment: each waits in its first evaluation until
// all have started one. Serial evaluation would never get past the first; the wait has a generous
// limit so that such a fault fails the test instead of hanging it.
std::mutex meeting_mutex;
std::condition_variable meeting;
int arrived = 0;
int expected_arrivals = 0;
bool met = true;
std::atomic<int> evaluated_on_worker[8];

int MeetThenScore(OvChromosome* c, double* fitness, int worker) {
  {
    std::unique_lock<std::mutex> lock(meeting_mutex);
    if (arrived < expected_arrivals) {
      ++arrived;
      meeting.notify_all();
      if (!meeting.wait_for(lock, std::chrono::seconds(60), [] { return arrived == expected_arrivals; })) met = false;
    }
  }
  if (worker < 0 || worker >= 8) return 1;
  ++evaluated_on_worker[worker];
  return WeightedOnesSometimesNaN(c, fitness);
}

TEST_F(Parallel, WorkersEvaluateAtOnceAndAreJoinedWhenTheRunEnds) {
  // A run on two threads first: a sanitizer starts a thread of its own once there are threads, and
  // one left behind by this run would be replaced by seven of the next.
  OvSetEvaluate(SerialNeverFailing, CountedOnWorker);
  OvRunWith(nullptr, {{"population", "10"}, {"length", "8"}, {"generations", "1"}, {"threads", "2"}});
  OvRunFinish();
  const int before = TaskCount();
  // Every worker, whatever the load: the test is of the threads, not of how many a batch wakes.
  ov_engine->parallel.tuning.adapt = false;
  OvSetEvaluate(SerialNeverFailing, MeetThenScore);
  arrived = 0;
  expected_arrivals = 8;
  for (auto& n : evaluated_on_worker) n = 0;
  OvRunWith(nullptr, {{"population", "40"}, {"length", "30"}, {"generations", "3"}, {"threads", "8"}});
  ov_engine->parallel.tuning.adapt = true;
  EXPECT_TRUE(met) << arrived << " of 8 workers met";
  for (int w = 0; w < 8; ++w) EXPECT_GE(evaluated_on_worker[w].load(), 1) << "worker " << w;
  EXPECT_EQ(TaskCount(), before) << "threads left running after the run";
}

// ---- how many workers a batch wakes ----

// A clock that moves on by a batch's cost each time the engine reads it (once per batch): the
// cost of the batch that just ended, from the count of workers it had. And the machine's threads
// ready to run, which a case sets.
double (*batch_cost)(int active) = nullptr;
int (*machine_ready)(int batch) = nullptr;
double fake_now = 0;
std::vector<int> batch_workers;  // the count each batch had, in order
bool last_spin = false;          // whether the threads of the last batch might wait awake
std::atomic<int> highest_worker{-1};
std::atomic<int> batches_begun{0};  // batch_workers' size, for the workers to read

double FakeClock() {
  const int active = ov_engine->parallel.tuning.active;
  if (active > 0) {
    batch_workers.push_back(active);
    batches_begun = static_cast<int>(batch_workers.size());
    last_spin = ov_engine->parallel.tuning.spin;
    fake_now += batch_cost(active);
  }
  return fake_now;
}
int FakeMachineReady() { return machine_ready(static_cast<int>(batch_workers.size())); }

// Once the count has settled on all workers, the evaluations of a batch wait (2 s at most) for the
// last worker to take a member: on a busy machine the host and the first workers would otherwise
// finish the batch before it is given a core, which a woken worker is free to miss.
std::atomic<int> awaited_worker{-1};
std::atomic<bool> awaited_came{false}, awaited_given_up{false};

int RecordWorker(OvChromosome* c, double* fitness, int worker) {
  int seen = highest_worker.load();
  while (worker > seen && !highest_worker.compare_exchange_weak(seen, worker)) {
  }
  const int awaited = awaited_worker.load();
  if (worker == awaited) awaited_came = true;
  // The batch's own count: the engine sets it before it hands the batch out.
  if (awaited > 0 && batches_begun.load() > 40 && ov_engine->parallel.tuning.active > awaited) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!awaited_came && !awaited_given_up && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!awaited_came) awaited_given_up = true;
  }
  return WeightedOnesSometimesNaN(c, fitness);
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// From what it measures, a run wakes fewer workers where fewer are faster or other work holds the
// cores, and all where that is fastest; the run is the same at any count.
TEST_F(Parallel, ABatchWakesTheWorkersThatWhatItMeasuresCallsFor) {
  const int cores = UsableCores();
  if (cores < 2) GTEST_SKIP() << "one core: every batch has one worker";
  const int all = std::min(8, cores);
  const struct {
    const char* name;
    double (*cost)(int active);
    int (*ready)(int batch);
    int settled;  // the count of the batches once the first 40 are past
    bool every;   // of every one of them, or (the rest being probes of other counts) 80 %
    bool spin;    // whether a waiting thread stays awake at the end: only with a free core each
  } cases[] = {
      {"every core busy with other work", [](int) { return 1.0; }, [](int) { return 1 + 2 * UsableCores(); }, 1,
       true, false},
      {"fewer are faster", [](int a) { return 1.0 + 0.2 * a; }, [](int) { return 1; }, 1, false, true},
      {"more are faster", [](int a) { return 1.0 / a; }, [](int) { return 1; }, all, false, true},
      {"other work comes after 30 batches", [](int a) { return 1.0 / a; },
       [](int b) { return b < 30 ? 1 : 1 + 2 * UsableCores(); }, 1, true, false},
  };
  const OvSettings settings = {{"population", "20"}, {"length", "24"}, {"generations", "150"}, {"seed", "5"}};
  OvSetEvaluate(SerialNeverFailing, RecordWorker);
  OvSettings one = settings;
  one.push_back({"threads", "1"});
  OvRunWith(nullptr, one);
  const double serial_best = OvBestFitness();
  OvRunFinish();
  for (const auto& c : cases) {
    batch_cost = c.cost;
    machine_ready = c.ready;
    fake_now = 0;
    batch_workers.clear();
    batches_begun = 0;
    highest_worker = -1;
    awaited_worker = c.ready(0) == 1 && c.settled > 1 ? c.settled - 1 : -1;
    awaited_came = false;
    awaited_given_up = false;
    ov_engine->parallel.tuning.clock = FakeClock;
    ov_engine->parallel.tuning.machine_running = FakeMachineReady;
    OvSettings eight = settings;
    eight.push_back({"threads", "8"});
    OvRunWith(nullptr, eight);
    ov_engine->parallel.tuning.clock = nullptr;
    ov_engine->parallel.tuning.machine_running = nullptr;
    EXPECT_EQ(OvBestFitness(), serial_best) << c.name;
    EXPECT_EQ(last_spin, c.spin) << c.name;
    OvRunFinish();
    ASSERT_GT(batch_workers.size(), 100u) << c.name;
    const size_t later = batch_workers.size() - 40;
    const size_t settled = static_cast<size_t>(std::count(batch_workers.begin() + 40, batch_workers.end(), c.settled));
    if (c.every) {
      EXPECT_EQ(settled, later) << c.name;
    } else {
      EXPECT_GE(settled, later * 8 / 10) << c.name;
    }
    if (c.ready(0) > 1) {
      EXPECT_EQ(highest_worker.load(), 0) << c.name << ": a worker was woken";
    } else if (c.settled > 1) {
      EXPECT_EQ(highest_worker.load(), c.settled - 1) << c.name;
    }
  }
}

// A run that ends in an error leaves no batch behind: the next run, on the threads the failed one
// started, gives what a run on one thread gives.
TEST_F(Parallel, ARunAfterAFailedOneIsUnaffected) {
  OvActions.fatal_error = ThrowFatal;
  failing_from = 2;
  OvSetEvaluate(SerialRaising, DeclineFailing);
  const OvSettings settings = {{"population", "30"}, {"length", "12"}, {"generations", "6"}, {"threads", "4"},
                               {"seed", "5"}};
  EXPECT_THROW(OvRunWith(nullptr, settings), std::runtime_error);
  // What a host's error exit does; the threads are left to the next run.
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvAbandonOutputFile();
  failing_from = 1000;
  OvParams.first_generation = 0;
  OvRunWith(nullptr, settings);
  const std::vector<double> after_failure = OvBestGenes();
  const double fitness_after_failure = OvBestFitness();
  OvRunFinish();
  OvParams.first_generation = 0;
  OvRunWith(nullptr, {{"threads", "1"}, {"population", "30"}, {"length", "12"}, {"generations", "6"}, {"seed", "5"}});
  EXPECT_EQ(OvBestGenes(), after_failure);
  EXPECT_EQ(OvBestFitness(), fitness_after_failure);
  failing_from = 3;
}

// A host's batch hook keeps priority over the workers.
int batch_calls = 0;

int CountedBatch(OvChromosome** chromosomes, double** fitness, int count) {
  ++batch_calls;
  for (int k = 0; k < count; ++k) SerialNeverFailing(chromosomes[k], fitness[k]);
  return 0;
}

TEST_F(Parallel, AHostBatchHookComesBeforeTheWorkers) {
  OvSetEvaluate(SerialNeverFailing, CountedOnWorker);
  ov_engine->evaluation.hooks.evaluate_batch = CountedBatch;
  parallel_calls = 0;
  batch_calls = 0;
  OvRunWith(nullptr, {{"population", "20"}, {"length", "16"}, {"generations", "4"}, {"threads", "4"}});
  ov_engine->evaluation.hooks.evaluate_batch = nullptr;
  EXPECT_EQ(batch_calls, 5);  // the pool, then the children of four generations
  EXPECT_EQ(parallel_calls.load(), 0);
}

// Outside a run, as a caller with its own share of chromosomes uses it.
TEST_F(Parallel, ABatchOnItsOwnMatchesOneByOne) {
  const int count = 50;
  std::vector<std::vector<unsigned char>> bits(count, std::vector<unsigned char>(3));
  std::vector<OvChromosome> chromosomes(count);
  std::vector<OvChromosome*> pointers;
  std::vector<double> parallel(count, 0.0), serial(count, 0.0);
  std::vector<double*> fitness;
  for (int k = 0; k < count; ++k) {
    for (int b = 0; b < 3; ++b) bits[k][b] = static_cast<unsigned char>((k * 37 + b * 101) & 0xF0);
    chromosomes[k] = {20, bits[k].data()};
    pointers.push_back(&chromosomes[k]);
    fitness.push_back(&parallel[k]);
    SerialNeverFailing(&chromosomes[k], &serial[k]);
  }
  OvSetEvaluate(SerialNeverFailing, CountedOnWorker);
  parallel_calls = 0;
  OvSetParameter("threads", "3");
  OvEvaluateInParallel(pointers.data(), fitness.data(), count);
  EXPECT_EQ(parallel_calls.load(), count);
  for (int k = 0; k < count; ++k) {
    if (std::isnan(serial[k])) {
      EXPECT_TRUE(std::isnan(parallel[k])) << k;
    } else {
      EXPECT_EQ(parallel[k], serial[k]) << k;
    }
  }
  OvParallelEnd();
}

// ---- a batch grown while its members are made ----

// Slow enough that a batch cut short still has evaluations under way; every third chromosome is
// declined, for the host thread to evaluate.
std::atomic<int> in_flight{0};
std::atomic<int> slow_evaluations{0};

int SlowDecliningEveryThird(OvChromosome* c, double* fitness, int) {
  ++in_flight;
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  ++slow_evaluations;
  --in_flight;
  if (c->bits[0] % 3 == 0) return 1;
  return WeightedOnesSometimesNaN(c, fitness);
}

struct GrowingBatch {
  static const int kCount = 40;
  std::vector<std::vector<unsigned char>> bits;
  std::vector<OvChromosome> chromosomes;
  std::vector<OvChromosome*> pointers;
  std::vector<double> cells, fitness;  // the threads' cells, and the members' own
  std::vector<double*> cell_pointers, fitness_pointers;
  GrowingBatch()
      : bits(kCount, std::vector<unsigned char>(3)), chromosomes(kCount), cells(kCount, -1.0), fitness(kCount, -1.0) {
    for (int k = 0; k < kCount; ++k) {
      for (int b = 0; b < 3; ++b) bits[k][b] = static_cast<unsigned char>(k * 37 + b * 101);
      chromosomes[k] = {20, bits[k].data()};
      pointers.push_back(&chromosomes[k]);
      cell_pointers.push_back(&cells[k]);
      fitness_pointers.push_back(&fitness[k]);
    }
  }
  bool Start() { return OvGrowingBatchStart(pointers.data(), cell_pointers.data(), kCount); }
};

std::vector<int> checked_in_order;
void RecordChecked(int k) { checked_in_order.push_back(k); }

// A batch grows only while every thread has a core of its own: the threads setting for up to
// `wanted` threads on this machine, or empty where the process may use a single core.
std::string GrowingThreads(int wanted) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return cores < 2 ? std::string() : std::to_string(std::min(wanted, cores));
}

TEST_F(Parallel, AGrowingBatchGivesWhatOneByOneGives) {
  const std::string threads = GrowingThreads(4);
  if (threads.empty()) GTEST_SKIP() << "one core: no batch grows";
  OvSetEvaluate(SerialNeverFailing, SlowDecliningEveryThird);
  OvSetParameter("threads", threads.c_str());
  GrowingBatch batch;
  ASSERT_TRUE(batch.Start());
  for (int ready = 2; ready <= GrowingBatch::kCount; ready += 2) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));  // the host breeding the next pair
    OvGrowingBatchReady(ready);
  }
  checked_in_order.clear();
  ASSERT_TRUE(OvGrowingBatchEnd(GrowingBatch::kCount, batch.fitness_pointers.data(), RecordChecked));
  EXPECT_EQ(in_flight.load(), 0);
  for (int k = 0; k < GrowingBatch::kCount; ++k) {
    double serial = 0.0;
    SerialNeverFailing(&batch.chromosomes[k], &serial);
    if (std::isnan(serial)) {
      EXPECT_TRUE(std::isnan(batch.fitness[k])) << k;
    } else {
      EXPECT_EQ(batch.fitness[k], serial) << k;
    }
    EXPECT_EQ(checked_in_order[k], k);
  }
  OvParallelEnd();
}

// However a growing batch ends early, no thread is evaluating once that returns, none takes another
// member afterwards, and its results are not used.
int RecordInFlightThenThrow(const char*) {
  RunLog() = "in flight at the fatal error: " + std::to_string(in_flight.load());
  throw std::runtime_error("fatal");
}

TEST_F(Parallel, AGrowingBatchEndedEarlyLeavesNoThreadEvaluating) {
  const std::string threads = GrowingThreads(8);
  if (threads.empty()) GTEST_SKIP() << "one core: no batch grows";
  OvSetEvaluate(SerialNeverFailing, SlowDecliningEveryThird);
  OvSetParameter("threads", threads.c_str());
  OvActions.fatal_error = RecordInFlightThenThrow;
  const struct {
    const char* how;
    void (*end)();
  } cases[] = {
      {"quiesced", [] { OvParallelQuiesce(); }},
      {"by a fatal error", [] { EXPECT_THROW(OvFatal("stop"), std::runtime_error); }},
      {"by freeing a pool", [] { OvPoolFree(new OvPool{}); }},
      {"by an end that asks for another count", [] {
         std::vector<double> cells(GrowingBatch::kCount);
         std::vector<double*> pointers;
         for (double& c : cells) pointers.push_back(&c);
         EXPECT_FALSE(OvGrowingBatchEnd(GrowingBatch::kCount, pointers.data(), nullptr));
       }},
  };
  for (const auto& c : cases) {
    GrowingBatch batch;
    RunLog().clear();
    ASSERT_TRUE(batch.Start()) << c.how;
    OvGrowingBatchReady(30);
    std::this_thread::sleep_for(std::chrono::microseconds(500));  // some taken, some under way
    c.end();
    EXPECT_EQ(in_flight.load(), 0) << c.how;
    if (std::string(c.how) == "by a fatal error") {
      EXPECT_EQ(RunLog(), "in flight at the fatal error: 0");
    }
    const int evaluated = slow_evaluations.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slow_evaluations.load(), evaluated) << c.how << ": a thread went on after the end";
    // Nothing is left to end, and the members' own cells were never written.
    EXPECT_FALSE(OvGrowingBatchEnd(30, batch.fitness_pointers.data(), nullptr)) << c.how;
    for (double f : batch.fitness) EXPECT_EQ(f, -1.0) << c.how;
  }
  OvParallelEnd();
}

// A thread the system cannot start (here: no address space left for its stack) is an error that
// says so, once the threads already started are joined; the same batch on one thread then works.
TEST_F(Parallel, AThreadThatCannotStartIsAnErrorAndLeavesNone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps address space of its own, which the limit set here would take away";
#endif
  char pattern[] = "/tmp/ovelo_parallel_start_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string report = std::string(pattern) + "/report.txt";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<unsigned char> bits(2, 0xA5);
    OvChromosome chromosomes[4] = {{16, bits.data()}, {16, bits.data()}, {16, bits.data()}, {16, bits.data()}};
    OvChromosome* pointers[4] = {&chromosomes[0], &chromosomes[1], &chromosomes[2], &chromosomes[3]};
    double values[4] = {0, 0, 0, 0};
    double* fitness[4] = {&values[0], &values[1], &values[2], &values[3]};
    OvSetEvaluate(SerialNeverFailing, CountedOnWorker);
    OvActions.fatal_error = ThrowFatal;
    OvSetParameter("threads", "8");
    std::string text;
    // Room for a little more heap, but not for a thread's stack.
    double mapped_kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0) mapped_kb = std::stod(line.substr(7));
    }
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(mapped_kb * 1024 + 2 * 1024 * 1024);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    try {
      OvEvaluateInParallel(pointers, fitness, 4);
      text = "no error\n";
    } catch (const std::exception& e) {
      text = std::string(e.what()) + "\n";
    }
    OvSetParameter("threads", "1");
    OvEvaluateInParallel(pointers, fitness, 4);
    text += "after: " + std::to_string(values[3]) + " tasks " + std::to_string(TaskCount()) + "\n";
    std::ofstream(report) << text;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  double expected = 0;
  std::vector<unsigned char> bits(2, 0xA5);
  OvChromosome c = {16, bits.data()};
  SerialNeverFailing(&c, &expected);
  // Which thread fails depends on the stacks the process keeps from earlier threads.
  const std::string text = ReadFile(report);
  EXPECT_TRUE(std::regex_match(text, std::regex("Could not start thread [2-8] of the 8 that the parameter threads asks "
                                                "for \\([^)]+\\); set threads lower\nafter: " +
                                                std::to_string(expected) + " tasks 1\n")))
      << text;
  std::filesystem::remove_all(pattern);
}

}  // namespace
