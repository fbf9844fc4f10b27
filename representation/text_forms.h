// Text forms of chromosomes: bit, integer and real writers and readers.
#pragma once

#include "engine/records.h"

int OvWriteChromosomeText(OvChromosome* c);             // default of write_chromosome
int OvReadChromosomeText(OvChromosome* c, const char* text);  // default of read_chromosome
int OvWriteChromosome(OvChromosome* c);
int OvReadChromosome(OvChromosome* c, const char* text);

int OvWriteBits(OvChromosome* c);
int OvReadBits(OvChromosome* c, const char* text);
int OvWriteIntegers(OvChromosome* c);
int OvReadIntegers(OvChromosome* c, const char* text);
int OvWriteReals(OvChromosome* c);
int OvReadReals(OvChromosome* c, const char* text);
