// Mutation: the operator table, rate rules, skip distances and the datatype variants.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

int OvMutateInvert(OvChromosome* c, int position);
int OvMutateReinit(OvChromosome* c, int position);
int OvMutateStep(OvChromosome* c, int position);
int OvMutateUniform(OvChromosome* c, int position);
int OvMutateGaussian(OvChromosome* c, int position);

int OvMutateStepInteger(OvChromosome* c, int gene);
int OvMutateUniformInteger(OvChromosome* c, int gene);
int OvMutateGaussianInteger(OvChromosome* c, int gene);
int OvMutateStepReal(OvChromosome* c, int gene);
int OvMutateUniformReal(OvChromosome* c, int gene);
int OvMutateGaussianReal(OvChromosome* c, int gene);

// Gene-counted and bit-counted rate rules.
int OvRatePerChromosome(double* value);
int OvRatePerGene(double* value);
int OvRatePerChromosomeBits(double* value);
int OvRatePerGeneBits(double* value);

int OvMutate(OvChromosome* c);
int OvMutationSize(double* out);
int OvMutationSetup(int initial);

int OvMutationChanged(OvParameter* entry);
int OvMutationRateChanged(OvParameter* entry);
int OvMutationRateTypeChanged(OvParameter* entry);
int OvMutationSizeChanged(OvParameter* entry);
int OvMutationDecayRateChanged(OvParameter* entry);
