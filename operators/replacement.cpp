// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/replacement.h"

double current_temperature = 0.0;

int OvReplacementProportion() { return 0; }
int OvReplacementAbsolute() { return 0; }
int OvReplacementAbsoluteKept() { return 0; }
int OvReplaceUniform() { return 0; }
int OvReplaceRanked() { return 0; }
int OvReplaceCrowding() { return 0; }
int OvReplaceTournament() { return 0; }
int OvReplaceParental() { return 0; }
int OvReplaceRankedWork() { return 0; }
int OvConditionUnconditional(OvAugmentedChromosome*, OvAugmentedChromosome*) { return 0; }
int OvConditionIfImproved(OvAugmentedChromosome*, OvAugmentedChromosome*) { return 0; }
int OvConditionAnnealed(OvAugmentedChromosome*, OvAugmentedChromosome*) { return 0; }
void OvUpdateTemperature() {}
int OvReplacementChanged(OvParameter*) { return 0; }
