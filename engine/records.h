// Chromosome, pool member and pool records shared by every stage of the engine.
#pragma once

struct OvChromosome {
  int length;           // bits, not genes
  unsigned char* bits;  // OvStringBytes(length) bytes, owned
};

struct OvAugmentedChromosome {
  OvChromosome* chromosome;  // owned
  double fitness;
  double normalised_fitness;
  int fresh;
  int selection_count;
  OvAugmentedChromosome* parent1;  // not owned
  OvAugmentedChromosome* parent2;  // not owned; null when not crossed
};

struct OvPool {
  int size;
  OvAugmentedChromosome* best;
  OvAugmentedChromosome* worst;
  OvAugmentedChromosome* members;   // size records
  OvAugmentedChromosome** ranked;   // size pointers, or null
};
