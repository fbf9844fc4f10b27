// Evaluating a batch of chromosomes on several threads: the worker threads and their batch.
#include "engine/parallel.h"

#include <atomic>
#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/windows_api.h"

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#endif

#include "engine/actions.h"
#include "params/parameters.h"
#include "report/output.h"


const int ov_max_threads = 256;

// One worker thread. On POSIX systems a bare pthread, which allocates nothing when it starts or
// ends: a std::thread frees its start record on the new thread, and glibc then gives that thread a
// heap of its own, 64 MB of address space held for good, which a run under an address-space limit
// may have been promised.
struct OvThread {
  OvEngine* engine;
  int worker;
  unsigned long long seen;
#if defined(_WIN32)
  std::thread thread;
#else
  pthread_t thread;
#endif
};

// Where one worker thread sleeps between batches: a batch wakes only the workers it has.
struct OvWorkerSlot {
  std::condition_variable wake;  // a batch for this worker was handed out, or the threads are to stop
  std::atomic<int> sleepers{0};
};

// The threads beside the host's and the batch they share. A batch may be handed out whole, or empty
// and grown while the host makes its members (children evaluated as they are bred). Waiting, for
// the next batch or the next member, a thread stays awake for a short window while every active
// thread has a free core (a futex wake on a virtual machine can cost as much as a share of the
// batch), and otherwise sleeps at once.
struct OvWorkers {
  std::mutex mutex;
  std::condition_variable more;      // the batch grew or was closed
  std::condition_variable finished;  // the last thread left the batch
  std::vector<OvThread> threads;  // worker i + 1 is threads[i]; never moved while they run
  std::vector<std::unique_ptr<OvWorkerSlot>> slots;  // worker i + 1 sleeps in slots[i]
  std::atomic<bool> stopping{false};
  // The number of the batch handed out last, shifted up by kActiveBits, and below it how many
  // workers it has (the host included): one word, so that a worker reads both of the same batch.
  std::atomic<unsigned long long> batch{0};
  // The workers' entrance to the batch: its number above kGateShift, whether it is sealed, and how
  // many have entered. The host seals it once its own share is done, and waits only for those that
  // entered: a worker the system has not yet run by then (every core busy) has nothing to wait for.
  std::atomic<unsigned long long> gate{0};
  std::atomic<int> left{0};  // workers that entered and have left again
  // Threads asleep on each condition variable: changed under the mutex, read by whoever makes the
  // condition true to know whether to signal.
  std::atomic<int> more_sleepers{0}, finished_sleepers{0};
  bool in_batch = false;    // a batch is under way on the host thread
  bool growing = false;     // the batch handed out last is still being grown by the host
  std::thread::id host;     // the thread that handed it out

  // The batch: written before batch is moved on (and the members before ready is), read after.
  OvParallelEvaluateFn evaluate = nullptr;
  OvChromosome** chromosomes = nullptr;
  double** fitness = nullptr;
  std::atomic<int> ready{0};        // members 0 .. ready-1 may be evaluated
  std::atomic<bool> closed{false};  // ready will not grow again
  std::atomic<int> next{0};         // the next member not yet taken
  std::vector<unsigned char> declined;  // 1: the host thread evaluates it
  // Whether to stay awake for the spin window: set with each batch (see ov_spin_window).
  std::atomic<bool> spin{false};
  OvEngine* engine = nullptr;  // whose threads these are: the threads run with it in force
};

namespace {

const int kActiveBits = 16;
const unsigned long long kActiveMask = (1ull << kActiveBits) - 1;
const int kGateShift = kActiveBits + 1;
const unsigned long long kSealed = 1ull << kActiveBits;

// How long a thread stays awake for the next batch or member, or the host for the last thread:
// set with each batch, and none unless every thread of the batch has a free core, where a thread
// awake would take the core that another needs.
const std::chrono::microseconds ov_spin_window(200);

// The workers of the engine in force, made when first asked for.
OvWorkers& Workers() {
  OvWorkers*& workers = ov_engine->parallel.workers;
  if (workers == nullptr) {
    workers = new OvWorkers();
    workers->engine = ov_engine;
  }
  return *workers;
}

inline void OvSpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits for done() awake for the spin window, then asleep on the condition variable.
template <typename Done>
void OvSpinThenWait(std::condition_variable& condition, std::atomic<int>& sleepers, Done done) {
  const bool awake = Workers().spin.load(std::memory_order_relaxed);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = awake ? Clock::now() + ov_spin_window : Clock::time_point();
  for (unsigned i = 1; !done(); ++i) {
    if (awake) OvSpinPause();
    if (awake && (i % 64 != 0 || std::chrono::steady_clock::now() < until)) continue;
    std::unique_lock<std::mutex> lock(Workers().mutex);
    sleepers.fetch_add(1);
    condition.wait(lock, done);
    sleepers.fetch_sub(1);
    return;
  }
}

// After a change that makes a condition true: wakes those asleep on it. The change and the read of
// sleepers are sequentially consistent, as are the sleeper's count and its check, so a thread
// either sees the change or is seen asleep. Taking the mutex waits out a sleeper between its count
// and its wait; the signal comes after it is let go, so that the woken do not wake into a held lock.
void OvSignal(std::condition_variable& condition, std::atomic<int>& sleepers) {
  if (sleepers.load() == 0) return;
  { std::lock_guard<std::mutex> lock(Workers().mutex); }
  condition.notify_all();
}

// A declined member (or one whose evaluation threw: an exception must not end a worker, and thus the
// process) gets its fitness back as it was, so that the host's evaluation starts from what a serial
// run would have.
void OvEvaluateMember(int k, int worker) {
  double* fitness = Workers().fitness[k];
  const double before = *fitness;
  int result;
  try {
    result = Workers().evaluate(Workers().chromosomes[k], fitness, worker);
  } catch (...) {
    result = 1;
  }
  if (result != 0) *fitness = before;
  Workers().declined[static_cast<size_t>(k)] = result != 0 ? 1 : 0;
}

// Takes members until the batch is closed and none is left.
void OvWorkShare(int worker) {
  for (;;) {
    int k = Workers().next.load(std::memory_order_relaxed);
    if (k < Workers().ready.load()) {
      if (Workers().next.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) OvEvaluateMember(k, worker);
      continue;
    }
    if (Workers().closed.load()) {
      if (k >= Workers().ready.load()) return;
      continue;
    }
    OvSpinThenWait(Workers().more, Workers().more_sleepers,
                   [k] { return Workers().closed.load() || Workers().ready.load() > k; });
  }
}

// Enters batch number, unless the host has sealed it (or moved on to another): then it is not ours.
bool OvEnterBatch(unsigned long long number) {
  unsigned long long gate = Workers().gate.load();
  for (;;) {
    if ((gate >> kGateShift) != (number & (~0ull >> kGateShift)) || (gate & kSealed) != 0) return false;
    if (Workers().gate.compare_exchange_weak(gate, gate + 1)) return true;
  }
}

// seen: the batch already handed out when the thread was started, which is not its to do. A batch
// with fewer workers than this one's index is not its to do either.
void OvWorkerMain(OvEngine* engine, int worker, unsigned long long seen) {
  ov_engine = engine;
  OvWorkerSlot& slot = *Workers().slots[static_cast<size_t>(worker - 1)];
  for (;;) {
    unsigned long long word = 0;
    OvSpinThenWait(slot.wake, slot.sleepers, [&] {
      if (Workers().stopping.load()) return true;
      word = Workers().batch.load(std::memory_order_acquire);
      return (word >> kActiveBits) != seen && static_cast<int>(word & kActiveMask) > worker;
    });
    if (Workers().stopping.load()) return;
    seen = word >> kActiveBits;
    if (!OvEnterBatch(seen)) continue;
    OvWorkShare(worker);
    const int left = Workers().left.fetch_add(1) + 1;
    // Either this sees the seal, or the host, sealing after it, sees every worker left.
    const unsigned long long gate = Workers().gate.load();
    if ((gate & kSealed) != 0 && left == static_cast<int>(gate & kActiveMask)) {
      OvSignal(Workers().finished, Workers().finished_sleepers);
    }
  }
}

#if !defined(_WIN32)
void* OvThreadMain(void* record) {
  const OvThread t = *static_cast<const OvThread*>(record);
  OvWorkerMain(t.engine, t.worker, t.seen);
  return nullptr;
}
#endif

// Starts t's thread; false, with why filled, when the system cannot.
bool OvThreadStart(OvThread* t, std::string* why) {
#if defined(_WIN32)
  try {
    t->thread = std::thread(OvWorkerMain, t->engine, t->worker, t->seen);
  } catch (const std::system_error& e) {
    *why = e.what();
    return false;
  }
#else
  const int failed = pthread_create(&t->thread, nullptr, OvThreadMain, t);
  if (failed != 0) {
    *why = std::strerror(failed);
    return false;
  }
#endif
  return true;
}

void OvThreadJoin(OvThread* t) {
#if defined(_WIN32)
  t->thread.join();
#else
  pthread_join(t->thread, nullptr);
#endif
}

// Closes the batch to growth: ready is final.
void OvCloseBatch() {
  Workers().closed.store(true);
  OvSignal(Workers().more, Workers().more_sleepers);
}

// The host's part once the batch is closed: what is left of it, then waiting for the threads.
void OvFinishBatch() {
  OvWorkShare(0);
  const int entered = static_cast<int>(Workers().gate.fetch_or(kSealed) & kActiveMask);
  OvSpinThenWait(Workers().finished, Workers().finished_sleepers,
                 [entered] { return Workers().left.load() == entered; });
}

// Closes a batch still growing with what is ready so far, or, abandoned, with what the threads have
// taken; the threads are idle once it returns.
void OvEndGrowing(bool abandon) {
  if (ov_engine->parallel.workers == nullptr) return;  // no batch was ever handed out
  if (std::this_thread::get_id() != Workers().host || !Workers().growing) return;
  Workers().growing = false;
  ov_engine->parallel.quiesce_threads = nullptr;
  if (abandon) Workers().next.store(INT_MAX);
  OvCloseBatch();
  OvFinishBatch();
  Workers().in_batch = false;
}

void OvStopWorkers() {
  if (ov_engine->parallel.workers == nullptr) return;
  OvEndGrowing(true);
  if (Workers().threads.empty()) return;
  {
    std::lock_guard<std::mutex> lock(Workers().mutex);
    Workers().stopping = true;
  }
  for (auto& slot : Workers().slots) slot->wake.notify_all();
  for (OvThread& t : Workers().threads) OvThreadJoin(&t);
  Workers().threads.clear();
  std::lock_guard<std::mutex> lock(Workers().mutex);
  Workers().stopping = false;
}

// Starts extra threads unless that many are running already. One that cannot be started is a
// fatal error once those started are joined again.
void OvStartWorkers(int extra) {
  if (static_cast<int>(Workers().threads.size()) == extra) return;
  OvStopWorkers();
#if !defined(_WIN32)
  // The threads start with every signal blocked, so that a host's handlers (Ctrl-C) run on its own thread.
  sigset_t all, before;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
#endif
  std::string why;
  bool started_all = true;
  try {
    // Room for every record first: a running thread reads its own.
    Workers().threads.reserve(static_cast<size_t>(extra));
    while (static_cast<int>(Workers().slots.size()) < extra) Workers().slots.emplace_back(new OvWorkerSlot());
    for (int i = 1; i <= extra && started_all; ++i) {
      Workers().threads.push_back(OvThread{ov_engine, i, Workers().batch.load() >> kActiveBits, {}});
      started_all = OvThreadStart(&Workers().threads.back(), &why);
      if (!started_all) Workers().threads.pop_back();
    }
  } catch (const std::bad_alloc&) {
    started_all = false;
    why = "out of memory";
  }
#if !defined(_WIN32)
  if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
  if (started_all) return;
  const int started = static_cast<int>(Workers().threads.size());
  OvStopWorkers();
  OvFatalFormat("Could not start thread %d of the %d that the parameter threads asks for (%s); set threads lower",
                started + 2, extra + 1, why.c_str());
}


int OvUsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

int OvEvaluationWorkers() {
  int n = OvParams.threads;
  if (n == 0) {
    if (ov_engine->parallel.usable_cores == 0) ov_engine->parallel.usable_cores = OvUsableCores();
    n = ov_engine->parallel.usable_cores;
  }
  return n < 1 ? 1 : n > ov_max_threads ? ov_max_threads : n;
}

bool OvParallelWanted() { return ov_engine->evaluation.hooks.parallel_evaluate != nullptr && OvEvaluationWorkers() > 1; }

// Whether each thread of the run has a core of its own among those the process may use.
static bool OvThreadsFitCores() {
  if (ov_engine->parallel.usable_cores == 0) ov_engine->parallel.usable_cores = OvUsableCores();
  return OvEvaluationWorkers() <= ov_engine->parallel.usable_cores;
}

// ---- how many workers a batch wakes ----

namespace {

// Batches measured at each count of a probe (after one that settles in), and at the count found
// before the next probe. A batch's time runs from its start to the next one's, so it holds the
// rest of the generation too, which is the same at any count.
const int kProbeBatches = 4;
const int kHoldBatches = 64;
// A smaller count is kept while it is no more than this much slower per member than the best.
const double kSmallerWithin = 1.02;
// Holding a count whose batches take this much longer than they did when it was found, probe again.
const double kSlowerThanFound = 1.25;
// The machine's threads ready to run are read at most this often (seconds).
const double kSampleEvery = 0.002;

double OvSteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Our threads that may be counted as ready to run: the host's, and every worker not asleep
// between batches.
int OvOwnAwake() {
  if (ov_engine->parallel.workers == nullptr) return 1;
  int awake = 1 + static_cast<int>(Workers().threads.size());
  for (size_t i = 0; i < Workers().threads.size() && i < Workers().slots.size(); ++i) {
    awake -= Workers().slots[i]->sleepers.load(std::memory_order_relaxed) > 0 ? 1 : 0;
  }
  return awake;
}

#if defined(_WIN32)
double OvFileTime(const FILETIME& f) {
  return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}
#endif

// The threads of other processes ready to run now, or -1 where the system does not say (or, on
// Windows, has not yet said: there it is the cores busy with other work since the last reading).
double OvOthersReady(OvThreadTuning& t) {
  if (t.machine_running != nullptr) {
    const int running = t.machine_running();
    return running < 0 ? -1 : std::max(0, running - OvOwnAwake());
  }
#if defined(__linux__)
  // The fourth field of /proc/loadavg: runnable now / all.
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return -1;
  double one, five, fifteen;
  int running = -1, all;
  if (std::fscanf(f, "%lf %lf %lf %d/%d", &one, &five, &fifteen, &running, &all) != 5) running = -1;
  std::fclose(f);
  return running < 0 ? -1 : std::max(0, running - OvOwnAwake());
#elif defined(_WIN32)
  FILETIME idle, kernel, user, created, ended, process_kernel, process_user;
  if (!GetSystemTimes(&idle, &kernel, &user) ||
      !GetProcessTimes(GetCurrentProcess(), &created, &ended, &process_kernel, &process_user)) {
    return -1;
  }
  const double all = OvFileTime(kernel) + OvFileTime(user);  // the kernel's time holds the idle time
  const double busy = all - OvFileTime(idle);
  const double process = OvFileTime(process_kernel) + OvFileTime(process_user);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const double processors = info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
  const double was_busy = t.machine_busy_mark, was_all = t.machine_all_mark, was_process = t.process_mark;
  // The time of all processors, in 100 ns: processors x the clock's time.
  const double wall = (all - was_all) / processors;
  // The counters move in steps of a clock tick: read them again only after several (30 ms).
  if (was_busy >= 0 && wall < 0.03 * 1e7) return t.others;
  t.machine_busy_mark = busy;
  t.machine_all_mark = all;
  t.process_mark = process;
  if (was_busy < 0 || wall <= 0) return -1;
  return std::max(0.0, ((busy - was_busy) - (process - was_process)) / wall);
#else
  (void)t;
  return -1;
#endif
}

// The cores free for this run's threads: those the process may use less the threads of others
// ready to run, smoothed over the last few readings.
void OvSampleLoad(OvThreadTuning& t, double now, int workers) {
  const int usable = ov_engine->parallel.usable_cores;
  if (t.others >= 0 && now - t.sampled_at < kSampleEvery) return;
  t.sampled_at = now;
  const double ready = OvOthersReady(t);
  if (ready >= 0) {
    t.others = t.others < 0 ? ready : 0.75 * t.others + 0.25 * ready;
  } else if (t.others < 0) {
    t.others = 0;
  }
  const double free = usable - t.others;
  t.cap = std::max(1, std::min({workers, usable, static_cast<int>(std::floor(free + 0.25))}));
}

void OvBeginStep(OvThreadTuning& t, int active, int length) {
  t.active = active;
  t.step_batches = 0;
  t.step_length = length;
  t.step_best = 0;
}

// A probe tries counts from the top down, halving while the time per member does not grow.
void OvBeginProbe(OvThreadTuning& t, int top) {
  t.probing = true;
  t.best = 0;
  t.best_time = 0;
  OvBeginStep(t, std::max(1, std::min(t.cap, top)), kProbeBatches);
}

void OvEndStep(OvThreadTuning& t) {
  if (!t.probing) {
    // After holding: with more cores free than the count found, try again from twice that count;
    // with a batch no longer as fast as it was, from all that are free.
    if (t.cap > t.best) {
      OvBeginProbe(t, 2 * t.best >= t.cap ? t.cap : 2 * t.best);
    } else if (t.step_best > kSlowerThanFound * t.best_time) {
      OvBeginProbe(t, t.cap);
    } else {
      OvBeginStep(t, t.active, kHoldBatches);
    }
    return;
  }
  const bool kept = t.best == 0 || t.step_best <= kSmallerWithin * t.best_time;
  if (kept) {
    t.best_time = t.best == 0 ? t.step_best : std::min(t.best_time, t.step_best);
    t.best = t.active;
    if (t.active > 1) {
      OvBeginStep(t, (t.active + 1) / 2, kProbeBatches);
      return;
    }
  }
  t.probing = false;
  OvBeginStep(t, t.best, kHoldBatches);
}

}  // namespace

int OvBatchWorkers(int count) {
  const int workers = OvEvaluationWorkers();
  if (ov_engine->parallel.usable_cores == 0) ov_engine->parallel.usable_cores = OvUsableCores();
  OvThreadTuning& t = ov_engine->parallel.tuning;
  if (workers < 2) return 1;
  if (!t.adapt) {
    t.spin = OvThreadsFitCores();
    return workers;
  }
  const double now = t.clock != nullptr ? t.clock() : OvSteadySeconds();
  // The batch begun last ends here; the first of a step settles in and is not counted.
  if (t.active != 0 && t.step_batches >= 2) {
    const double per_member = (now - t.batch_start) / std::max(1, t.batch_members);
    if (t.step_best == 0 || per_member < t.step_best) t.step_best = per_member;
  }
  OvSampleLoad(t, now, workers);
  if (t.active == 0) {
    OvBeginProbe(t, t.cap);
  } else if (t.cap < t.active) {
    // Other work has taken cores: this step again on those left.
    OvBeginStep(t, t.cap, t.step_length);
  } else if (t.step_batches == 1 + t.step_length) {
    OvEndStep(t);
  }
  ++t.step_batches;
  t.batch_start = now;
  t.batch_members = count;
  t.spin = ov_engine->parallel.usable_cores - t.others + 0.5 >= t.active;
  return t.active;
}

// Hands a batch to the threads: count members, of which ready may be evaluated now, for active
// workers, the host's thread included.
static void OvHandOut(OvParallelEvaluateFn evaluate, OvChromosome** chromosomes, double** fitness, int count, int ready,
               bool closed, int active) {
  OvStartWorkers(OvEvaluationWorkers() - 1);
  Workers().spin.store(ov_engine->parallel.tuning.spin, std::memory_order_relaxed);
  Workers().in_batch = true;
  {
    std::lock_guard<std::mutex> lock(Workers().mutex);
    Workers().evaluate = evaluate;
    Workers().chromosomes = chromosomes;
    Workers().fitness = fitness;
    Workers().declined.assign(static_cast<size_t>(count), 0);
    Workers().next.store(0, std::memory_order_relaxed);
    Workers().ready.store(ready, std::memory_order_relaxed);
    Workers().closed.store(closed, std::memory_order_relaxed);
    const unsigned long long number = (Workers().batch.load(std::memory_order_relaxed) >> kActiveBits) + 1;
    Workers().left.store(0, std::memory_order_relaxed);
    Workers().gate.store((number & (~0ull >> kGateShift)) << kGateShift);
    Workers().batch.store(number << kActiveBits | static_cast<unsigned long long>(active));
  }
  bool asleep = false;
  for (int w = 1; w < active && !asleep; ++w) asleep = Workers().slots[static_cast<size_t>(w - 1)]->sleepers.load() > 0;
  if (!asleep) return;
  { std::lock_guard<std::mutex> lock(Workers().mutex); }
  for (int w = 1; w < active; ++w) {
    OvWorkerSlot& slot = *Workers().slots[static_cast<size_t>(w - 1)];
    if (slot.sleepers.load() > 0) slot.wake.notify_one();
  }
}

// Once every thread is idle: the declined members on the host thread, and after_each, in order.
static void OvHostTail(OvChromosome** chromosomes, double** fitness, int count, void (*after_each)(int k)) {
  for (int k = 0; k < count; ++k) {
    if (Workers().declined[static_cast<size_t>(k)]) OvActions.evaluate(chromosomes[k], fitness[k]);
    if (after_each != nullptr) after_each(k);
  }
}

void OvEvaluateInParallelThen(OvChromosome** chromosomes, double** fitness, int count, void (*after_each)(int k)) {
  if (count <= 0) return;
  const OvParallelEvaluateFn evaluate = ov_engine->evaluation.hooks.parallel_evaluate;
  // A fitness evaluated on the host thread that starts a batch of its own gets it serially.
  if (evaluate == nullptr || count < 2 || Workers().in_batch || OvEvaluationWorkers() < 2) {
    for (int k = 0; k < count; ++k) {
      OvActions.evaluate(chromosomes[k], fitness[k]);
      if (after_each != nullptr) after_each(k);
    }
    return;
  }
  // With one worker the host takes every member itself, the thread fitness all the same.
  const int active = OvBatchWorkers(count);
  struct InBatch {
    ~InBatch() { Workers().in_batch = false; }
  } in_batch;
  OvHandOut(evaluate, chromosomes, fitness, count, count, true, active);
  OvFinishBatch();
  // Every thread is idle again: from here on the host may raise errors.
  OvHostTail(chromosomes, fitness, count, after_each);
}

bool OvGrowingBatchStart(OvChromosome** chromosomes, double** fitness, int count) {
  OvEndGrowing(true);
  const OvParallelEvaluateFn evaluate = ov_engine->evaluation.hooks.parallel_evaluate;
  if (evaluate == nullptr || count < 2 || Workers().in_batch || OvEvaluationWorkers() < 2) return false;
  // One worker: the host evaluates them all at the end, with nothing woken.
  const int active = OvBatchWorkers(count);
  // With more threads than cores, a thread waiting for the next child would take the host's core.
  if (active > ov_engine->parallel.usable_cores) return false;
  Workers().host = std::this_thread::get_id();
  OvHandOut(evaluate, chromosomes, fitness, count, 0, false, active);
  Workers().growing = true;
  ov_engine->parallel.quiesce_threads = OvParallelQuiesce;
  return true;
}

// Wakes as many sleepers as there are new members: the rest would find nothing to take.
void OvGrowingBatchReady(int ready) {
  if (!Workers().growing) return;
  const int added = ready - Workers().ready.exchange(ready);
  const int sleepers = Workers().more_sleepers.load();
  if (sleepers == 0 || added <= 0) return;
  { std::lock_guard<std::mutex> lock(Workers().mutex); }
  for (int i = std::min(added, sleepers); i > 0; --i) Workers().more.notify_one();
}

bool OvGrowingBatchEnd(int count, double** fitness, void (*after_each)(int k)) {
  const bool whole = Workers().growing && Workers().ready.load() == count;
  OvEndGrowing(!whole);
  if (!whole) return false;
  for (int k = 0; k < count; ++k) {
    if (Workers().declined[static_cast<size_t>(k)]) {
      OvActions.evaluate(Workers().chromosomes[k], fitness[k]);
    } else {
      *fitness[k] = *Workers().fitness[k];
    }
    if (after_each != nullptr) after_each(k);
  }
  return true;
}

void OvParallelQuiesce() { OvEndGrowing(true); }

void OvEvaluateInParallel(OvChromosome** chromosomes, double** fitness, int count) {
  OvEvaluateInParallelThen(chromosomes, fitness, count, nullptr);
}

int OvEvaluateOnWorker(OvChromosome* chromosome, double* fitness, int) {
  OvActions.evaluate(chromosome, fitness);
  return 0;
}

void OvParallelEnd() {
  OvStopWorkers();
  ov_engine->parallel.usable_cores = 0;
  // What was measured goes; what a test set stays.
  OvThreadTuning& tuning = ov_engine->parallel.tuning;
  const OvThreadTuning set = tuning;
  tuning = OvThreadTuning();
  tuning.adapt = set.adapt;
  tuning.clock = set.clock;
  tuning.machine_running = set.machine_running;
}

void OvParallelRelease() {
  if (ov_engine->parallel.workers == nullptr) return;
  OvStopWorkers();
  delete ov_engine->parallel.workers;
  ov_engine->parallel.workers = nullptr;
}

int OvThreadsChanged(OvParameter*) {
  int& threads = OvParams.threads;
  if (threads < 0 || threads > ov_max_threads) {
    const int used = threads < 0 ? 1 : ov_max_threads;
    OvWarningFormat("Parameter threads is %d; it must be from 0 (every core) to %d, so %d is used", threads,
                    ov_max_threads, used);
    threads = used;
  }
  return 0;
}

// The address space a thread's stack takes: the size the threads are started with (from the stack
// limit, or glibc's own choice when there is none) and its guard page; a couple of megabytes of
// reserve where that cannot be asked.
static double OvThreadStackBytes() {
  double stack = 2.0 * 1024 * 1024;
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    size_t size = 0, guard = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && pthread_attr_getguardsize(&attributes, &guard) == 0 &&
        size > 0) {
      stack = static_cast<double>(size) + static_cast<double>(guard);
    }
    pthread_attr_destroy(&attributes);
  }
#elif !defined(_WIN32)
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stack = static_cast<double>(limit.rlim_cur);
  }
#endif
  return stack;
}

double OvParallelRunBytes(int members, int child_count, int workers) {
  const bool threads = ov_engine->evaluation.hooks.parallel_evaluate != nullptr && workers > 1;
  const bool gathered = threads || ov_engine->evaluation.hooks.evaluate_batch != nullptr;
  const double most = members > child_count ? members : child_count;
  double bytes = 0.0;
  // A gathered step's batch: a chromosome and a fitness cell for each member evaluated.
  if (gathered) bytes += most * (sizeof(OvChromosome*) + sizeof(double*));
  if (!threads) return bytes;
  bytes += (workers - 1) * OvThreadStackBytes();
  // Which members the threads declined, and the children handed to them while they are bred, each
  // with the fitness cell it is evaluated into.
  bytes += most * sizeof(unsigned char);
  bytes += static_cast<double>(child_count) * (sizeof(OvChromosome*) + sizeof(double) + sizeof(double*));
  return bytes;
}
