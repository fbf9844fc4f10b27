// The action table with every slot's default, in slot order.
#include "engine/actions.h"

#include "engine/breeding.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/random.h"
#include "engine/statistics.h"
#include "operators/crossover.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "operators/normalisation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "operators/stopping.h"
#include "params/config_input.h"
#include "report/output.h"
#include "report/statistics_report.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"

// Takes no part in the run: it answers 0, as a stage does, and changes nothing.
int OvHookNothing() { return 0; }

// Ignores the chromosome but still writes the fitness, so that a caller never reads an unset
// value.
int OvEvaluateZero(OvChromosome*, double* fitness) {
  *fitness = 0.0;
  return 0;
}

// Slots are set by name, so that two slots of one type cannot be swapped unnoticed; a slot left
// out stays null, which the test of the defaults catches.
static constexpr OvActionTable OvDefaultActionTable() {
  // The empty braces null every pointer first. A constexpr function needs that initialisation
  // before C++20, and it is also what makes a forgotten slot null instead of garbage.
  OvActionTable t{};
  // The assignments follow the numbered fields of OvActionTable one for one, from 1 to 67, so a
  // missing slot shows up when the two lists are read side by side.
  t.crossover_op = OvCrossoverOnePoint;
  t.init_op = OvInitUniform;
  t.mutation_op = OvMutateInvert;
  t.mutation_rate_type_op = OvRatePerChromosome;
  // The five rates tied to one mutation operator start with the same function as the general rate
  // above, so all six agree until one is replaced.
  t.mutation_rate_type_invert_op = OvRatePerChromosome;
  t.mutation_rate_type_reinit_op = OvRatePerChromosome;
  t.mutation_rate_type_step_op = OvRatePerChromosome;
  t.mutation_rate_type_uniform_op = OvRatePerChromosome;
  t.mutation_rate_type_gaussian_op = OvRatePerChromosome;
  t.normalisation_op = OvNormaliseDirect;
  t.replacement_condition_op = OvConditionUnconditional;
  t.replacement_op = OvReplaceUniform;
  t.replacement_rate_type_op = OvReplacementProportion;
  t.selection_op = OvSelectRoulette;
  t.stop_op = OvStopGenerations;
  t.calc_statistics = OvCalcStatistics;
  t.chromosome_size = OvChromosomeSize;
  t.cross = OvCross;
  t.crossover_setup = OvCrossoverSetup;
  t.crossover_rate = OvCrossoverRate;
  // Compares bits, in keeping with the bit functions in the datatype slots further down.
  t.distance = OvDistanceBits;
  t.evaluate_children = OvEvaluateChildren;
  t.evaluate = OvEvaluateZero;
  t.fatal_error = OvFatalErrorDefault;
  t.breed = OvBreed;
  t.crossover_point = OvCrossoverPoint;
  // The gene functions here have datatype counterparts below with the same signatures, so the
  // compiler would accept OvBitGeneSize in this slot too.
  t.gene_size = OvGeneSize;
  t.get_gene_real = OvGetGeneReal;
  t.get_gene_integer = OvGetGeneInteger;
  t.init_chromosome = OvInitChromosome;
  t.mutate = OvMutate;
  t.mutation_size = OvMutationSize;
  t.mutation_setup = OvMutationSetup;
  t.child_count = OvChildCount;
  t.write_text = OvWriteTextDefault;
  t.pool_init = OvPoolInit;
  t.evaluate_pool = OvEvaluatePool;
  t.pool_size = OvPoolSize;
  t.end_generation = OvHookNothing;
  t.end_run = OvHookNothing;
  t.start_generation = OvHookNothing;
  t.start_run = OvHookNothing;
  t.sort_pool = OvSortPool;
  t.seed_random = OvSeedRandom;
  t.read_chromosome = OvReadChromosomeText;
  t.set_gene_real = OvSetGeneReal;
  t.set_gene_integer = OvSetGeneInteger;
  t.stop_check = OvStopCheck;
  t.stop_setup = OvStoppingConditionSetup;
  t.report_statistics = OvReportStatistics;
  t.report_configuration = OvReportConfiguration;
  t.write_chromosome = OvWriteChromosomeText;
  t.warning = OvWarningDefault;
  // From here to the Gaussian mutation the slots describe one gene type, bits. They belong
  // together: replacing only some would read genes in one form and write them in another.
  t.datatype_gene_size = OvBitGeneSize;
  t.datatype_get_real = OvBitGetReal;
  t.datatype_get_integer = OvBitGetInteger;
  t.datatype_set_real = OvBitSetReal;
  t.datatype_set_integer = OvBitSetInteger;
  t.datatype_write_chromosome = OvWriteBits;
  t.datatype_read_chromosome = OvReadBits;
  t.datatype_init_uniform = OvInitUniformBit;
  t.datatype_init_gaussian = OvInitGaussianBit;
  // A bit has only one other value to move to, so step, uniform and Gaussian mutation all use the
  // same inversion as mutation_op.
  t.datatype_mutate_step = OvMutateInvert;
  t.datatype_mutate_uniform = OvMutateInvert;
  t.datatype_mutate_gaussian = OvMutateInvert;
  t.replace_ranked = OvReplaceRankedWork;
  t.load_input = OvLoadInput;
  return t;
}

// Constant-initialised, so that it is whole before any engine is made.
constexpr OvActionTable OvDefaultActions = OvDefaultActionTable();
