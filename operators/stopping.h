// Stopping conditions: the table of tests, stop_check and the on-change actions.
#pragma once

#include "params/registry.h"

int OvStopGenerations();
int OvStopFitnessConvergence();
int OvStopFitnessTarget();
int OvStopDiversityConvergence();

int OvStopCheck();
int OvStoppingConditionSetup();

int OvStopChanged(OvParameter* entry);
int OvGenerationsChanged(OvParameter* entry);
int OvFitnessConvergenceLevelChanged(OvParameter* entry);
int OvFitnessTargetChanged(OvParameter* entry);
int OvDiversityConvergenceLevelChanged(OvParameter* entry);
int OvStopFitnessConvergenceChanged(OvParameter* entry);
int OvStopDiversityConvergenceChanged(OvParameter* entry);
