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
// The engine's stopping part: the condition table, one entry per stop option.
struct OvStoppingState {
  int stop_condition_count = 0;
  int** stop_enabled_cells = nullptr;
  OvChangeFn* stop_enable_actions = nullptr;
  // The option list is read through the choice record, whose address never changes; the registry
  // entries themselves move whenever parameters are registered.
  OvChoice* stop_choice = nullptr;
  int* stop_private_cells = nullptr;
  OvStoppingState() = default;
  OvStoppingState(const OvStoppingState&) = delete;
  OvStoppingState& operator=(const OvStoppingState&) = delete;
  ~OvStoppingState() { delete[] stop_enabled_cells; delete[] stop_enable_actions; delete[] stop_private_cells; }
};
