// Replacement: rate types, policies, conditions and the annealing temperature.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

extern double current_temperature;

int OvReplacementProportion();
int OvReplacementAbsolute();
int OvReplacementAbsoluteKept();

int OvReplaceUniform();
int OvReplaceRanked();
int OvReplaceCrowding();
int OvReplaceTournament();
int OvReplaceParental();
int OvReplaceRankedWork();  // default of replace_ranked

int OvConditionUnconditional(OvAugmentedChromosome* target, OvAugmentedChromosome* child);
int OvConditionIfImproved(OvAugmentedChromosome* target, OvAugmentedChromosome* child);
int OvConditionAnnealed(OvAugmentedChromosome* target, OvAugmentedChromosome* child);

void OvUpdateTemperature();
int OvReplacementChanged(OvParameter* entry);
