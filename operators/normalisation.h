// Fitness normalisation: the eleven methods, best and worst, the direction query.
#pragma once

#include "params/registry.h"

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
