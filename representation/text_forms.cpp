// Placeholder definitions; each is replaced by the real stage when it is built.
#include "representation/text_forms.h"

#include "engine/actions.h"

int OvWriteChromosomeText(OvChromosome* c) { return OvActions.datatype_write_chromosome(c); }
int OvReadChromosomeText(OvChromosome* c, const char* text) { return OvActions.datatype_read_chromosome(c, text); }
int OvWriteChromosome(OvChromosome* c) { OvActions.write_chromosome(c); OvActions.write_text("\n"); return 0; }
int OvReadChromosome(OvChromosome* c, const char* text) { return OvActions.read_chromosome(c, text); }
int OvWriteBits(OvChromosome*) { return 0; }
int OvReadBits(OvChromosome*, const char*) { return 0; }
int OvWriteIntegers(OvChromosome*) { return 0; }
int OvReadIntegers(OvChromosome*, const char*) { return 0; }
int OvWriteReals(OvChromosome*) { return 0; }
int OvReadReals(OvChromosome*, const char*) { return 0; }
