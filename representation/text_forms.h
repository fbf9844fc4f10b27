// Text forms of chromosomes: bit, integer and real writers and readers.
#pragma once

#include <cstddef>
#include <string>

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

// Whether the size characters at text are the whole text form, for the reader in force, of a
// chromosome of genes genes and bits bits; trailing blanks may follow it, and text[size] must end
// any number (a line feed or the terminator). When they are not, fault says why, with gene and bit
// numbers from 1. A host's own reader is taken at its word.
bool OvIsChromosomeText(const char* text, size_t size, int genes, int bits, std::string& fault);
