// Evaluation over the ranks of an MPI job: joining it, starting a run, each batch split in child order, ending.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/records.h"

// What differs between the programs that take part (the command line, a library user's program).
struct OvMpiHooks {
  // Names the program in the job's own messages.
  const char* program;
  // Worker: the identifier (may be empty) and text of an error its evaluation threw; false for one
  // it does not know, which ends the job.
  bool (*describe_error)(std::exception_ptr error, std::string* identifier, std::string* text);
  // Rank 0: raises a worker's error as the program raises its own. Must not return.
  void (*raise_error)(const std::string& identifier, const std::string& text);
  // Rank 0, while awaiting a reply: may leave the wait by raising. Null: waits without looking.
  void (*while_waiting)();
  // Worker: moves the warnings its evaluation gave into *out. Null: none are passed on.
  void (*take_warnings)(std::vector<std::string>* out);
  // Rank 0: gives a worker's warning as its own, in child order. Null: dropped.
  void (*give_warning)(const std::string& text);
  // The program uses no device (network card, GPU) and no connection of its own, so that a job on
  // one machine may start without a map of the machine's devices and MPI's own connections may be
  // made to send at once.
  bool lean_start;
};

// Joins the job when the process was started by an MPI launcher (its environment says so); alone,
// nothing is touched and the program runs as one process. hooks must outlive the job.
void OvMpiJoin(int* argc, char*** argv, const OvMpiHooks* hooks);
bool OvMpiInJob();
int OvMpiRank();
// 1 when not in a job.
int OvMpiRanks();

// Message bytes, read back with bounds checks.
struct OvMpiWriter {
  std::vector<unsigned char> bytes;
  void Raw(const void* data, size_t size) {
    if (size == 0) return;  // data may then be null, which memcpy must not be given
    const size_t at = bytes.size();
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
  }
  void Byte(unsigned char v) { Raw(&v, 1); }
  void Int(int64_t v) { Raw(&v, sizeof v); }
  void Real(double v) { Raw(&v, sizeof v); }
  void Text(const std::string& s) {
    Int(static_cast<int64_t>(s.size()));
    Raw(s.data(), s.size());
  }
};

struct OvMpiReader {
  const std::vector<unsigned char>& bytes;
  size_t at = 0;
  bool ok = true;
  explicit OvMpiReader(const std::vector<unsigned char>& b) : bytes(b) {}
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

// Says what went wrong on this rank and ends the whole job.
[[noreturn]] void OvMpiAbort(const char* what);

// Rank 0: sends the start of a run, with the program's own description of it, to every worker and
// spreads each batch of evaluations over the ranks (ov_evaluate_batch) until OvMpiEndRun. With
// OVELO_MPI_TIMING=1 in the environment the run is timed.
void OvMpiBeginRun(const std::vector<unsigned char>& description);
// Rank 0: batches are this process's own again, and the workers are told the run is over. The
// timing, when asked for, goes to standard error.
void OvMpiEndRun();

// Worker: waits for rank 0's next run. True with its description; false when rank 0 leaves the job.
bool OvMpiAwaitRun(std::vector<unsigned char>* description);
// Worker: answers rank 0's batches until the run is over. Without a run of its own (setup_error
// says why), every batch is answered with that error.
void OvMpiServe(const std::string* setup_error);

// Rank 0 tells the workers it leaves; a worker waits for that. Then the process leaves MPI.
void OvMpiLeave();

// The whole text of a configuration file, found as the engine finds it (OvOpenInputFile); false
// when it cannot be opened or read.
bool OvMpiReadFile(const char* name, std::string* content);

// A file of the given content under TMPDIR (or /tmp), removed with the object; the job ends when
// it cannot be written.
struct OvMpiTempFile {
  std::string path;
  explicit OvMpiTempFile(const std::string& content);
  ~OvMpiTempFile();
  OvMpiTempFile(const OvMpiTempFile&) = delete;
  OvMpiTempFile& operator=(const OvMpiTempFile&) = delete;
};
