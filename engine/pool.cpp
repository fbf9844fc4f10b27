// Creating, copying and freeing chromosomes, pool members, the pool and the children.
#include "engine/pool.h"

#include "engine/windows_api.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/parallel.h"
#include "engine/random.h"
#include "engine/statistics.h"
#include "operators/init.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

OvPool* current_pool = nullptr;
OvAugmentedChromosome* children = nullptr;
int children_capacity = 0;
OvChromosome* spare_parent = nullptr;
OvChromosome* swap_buffer = nullptr;
int pool_ranked = 0;

namespace {

// One allocation holding a set's chromosome records followed by their strings, so that a large
// pool pays the allocator's per-block overhead twice instead of twice per member.
struct OvChromosomeBlock {
  unsigned char* start = nullptr;
  size_t bytes = 0;
};

OvChromosomeBlock member_block;
OvChromosomeBlock child_block;

size_t OvRoundUp8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

bool OvInBlock(const OvChromosomeBlock& block, const void* p) {
  if (block.start == nullptr || p == nullptr) return false;
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block.start);
  return at >= start && at - start < block.bytes;
}

bool OvInAnyBlock(const void* p) { return OvInBlock(member_block, p) || OvInBlock(child_block, p); }

// Lays out count cleared chromosomes of the given length in one new block and returns the first;
// each string starts on a multiple of 8 bytes. The block is recorded before anything else can
// fail, so a pool freed after a later failure gives it back.
OvChromosome* OvAllocateBlock(OvChromosomeBlock& block, int count, int bits) {
  const size_t stride = OvRoundUp8(static_cast<size_t>(OvStringBytes(bits)));
  const size_t records = static_cast<size_t>(count);
  if (records > (SIZE_MAX - 7) / sizeof(OvChromosome)) OvFatal("Memory allocation failed in OvPoolInit");
  const size_t head = OvRoundUp8(records * sizeof(OvChromosome));
  if (stride != 0 && records > (SIZE_MAX - head) / stride) OvFatal("Memory allocation failed in OvPoolInit");
  const size_t bytes = head + records * stride;
  // Cleared so that the spare bits of each last byte are never uninitialised when copied.
  unsigned char* start = OvNewArray<unsigned char>(bytes, "Memory allocation failed in OvPoolInit");
  block.start = start;
  block.bytes = bytes;
  OvChromosome* first = reinterpret_cast<OvChromosome*>(start);
  for (size_t i = 0; i < records; ++i) new (first + i) OvChromosome{bits, start + head + i * stride};
  return first;
}

void OvFreeBlock(OvChromosomeBlock& block) {
  delete[] block.start;
  block = OvChromosomeBlock{};
}

// The member equivalent of OvAugmentedChromosomeInit for a chromosome already in a block. The
// size is still asked once per chromosome; should a host's size slot answer another length than
// the block was laid out for, that chromosome gets a string of its own.
void OvBlockMemberInit(OvAugmentedChromosome* member, OvChromosome* c) {
  *member = OvAugmentedChromosome{};
  member->chromosome = c;
  int length = OvActions.chromosome_size();
  if (length != c->length) {
    c->length = length;
    c->bits = OvAllocateString(length);
  }
  OvInitChromosome(c);
}

}  // namespace

int OvPoolSize() { return OvParams.population; }

int OvChromosomeSize() {
  // Worked out in 64 bits: a length beyond what an int can count in bits gives -1, which pool
  // creation refuses, instead of a wrapped product.
  long long bits = static_cast<long long>(OvActions.datatype_gene_size()) * OvParams.length;
  return bits > INT_MAX || bits < INT_MIN ? -1 : static_cast<int>(bits);
}

double (*ov_host_run_bytes)(int members, int bits) = nullptr;

double OvRunEngineBytes(int members, int children, int bits) {
  const double string = static_cast<double>(OvRoundUp8(static_cast<size_t>(OvStringBytes(bits))));
  const double member = sizeof(OvAugmentedChromosome) + sizeof(OvChromosome) + string;
  // Members with their ranked-view entry (a ranked listing builds one even when the pool keeps
  // none), the children, the two scratch chromosomes, and the rounding of the two blocks.
  double bytes = static_cast<double>(members) * (member + sizeof(OvAugmentedChromosome*)) +
                 static_cast<double>(children) * member +
                 2.0 * (sizeof(OvChromosome) + static_cast<double>(OvStringBytes(bits))) + sizeof(OvPool) + 16.0;
  // Selection's tables over the members: running sums with their guide, and a count tree.
  const OvSelectFn selection = OvActions.selection_op;
  if (selection == OvSelectRoulette || selection == OvSelectIntegral) {
    bytes += static_cast<double>(members) * sizeof(double) + (32768.0 + 1.0) * sizeof(int);
  }
  if (selection == OvSelectIntegral || selection == OvSelectUniform) {
    bytes += (static_cast<double>(members) + 1.0) * sizeof(int64_t);
  }
  // Diversity counters: one per bit position, or one per symbol.
  if (OvParams.report_diversity || need_diversity) {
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

void OvCheckRunMemory(int members, int children, int bits, double extra_bytes) {
  const double engine = OvRunEngineBytes(members, children, bits) + extra_bytes;
  double host = ov_host_run_bytes != nullptr ? ov_host_run_bytes(members, bits) : 0.0;
  if (!(host >= 0.0)) host = 0.0;
  const double need = engine + host;
  const OvMemoryRoom room = OvProcessMemoryRoom();
  if (need <= room.bytes) return;
  OvFatalFormat("Not enough memory for this run: population %d, length %d (%d bits per chromosome), datatype %s "
                "need %.0f bytes (%.0f in the engine, %.0f in the host), but only %.0f bytes can be had (%s)",
                members, OvParams.length, bits, OvNameChoiceCurrent(&OvParams.datatype), need, engine, host,
                room.bytes, room.source);
}

int OvGeneCount(const OvChromosome* c) { return ov_gene_size > 0 ? c->length / ov_gene_size : 0; }

int OvInitChromosome(OvChromosome* c) {
  int genes = OvGeneCount(c);
  int i = 0;
  // With the default uniform bit initialiser in both slots each gene is one bit from
  // OvRandomBit, so whole bytes are assembled in a register: the same draws in the same order,
  // without two indirect calls and a read-modify-write per bit.
  // The eight states of a byte are worked out from the state before it, each in one jump, so
  // they do not wait on one another; OvRandomBit's bit is bit 28 of the state.
  if (OvActions.init_op == OvInitUniform && OvActions.datatype_init_uniform == OvInitUniformBit) {
    unsigned char* bits = c->bits;
    uint32_t state = ov_random_state;
    for (; i + 8 <= genes; i += 8) {
      auto bit = [state](int k, int shift) { return ((OvRandomJump(state, k) >> 28) & 1u) << shift; };
      unsigned byte = bit(1, 7) | bit(2, 6) | bit(3, 5) | bit(4, 4) | bit(5, 3) | bit(6, 2) | bit(7, 1) | bit(8, 0);
      bits[i / 8] = static_cast<unsigned char>(byte);
      state = OvRandomJump(state, 8);
    }
    ov_random_state = state;
  }
  for (; i < genes; ++i) OvActions.init_op(c, i);
  return 0;
}

unsigned char* OvAllocateString(int n) {
  // Cleared so that the spare bits of a last byte are never uninitialised when copied.
  return OvNewArray<unsigned char>(OvStringBytes(n), "Memory allocation failed in OvAllocateString");
}

void OvChromosomeInit(OvChromosome* c) {
  c->length = OvActions.chromosome_size();
  c->bits = OvAllocateString(c->length);
  OvInitChromosome(c);
}

void OvAugmentedChromosomeInit(OvAugmentedChromosome* member) {
  *member = OvAugmentedChromosome{};
  member->chromosome = OvNewRecord<OvChromosome>("Memory allocation failed in OvAugmentedChromosomeInit", 0, nullptr);
  OvChromosomeInit(member->chromosome);
}

int OvChromosomeCopy(OvChromosome* dest, const OvChromosome* src) {
  dest->length = src->length;
  OvCopyString(dest->bits, src->bits, src->length);
  return 0;
}

static OvChromosome* OvScratchChromosome() {
  OvChromosome* c = OvNewRecord<OvChromosome>("Memory allocation failed in OvPoolInit", 0, nullptr);
  OvChromosomeInit(c);
  return c;
}

int OvPoolInit() {
  // The blocks belong to the one pool held: a second pool would take them over, and freeing the
  // first would then give back the second's.
  if (member_block.start != nullptr || child_block.start != nullptr) {
    OvFatal("A pool is already held; free it with OvPoolFree before making another");
  }
  current_pool = OvNewRecord<OvPool>("Memory allocation failed in OvPoolInit");
  int size = OvActions.pool_size();
  // A pool below one member or a chromosome below one bit would be read past its end.
  if (size < 1) {
    current_pool->size = 0;
    OvFatalFormat("Parameter population is %d; it must be at least 1", size);
  }
  int bits = OvActions.chromosome_size();
  long long asked = static_cast<long long>(OvActions.datatype_gene_size()) * OvParams.length;
  if (bits < 1 && asked > INT_MAX) {
    current_pool->size = 0;
    OvFatalFormat("Parameter length is %d, giving %lld bits per chromosome; at most %d are possible",
                  OvParams.length, asked, INT_MAX);
  }
  if (bits < 1) {
    current_pool->size = 0;
    OvFatalFormat("Parameter length is %d, giving %d bits per chromosome; it must be at least 1",
                  OvParams.length, bits);
  }
  // Asked before the members are made, so that the whole run is known to fit before any of it
  // is allocated. The engine's rate types read the population when there is no pool yet, as
  // they read the pool's size once it is made; neither draws a random number.
  int capacity;
  {
    OvPool* made = current_pool;
    struct Restore {
      OvPool* pool;
      ~Restore() { current_pool = pool; }
    } restore{made};
    current_pool = nullptr;
    capacity = OvActions.child_count(1);
  }
  if (capacity < 0) capacity = 0;
  OvCheckRunMemory(size, capacity, bits, OvParallelRunBytes());
  current_pool->members = OvNewArray<OvAugmentedChromosome>(static_cast<size_t>(size), "Memory allocation failed");
  OvChromosome* member_chromosomes = OvAllocateBlock(member_block, size, bits);
  for (int i = 0; i < size; ++i) {
    OvBlockMemberInit(&current_pool->members[i], &member_chromosomes[i]);
    current_pool->size = i + 1;  // what is set up so far; the block itself goes with the pool
  }
  if (capacity == 0) {
    OvActions.warning("Check replacement options; no children are being generated!\n");
    children = nullptr;
    children_capacity = 0;
  } else {
    children = OvNewArray<OvAugmentedChromosome>(static_cast<size_t>(capacity), "Memory allocation failed");
    OvChromosome* child_chromosomes = OvAllocateBlock(child_block, capacity, bits);
    for (int i = 0; i < capacity; ++i) {
      OvBlockMemberInit(&children[i], &child_chromosomes[i]);
      children_capacity = i + 1;
    }
  }
  spare_parent = OvScratchChromosome();
  swap_buffer = OvScratchChromosome();
  OvPoolInitializeRank();
  return 0;
}

void OvPoolInitializeRank() {
  OvPool* pool = current_pool;
  if (pool == nullptr) return;
  if (!pool_ranked) {
    pool->ranked = nullptr;
    return;
  }
  delete[] pool->ranked;
  pool->ranked = OvNewArray<OvAugmentedChromosome*>(static_cast<size_t>(pool->size),
                                                    "Memory allocation failed in OvPoolInitializeRank");
  for (int i = 0; i < pool->size; ++i) pool->ranked[i] = &pool->members[i];
}

OvAugmentedChromosome** OvRankedView(bool keep_ranking) {
  OvPool* pool = current_pool;
  if (pool == nullptr) return nullptr;
  if (pool_ranked && pool->ranked != nullptr) return pool->ranked;
  const int was_ranked = pool_ranked;
  pool_ranked = 1;
  if (pool->ranked == nullptr) OvPoolInitializeRank();
  OvActions.sort_pool();
  if (!keep_ranking) pool_ranked = was_ranked;
  return pool->ranked;
}

// A string or record inside a pool's block goes with the block; anything else was allocated on
// its own (scratch chromosomes, members put in place by hand) and is freed here.
void OvChromosomeFree(OvChromosome* c) {
  if (c == nullptr) return;
  if (!OvInAnyBlock(c->bits)) delete[] c->bits;
  c->bits = nullptr;
}

void OvAugmentedChromosomeFree(OvAugmentedChromosome* member) {
  if (member->chromosome == nullptr) return;
  OvChromosomeFree(member->chromosome);
  if (!OvInAnyBlock(member->chromosome)) delete member->chromosome;
  member->chromosome = nullptr;
}

static void OvFreeScratch(OvChromosome*& c) {
  OvChromosomeFree(c);
  delete c;
  c = nullptr;
}

void OvPoolFree(OvPool* pool) {
  if (pool == nullptr) return;
  if (children != nullptr) {
    for (int i = 0; i < children_capacity; ++i) OvAugmentedChromosomeFree(&children[i]);
    delete[] children;
  }
  children = nullptr;
  children_capacity = 0;
  if (pool->members != nullptr) {
    for (int i = 0; i < pool->size; ++i) OvAugmentedChromosomeFree(&pool->members[i]);
  }
  OvFreeBlock(child_block);
  OvFreeBlock(member_block);
  delete[] pool->ranked;
  delete[] pool->members;
  delete pool;
  OvFreeScratch(spare_parent);
  OvFreeScratch(swap_buffer);
}
