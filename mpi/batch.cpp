// The batch protocol of an MPI job: rank 0's orders, each batch split in rank order, fitness and errors gathered back.
#include "mpi/batch.h"
#include "mpi/transport.h"

#include <mpi.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "engine/engine.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "params/config_input.h"
#include "representation/bits.h"

namespace {

// Rank 0's orders open with one of these bytes.
enum : unsigned char { kStart = 'S', kEvaluate = 'E', kQuit = 'Q', kLeave = 'L' };
enum { kOrderTag = 1, kReplyTag = 2 };

const OvMpiHooks* hooks = nullptr;
bool in_job = false;
int rank = 0;
int ranks = 1;
OvMpiStartNotes start;  // what joining the job found and set

const char* Program() { return hooks != nullptr && hooks->program != nullptr ? hooks->program : "ovelo"; }

void Send(const std::vector<unsigned char>& bytes, int to, int tag) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) OvMpiAbort("a message is larger than MPI can send at once");
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

void ReceiveProbed(std::vector<unsigned char>* bytes, int from, int tag, MPI_Status* status) {
  int size = 0;
  MPI_Get_count(status, MPI_BYTE, &size);
  bytes->resize(static_cast<size_t>(size));
  MPI_Recv(bytes->data(), size, MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

using Clock = std::chrono::steady_clock;

// How long the last few waits at one place took: the shortest is when the next message is due.
// The shortest, so that one long wait (a run's set-up, a pause of the machine) does not make the
// next waits sleep past their message.
struct WaitHistory {
  Clock::duration last[4] = {};
  int next = 0;
  Clock::duration Due() const { return *std::min_element(std::begin(last), std::end(last)); }
  void Add(Clock::duration waited) {
    last[next] = waited;
    next = (next + 1) % 4;
  }
};

// Waits for a message without holding a core: Open MPI's own blocking calls poll without pause,
// which on cores shared with other ranks or other work takes the time those need. The process
// sleeps until shortly before the message is due (history, when given, says when), polls around
// that moment, and past it sleeps again, each time an eighth of what it has waited so far (20 us
// to 1 ms), so that a late message is taken up at most about an eighth late.
// while_waiting, when given, may leave the wait by raising.
void AwaitMessage(int from, int tag, MPI_Status* status, WaitHistory* history, void (*while_waiting)()) {
  constexpr Clock::duration kWakeEarly = std::chrono::microseconds(40), kPoll = std::chrono::microseconds(60),
                            kShortest = std::chrono::microseconds(20), kLongest = std::chrono::microseconds(1000);
  const Clock::duration due = history != nullptr ? history->Due() : Clock::duration::zero();
  const Clock::time_point start = Clock::now();
  for (;;) {
    int ready = 0;
    MPI_Iprobe(from, tag, MPI_COMM_WORLD, &ready, status);
    const Clock::duration waited = Clock::now() - start;
    if (ready) {
      if (history != nullptr) history->Add(waited);
      return;
    }
    if (while_waiting != nullptr) while_waiting();
    Clock::duration nap;
    if (waited + kWakeEarly < due) {
      nap = std::min(due - kWakeEarly - waited, kLongest);
    } else if (waited < due + kPoll) {
      continue;
    } else {
      nap = std::min(std::max(waited / 8, kShortest), kLongest);
    }
    std::this_thread::sleep_for(nap);
  }
}

void Receive(std::vector<unsigned char>* bytes, int from, int tag, WaitHistory* history = nullptr) {
  MPI_Status status;
  AwaitMessage(from, tag, &status, history, nullptr);
  ReceiveProbed(bytes, from, tag, &status);
}

// Rank 0 waits for a reply while the program watches for its own reasons to stop (a worker that
// mpirun has ended on Ctrl-C never answers).
void ReceiveReply(std::vector<unsigned char>* bytes, int from, WaitHistory* history) {
  MPI_Status status;
  AwaitMessage(from, kReplyTag, &status, history, hooks != nullptr ? hooks->while_waiting : nullptr);
  ReceiveProbed(bytes, from, kReplyTag, &status);
}

// --- Timing ---

bool timing = false;
struct Timing {
  double first = -1;       // the first batch's time
  long batches = 0;        // the others
  long chromosomes = 0;
  double wall = 0;         // in the batch calls, all told
  double slowest = 0;      // the slowest rank's evaluation, summed over batches
  double evaluation = 0;   // every rank's evaluation, all told
  double bytes_out = 0;
} times;

double Now() { return timing ? MPI_Wtime() : 0.0; }

// --- Rank 0 ---

// Buffers kept from batch to batch, so that a run allocates them once.
std::vector<OvMpiWriter> orders;
std::vector<MPI_Request> requests;
std::vector<unsigned char> reply;
std::vector<std::string> reply_warnings;
// Rank 0: when each worker's reply is due, counted from when rank 0 starts to wait for it.
std::vector<WaitHistory> reply_waits;
bool run_begun = false;
// A worker told that rank 0 leaves, as it waited for a run.
bool leave_received = false;

int64_t BlockStart(int count, int r) { return static_cast<int64_t>(count) * r / ranks; }

// One contiguous block of children per rank in rank order, rank 0's first; one message to each
// worker whose block is not empty, and one back from it. A batch smaller than the job (one child
// bred at a time) leaves the other workers alone.
int ScatterBatch(OvChromosome** chromosomes, double** fitness, int count) {
  const double start = Now();
  double bytes_out = 0;
  orders.resize(static_cast<size_t>(ranks));
  requests.assign(static_cast<size_t>(ranks), MPI_REQUEST_NULL);
  reply_waits.resize(static_cast<size_t>(ranks));
  for (int r = 1; r < ranks; ++r) {
    OvMpiWriter& w = orders[r];
    w.bytes.clear();
    const int64_t b = BlockStart(count, r), e = BlockStart(count, r + 1);
    if (b == e) continue;
    w.Byte(kEvaluate);
    w.Int(e - b);
    for (int64_t k = b; k < e; ++k) {
      const OvChromosome* c = chromosomes[k];
      w.Int(c->length);
      w.Raw(c->bits, static_cast<size_t>(OvStringBytes(c->length > 0 ? c->length : 0)));
    }
    if (w.bytes.size() > static_cast<size_t>(INT_MAX)) OvMpiAbort("a batch of chromosomes is larger than MPI can send at once");
    MPI_Isend(w.bytes.data(), static_cast<int>(w.bytes.size()), MPI_BYTE, r, kOrderTag, MPI_COMM_WORLD, &requests[r]);
    bytes_out += static_cast<double>(w.bytes.size());
  }

  // An error of rank 0's own share waits until every reply is in, so that no message is left unread.
  std::exception_ptr own_error;
  const double own_start = Now();
  try {
    OvEvaluateInParallel(chromosomes, fitness, static_cast<int>(BlockStart(count, 1)));
  } catch (...) {
    own_error = std::current_exception();
  }
  const double own_time = Now() - own_start;
  double slowest = own_time, evaluation = own_time;

  // The first failure in child order is that of the lowest rank that failed; the warnings of the
  // ranks after it are those a run on one process would not have reached.
  int failed_rank = 0;
  std::string error_text, error_identifier;
  reply_warnings.clear();
  for (int r = 1; r < ranks; ++r) {
    const int64_t b = BlockStart(count, r), e = BlockStart(count, r + 1);
    if (b == e) continue;
    // The sends to a worker that is gone may never complete: they are left, as the job ends.
    ReceiveReply(&reply, r, &reply_waits[r]);
    OvMpiReader in(reply);
    const bool failed = in.Int() != 0;
    const double seconds = in.Real();
    const size_t n = in.Count(sizeof(double));
    if (!in.ok || static_cast<int64_t>(n) != (failed ? 0 : e - b)) OvMpiAbort("a worker's reply is malformed");
    for (size_t k = 0; k < n; ++k) *fitness[b + static_cast<int64_t>(k)] = in.Real();
    const size_t warnings = in.Count(sizeof(int64_t));
    for (size_t k = 0; k < warnings && in.ok; ++k) {
      std::string text = in.Text();
      if (failed_rank == 0) reply_warnings.push_back(std::move(text));
    }
    if (failed) {
      std::string identifier = in.Text(), text = in.Text();
      if (failed_rank == 0) {
        failed_rank = r;
        error_identifier = std::move(identifier);
        error_text = std::move(text);
      }
    }
    if (!in.ok || in.at != reply.size()) OvMpiAbort("a worker's reply is malformed");
    if (seconds > slowest) slowest = seconds;
    evaluation += seconds;
  }
  MPI_Waitall(ranks, requests.data(), MPI_STATUSES_IGNORE);
  if (timing) {
    // The first batch also waits for the workers to set up their runs; it is kept apart.
    const double wall = Now() - start;
    if (times.first < 0) {
      times.first = wall;
    } else {
      ++times.batches;
      times.chromosomes += count;
      times.wall += wall;
      times.slowest += slowest;
      times.evaluation += evaluation;
      times.bytes_out += bytes_out;
    }
  }
  if (own_error) std::rethrow_exception(own_error);
  if (hooks != nullptr && hooks->give_warning != nullptr) {
    for (const std::string& text : reply_warnings) hooks->give_warning(text);
  }
  if (failed_rank != 0) {
    if (hooks == nullptr || hooks->raise_error == nullptr) OvMpiAbort(error_text.c_str());
    hooks->raise_error(error_identifier, error_text);
    OvMpiAbort("a worker's error was not raised");
  }
  return 0;
}

// The order that opens every worker's wait: a run, or the end of the job.
void SendToWorkers(const std::vector<unsigned char>& bytes) {
  for (int r = 1; r < ranks; ++r) Send(bytes, r, kOrderTag);
}

}  // namespace

void OvMpiJoin(int* argc, char*** argv, const OvMpiHooks* program_hooks) {
  hooks = program_hooks;
  if (in_job) return;
  // Started by a launcher: its environment says so. Alone, the program never touches MPI.
  const char* markers[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"};
  bool launched = false;
  for (const char* m : markers) launched = launched || std::getenv(m) != nullptr;
  if (!launched) return;
  const bool lean = hooks != nullptr && hooks->lean_start;
  start = OvMpiPrepareOneMachineStart(lean);
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  if (lean) OvMpiQuickenConnections(&start);
  in_job = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
#if defined(__linux__)
  // The waits sleep for tens of microseconds, which the default timer slack of 50 us would double.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
}

bool OvMpiInJob() { return in_job; }

int OvMpiRank() { return rank; }

int OvMpiRanks() { return ranks; }

void OvMpiAbort(const char* what) {
  std::fprintf(stderr, "%s: MPI rank %d: %s; the job is ended\n", Program(), rank, what);
  std::fflush(stderr);
  if (in_job) MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();
}

void OvMpiBeginRun(const std::vector<unsigned char>& description) {
  if (!in_job || ranks < 2) return;
  const char* flag = std::getenv("OVELO_MPI_TIMING");
  timing = flag != nullptr && std::strcmp(flag, "1") == 0;
  times = Timing();
  reply_waits.assign(static_cast<size_t>(ranks), WaitHistory());
  OvMpiWriter w;
  w.Byte(kStart);
  w.Int(timing ? 1 : 0);
  w.Raw(description.data(), description.size());
  SendToWorkers(w.bytes);
  ov_engine->evaluation.hooks.evaluate_batch = ScatterBatch;
  run_begun = true;
}

void OvMpiEndRun() {
  if (!run_begun) return;
  run_begun = false;
  if (ov_engine->evaluation.hooks.evaluate_batch == ScatterBatch) ov_engine->evaluation.hooks.evaluate_batch = nullptr;
  SendToWorkers(std::vector<unsigned char>{kQuit});
  if (timing && times.batches > 0) {
    const double b = static_cast<double>(times.batches);
    std::fprintf(stderr,
                 "%s: MPI timing: %d ranks; first batch %.6f s; %ld more batches of %ld evaluations, each "
                 "%.6f s in all: %.6f s evaluating on the slowest rank, %.6f s communicating and waiting beyond it, "
                 "%.0f bytes sent; their evaluations on all ranks %.6f s in all\n",
                 Program(), ranks, times.first, times.batches, times.chromosomes, times.wall / b, times.slowest / b,
                 (times.wall - times.slowest) / b, times.bytes_out / b, times.evaluation);
    if (!start.settings.empty()) {
      std::fprintf(stderr, "%s: MPI timing: settings for a job on one machine: %s\n", Program(), start.settings.c_str());
    }
  }
}

bool OvMpiAwaitRun(std::vector<unsigned char>* description) {
  std::vector<unsigned char> order;
  Receive(&order, 0, kOrderTag);
  if (order.size() == 1 && order[0] == kLeave) {
    leave_received = true;
    return false;
  }
  OvMpiReader in(order);
  unsigned char command = 0;
  in.Raw(&command, 1);
  if (command != kStart) OvMpiAbort("an order from rank 0 is malformed");
  timing = in.Int() != 0;
  if (!in.ok) OvMpiAbort("an order from rank 0 is malformed");
  description->assign(order.begin() + static_cast<std::ptrdiff_t>(in.at), order.end());
  return true;
}

void OvMpiServe(const std::string* setup_error) {
  std::vector<unsigned char> order;
  std::vector<std::vector<unsigned char>> bits;
  std::vector<OvChromosome> chromosomes;
  std::vector<OvChromosome*> chromosome_pointers;
  std::vector<double> values;
  std::vector<double*> value_pointers;
  std::vector<std::string> warnings;
  OvMpiWriter out;  // the reply, its room kept from batch to batch
  WaitHistory order_waits;  // from a reply to the next order
  for (;;) {
    Receive(&order, 0, kOrderTag, &order_waits);
    OvMpiReader in(order);
    unsigned char command = 0;
    in.Raw(&command, 1);
    if (command == kQuit && order.size() == 1) return;
    if (command != kEvaluate) OvMpiAbort("an order from rank 0 is malformed");
    const size_t count = in.Count(sizeof(int64_t));
    bits.resize(count);
    chromosomes.resize(count);
    for (size_t k = 0; k < count && in.ok; ++k) {
      const int64_t length = in.Int();
      if (length < 0 || length > INT_MAX) in.ok = false;
      if (!in.ok) break;
      bits[k].resize(static_cast<size_t>(OvStringBytes(static_cast<int>(length))) + 1);
      in.Raw(bits[k].data(), bits[k].size() - 1);
      chromosomes[k].length = static_cast<int>(length);
      chromosomes[k].bits = bits[k].data();
    }
    if (!in.ok || in.at != order.size()) OvMpiAbort("an order from rank 0 is malformed");
    values.assign(count, 0.0);
    chromosome_pointers.resize(count);
    value_pointers.resize(count);
    for (size_t k = 0; k < count; ++k) {
      chromosome_pointers[k] = &chromosomes[k];
      value_pointers[k] = &values[k];
    }

    std::string identifier, text;
    bool failed = false;
    const double start = Now();
    if (setup_error != nullptr) {
      failed = count > 0;
      text = *setup_error;
    } else {
      try {
        OvEvaluateInParallel(chromosome_pointers.data(), value_pointers.data(), static_cast<int>(count));
      } catch (const std::bad_alloc&) {
        failed = true;
        text = "Out of memory.";
      } catch (...) {
        failed = true;
        if (hooks == nullptr || hooks->describe_error == nullptr ||
            !hooks->describe_error(std::current_exception(), &identifier, &text)) {
          OvMpiAbort("the evaluation failed with an error of unknown kind");
        }
      }
    }
    warnings.clear();
    if (hooks != nullptr && hooks->take_warnings != nullptr) hooks->take_warnings(&warnings);
    out.bytes.clear();
    out.Int(failed ? 1 : 0);
    out.Real(Now() - start);
    if (failed) {
      out.Int(0);
    } else {
      out.Int(static_cast<int64_t>(count));
      for (double v : values) out.Real(v);
    }
    out.Int(static_cast<int64_t>(warnings.size()));
    for (const std::string& w : warnings) out.Text(w);
    if (failed) {
      out.Text(identifier);
      out.Text(text);
    }
    Send(out.bytes, 0, kReplyTag);
  }
}

void OvMpiLeave() {
  if (!in_job) return;
  if (rank == 0) {
    SendToWorkers(std::vector<unsigned char>{kLeave});
  } else if (!leave_received) {
    // A worker whose program ends while rank 0 starts another run would leave rank 0 waiting.
    std::vector<unsigned char> order;
    Receive(&order, 0, kOrderTag);
    if (order.size() != 1 || order[0] != kLeave) OvMpiAbort("this rank's program ended while rank 0 started another run");
  }
  MPI_Finalize();
  in_job = false;
}

OvMpiTempFile::OvMpiTempFile(const std::string& content) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + Program() + "-config-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) OvMpiAbort("cannot make a temporary copy of the configuration file");
  path = name.data();
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
    OvMpiAbort("cannot write a temporary copy of the configuration file");
  }
}

OvMpiTempFile::~OvMpiTempFile() { std::remove(path.c_str()); }

bool OvMpiReadFile(const char* name, std::string* content) {
  FILE* stream = OvOpenInputFile(name);
  if (stream == nullptr) return false;
  content->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content->append(buffer, n);
  const bool ok = std::ferror(stream) == 0;
  std::fclose(stream);
  return ok;
}
