// Stopping conditions: the table of tests, stop_check, the four tests and the on-change actions.
#include "operators/stopping.h"

#include <string>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "params/parameters.h"
#include "report/output.h"

// Decides whether a run should end by walking a table that pairs each option of `stop` with an
// on/off cell and running the tests whose cell is nonzero until one says yes.
// OvStoppingConditionSetup builds the table from the registry, and OvStopCheck does so on demand
// when there is none. The on-change actions work on the same switches: choosing a `stop` option
// leaves just that one on, while setting a threshold turns its test on beside the others.
int stop_condition_count = 0;
int** stop_enabled_cells = nullptr;
OvChangeFn* stop_enable_actions = nullptr;

// The option list is read through the choice record, whose address never changes; the registry
// entries themselves move whenever parameters are registered.
static OvChoice* stop_choice = nullptr;
static int* stop_private_cells = nullptr;

static void OvStopTableFree() {
  delete[] stop_enabled_cells;
  delete[] stop_enable_actions;
  delete[] stop_private_cells;
  stop_enabled_cells = nullptr;
  stop_enable_actions = nullptr;
  stop_private_cells = nullptr;
  stop_condition_count = 0;
  stop_choice = nullptr;
}

int OvStoppingConditionSetup() {
  OvStopTableFree();
  OvParameter* entry = OvFindParameter("stop");
  OvChoice* choice = entry != nullptr && entry->type == OV_TYPE_CHOICE ? static_cast<OvChoice*>(entry->storage)
                                                                       : &OvParams.stop;
  int count = 0;
  while (choice->options[count].name != nullptr) ++count;
  static const char failure[] = "Memory allocation failed in OvStoppingConditionSetup";
  const size_t entries = static_cast<size_t>(count) + 1;
  stop_enabled_cells = OvNewArray<int*>(entries, failure);
  stop_enable_actions = OvNewArray<OvChangeFn>(entries, failure);
  stop_private_cells = OvNewArray<int>(entries, failure);
  std::string name;
  for (int i = 0; i < count; ++i) {
    name = "stop_";
    name += choice->options[i].name;
    // Matching is by name alone: option "generations" finds "stop_generations", whose storage then
    // becomes the cell, so writing the parameter switches the test with no rebuild.
    OvParameter* found = OvFindParameter(name.c_str());
    // Only an int-sized value can serve as an on/off cell.
    if (found != nullptr && (found->type == OV_TYPE_SWITCH || found->type == OV_TYPE_INT)) {
      stop_enabled_cells[i] = static_cast<int*>(found->storage);
      stop_enable_actions[i] = found->on_change;
    } else {
      stop_enabled_cells[i] = &stop_private_cells[i];
      stop_enable_actions[i] = nullptr;
    }
  }
  stop_choice = choice;
  stop_condition_count = count;
  return 0;
}

int OvStopCheck() {
  if (stop_enabled_cells == nullptr) OvStoppingConditionSetup();
  // The slot holds each test while it runs, so the caller's function is put back on both ways out.
  OvVoidFn saved = OvActions.stop_op;
  const OvOption* options = stop_choice->options;
  for (int i = 0; i < stop_condition_count; ++i) {
    if (*stop_enabled_cells[i] == 0) continue;
    OvStoreSlot(&OvActions.stop_op, options[i].function);
    if (OvActions.stop_op != nullptr && OvActions.stop_op()) {
      OvActions.stop_op = saved;
      return 1;
    }
  }
  OvActions.stop_op = saved;
  return 0;
}

int OvStopGenerations() { return OvParams.first_generation >= last_generation; }

int OvStopFitnessConvergence() { return fitness_sd <= OvParams.fitness_convergence_level; }

int OvStopFitnessTarget() {
  if (current_pool == nullptr || current_pool->best == nullptr) return 0;
  double best = current_pool->best->fitness;
  // A 0 from the normalisation means that larger fitness is better. With a target of 10, a best of
  // 12 then stops the run; otherwise a best of 8 does.
  if (OvActions.normalisation_op(1) == 0) return best >= OvParams.fitness_target;
  return best <= OvParams.fitness_target;
}

// The comparison is strict, unlike the one for fitness convergence: at a level of 0 a diversity of
// 0 does not stop the run, while a fitness_sd of 0 does.
int OvStopDiversityConvergence() { return pool_diversity < OvParams.diversity_convergence_level; }

int OvStopChanged(OvParameter* entry) {
  if (stop_enabled_cells == nullptr) return 0;
  const OvChoice* choice = entry != nullptr ? static_cast<const OvChoice*>(entry->storage) : stop_choice;
  // Each action runs after its own cell is written, because it reads the switch: index 1 sets cell
  // 1, and OvStopFitnessConvergenceChanged then sees it on and requests the statistics.
  for (int i = 0; i < stop_condition_count; ++i) {
    *stop_enabled_cells[i] = i == choice->index ? 1 : 0;
    if (stop_enable_actions[i] != nullptr) stop_enable_actions[i](nullptr);
  }
  return 0;
}

// The threshold actions set the switch directly and do not run the switch's own action.
int OvGenerationsChanged(OvParameter*) {
  OvParams.stop_generations = 1;
  return 0;
}

int OvFitnessConvergenceLevelChanged(OvParameter*) {
  OvParams.stop_fitness_convergence = 1;
  need_fitness_stats = 1;
  return 0;
}

int OvFitnessTargetChanged(OvParameter*) {
  OvParams.stop_fitness_target = 1;
  return 0;
}

int OvDiversityConvergenceLevelChanged(OvParameter*) {
  OvParams.stop_diversity_convergence = 1;
  need_diversity = 1;
  return 0;
}

int OvStopFitnessConvergenceChanged(OvParameter*) {
  // Switching the test off leaves the request standing.
  if (OvParams.stop_fitness_convergence) need_fitness_stats = 1;
  return 0;
}

int OvStopDiversityConvergenceChanged(OvParameter*) {
  if (OvParams.stop_diversity_convergence) need_diversity = 1;
  return 0;
}
