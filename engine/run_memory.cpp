// The memory a run needs, what the process can still be given, and the check between them.
#include "engine/run_memory.h"

#include "engine/windows_api.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/actions.h"
#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"


double OvRunEngineBytes(int members, int child_count, int bits) {
  const double string = static_cast<double>(OvBlockStringBytes(bits));
  const double member = sizeof(OvAugmentedChromosome) + sizeof(OvChromosome) + string;
  // Members with their ranked-view entry (a ranked listing builds one even when the pool keeps
  // none), the children, the two scratch chromosomes, and the rounding of the two blocks.
  double bytes = static_cast<double>(members) * (member + sizeof(OvAugmentedChromosome*)) +
                 static_cast<double>(child_count) * member +
                 2.0 * (sizeof(OvChromosome) + static_cast<double>(OvStringBytes(bits))) + sizeof(OvPool) + 16.0;
  // Selection's tables over the members: running sums with their guide, and a count tree.
  bool running_sums = false, count_tree = false;
  OvPlanSelectionTables(&running_sums, &count_tree);
  if (running_sums) {
    bytes += static_cast<double>(members) * sizeof(double) + (32768.0 + 1.0) * sizeof(int);
  }
  if (count_tree) {
    bytes += (static_cast<double>(members) + 1.0) * sizeof(int64_t);
  }
  // Diversity counters: one per bit position, or one per symbol.
  if (OvParams.report_diversity || ov_engine->flags.need_diversity) {
    const char* datatype = OvNameChoiceCurrent(&OvParams.datatype);
    if (datatype != nullptr && std::strcmp(datatype, "bit") == 0) bytes += static_cast<double>(bits) * sizeof(uint32_t);
    if (datatype != nullptr && std::strcmp(datatype, "symbol") == 0 && OvParams.alphabet_size > 0) {
      bytes += static_cast<double>(OvParams.alphabet_size) * sizeof(uint32_t);
    }
  }
  return bytes;
}

namespace {

#if defined(__linux__)
// The first number after the label in a /proc file of "label value" lines, or -1.
double OvProcNumber(const char* path, const char* label) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1.0;
  char line[256];
  double value = -1.0;
  const size_t length = std::strlen(label);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, label, length) == 0) {
      value = std::strtod(line + length, nullptr);
      break;
    }
  }
  std::fclose(file);
  return value;
}
#endif

}  // namespace

#if defined(_WIN32)
OvMemoryRoom OvProcessMemoryRoom() {
  OvMemoryRoom room{HUGE_VAL, "no limit known"};
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) == 0) return room;
  room = {static_cast<double>(status.ullAvailPhys), "the memory available, ullAvailPhys of GlobalMemoryStatusEx"};
  // Windows commits memory when it is allocated: past the commit limit an allocation fails.
  const double commit = static_cast<double>(status.ullAvailPageFile);
  if (commit < room.bytes) room = {commit, "the commit charge left, ullAvailPageFile of GlobalMemoryStatusEx"};
  const double address_space = static_cast<double>(status.ullAvailVirtual);
  if (address_space < room.bytes) {
    room = {address_space, "the address space left to the process, ullAvailVirtual of GlobalMemoryStatusEx"};
  }
  return room;
}
#else
OvMemoryRoom OvProcessMemoryRoom() {
  OvMemoryRoom room{HUGE_VAL, "no limit known"};
#if defined(__linux__)
  double available_kb = OvProcNumber("/proc/meminfo", "MemAvailable:");
  if (available_kb >= 0.0) room = {available_kb * 1024.0, "the memory available, MemAvailable in /proc/meminfo"};
#endif
  if (room.bytes == HUGE_VAL) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0) {
      room = {static_cast<double>(pages) * static_cast<double>(page_size), "the machine's physical memory"};
    }
  }
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    double mapped = 0.0;
#if defined(__linux__)
    double vm_kb = OvProcNumber("/proc/self/status", "VmSize:");
    if (vm_kb > 0.0) mapped = vm_kb * 1024.0;
#endif
    double left = static_cast<double>(limit.rlim_cur) - mapped;
    if (left < 0.0) left = 0.0;
    if (left < room.bytes) room = {left, "the address-space limit (RLIMIT_AS) less what is already mapped"};
  }
  return room;
}
#endif

void OvCheckRunMemory(int members, int child_count, int bits) {
  const int workers = OvEvaluationWorkers();
  const double own = OvRunEngineBytes(members, child_count, bits);
  const double threads = OvParallelRunBytes(members, child_count, workers);
  double host = ov_engine->evaluation.hooks.host_run_bytes != nullptr ? ov_engine->evaluation.hooks.host_run_bytes(members, bits) : 0.0;
  if (!(host >= 0.0)) host = 0.0;
  const double engine = own + threads;
  const double need = engine + host;
  const OvMemoryRoom room = OvProcessMemoryRoom();
  if (need <= room.bytes) return;
  // What the threads take is told, with the most that would leave the run room.
  std::string threads_part;
  if (OvParallelWanted()) {
    int fits = 0;
    for (int w = workers - 1; w >= 1 && fits == 0; --w) {
      if (own + OvParallelRunBytes(members, child_count, w) + host <= room.bytes) fits = w;
    }
    char text[240];
    if (fits > 0) {
      std::snprintf(text, sizeof text, "; %.0f of the engine's bytes are for evaluating on %d threads, and threads %d "
                    "would fit", threads, workers, fits);
    } else {
      std::snprintf(text, sizeof text, "; %.0f of the engine's bytes are for evaluating on %d threads, and it does "
                    "not fit on one thread either", threads, workers);
    }
    threads_part = text;
  }
  OvFatalFormat("Not enough memory for this run: population %d, length %d (%d bits per chromosome), datatype %s "
                "need %.0f bytes (%.0f in the engine, %.0f in the host), but only %.0f bytes can be had (%s)%s",
                members, OvParams.length, bits, OvNameChoiceCurrent(&OvParams.datatype), need, engine, host,
                room.bytes, room.source, threads_part.c_str());
}
