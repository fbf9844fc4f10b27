// The command line over MPI ranks: the inputs sent once, each batch split in rank order, fitness gathered back.
#include "cli/mpi.h"

#include <signal.h>

#include <mpi.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "cli/process.h"
#include "engine/actions.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "gateway/gateway.h"
#include "host/host_error.h"
#include "params/config_input.h"
#include "representation/bits.h"

namespace {

// Rank 0's orders open with one of these bytes.
enum : unsigned char { kStart = 'S', kEvaluate = 'E', kQuit = 'Q' };
enum { kOrderTag = 1, kReplyTag = 2 };

bool mpi_on = false;
int rank = 0;
int ranks = 1;

// --- Messages: bytes with bounds-checked reading ---

struct Writer {
  std::vector<unsigned char> bytes;
  void Raw(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void Byte(unsigned char v) { Raw(&v, 1); }
  void Int(int64_t v) { Raw(&v, sizeof v); }
  void Real(double v) { Raw(&v, sizeof v); }
  void Text(const std::string& s) {
    Int(static_cast<int64_t>(s.size()));
    Raw(s.data(), s.size());
  }
};

struct Reader {
  const std::vector<unsigned char>& bytes;
  size_t at = 0;
  bool ok = true;
  explicit Reader(const std::vector<unsigned char>& b) : bytes(b) {}
  bool Raw(void* out, size_t size) {
    if (!ok || size > bytes.size() - at) return ok = false;
    if (size > 0) std::memcpy(out, bytes.data() + at, size);
    at += size;
    return true;
  }
  int64_t Int() {
    int64_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  double Real() {
    double v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  // A count of items of at least item_size bytes each that the rest of the message can hold.
  size_t Count(size_t item_size) {
    const int64_t n = Int();
    if (!ok || n < 0 || static_cast<uint64_t>(n) > (bytes.size() - at) / (item_size > 0 ? item_size : 1)) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  std::string Text() {
    const size_t n = Count(1);
    std::string s(n, '\0');
    Raw(&s[0], n);
    return s;
  }
};

[[noreturn]] void Abort(const char* what) {
  std::fprintf(stderr, "tarnel: MPI rank %d: %s; the job is ended\n", rank, what);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();
}

void Send(const std::vector<unsigned char>& bytes, int to, int tag) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) Abort("a message is larger than MPI can send at once");
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

void Receive(std::vector<unsigned char>* bytes, int from, int tag) {
  MPI_Status status;
  MPI_Probe(from, tag, MPI_COMM_WORLD, &status);
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  bytes->resize(static_cast<size_t>(size));
  MPI_Recv(bytes->data(), size, MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

// Rank 0 waits for a reply while watching for SIGINT and SIGTERM: a worker that mpirun has
// ended on Ctrl-C never answers. False when a signal came first.
bool ReceiveUnlessStopped(std::vector<unsigned char>* bytes, int from, int tag) {
  MPI_Status status;
  int ready = 0;
  while (MPI_Iprobe(from, tag, MPI_COMM_WORLD, &ready, &status), !ready) {
    if (CliSignalReceived() != 0) return false;
  }
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  bytes->resize(static_cast<size_t>(size));
  MPI_Recv(bytes->data(), size, MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return true;
}

// --- The inputs: doubles, text and cells of them, as the command line makes them ---

enum : unsigned char { kNone = 'N', kDouble = 'D', kChar = 'C', kCell = 'L' };

void PutArray(Writer* w, const mxArray* a) {
  if (a == nullptr) {
    w->Byte(kNone);
  } else if (mxIsCell(a)) {
    w->Byte(kCell);
    w->Int(static_cast<int64_t>(mxGetM(a)));
    w->Int(static_cast<int64_t>(mxGetN(a)));
    for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) PutArray(w, mxGetCell(a, i));
  } else if (mxIsChar(a)) {
    std::vector<char> text(mxGetNumberOfElements(a) + 1, '\0');
    mxGetString(a, text.data(), text.size());
    w->Byte(kChar);
    w->Text(text.data());
  } else {
    w->Byte(kDouble);
    w->Int(static_cast<int64_t>(mxGetM(a)));
    w->Int(static_cast<int64_t>(mxGetN(a)));
    const double* d = mxGetPr(a);
    w->Raw(d, sizeof(double) * mxGetNumberOfElements(a));
  }
}

// Arrays made from a message; null (and r->ok false) for a malformed one.
mxArray* GetArray(Reader* r, int depth) {
  unsigned char kind = 0;
  if (!r->Raw(&kind, 1) || depth > 2) return nullptr;
  if (kind == kNone) return nullptr;
  if (kind == kChar) return mxCreateString(r->Text().c_str());
  const int64_t rows = r->Int(), columns = r->Int();
  if (!r->ok || rows < 0 || columns < 0 || (columns > 0 && static_cast<uint64_t>(rows) > r->bytes.size() / columns)) {
    r->ok = false;
    return nullptr;
  }
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  if (kind == kCell) {
    mxArray* cell = mxCreateCellMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns));
    for (size_t i = 0; i < n && r->ok; ++i) mxSetCell(cell, i, GetArray(r, depth + 1));
    return cell;
  }
  if (kind != kDouble || n > (r->bytes.size() - r->at) / sizeof(double)) {
    r->ok = false;
    return nullptr;
  }
  mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxREAL);
  r->Raw(mxGetPr(a), sizeof(double) * n);
  return a;
}

std::string CellText(const mxArray* cell, size_t row, size_t column) {
  const mxArray* e = mxGetCell(cell, column * mxGetM(cell) + row);
  if (e == nullptr || !mxIsChar(e)) return std::string();
  std::vector<char> text(mxGetNumberOfElements(e) + 1, '\0');
  mxGetString(e, text.data(), text.size());
  return text.data();
}

// The configuration file the run reads first (a file name, or load=FILE opening the settings) and
// the cell row naming it (-1 for a file name given alone); false when there is none.
bool ConfigurationFile(const std::vector<const mxArray*>& inputs, std::string* name, int* row) {
  if (inputs.size() < 2 || inputs[1] == nullptr) return false;
  const mxArray* config = inputs[1];
  if (mxIsChar(config)) {
    std::vector<char> text(mxGetNumberOfElements(config) + 1, '\0');
    mxGetString(config, text.data(), text.size());
    *name = text.data();
    *row = -1;
    return true;
  }
  if (!mxIsCell(config) || mxGetN(config) != 2) return false;
  const size_t first = mxGetM(config) > 0 && CellText(config, 0, 0) == "defaults" ? 1 : 0;
  if (first >= mxGetM(config) || CellText(config, first, 0) != "load") return false;
  *name = CellText(config, first, 1);
  *row = static_cast<int>(first);
  return true;
}

bool ReadWhole(const std::string& name, std::string* content) {
  FILE* stream = OvOpenInputFile(name.c_str());
  if (stream == nullptr) return false;
  content->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content->append(buffer, n);
  const bool ok = std::ferror(stream) == 0;
  std::fclose(stream);
  return ok;
}

// --- Evaluation ---

// A rank's share goes to its worker threads (with threads above 1), in the same order as alone.
void EvaluateShare(OvChromosome** chromosomes, double** fitness, int count) {
  OvEvaluateInParallel(chromosomes, fitness, count);
}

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

// Buffers kept from batch to batch, so that a run allocates them once.
std::vector<Writer> orders;
std::vector<MPI_Request> requests;
std::vector<unsigned char> reply;

int64_t BlockStart(int count, int r) { return static_cast<int64_t>(count) * r / ranks; }

// Rank 0's batch: one contiguous block of children per rank in rank order, rank 0's first.
int ScatterBatch(OvChromosome** chromosomes, double** fitness, int count) {
  const double start = Now();
  double bytes_out = 0;
  orders.resize(static_cast<size_t>(ranks));
  requests.assign(static_cast<size_t>(ranks), MPI_REQUEST_NULL);
  for (int r = 1; r < ranks; ++r) {
    Writer& w = orders[r];
    w.bytes.clear();
    w.Byte(kEvaluate);
    const int64_t b = BlockStart(count, r), e = BlockStart(count, r + 1);
    w.Int(e - b);
    for (int64_t k = b; k < e; ++k) {
      const OvChromosome* c = chromosomes[k];
      w.Int(c->length);
      w.Raw(c->bits, static_cast<size_t>(OvStringBytes(c->length > 0 ? c->length : 0)));
    }
    if (w.bytes.size() > static_cast<size_t>(INT_MAX)) Abort("a batch of chromosomes is larger than MPI can send at once");
    MPI_Isend(w.bytes.data(), static_cast<int>(w.bytes.size()), MPI_BYTE, r, kOrderTag, MPI_COMM_WORLD, &requests[r]);
    bytes_out += static_cast<double>(w.bytes.size());
  }

  // An error of rank 0's own share waits until every reply is in, so that no message is left unread.
  std::exception_ptr own_error;
  const double own_start = Now();
  try {
    EvaluateShare(chromosomes, fitness, static_cast<int>(BlockStart(count, 1)));
  } catch (...) {
    own_error = std::current_exception();
  }
  const double own_time = Now() - own_start;
  double slowest = own_time, evaluation = own_time;

  bool worker_failed = false;
  std::string error_text, error_identifier;
  for (int r = 1; r < ranks; ++r) {
    // The sends to a worker that is gone may never complete: they are left, as the job ends.
    if (!ReceiveUnlessStopped(&reply, r, kReplyTag)) GatewayRaiseInterrupted();
    Reader in(reply);
    const int64_t b = BlockStart(count, r), e = BlockStart(count, r + 1);
    const bool failed = in.Int() != 0;
    const double seconds = in.Real();
    const size_t n = in.Count(sizeof(double));
    if (!in.ok || static_cast<int64_t>(n) != (failed ? 0 : e - b)) Abort("a worker's reply is malformed");
    for (size_t k = 0; k < n; ++k) *fitness[b + static_cast<int64_t>(k)] = in.Real();
    // The first failure in child order is that of the lowest rank that failed.
    if (failed && !worker_failed) {
      worker_failed = true;
      error_identifier = in.Text();
      error_text = in.Text();
      if (!in.ok) Abort("a worker's reply is malformed");
    }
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
  if (worker_failed) mexErrMsgIdAndTxt(error_identifier.c_str(), "%s", error_text.c_str());
  return 0;
}

// --- Workers ---

bool serving = false;
std::vector<HostWarning> worker_warnings;

// Answers rank 0's batches until it says quit. Without a run of its own (setup_error says why),
// every batch is answered with that error.
void Serve(const std::string* setup_error) {
  std::vector<unsigned char> order;
  std::vector<std::vector<unsigned char>> bits;
  std::vector<OvChromosome> chromosomes;
  std::vector<OvChromosome*> chromosome_pointers;
  std::vector<double> values;
  std::vector<double*> value_pointers;
  for (;;) {
    Receive(&order, 0, kOrderTag);
    Reader in(order);
    unsigned char command = 0;
    in.Raw(&command, 1);
    if (command == kQuit) return;
    if (command != kEvaluate) Abort("an order from rank 0 is malformed");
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
    if (!in.ok || in.at != order.size()) Abort("an order from rank 0 is malformed");
    values.assign(count, 0.0);
    chromosome_pointers.resize(count);
    value_pointers.resize(count);
    for (size_t k = 0; k < count; ++k) {
      chromosome_pointers[k] = &chromosomes[k];
      value_pointers[k] = &values[k];
    }

    Writer out;
    std::string identifier, text;
    bool failed = false;
    const double start = Now();
    if (setup_error != nullptr) {
      failed = count > 0;
      text = *setup_error;
    } else {
      try {
        EvaluateShare(chromosome_pointers.data(), value_pointers.data(), static_cast<int>(count));
      } catch (const HostError& e) {
        failed = true;
        identifier = e.identifier();
        text = e.what();
      } catch (const std::bad_alloc&) {
        failed = true;
        text = "Out of memory.";
      }
    }
    worker_warnings.clear();
    out.Int(failed ? 1 : 0);
    out.Real(Now() - start);
    if (failed) {
      out.Int(0);
      out.Text(identifier);
      out.Text(text);
    } else {
      out.Int(static_cast<int64_t>(count));
      for (double v : values) out.Real(v);
    }
    Send(out.bytes, 0, kReplyTag);
  }
}

// The worker's batch hook: its own run stops at its first evaluation and serves rank 0 instead.
int ServeBatch(OvChromosome**, double**, int) {
  serving = true;
  Serve(nullptr);
  mexErrMsgIdAndTxt("tarnel:mpi", "%s", "the worker's part of the job is done");
}

struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

void CliMpiStart(int* argc, char*** argv) {
  // Started by a launcher: its environment says so. Alone, the program never touches MPI.
  const char* markers[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"};
  bool launched = false;
  for (const char* m : markers) launched = launched || std::getenv(m) != nullptr;
  if (!launched) return;
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  mpi_on = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
}

bool CliMpiIsWorker() { return mpi_on && rank > 0; }

int CliMpiRanks() { return ranks; }

int CliMpiWorkerMain() {
  std::vector<unsigned char> order;
  Receive(&order, 0, kOrderTag);
  Reader in(order);
  unsigned char command = 0;
  in.Raw(&command, 1);
  if (command == kStart) {
    timing = in.Int() != 0;
    const int nlhs = static_cast<int>(in.Int());
    const bool has_file = in.Int() != 0;
    const std::string file_content = has_file ? in.Text() : std::string();
    const int64_t file_row = in.Int();
    const size_t count = in.Count(1);
    std::vector<mxArray*> made;
    for (size_t i = 0; i < count && in.ok; ++i) made.push_back(GetArray(&in, 0));
    if (!in.ok || in.at != order.size() || nlhs < 1 || nlhs > GATEWAY_MAX_OUTPUTS) {
      Abort("the inputs from rank 0 are malformed");
    }

    // The configuration file as rank 0 read it, so that this rank needs no file of its own.
    TempFile copy;
    if (has_file) {
      const char* dir = std::getenv("TMPDIR");
      std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarnel-config-XXXXXX";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      const int fd = mkstemp(name.data());
      if (fd < 0) Abort("cannot make a temporary copy of the configuration file");
      copy.path = name.data();
      FILE* f = fdopen(fd, "wb");
      if (f == nullptr || std::fwrite(file_content.data(), 1, file_content.size(), f) != file_content.size() ||
          std::fclose(f) != 0) {
        Abort("cannot write a temporary copy of the configuration file");
      }
    }
    // The same settings, read from the copy, and no output file: that one is rank 0's.
    if (made.size() > 1 && made[1] != nullptr) {
      const mxArray* config = made[1];
      const size_t rows = mxIsCell(config) ? mxGetM(config) : 0;
      mxArray* cell = mxCreateCellMatrix(rows + (mxIsCell(config) ? 1 : 2), 2);
      const size_t cell_rows = mxGetM(cell);
      for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < 2; ++c) {
          std::string text = CellText(config, r, c);
          if (c == 1 && has_file && static_cast<int64_t>(r) == file_row) text = copy.path;
          mxSetCell(cell, c * cell_rows + r, mxCreateString(text.c_str()));
        }
      }
      if (!mxIsCell(config)) {
        std::vector<char> text(mxGetNumberOfElements(config) + 1, '\0');
        mxGetString(config, text.data(), text.size());
        mxSetCell(cell, 0, mxCreateString("load"));
        mxSetCell(cell, cell_rows, mxCreateString(has_file ? copy.path.c_str() : text.data()));
      }
      mxSetCell(cell, cell_rows - 1, mxCreateString("file_output"));
      mxSetCell(cell, 2 * cell_rows - 1, mxCreateString("off"));
      mxDestroyArray(made[1]);
      made[1] = cell;
    }

    // Progress lines and warnings are rank 0's to show.
    HostSetConsoleWriter([](const std::string&) {});
    HostSetWarningSink(&worker_warnings);
    gateway_host_batch = ServeBatch;
    std::vector<const mxArray*> inputs(made.begin(), made.end());
    mxArray* outputs[GATEWAY_MAX_OUTPUTS] = {};
    const HostResult result = HostCall(nlhs, outputs, static_cast<int>(inputs.size()), inputs.data());
    gateway_host_batch = nullptr;
    for (mxArray* o : outputs) {
      if (o != nullptr) mxDestroyArray(o);
    }
    for (mxArray* a : made) {
      if (a != nullptr) mxDestroyArray(a);
    }
    if (!serving) {
      const std::string why = "tarnel: MPI rank " + std::to_string(rank) + " could not start the run: " +
                              (result.ok ? std::string("its run ended before its first evaluation") : result.error);
      Serve(&why);
    }
  } else if (command != kQuit) {
    Abort("an order from rank 0 is malformed");
  }
  MPI_Finalize();
  return 0;
}

void CliMpiBeginRun(int nlhs, const std::vector<const mxArray*>& inputs) {
  if (!mpi_on || ranks < 2) return;
  const char* flag = std::getenv("OVELO_MPI_TIMING");
  timing = flag != nullptr && std::strcmp(flag, "1") == 0;
  Writer w;
  w.Byte(kStart);
  w.Int(timing ? 1 : 0);
  w.Int(nlhs);
  std::string name, content;
  int row = -1;
  const bool has_file = ConfigurationFile(inputs, &name, &row) && ReadWhole(name, &content);
  w.Int(has_file ? 1 : 0);
  if (has_file) w.Text(content);
  w.Int(row);
  w.Int(static_cast<int64_t>(inputs.size()));
  for (const mxArray* a : inputs) PutArray(&w, a);
  for (int r = 1; r < ranks; ++r) Send(w.bytes, r, kOrderTag);
  gateway_host_batch = ScatterBatch;
}

void CliMpiFinish() {
  if (!mpi_on) return;
  gateway_host_batch = nullptr;
  // Stopped by a signal, which mpirun sends every rank as it ends the job: rank 0 goes the way its
  // workers went, since finishing normally while mpirun ends the job can leave mpirun stuck.
  if (const int signal = CliSignalReceived(); signal != 0 && ranks > 1) {
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
  const unsigned char quit = kQuit;
  for (int r = 1; r < ranks; ++r) MPI_Send(&quit, 1, MPI_BYTE, r, kOrderTag, MPI_COMM_WORLD);
  if (timing && times.batches > 0) {
    const double b = static_cast<double>(times.batches);
    std::fprintf(stderr,
                 "tarnel: MPI timing: %d ranks; first batch %.6f s; %ld more batches of %ld evaluations, each "
                 "%.6f s in all: %.6f s evaluating on the slowest rank, %.6f s communicating and waiting beyond it, "
                 "%.0f bytes sent; their evaluations on all ranks %.6f s in all\n",
                 ranks, times.first, times.batches, times.chromosomes, times.wall / b, times.slowest / b,
                 (times.wall - times.slowest) / b, times.bytes_out / b, times.evaluation);
  }
  MPI_Finalize();
}
