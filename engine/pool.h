// Creating, copying and freeing chromosomes, members and the pool.
#pragma once

#include "engine/records.h"

extern OvPool* current_pool;
extern OvAugmentedChromosome* children;
extern int children_capacity;
extern OvChromosome* spare_parent;
extern OvChromosome* swap_buffer;
// Set while a rank method is chosen: the pool then has a ranked view, which every sort keeps in order.
extern int pool_ranked;

// Bytes the host will hold for a run of this many members of this many bits (fitness input, outputs,
// record); null when there is no host. Added to the engine's own need before the run is allowed.
extern double (*ov_host_run_bytes)(int members, int bits);

// Bytes the engine holds through a run with a pool of members, children chromosomes of bits each:
// the pool and children with their chromosomes, the scratch chromosomes, the ranked view, and the
// per-member and per-bit tables of selection and statistics for the current settings.
double OvRunEngineBytes(int members, int children, int bits);
// What this process can still be given: the memory the system has available (or, when it does
// not say, its physical memory), and no more than the address-space limit leaves. source says
// which of these bounds it.
struct OvMemoryRoom {
  double bytes;
  const char* source;
};
OvMemoryRoom OvProcessMemoryRoom();
// Ends the run with a fatal error naming the sizes when the engine's need, extra_bytes and what
// the host says it will hold exceed what this process can still be given.
void OvCheckRunMemory(int members, int children, int bits, double extra_bytes);

int OvPoolInit();
int OvPoolSize();
int OvChromosomeSize();
int OvInitChromosome(OvChromosome* c);

unsigned char* OvAllocateString(int n);
void OvChromosomeInit(OvChromosome* c);
void OvAugmentedChromosomeInit(OvAugmentedChromosome* member);
int OvChromosomeCopy(OvChromosome* dest, const OvChromosome* src);
int OvGeneCount(const OvChromosome* c);
void OvPoolInitializeRank();
// The pool's ranked view, sorted, built first if the pool has none (a pool made before a rank
// method was chosen). keep_ranking sets pool_ranked so that later sorts keep the view in order;
// without it the flag is left as it was. Null when no pool is held.
OvAugmentedChromosome** OvRankedView(bool keep_ranking);
void OvChromosomeFree(OvChromosome* c);
void OvAugmentedChromosomeFree(OvAugmentedChromosome* member);
void OvPoolFree(OvPool* pool);
