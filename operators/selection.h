// Parent selection: roulette, integral, uniform and tournament.
#pragma once

#include "engine/records.h"

extern int pair_odd_child;
extern int selection_remaining;
extern int selection_cursor;

int OvSelectRoulette(OvAugmentedChromosome** out);
int OvSelectIntegral(OvAugmentedChromosome** out);
int OvSelectUniform(OvAugmentedChromosome** out);
int OvSelectTournament(OvAugmentedChromosome** out);

// Called when a run starts: its selection may warn again that it leaves members out.
void OvSelectionRunStart();

// Drops what a preparation derived from the members' shares and counts; code that rewrites
// normalised_fitness or selection_count between a preparation and its draws calls it
// (normalisation does).
void OvSelectionInvalidate();
