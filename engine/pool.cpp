// The pool, its members, children and scratch chromosomes held: their blocks, copying and freeing.
#include "engine/pool.h"

#include <climits>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/engine.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"


namespace {


size_t OvRoundUp8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

bool OvInBlock(const OvChromosomeBlock& block, const void* p) {
  if (block.start == nullptr || p == nullptr) return false;
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block.start);
  return at >= start && at - start < block.bytes;
}

bool OvInAnyBlock(const void* p) { return OvInBlock(ov_engine->pool.member_block, p) || OvInBlock(ov_engine->pool.child_block, p); }

// Lays out count cleared chromosomes of the given length in one new block and returns the first;
// each string starts on a multiple of 8 bytes. The block is recorded before anything else can
// fail, so a pool freed after a later failure gives it back.
OvChromosome* OvAllocateBlock(OvChromosomeBlock& block, int count, int bits) {
  const size_t stride = OvBlockStringBytes(bits);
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

}  // namespace

size_t OvBlockStringBytes(int bits) { return OvRoundUp8(static_cast<size_t>(OvStringBytes(bits))); }

OvChromosome* OvAllocateMemberBlock(int count, int bits) { return OvAllocateBlock(ov_engine->pool.member_block, count, bits); }

OvChromosome* OvAllocateChildBlock(int count, int bits) { return OvAllocateBlock(ov_engine->pool.child_block, count, bits); }

bool OvPoolBlocksHeld() { return ov_engine->pool.member_block.start != nullptr || ov_engine->pool.child_block.start != nullptr; }

int OvPoolSize() { return OvParams.population; }

int OvChromosomeSize() {
  // Worked out in 64 bits: a length beyond what an int can count in bits gives -1, which pool
  // creation refuses, instead of a wrapped product.
  long long bits = static_cast<long long>(OvActions.datatype_gene_size()) * OvParams.length;
  return bits > INT_MAX || bits < INT_MIN ? -1 : static_cast<int>(bits);
}

unsigned char* OvAllocateString(int n) {
  // Cleared so that the spare bits of a last byte are never uninitialised when copied.
  return OvNewArray<unsigned char>(OvStringBytes(n), "Memory allocation failed in OvAllocateString");
}

int OvChromosomeCopy(OvChromosome* dest, const OvChromosome* src) {
  dest->length = src->length;
  OvCopyString(dest->bits, src->bits, src->length);
  return 0;
}

void OvChromosomeExchange(OvChromosome* a, OvChromosome* b) {
  std::swap(a->bits, b->bits);
  std::swap(a->length, b->length);
}

void OvPoolInitializeRank() {
  OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr) return;
  if (!ov_engine->flags.pool_ranked) {
    pool->ranked = nullptr;
    return;
  }
  delete[] pool->ranked;
  pool->ranked = OvNewArray<OvAugmentedChromosome*>(static_cast<size_t>(pool->size),
                                                    "Memory allocation failed in OvPoolInitializeRank");
  for (int i = 0; i < pool->size; ++i) pool->ranked[i] = &pool->members[i];
}

OvAugmentedChromosome** OvRankedView(bool keep_ranking) {
  OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr) return nullptr;
  if (ov_engine->flags.pool_ranked && pool->ranked != nullptr) return pool->ranked;
  const int was_ranked = ov_engine->flags.pool_ranked;
  ov_engine->flags.pool_ranked = 1;
  if (pool->ranked == nullptr) OvPoolInitializeRank();
  OvActions.sort_pool();
  if (!keep_ranking) ov_engine->flags.pool_ranked = was_ranked;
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
  // No thread may still be evaluating one of its children.
  if (ov_engine->parallel.quiesce_threads != nullptr) ov_engine->parallel.quiesce_threads();
  if (ov_engine->pool.children != nullptr) {
    for (int i = 0; i < ov_engine->pool.children_capacity; ++i) OvAugmentedChromosomeFree(&ov_engine->pool.children[i]);
    delete[] ov_engine->pool.children;
  }
  ov_engine->pool.children = nullptr;
  ov_engine->pool.children_capacity = 0;
  if (pool->members != nullptr) {
    for (int i = 0; i < pool->size; ++i) OvAugmentedChromosomeFree(&pool->members[i]);
  }
  OvFreeBlock(ov_engine->pool.child_block);
  OvFreeBlock(ov_engine->pool.member_block);
  delete[] pool->ranked;
  delete[] pool->members;
  delete pool;
  OvFreeScratch(ov_engine->pool.spare_parent);
  OvFreeScratch(ov_engine->pool.swap_buffer);
}
