// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/normalisation.h"

int OvNormaliseDirect(int) { return 0; }
int OvNormaliseReverse(int) { return 0; }
int OvNormaliseInvert(int) { return 0; }
int OvNormaliseScale(int) { return 0; }
int OvNormaliseReverseScale(int) { return 0; }
int OvNormaliseMeanScale(int) { return 0; }
int OvNormaliseReverseMeanScale(int) { return 0; }
int OvNormaliseRankLinear(int) { return 0; }
int OvNormaliseReverseRankLinear(int) { return 0; }
int OvNormaliseRankGeometric(int) { return 0; }
int OvNormaliseReverseRankGeometric(int) { return 0; }
int OvNormalisationChanged(OvParameter*) { return 0; }
