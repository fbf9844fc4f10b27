// The run driver OvRun and the generation step OvGeneration.
#include "engine/driver.h"

#include <climits>
#include <new>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pool.h"
#include "operators/bounds.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "report/listings.h"
#include "report/output.h"


static void OvWritePoolListing() {
  if (ov_engine->flags.pool_ranked || OvParams.report_pool_ranked) {
    OvWritePoolRanked();
  } else {
    OvWritePool();
  }
}

// Values the operators cannot use as given; they carry on with the nearest usable one, and the
// user is told once per run rather than left to wonder why the setting had no effect.
static void OvWarnUnusableSettings() {
  if (OvParams.report_interval < 1) {
    OvWarningFormat("Parameter report_interval is %d; it must be at least 1, so 1 is used", OvParams.report_interval);
  }
  if (OvParams.selection_tournament_size < 1) {
    OvWarningFormat("Parameter selection_tournament_size is %d; it must be at least 1, so 1 is used",
                    OvParams.selection_tournament_size);
  }
  if (OvParams.replacement_tournament_size < 1) {
    OvWarningFormat("Parameter replacement_tournament_size is %d; it must be at least 1, so 1 is used",
                    OvParams.replacement_tournament_size);
  }
  if (OvParams.crossover_points < 0) {
    OvWarningFormat("Parameter crossover_points is %d; it must be at least 0, so npoint makes no cut",
                    OvParams.crossover_points);
  }
  if (OvParams.generations < 0 && OvParams.stop_generations) {
    OvWarningFormat("Parameter generations is %d; it must be at least 0, so no generation is run",
                    OvParams.generations);
  }
}

// Checked once the counter has its start, from the settings or a resumed file. Past the largest
// int the counter would stop and the run end early, with fewer generations than asked and no word.
static void OvCheckGenerationRange() {
  if (!OvParams.stop_generations || OvParams.generations <= 0) return;
  const long long last = static_cast<long long>(OvParams.first_generation) + OvParams.generations;
  if (last <= INT_MAX) return;
  OvFatalFormat("Parameters first_generation %d and generations %d would end the run at generation %lld, past "
                "the largest generation number, %d; give a first_generation of at most %lld, or fewer generations",
                OvParams.first_generation, OvParams.generations, last, INT_MAX,
                static_cast<long long>(INT_MAX) - OvParams.generations);
}

static void OvRunSteps(const char* config_file, int argc, const char* const* argv) {
  // A run that failed within a generation leaves its plan.
  OvPlanDrop();
  OvSelectionRunStart();
  OvActions.crossover_setup(1);
  OvActions.mutation_setup(1);
  OvActions.stop_setup();
  OvApplyArguments(config_file, argc, argv);
  OvWarnUnusableSettings();
  OvCheckGenerationRange();
  OvBoundsSetup();
  OvRefuseOutputOverInputs(config_file);
  OvOpenOutputFile();
  OvActions.seed_random();
  // In 64 bits, and held in range: without the generations stop the count bounds nothing.
  long long last = static_cast<long long>(OvParams.generations) + OvParams.first_generation;
  ov_engine->driver.last_generation = last > INT_MAX ? INT_MAX : last < INT_MIN ? INT_MIN : static_cast<int>(last);
  OvActions.report_configuration();
  if (ov_engine->pool.current_pool == nullptr) OvActions.pool_init();
  OvKeepPoolInBounds();
  OvActions.start_run();
  OvActions.evaluate_pool(1);
  OvActions.normalisation_op(0);
  OvActions.calc_statistics();
  OvActions.report_statistics(1);
  while (!OvActions.stop_check()) {
    if (OvParams.report_every_pool) OvWritePoolListing();
    OvGeneration();
  }
  if (OvParams.report_pool_stats) OvActions.write_text("\n");
  // No thread of the run outlives it.
  OvParallelEnd();
  OvActions.end_run();
  if (OvParams.report_final_pool || OvParams.report_every_pool) OvWritePoolListing();
}

void OvRun(const char* config_file, int argc, const char* const* argv) {
  // Container growth anywhere in the run throws; the fatal error is raised once the exception is
  // gone, since the slot may leave by an exception of its own.
  bool out_of_memory = false;
  try {
    OvRunSteps(config_file, argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) OvFatalAllocation();
}

void OvGeneration() {
  // The counter stops at the largest int rather than wrapping to negative generation numbers.
  if (OvParams.first_generation < INT_MAX) ++OvParams.first_generation;
  OvCrossoverSetup(0);
  OvMutationSetup(0);
  OvUpdateTemperature();
  OvActions.start_generation();
  OvPlanGeneration();
  OvActions.breed();
  OvActions.evaluate_children();
  OvActions.replacement_op();
  OvPlanDrop();
  OvActions.evaluate_pool(0);
  OvActions.normalisation_op(0);
  OvActions.calc_statistics();
  OvActions.report_statistics(0);
  OvActions.end_generation();
}
