// A program with globals of its own named as the engine's internals (user_globals.cpp): it must link
// against the installed library, run through the public calls, and keep its globals to itself.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ovelo/ovelo.h>

// From user_globals.cpp.
bool OwnGlobalsKept();
extern int pool_freed;
// OvPool is only forward-declared in user_globals.cpp, and this function counts its calls without
// touching the argument, so passing null is fine.
void OvPoolFree(OvPool*);

// Counts failed checks instead of stopping at the first, so one run reports them all; main turns a
// nonzero count into exit status 1.
static int failures = 0;

static void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

// The fitness is the number of set bits, so a 32-bit chromosome scores at most 32, the value the
// checks below wait for.
static int Ones(OvChromosome* c, double* fitness) {
  if (OvGeneCount(c) != c->length) OvFatal("a bit chromosome has one gene a bit");
  int n = 0;
  for (int p = 0; p < c->length; ++p) n += OvBitGet(c->bits, p);
  *fitness = n;
  return 0;
}

// Both are atomic because the run uses two threads and the worker form may be entered from either
// at once.
static std::atomic<int> worker_calls{0};
// Starts at -1 so that index 0 already raises it; a value still below 0 after the run means that
// no worker call was made.
static std::atomic<int> highest_worker{-1};

static int OnesOnWorker(OvChromosome* c, double* fitness, int worker) {
  ++worker_calls;
  // Raises the maximum without a lock. A failed exchange reloads seen with the current value, so
  // the loop ends once this index is stored or another thread has stored one at least as high:
  // worker 0 finding 1 there leaves it alone.
  for (int seen = highest_worker; worker > seen && !highest_worker.compare_exchange_weak(seen, worker);) {
  }
  int n = 0;
  for (int g = 0; g < OvGeneCount(c); ++g) n += OvGeneInteger(c, g);
  *fitness = n;
  return 0;
}

int main() {
  OvSetEvaluate(Ones, OnesOnWorker);
  OvRunWith(nullptr, {{"length", "32"}, {"population", "40"}, {"generations", "100"}, {"seed", "1"},
                      {"selection", "tournament"}, {"threads", "2"}, {"report_pool_stats", "off"}});
  const OvAugmentedChromosome* best = OvBestMember();
  Check(best != nullptr, "a pool is held after the run");
  if (best != nullptr) {
    int ones = 0;
    for (int p = 0; p < best->chromosome->length; ++p) ones += OvBitGet(best->chromosome->bits, p);
    Check(best->chromosome->length == 32, "the best member has 32 bits");
    Check(ones == 32 && OvBestFitness() == 32, "the run sets every bit");
  }
  double sum = 0;
  for (double g : OvBestGenes()) sum += g;
  Check(OvBestGenes().size() == 32 && sum == 32, "the best genes are 32 ones");
  Check(OvSetting("length") != nullptr && std::strcmp(OvSetting("length"), "32") == 0, "length reads back");
  // With 2 workers the valid indices are 0 and 1, so the highest one seen must be below 2.
  Check(worker_calls > 0 && highest_worker >= 0 && highest_worker < OvEvaluationWorkers() && OvEvaluationWorkers() == 2,
        "the worker fitness ran with indices below the 2 workers");
  OvRunFinish();
  Check(OvBestMember() == nullptr, "no pool after OvRunFinish");

  // The thread-safe form, then the default fitness, under which every member scores 0.
  OvSetThreadSafeEvaluate(Ones);
  OvRunWith(nullptr, {{"generations", "2"}});
  Check(OvBestFitness() > 0, "a thread-safe fitness scores the new pool");
  OvRunFinish();
  OvSetEvaluate(nullptr);
  OvRunWith(nullptr, {{"generations", "2"}});
  Check(OvBestFitness() == 0, "the default fitness scores 0");
  Check(OvGeneValue(OvBestMember()->chromosome, 0) == OvGeneInteger(OvBestMember()->chromosome, 0),
        "a bit gene reads alike as a real and as an integer");
  OvRunFinish();

  // An engine of its own, at its defaults: the first run again, on one thread.
  OvEngine* engine = OvEngineCreate();
  Check(engine != nullptr, "an engine is made");
  if (engine != nullptr) {
    OvEngineSetEvaluate(engine, Ones);
    // The run below does not list population, so the 40 read back after it shows that a value set
    // here outlasts the run's own settings.
    Check(OvEngineSet(engine, "population", "40") && !OvEngineSet(engine, "no_such_parameter", "1"),
          "an engine's parameter is set, an unknown one refused");
    OvEngineRun(engine, nullptr, {{"length", "32"}, {"generations", "100"}, {"seed", "1"}, {"selection", "tournament"},
                                  {"report_pool_stats", "off"}});
    Check(OvEngineBestFitness(engine) == 32 && OvEngineBestGenes(engine).size() == 32, "the engine's run sets every bit");
    Check(std::strcmp(OvEngineSetting(engine, "population"), "40") == 0, "the engine's population reads back");
    // OvEngineUse returns the engine that was in force, kept here to be put back. The default
    // engine's pool was already finished above, so a fitness of 32 can only come from this engine.
    OvEngine* before = OvEngineUse(engine);
    Check(OvBestFitness() == 32, "the free calls act on the engine in force");
    OvEngineUse(before);
    Check(OvBestMember() == nullptr, "the default engine holds no pool");
    OvEngineRunFinish(engine);
    OvEngineDestroy(engine);
  }

  Check(OwnGlobalsKept(), "the program's globals keep their values");
  // This has to come before the direct call below, which raises the count to 1: a nonzero count
  // here would mean that the library's calls had bound to this program's function.
  Check(pool_freed == 0, "the engine frees its pools with its own function");
  OvPoolFree(nullptr);
  Check(pool_freed == 1, "the program's own OvPoolFree runs when it calls it");
  if (failures == 0) std::printf("own globals kept, best fitness 32\n");
  return failures == 0 ? 0 : 1;
}
