// Fitness normalisation: the eleven methods, best and worst, the direction query.
#pragma once

#include "params/registry.h"

// Members that the last normalisation gave no share because their value (fitness and bias) was
// negative while others had one, and whether the last member is among them.
extern int normalisation_unshared;
extern int normalisation_last_unshared;

int OvNormaliseDirect(int query);
int OvNormaliseReverse(int query);
int OvNormaliseInvert(int query);
int OvNormaliseScale(int query);
int OvNormaliseReverseScale(int query);
int OvNormaliseMeanScale(int query);
int OvNormaliseReverseMeanScale(int query);
int OvNormaliseRankLinear(int query);
int OvNormaliseReverseRankLinear(int query);
int OvNormaliseRankGeometric(int query);
int OvNormaliseReverseRankGeometric(int query);

int OvNormalisationChanged(OvParameter* entry);
