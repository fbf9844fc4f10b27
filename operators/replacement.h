// Replacement: rate types, policies, conditions and the annealing temperature.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

// The engine's replacement part.
struct OvReplacementState {
  double current_temperature = 1.0;
  // Set by the engine's policies while they place the generation's children and the plan allows a
  // placed child to hand its string over (OvChromosomeExchange).
  bool exchanging = false;
};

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
