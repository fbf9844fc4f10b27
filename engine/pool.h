// Creating, copying and freeing chromosomes, members and the pool.
#pragma once

#include "engine/records.h"

extern OvPool* current_pool;
extern OvAugmentedChromosome* children;
extern int children_capacity;
extern OvChromosome* spare_parent;
extern OvChromosome* swap_buffer;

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
void OvChromosomeFree(OvChromosome* c);
void OvAugmentedChromosomeFree(OvAugmentedChromosome* member);
void OvPoolFree(OvPool* pool);
