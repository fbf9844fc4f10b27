// The pool, its members, children and scratch chromosomes held: their blocks, copying and freeing.
#pragma once

#include <cstddef>

#include "engine/records.h"

// One allocation holding a set's chromosome records followed by their strings, so that a large
// pool pays the allocator's per-block overhead twice instead of twice per member.
struct OvChromosomeBlock {
  unsigned char* start = nullptr;
  size_t bytes = 0;
};

// The engine's pool part.
struct OvPoolState {
  OvPool* current_pool = nullptr;
  OvAugmentedChromosome* children = nullptr;
  int children_capacity = 0;
  OvChromosome* spare_parent = nullptr;
  OvChromosome* swap_buffer = nullptr;
  OvChromosomeBlock member_block;
  OvChromosomeBlock child_block;
};

int OvPoolSize();
int OvChromosomeSize();

unsigned char* OvAllocateString(int n);
// Bytes each string of bits takes in a pool's block: every string starts on a multiple of 8.
size_t OvBlockStringBytes(int bits);
// Lay out count cleared chromosomes of bits each in the members' (or the children's) one block and
// return the first. The block is freed with the pool.
OvChromosome* OvAllocateMemberBlock(int count, int bits);
OvChromosome* OvAllocateChildBlock(int count, int bits);
// Whether a pool's blocks are held: a pool made and not yet freed.
bool OvPoolBlocksHeld();
int OvChromosomeCopy(OvChromosome* dest, const OvChromosome* src);
// Exchanges the two chromosomes' strings: a placed child whose string is bred afresh before it is
// read again hands it over instead of being copied. Either block may own either string.
void OvChromosomeExchange(OvChromosome* a, OvChromosome* b);
void OvPoolInitializeRank();
// The pool's ranked view, sorted, built first if the pool has none (a pool made before a rank
// method was chosen). keep_ranking sets pool_ranked so that later sorts keep the view in order;
// without it the flag is left as it was. Null when no pool is held.
OvAugmentedChromosome** OvRankedView(bool keep_ranking);
void OvChromosomeFree(OvChromosome* c);
void OvAugmentedChromosomeFree(OvAugmentedChromosome* member);
void OvPoolFree(OvPool* pool);
