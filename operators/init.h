// Gene initialisers: the two methods and their datatype variants.
#pragma once

#include "engine/records.h"

// Forwards to whichever datatype variant OvActions.datatype_init_uniform holds.
int OvInitUniform(OvChromosome* c, int gene);
int OvInitGaussian(OvChromosome* c, int gene);

int OvInitUniformBit(OvChromosome* c, int gene);
int OvInitGaussianBit(OvChromosome* c, int gene);
int OvInitUniformInteger(OvChromosome* c, int gene);
int OvInitGaussianInteger(OvChromosome* c, int gene);
int OvInitUniformReal(OvChromosome* c, int gene);
int OvInitGaussianReal(OvChromosome* c, int gene);
// Draws below alphabet_size, but with bounds in force hands over to OvInitUniformInteger, which
// draws between the gene's raw ends.
int OvInitSymbol(OvChromosome* c, int gene);
