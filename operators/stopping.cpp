// Placeholder definitions; each is replaced by the real stage when it is built.
#include "operators/stopping.h"

#include "engine/driver.h"
#include "params/parameters.h"

int OvStopGenerations() { return 0; }
int OvStopFitnessConvergence() { return 0; }
int OvStopFitnessTarget() { return 0; }
int OvStopDiversityConvergence() { return 0; }
int OvStopCheck() { return OvParams.first_generation >= last_generation; }
int OvStoppingConditionSetup() { return 0; }
int OvStopChanged(OvParameter*) { return 0; }
int OvGenerationsChanged(OvParameter*) { return 0; }
int OvFitnessConvergenceLevelChanged(OvParameter*) { return 0; }
int OvFitnessTargetChanged(OvParameter*) { return 0; }
int OvDiversityConvergenceLevelChanged(OvParameter*) { return 0; }
int OvStopFitnessConvergenceChanged(OvParameter*) { return 0; }
int OvStopDiversityConvergenceChanged(OvParameter*) { return 0; }
