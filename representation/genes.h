// Bits per gene of the datatype in force, and the genes a chromosome holds.
#pragma once

#include "engine/records.h"

// Set by the datatype in force.
extern int ov_gene_size;

int OvGeneCount(const OvChromosome* c);
