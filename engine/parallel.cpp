// Evaluating a batch of chromosomes on several threads: the worker threads and their batch.
#include "engine/parallel.h"

#include <atomic>
#include <condition_variable>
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
#include "representation/bits.h"
#include "representation/datatypes.h"

OvParallelEvaluateFn ov_parallel_evaluate = nullptr;

const int ov_max_threads = 256;

namespace {

// The threads beside the host's, asleep between batches, and the batch they share.
struct OvWorkers {
  std::mutex mutex;
  std::condition_variable wake;      // a batch was handed out, or the threads are to stop
  std::condition_variable finished;  // the last thread left the batch
  std::vector<std::thread> threads;  // worker i + 1 is threads[i]
  bool stopping = false;
  unsigned long batch = 0;  // the number of the batch handed out last
  int running = 0;          // threads still on the current batch
  bool in_batch = false;    // a batch is under way on the host thread

  OvParallelEvaluateFn evaluate = nullptr;
  OvChromosome** chromosomes = nullptr;
  double** fitness = nullptr;
  int count = 0;
  std::atomic<int> next{0};            // the next chromosome not yet taken
  std::vector<unsigned char> declined;  // 1: the host thread evaluates it

  ~OvWorkers();
};

OvWorkers workers;

// Takes chromosomes until none is left. A declined one (or one whose evaluation threw: an exception
// must not end a worker, and thus the process) gets its fitness back as it was, so that the host's
// evaluation starts from what a serial run would have.
void OvWorkShare(int worker) {
  for (;;) {
    const int k = workers.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= workers.count) return;
    double* fitness = workers.fitness[k];
    const double before = *fitness;
    int result;
    try {
      result = workers.evaluate(workers.chromosomes[k], fitness, worker);
    } catch (...) {
      result = 1;
    }
    if (result != 0) *fitness = before;
    workers.declined[k] = result != 0 ? 1 : 0;
  }
}

// seen: the batch already handed out when the thread was started, which is not its to do.
void OvWorkerMain(int worker, unsigned long seen) {
  std::unique_lock<std::mutex> lock(workers.mutex);
  for (;;) {
    workers.wake.wait(lock, [&] { return workers.stopping || workers.batch != seen; });
    if (workers.stopping) return;
    seen = workers.batch;
    lock.unlock();
    OvWorkShare(worker);
    lock.lock();
    if (--workers.running == 0) workers.finished.notify_one();
  }
}

void OvStopWorkers() {
  if (workers.threads.empty()) return;
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.stopping = true;
  }
  workers.wake.notify_all();
  for (std::thread& t : workers.threads) t.join();
  workers.threads.clear();
  std::lock_guard<std::mutex> lock(workers.mutex);
  workers.stopping = false;
}

OvWorkers::~OvWorkers() { OvStopWorkers(); }

// Starts extra threads unless that many are running already. One that cannot be started is a
// fatal error once those started are joined again.
void OvStartWorkers(int extra) {
  if (static_cast<int>(workers.threads.size()) == extra) return;
  OvStopWorkers();
#if !defined(_WIN32)
  // The threads start with every signal blocked, so that a host's handlers (Ctrl-C) run on its own thread.
  sigset_t all, before;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
#endif
  const char* why = nullptr;
  try {
    workers.threads.reserve(static_cast<size_t>(extra));
    for (int i = 1; i <= extra; ++i) workers.threads.emplace_back(OvWorkerMain, i, workers.batch);
  } catch (const std::system_error& e) {
    why = e.what();
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
#if !defined(_WIN32)
  if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
  if (why == nullptr) return;
  const int started = static_cast<int>(workers.threads.size());
  OvStopWorkers();
  OvFatalFormat("Could not start thread %d of the %d that the parameter threads asks for (%s); set threads lower",
                started + 2, extra + 1, why);
}

// The gene readers keep memories of the sizes last seen; made current here, on the host thread, they
// are only read while the workers decode genes.
void OvPrimeSharedReaders() {
  if (ov_symbol_reader.alphabet != OvParams.alphabet_size) OvSymbolRemember(ov_symbol_reader, OvParams.alphabet_size);
}

int usable_cores = 0;  // worked out once a run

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
    if (usable_cores == 0) usable_cores = OvUsableCores();
    n = usable_cores;
  }
  return n < 1 ? 1 : n > ov_max_threads ? ov_max_threads : n;
}

bool OvParallelWanted() { return ov_parallel_evaluate != nullptr && OvEvaluationWorkers() > 1; }

void OvEvaluateInParallelThen(OvChromosome** chromosomes, double** fitness, int count, void (*after_each)(int k)) {
  if (count <= 0) return;
  const OvParallelEvaluateFn evaluate = ov_parallel_evaluate;
  // A fitness evaluated on the host thread that starts a batch of its own gets it serially.
  if (evaluate == nullptr || count < 2 || workers.in_batch || OvEvaluationWorkers() < 2) {
    for (int k = 0; k < count; ++k) {
      OvActions.evaluate(chromosomes[k], fitness[k]);
      if (after_each != nullptr) after_each(k);
    }
    return;
  }
  OvPrimeSharedReaders();
  OvStartWorkers(OvEvaluationWorkers() - 1);
  struct InBatch {
    InBatch() { workers.in_batch = true; }
    ~InBatch() { workers.in_batch = false; }
  } in_batch;
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.evaluate = evaluate;
    workers.chromosomes = chromosomes;
    workers.fitness = fitness;
    workers.count = count;
    workers.declined.assign(static_cast<size_t>(count), 0);
    workers.next.store(0, std::memory_order_relaxed);
    workers.running = static_cast<int>(workers.threads.size());
    ++workers.batch;
  }
  workers.wake.notify_all();
  OvWorkShare(0);
  {
    std::unique_lock<std::mutex> lock(workers.mutex);
    workers.finished.wait(lock, [] { return workers.running == 0; });
  }
  // Every thread is idle again: from here on the host may raise errors.
  for (int k = 0; k < count; ++k) {
    if (workers.declined[k]) OvActions.evaluate(chromosomes[k], fitness[k]);
    if (after_each != nullptr) after_each(k);
  }
}

void OvEvaluateInParallel(OvChromosome** chromosomes, double** fitness, int count) {
  OvEvaluateInParallelThen(chromosomes, fitness, count, nullptr);
}

int OvEvaluateOnWorker(OvChromosome* chromosome, double* fitness, int) {
  OvActions.evaluate(chromosome, fitness);
  return 0;
}

void OvParallelEnd() {
  OvStopWorkers();
  usable_cores = 0;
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

double OvParallelRunBytes() {
  // The size a thread's stack is given by default: the stack limit on POSIX systems (glibc's
  // choice when it is unlimited), a couple of megabytes of reserve elsewhere.
  double stack = 2.0 * 1024 * 1024;
#if !defined(_WIN32)
  stack = 32.0 * 1024 * 1024;
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stack = static_cast<double>(limit.rlim_cur);
  }
#endif
  return (OvEvaluationWorkers() - 1) * stack;
}
