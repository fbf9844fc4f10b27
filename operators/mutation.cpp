// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/mutation.h"

int OvMutateInvert(OvChromosome*, int) { return 0; }
int OvMutateReinit(OvChromosome*, int) { return 0; }
int OvMutateStep(OvChromosome*, int) { return 0; }
int OvMutateUniform(OvChromosome*, int) { return 0; }
int OvMutateGaussian(OvChromosome*, int) { return 0; }
int OvMutateStepInteger(OvChromosome*, int) { return 0; }
int OvMutateUniformInteger(OvChromosome*, int) { return 0; }
int OvMutateGaussianInteger(OvChromosome*, int) { return 0; }
int OvMutateStepReal(OvChromosome*, int) { return 0; }
int OvMutateUniformReal(OvChromosome*, int) { return 0; }
int OvMutateGaussianReal(OvChromosome*, int) { return 0; }
int OvRatePerChromosome(double*) { return 0; }
int OvRatePerGene(double*) { return 0; }
int OvRatePerChromosomeBits(double*) { return 0; }
int OvRatePerGeneBits(double*) { return 0; }
int OvMutate(OvChromosome*) { return 0; }
int OvMutationSize(double*) { return 0; }
int OvMutationSetup(int) { return 0; }
int OvMutationChanged(OvParameter*) { return 0; }
int OvMutationRateChanged(OvParameter*) { return 0; }
int OvMutationRateTypeChanged(OvParameter*) { return 0; }
int OvMutationSizeChanged(OvParameter*) { return 0; }
int OvMutationDecayRateChanged(OvParameter*) { return 0; }
