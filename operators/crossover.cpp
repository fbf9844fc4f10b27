// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/crossover.h"

int OvCrossoverUniform(OvChromosome*, OvChromosome*) { return 0; }
int OvCrossoverOnePoint(OvChromosome*, OvChromosome*) { return 0; }
int OvCrossoverTwoPoint(OvChromosome*, OvChromosome*) { return 0; }
int OvCrossoverNPoint(OvChromosome*, OvChromosome*) { return 0; }
int OvCross(OvChromosome*, OvChromosome*) { return 0; }
int OvCrossoverSetup(int) { return 0; }
int OvCrossoverRate(double*) { return 0; }
int OvCrossoverPoint(int) { return 0; }
int OvCrossoverChanged(OvParameter*) { return 0; }
int OvCrossoverRateChanged(OvParameter*) { return 0; }
