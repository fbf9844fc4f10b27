// The command line over MPI ranks: the gateway's inputs sent once to every worker, batches by the shared protocol.
#include "cli/mpi.h"

#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "cli/process.h"
#include "engine/engine.h"
#include "engine/evaluation.h"
#include "gateway/gateway.h"
#include "host/host_error.h"
#include "include/ovelo/ovelo_mpi.h"
#include "mpi/batch.h"
#include "params/config_input.h"

namespace {

using Writer = OvMpiWriter;
using Reader = OvMpiReader;

// --- The inputs: doubles, text and cells of them, as the command line makes them ---

enum : unsigned char { kNone = 'N', kDouble = 'D', kChar = 'C', kCell = 'L' };

// The configuration file as rank 0 found it.
enum : int64_t { kNoFile = 0, kFileRead = 1, kFileUnreadable = 2 };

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

// --- How the command line takes part ---

bool DescribeError(std::exception_ptr error, std::string* identifier, std::string* text) {
  try {
    std::rethrow_exception(error);
  } catch (const HostError& e) {
    *identifier = e.identifier();
    *text = e.what();
    return true;
  } catch (...) {
    return false;
  }
}

void RaiseError(const std::string& identifier, const std::string& text) {
  mexErrMsgIdAndTxt(identifier.c_str(), "%s", text.c_str());
}

void StopOnSignal() {
  if (CliSignalReceived() != 0) GatewayRaiseInterrupted();
}

// Progress lines and warnings are rank 0's to show: a worker's are dropped.
std::vector<HostWarning> worker_warnings;
void DropWarnings(std::vector<std::string>*) { worker_warnings.clear(); }

const OvMpiHooks cli_hooks = {"tarnel", DescribeError, RaiseError, StopOnSignal, DropWarnings, nullptr, true};

bool serving = false;

// The worker's batch hook: its own run stops at its first evaluation and serves rank 0 instead.
int ServeBatch(OvChromosome**, double**, int) {
  serving = true;
  OvMpiServe(nullptr);
  mexErrMsgIdAndTxt("tarnel:mpi", "%s", "the worker's part of the job is done");
}

}  // namespace

void CliMpiStart(int* argc, char*** argv) { OvMpiJoin(argc, argv, &cli_hooks); }

bool CliMpiIsWorker() { return OvMpiIsWorker(); }


int CliMpiWorkerMain() {
  // Rank 0 alone speaks for the job: a worker whose run is refused says nothing, as rank 0's is
  // refused too and rank 0 says why.
  gateway_fatal_banner = false;
  std::vector<unsigned char> order;
  if (OvMpiAwaitRun(&order)) {
    Reader in(order);
    const int nlhs = static_cast<int>(in.Int());
    const int64_t file_state = in.Int();
    const bool has_file = file_state == kFileRead;
    const std::string file_content = has_file ? in.Text() : std::string();
    const int64_t file_row = in.Int();
    const size_t count = in.Count(1);
    std::vector<mxArray*> made;
    for (size_t i = 0; i < count && in.ok; ++i) made.push_back(GetArray(&in, 0));
    if (!in.ok || in.at != order.size() || nlhs < 1 || nlhs > GATEWAY_MAX_OUTPUTS ||
        (file_state != kNoFile && file_state != kFileRead && file_state != kFileUnreadable)) {
      OvMpiAbort("the inputs from rank 0 are malformed");
    }
    // The user's files are rank 0's to read: one rank 0 could not read ends its run before any
    // evaluation, so this rank has nothing to set up.
    if (file_state == kFileUnreadable) {
      for (mxArray* a : made) {
        if (a != nullptr) mxDestroyArray(a);
      }
      const std::string why = "tarnel: MPI rank " + std::to_string(OvMpiRank()) +
                              " could not start the run: rank 0 could not read the configuration file";
      OvMpiServe(&why);
      OvMpiLeave();
      return 0;
    }

    // The configuration file as rank 0 read it, so that this rank needs no file of its own.
    std::unique_ptr<OvMpiTempFile> copy;
    if (has_file) copy.reset(new OvMpiTempFile(file_content));
    // The same settings, read from the copy, and no output file: that one is rank 0's.
    if (made.size() > 1 && made[1] != nullptr) {
      const mxArray* config = made[1];
      const size_t rows = mxIsCell(config) ? mxGetM(config) : 0;
      mxArray* cell = mxCreateCellMatrix(rows + (mxIsCell(config) ? 1 : 2), 2);
      const size_t cell_rows = mxGetM(cell);
      for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < 2; ++c) {
          std::string text = CellText(config, r, c);
          if (c == 1 && has_file && static_cast<int64_t>(r) == file_row) text = copy->path;
          mxSetCell(cell, c * cell_rows + r, mxCreateString(text.c_str()));
        }
      }
      if (!mxIsCell(config)) {
        std::vector<char> text(mxGetNumberOfElements(config) + 1, '\0');
        mxGetString(config, text.data(), text.size());
        mxSetCell(cell, 0, mxCreateString("load"));
        mxSetCell(cell, cell_rows, mxCreateString(has_file ? copy->path.c_str() : text.data()));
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
      const std::string why = "tarnel: MPI rank " + std::to_string(OvMpiRank()) + " could not start the run: " +
                              (result.ok ? std::string("its run ended before its first evaluation") : result.error);
      OvMpiServe(&why);
    }
  }
  OvMpiLeave();
  return 0;
}

void CliMpiBeginRun(int nlhs, const std::vector<const mxArray*>& inputs) {
  if (!OvMpiInJob() || OvMpiRanks() < 2) return;
  Writer w;
  w.Int(nlhs);
  std::string name, content;
  int row = -1;
  const bool named = ConfigurationFile(inputs, &name, &row);
  const bool has_file = named && OvMpiReadFile(name.c_str(), &content);
  w.Int(has_file ? kFileRead : named ? kFileUnreadable : kNoFile);
  if (has_file) w.Text(content);
  w.Int(row);
  w.Int(static_cast<int64_t>(inputs.size()));
  for (const mxArray* a : inputs) PutArray(&w, a);
  OvMpiBeginRun(w.bytes);
  gateway_host_batch = ov_engine->evaluation.hooks.evaluate_batch;
}

void CliMpiFinish() {
  if (!OvMpiInJob()) return;
  gateway_host_batch = nullptr;
  // Stopped by a signal, which mpirun sends every rank as it ends the job: rank 0 goes the way its
  // workers went, since finishing normally while mpirun ends the job can leave mpirun stuck.
  if (const int signal = CliSignalReceived(); signal != 0 && OvMpiRanks() > 1) {
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
  OvMpiEndRun();
  OvMpiLeave();
}
