// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/init.h"

int OvInitUniform(OvChromosome*, int) { return 0; }
int OvInitGaussian(OvChromosome*, int) { return 0; }
int OvInitUniformBit(OvChromosome*, int) { return 0; }
int OvInitGaussianBit(OvChromosome*, int) { return 0; }
int OvInitUniformInteger(OvChromosome*, int) { return 0; }
int OvInitGaussianInteger(OvChromosome*, int) { return 0; }
int OvInitUniformReal(OvChromosome*, int) { return 0; }
int OvInitGaussianReal(OvChromosome*, int) { return 0; }
int OvInitSymbol(OvChromosome*, int) { return 0; }
