// Bits per gene of the datatype in force, and the genes a chromosome holds.
#include "representation/genes.h"

#include "engine/engine.h"


int OvGeneCount(const OvChromosome* c) { return ov_engine->representation.gene_size > 0 ? c->length / ov_engine->representation.gene_size : 0; }
