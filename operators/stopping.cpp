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



// Decides when a run ends, from a table with one entry per option of the stop choice. Setup clears
// the old table and binds every option to an on/off cell, and the check then runs the tests whose
// cells are nonzero until one holds. The on-change actions write those switches and raise the
// flags for the statistics that the tests read. The table is kept in ov_engine->stopping, and the
// check builds it when it is absent.
static void OvStopTableFree() {
  delete[] ov_engine->stopping.stop_enabled_cells;
  delete[] ov_engine->stopping.stop_enable_actions;
  delete[] ov_engine->stopping.stop_private_cells;
  ov_engine->stopping.stop_enabled_cells = nullptr;
  ov_engine->stopping.stop_enable_actions = nullptr;
  ov_engine->stopping.stop_private_cells = nullptr;
  ov_engine->stopping.stop_condition_count = 0;
  ov_engine->stopping.stop_choice = nullptr;
}

int OvStoppingConditionSetup() {
  OvStopTableFree();
  // A missing entry, or one that is not a choice, falls back to the built-in stop value, so choice
  // is never null below.
  OvParameter* entry = OvFindParameter("stop");
  OvChoice* choice = entry != nullptr && entry->type == OV_TYPE_CHOICE ? static_cast<OvChoice*>(entry->storage)
                                                                       : &OvParams.stop;
  int count = 0;
  while (choice->options[count].name != nullptr) ++count;
  static const char failure[] = "Memory allocation failed in OvStoppingConditionSetup";
  const size_t entries = static_cast<size_t>(count) + 1;
  ov_engine->stopping.stop_enabled_cells = OvNewArray<int*>(entries, failure);
  ov_engine->stopping.stop_enable_actions = OvNewArray<OvChangeFn>(entries, failure);
  ov_engine->stopping.stop_private_cells = OvNewArray<int>(entries, failure);
  std::string name;
  for (int i = 0; i < count; ++i) {
    name = "stop_";
    name += choice->options[i].name;
    OvParameter* found = OvFindParameter(name.c_str());
    // Only an int-sized value can serve as an on/off cell.
    if (found != nullptr && (found->type == OV_TYPE_SWITCH || found->type == OV_TYPE_INT)) {
      ov_engine->stopping.stop_enabled_cells[i] = static_cast<int*>(found->storage);
      ov_engine->stopping.stop_enable_actions[i] = found->on_change;
    } else {
      // With no usable switch the cell points into the engine's own array, so the check and
      // OvStopChanged can dereference it without a null test.
      ov_engine->stopping.stop_enabled_cells[i] = &ov_engine->stopping.stop_private_cells[i];
      ov_engine->stopping.stop_enable_actions[i] = nullptr;
    }
  }
  ov_engine->stopping.stop_choice = choice;
  ov_engine->stopping.stop_condition_count = count;
  return 0;
}

int OvStopCheck() {
  if (ov_engine->stopping.stop_enabled_cells == nullptr) OvStoppingConditionSetup();
  // The slot is borrowed to call each enabled test, so both ways out put the saved value back;
  // otherwise the last test tried would stay in it.
  OvStageFn saved = OvActions.stop_op;
  const OvOption* options = ov_engine->stopping.stop_choice->options;
  for (int i = 0; i < ov_engine->stopping.stop_condition_count; ++i) {
    if (*ov_engine->stopping.stop_enabled_cells[i] == 0) continue;
    OvStoreSlot(&OvActions.stop_op, options[i].function);
    if (OvActions.stop_op != nullptr && OvActions.stop_op()) {
      OvActions.stop_op = saved;
      return 1;
    }
  }
  OvActions.stop_op = saved;
  return 0;
}

int OvStopGenerations() { return OvParams.first_generation >= ov_engine->driver.last_generation; }

int OvStopFitnessConvergence() { return ov_engine->statistics.fitness_sd <= OvParams.fitness_convergence_level; }

int OvStopFitnessTarget() {
  if (ov_engine->pool.current_pool == nullptr || ov_engine->pool.current_pool->best == nullptr) return 0;
  double best = ov_engine->pool.current_pool->best->fitness;
  // An answer of 0 counts high fitness as good. With a target of 10, a best of 12 then stops the
  // run, while a nonzero answer needs 10 or less.
  if (OvActions.normalisation_op(1) == 0) return best >= OvParams.fitness_target;
  return best <= OvParams.fitness_target;
}

// Strictly below: a diversity equal to the level lets the run go on, unlike the fitness
// convergence test.
int OvStopDiversityConvergence() { return ov_engine->statistics.pool_diversity < OvParams.diversity_convergence_level; }

int OvStopChanged(OvParameter* entry) {
  if (ov_engine->stopping.stop_enabled_cells == nullptr) return 0;
  const OvChoice* choice = entry != nullptr ? static_cast<const OvChoice*>(entry->storage) : ov_engine->stopping.stop_choice;
  for (int i = 0; i < ov_engine->stopping.stop_condition_count; ++i) {
    *ov_engine->stopping.stop_enabled_cells[i] = i == choice->index ? 1 : 0;
    // Runs after the cell is written because the action may read its switch: choosing option 1
    // sets the second cell to 1, and that switch's action then raises need_fitness_stats.
    if (ov_engine->stopping.stop_enable_actions[i] != nullptr) ov_engine->stopping.stop_enable_actions[i](nullptr);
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
  ov_engine->flags.need_fitness_stats = 1;
  return 0;
}

int OvFitnessTargetChanged(OvParameter*) {
  OvParams.stop_fitness_target = 1;
  return 0;
}

int OvDiversityConvergenceLevelChanged(OvParameter*) {
  OvParams.stop_diversity_convergence = 1;
  ov_engine->flags.need_diversity = 1;
  return 0;
}

// Raises the flag but does not lower it, so switching the test off leaves need_fitness_stats as it
// was.
int OvStopFitnessConvergenceChanged(OvParameter*) {
  if (OvParams.stop_fitness_convergence) ov_engine->flags.need_fitness_stats = 1;
  return 0;
}

int OvStopDiversityConvergenceChanged(OvParameter*) {
  if (OvParams.stop_diversity_convergence) ov_engine->flags.need_diversity = 1;
  return 0;
}
