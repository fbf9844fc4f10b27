// Evaluating a batch of chromosomes on several threads: the worker threads and their batch.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

// A fitness that may run on several threads at once: it reads only its chromosome and what is fixed for the
// run, writes only *fitness and the scratch of its own worker, and never calls the host. It returns 0 when it
// evaluated the chromosome; non-zero means "evaluate this one on the host thread", which the engine then does
// with OvActions.evaluate, in child order, so an error is raised exactly as in a serial run.
typedef int (*OvParallelEvaluateFn)(OvChromosome* chromosome, double* fitness, int worker);
struct OvWorkers;

// How many of the run's workers a batch wakes, worked out from what the host measures: the threads
// of other processes ready to run (the cores left free for ours), and the wall time per member of
// batches at several counts (too little work per batch is faster on fewer threads). Host thread
// only; begun afresh with each run. Which worker takes which member never changes a result.
struct OvThreadTuning {
  bool adapt = true;  // off: every batch wakes every worker, and waits as the cores allow
  // Seconds on a steady clock, and the threads ready to run on the whole machine (-1: unknown);
  // null: the system's. A test puts its own here.
  double (*clock)() = nullptr;
  int (*machine_running)() = nullptr;
  int active = 0;            // workers of the batches now; 0: nothing decided yet this run
  int cap = 0;               // the most the free cores allow
  bool spin = false;         // a waiting thread may stay awake: every active one has a free core
  double others = -1;        // threads of other processes ready to run, smoothed; -1: not sampled
  double sampled_at = -1e300;
  // Where the system gives busy time instead of a count (Windows): the machine's busy and whole
  // processor time and this process's, at the last reading, in the system's units; -1: none yet.
  double machine_busy_mark = -1, machine_all_mark = 0, process_mark = 0;
  bool probing = true;       // trying counts from cap down, or holding the best found
  int best = 0;              // the count with the least time per member so far in this probe
  double best_time = 0;
  int step_batches = 0;      // batches begun at this count in this step
  int step_length = 0;       // batches measured in this step, after the first
  double step_best = 0;      // the least time per member of a batch measured in this step
  double batch_start = 0;    // when the batch begun last began, and its members
  int batch_members = 0;
};

// The engine's thread part; the fitness the threads run is the evaluation part's.
struct OvParallelState {
  OvWorkers* workers = nullptr;  // made with the first batch that needs threads
  int usable_cores = 0;  // worked out once a run
  OvThreadTuning tuning;
  // Closes the growing batch while one is under way, for a report that must not race the threads.
  void (*quiesce_threads)() = nullptr;
};

// Workers of this run, worker indices 0 .. OvEvaluationWorkers()-1 (worker 0 is the calling thread). Depends only
// on the threads parameter (and for 0 on the cores the process may use), so it may be called from start_run on
// and does not change before end_run.
int OvEvaluationWorkers();
// Whether a batch would go to the workers: a thread-safe fitness is installed and the run has more
// than one worker.
bool OvParallelWanted();
// Evaluates count chromosomes with the workers (serially when there is one, or when ov_parallel_evaluate is null),
// results identical to calling OvActions.evaluate on each in order; failures go to the host thread in order.
void OvEvaluateInParallel(OvChromosome** chromosomes, double** fitness, int count);

// As OvEvaluateInParallel, and then after_each(k) on the host thread for k = 0 .. count-1 in order, each
// once chromosome k's fitness is final: a host-thread evaluation of k+1 comes after after_each(k), as it
// would in a serial run of evaluate followed by after_each.
void OvEvaluateInParallelThen(OvChromosome** chromosomes, double** fitness, int count, void (*after_each)(int k));

// A batch that grows while the host makes its members: the children of a generation, evaluated
// while later ones are bred. Start hands the threads count members with nothing ready yet (fitness:
// cells of the host's own that the threads write) and returns false, handing out nothing, where
// OvEvaluateInParallel would evaluate serially. Ready says members 0 .. ready-1 are complete and
// will not change again. End, once the host has made them all, gives each member's fitness into
// fitness[k] as OvEvaluateInParallelThen would, after_each included, and returns true; it returns
// false, having evaluated nothing more, when the batch is not whole (count is not what was made
// ready, or it was closed early), and the caller then evaluates the members afresh.
bool OvGrowingBatchStart(OvChromosome** chromosomes, double** fitness, int count);
void OvGrowingBatchReady(int ready);
bool OvGrowingBatchEnd(int count, double** fitness, void (*after_each)(int k));
// Closes a growing batch, if the calling thread is the one that started it, and returns once no
// thread is evaluating; its results are dropped.
void OvParallelQuiesce();

// An ov_parallel_evaluate that calls OvActions.evaluate on the worker: for a fitness that is itself
// safe to call from several threads at once.
int OvEvaluateOnWorker(OvChromosome* chromosome, double* fitness, int worker);

// Stops and joins the worker threads; they start again with the next batch that needs them. Called
// when a run ends, well or not. Host thread only.
void OvParallelEnd();
// Stops the engine's threads for good and gives back what they held.
void OvParallelRelease();

// The most threads a run uses; a larger threads setting is brought down to it.
extern const int ov_max_threads;
// The on-change action of the threads parameter: a value out of 0 .. ov_max_threads is replaced, with
// a warning.
int OvThreadsChanged(OvParameter* entry);
// Memory a run of members and child_count children evaluated on workers threads takes beside the
// pool, for the run's memory check: the threads' stacks and the batches that evaluation gathers
// for them (or for a host's batch hook).
double OvParallelRunBytes(int members, int child_count, int workers);
// The workers the next batch of count members wakes (1 .. OvEvaluationWorkers()), and whether they
// may wait awake; called once at the start of each batch that could go to the threads.
int OvBatchWorkers(int count);
