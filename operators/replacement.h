// Replacement: rate types, policies, conditions and the annealing temperature.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

// The engine's replacement part.
struct OvReplacementState {
  double current_temperature = 1.0;
  // Set by the generation while a placed child may hand its string over (OvChromosomeExchange).
  bool exchange_children = false;
};
// Whether placing the generation's children may exchange strings: every step that places or breeds
// them is the engine's own, so no child is read again before it is bred afresh.
bool OvChildrenMayBeExchanged();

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
