// Crossover: the rate table, cross, the four operators and cut points.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

int OvCrossoverUniform(OvChromosome* a, OvChromosome* b);
int OvCrossoverOnePoint(OvChromosome* a, OvChromosome* b);
int OvCrossoverTwoPoint(OvChromosome* a, OvChromosome* b);
int OvCrossoverNPoint(OvChromosome* a, OvChromosome* b);

int OvCross(OvChromosome* a, OvChromosome* b);
int OvCrossoverSetup(int initial);
int OvCrossoverRate(double* out);
int OvCrossoverPoint(int bits);

int OvCrossoverChanged(OvParameter* entry);
int OvCrossoverRateChanged(OvParameter* entry);
