// Replacement: rate types, policies, conditions and the annealing temperature.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

extern double current_temperature;
// Set by the generation while a placed child may hand its string over (OvChromosomeExchange).
extern bool ov_exchange_children;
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
