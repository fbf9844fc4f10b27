// The fatal error of an allocation that failed by throwing.
#include "engine/allocation.h"

void OvFatalAllocation() { OvFatal("Memory allocation failed"); }
