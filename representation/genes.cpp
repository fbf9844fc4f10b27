// Bits per gene of the datatype in force, and the genes a chromosome holds.
#include "representation/genes.h"

int ov_gene_size = 1;

int OvGeneCount(const OvChromosome* c) { return ov_gene_size > 0 ? c->length / ov_gene_size : 0; }
