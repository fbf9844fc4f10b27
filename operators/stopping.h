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

// The stopping table, rebuilt by OvStoppingConditionSetup at every run start. Entry i belongs to
// option i of `stop`: the storage of the switch "stop_<option>" (or a private cell at 0 when there
// is no such switch) and that switch's on-change action (or null).
extern int stop_condition_count;
extern int** stop_enabled_cells;
extern OvChangeFn* stop_enable_actions;
