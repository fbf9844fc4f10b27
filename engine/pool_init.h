// Making the pool: members, children and scratch chromosomes, initialised once the run is known to fit.
#pragma once

#include "engine/records.h"

int OvPoolInit();
int OvInitChromosome(OvChromosome* c);
void OvChromosomeInit(OvChromosome* c);
void OvAugmentedChromosomeInit(OvAugmentedChromosome* member);
