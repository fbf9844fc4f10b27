// The run driver OvRun and the generation step OvGeneration.
#include "engine/driver.h"

#include "engine/actions.h"
#include "engine/pool.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/replacement.h"
#include "params/parameters.h"
#include "params/pool_file.h"
#include "report/output.h"

int last_generation = 0;
int pool_ranked = 0;

static void OvWritePoolListing() {
  if (pool_ranked || OvParams.report_pool_ranked) {
    OvWritePoolRanked();
  } else {
    OvWritePool();
  }
}

void OvRun(const char* config_file, int argc, const char* const* argv) {
  OvActions.crossover_setup(1);
  OvActions.mutation_setup(1);
  OvActions.stop_setup();
  OvApplyArguments(config_file, argc, argv);
  OvOpenOutputFile();
  OvActions.seed_random();
  last_generation = OvParams.generations + OvParams.first_generation;
  OvActions.report_configuration();
  if (current_pool == nullptr) OvActions.pool_init();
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
  OvActions.end_run();
  if (OvParams.report_final_pool || OvParams.report_every_pool) OvWritePoolListing();
}

void OvGeneration() {
  ++OvParams.first_generation;
  OvCrossoverSetup(0);
  OvMutationSetup(0);
  OvUpdateTemperature();
  OvActions.start_generation();
  OvActions.breed();
  OvActions.evaluate_children();
  OvActions.replacement_op();
  OvActions.evaluate_pool(0);
  OvActions.normalisation_op(0);
  OvActions.calc_statistics();
  OvActions.report_statistics(0);
  OvActions.end_generation();
}
