// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/selection.h"

int pair_odd_child = 1;
int selection_remaining = 0;
int selection_cursor = 0;

int OvSelectRoulette(OvAugmentedChromosome**) { return 0; }
int OvSelectIntegral(OvAugmentedChromosome**) { return 0; }
int OvSelectUniform(OvAugmentedChromosome**) { return 0; }
int OvSelectTournament(OvAugmentedChromosome**) { return 0; }
