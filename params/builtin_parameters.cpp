// The built-in parameter table: 85 entries in registry order, their defaults and option lists.
#include "params/parameters.h"

#include <algorithm>
#include <vector>

#include "engine/actions.h"
#include "engine/parallel.h"
#include "operators/crossover.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "operators/normalisation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "operators/stopping.h"
#include "report/output.h"
#include "representation/datatypes.h"

// Holds the built-in option tables and builds from them an engine's parameter values and its
// registry of named parameters. The constant rows are copied into lists owned by the engine, the
// default values point their choices at those lists and at the engine's action slots, and the
// registry entries point at the values. These addresses tie the steps together, so the lists must
// be filled before the defaults are taken. Rows in a table are chosen by position, and a row with
// a null name ends it.
static const OvOptionRow rate_type_options[] = {
    {"per_chromosome", OV_FN(OvRatePerChromosome), OV_TRAIT_RATE_TIMES_FACTOR},
    {"per_gene", OV_FN(OvRatePerGene), OV_TRAIT_RATE_TIMES_FACTOR},
    {nullptr, nullptr, 0},
};
// Has the same names in the same order as rate_type_options, but with the Bits functions. Of the
// defaults below, mutation_rate_type_invert alone takes this list; the general rate type and the
// other operators take the plain one.
static const OvOptionRow rate_type_bit_options[] = {
    {"per_chromosome", OV_FN(OvRatePerChromosomeBits), OV_TRAIT_RATE_TIMES_FACTOR},
    {"per_gene", OV_FN(OvRatePerGeneBits), OV_TRAIT_RATE_TIMES_FACTOR},
    {nullptr, nullptr, 0},
};
// The default index for this table is 1, onepoint, which agrees with the default rates: 1.0 for
// onepoint and 0.0 for the other three. Moving a row means changing that index as well.
static const OvOptionRow crossover_options[] = {
    {"uniform", OV_FN(OvCrossoverUniform), 0},
    {"onepoint", OV_FN(OvCrossoverOnePoint), OV_TRAIT_READS_NO_SLOT},
    {"twopoint", OV_FN(OvCrossoverTwoPoint), 0},
    {"npoint", OV_FN(OvCrossoverNPoint), 0},
    {nullptr, nullptr, 0},
};
// The default index 0 picks uniform, so a row put in front of it would change how pools are
// initialised by default.
static const OvOptionRow init_options[] = {
    {"uniform", OV_FN(OvInitUniform), 0},
    {"gaussian", OV_FN(OvInitGaussian), 0},
    {nullptr, nullptr, 0},
};
// The default index 0 is invert, matched by a default mutation_rate_invert of 1.0 and 0.0 for the
// other four. The step, uniform and gaussian rows also have size and decay parameters of their
// own, while invert and reinit have none.
static const OvOptionRow mutation_options[] = {
    {"invert", OV_FN(OvMutateInvert), OV_TRAIT_READS_NO_SLOT},
    {"reinit", OV_FN(OvMutateReinit), 0},
    {"step", OV_FN(OvMutateStep), 0},
    {"uniform", OV_FN(OvMutateUniform), 0},
    {"gaussian", OV_FN(OvMutateGaussian), 0},
    {nullptr, nullptr, 0},
};
// The function chosen here does more than compute shares: OvStopFitnessTarget calls it with 1 and
// takes the answer as the direction of good fitness. A function added to this table has to answer
// that call too.
static const OvOptionRow normalisation_options[] = {
    {"direct", OV_FN(OvNormaliseDirect), 0},
    {"reverse", OV_FN(OvNormaliseReverse), 0},
    {"invert", OV_FN(OvNormaliseInvert), 0},
    {"scale", OV_FN(OvNormaliseScale), 0},
    {"reverse_scale", OV_FN(OvNormaliseReverseScale), 0},
    {"mean_scale", OV_FN(OvNormaliseMeanScale), 0},
    {"reverse_mean_scale", OV_FN(OvNormaliseReverseMeanScale), 0},
    {"rank_linear", OV_FN(OvNormaliseRankLinear), 0},
    {"reverse_rank_linear", OV_FN(OvNormaliseReverseRankLinear), 0},
    {"rank_geometric", OV_FN(OvNormaliseRankGeometric), 0},
    {"reverse_rank_geometric", OV_FN(OvNormaliseReverseRankGeometric), 0},
    {nullptr, nullptr, 0},
};
static const OvOptionRow replacement_options[] = {
    {"uniform", OV_FN(OvReplaceUniform), 0},
    {"ranked", OV_FN(OvReplaceRanked), 0},
    {"crowding", OV_FN(OvReplaceCrowding), 0},
    {"tournament", OV_FN(OvReplaceTournament), 0},
    {"parental", OV_FN(OvReplaceParental), 0},
    {nullptr, nullptr, 0},
};
// The default index 0, unconditional, is stored with the replacement_condition_op slot, apart from
// the replacement operator itself, so the two are chosen independently.
static const OvOptionRow replacement_condition_options[] = {
    {"unconditional", OV_FN(OvConditionUnconditional), 0},
    {"if_improved", OV_FN(OvConditionIfImproved), 0},
    {"annealed", OV_FN(OvConditionAnnealed), 0},
    {nullptr, nullptr, 0},
};
static const OvOptionRow replacement_rate_type_options[] = {
    {"proportion", OV_FN(OvReplacementProportion), 0},
    {"absolute", OV_FN(OvReplacementAbsolute), OV_TRAIT_ABSOLUTE_COUNT},
    {"absolute_kept", OV_FN(OvReplacementAbsoluteKept), OV_TRAIT_ABSOLUTE_COUNT},
    {nullptr, nullptr, 0},
};
// Traits are bit flags and can be joined: integral needs both the running sums and the count tree,
// roulette just the sums and uniform just the tree. A wrong flag misstates which of the structures
// in OvSelectionState a selector depends on.
static const OvOptionRow selection_options[] = {
    {"roulette", OV_FN(OvSelectRoulette), OV_TRAIT_RUNNING_SUMS},
    {"integral", OV_FN(OvSelectIntegral), OV_TRAIT_RUNNING_SUMS | OV_TRAIT_COUNT_TREE},
    {"uniform", OV_FN(OvSelectUniform), OV_TRAIT_COUNT_TREE},
    {"tournament", OV_FN(OvSelectTournament), OV_TRAIT_READS_NORMALISATION},
    {nullptr, nullptr, 0},
};
// Names here are also parameter names in part: OvStoppingConditionSetup puts "stop_" in front, so
// "generations" finds the switch stop_generations. An option renamed without its switch would get
// a private cell instead. The default index 0 agrees with stop_generations starting at 1 and the
// other three switches at 0.
static const OvOptionRow stop_options[] = {
    {"generations", OV_FN(OvStopGenerations), 0},
    {"fitness_convergence", OV_FN(OvStopFitnessConvergence), 0},
    {"fitness_target", OV_FN(OvStopFitnessTarget), 0},
    {"diversity_convergence", OV_FN(OvStopDiversityConvergence), 0},
    {nullptr, nullptr, 0},
};
// The engine's own tables, constant: each engine's choices start from copies of its own (see
// OvParametersInit), so a host that changes an entry in place leaves these as built in.
const OvBuiltinOptions ov_builtin_options = {
    rate_type_options,   rate_type_bit_options,         crossover_options,
    init_options,        mutation_options,              normalisation_options,
    replacement_options, replacement_condition_options, replacement_rate_type_options,
    selection_options,   stop_options,
};

// Datatypes have names but no functions, so this list is used directly and is not copied per
// engine. The null at the end marks its length, and the default index 0 means "bit".
static const char* const datatype_names[] = {
    "bit", "integer", "unsigned_integer", "real", "symbol", "native_char", "native_unsigned_char", "native_short", "native_unsigned_short", "native_int", "native_unsigned_int", "native_float", "native_double", nullptr,
};

// The position in this array is the number used as lists[k] in OvParameterDefaults: 0 is the plain
// rate type, 1 the bit form, 2 crossover, and so on to 10 for stop. A table inserted in the middle
// would shift the later ones and give choices the wrong options, so add new ones at the end or
// renumber the uses.
static const OvOptionRow* const builtin_tables[] = {rate_type_options, rate_type_bit_options, crossover_options, init_options, mutation_options, normalisation_options, replacement_options, replacement_condition_options, replacement_rate_type_options, selection_options, stop_options};

// Engine e's copies of the built-in option lists, made or put back as built in. Made once, they
// stay where they are, so that a choice's list is never moved under it.
static void OvOptionLists(OvEngine* e) {
  std::vector<std::vector<OvOption>>& lists = e->registry.option_lists;
  const size_t n = sizeof builtin_tables / sizeof builtin_tables[0];
  // True on the first call for an engine. Later calls skip the assignment, which would destroy the
  // inner vectors and leave the choices that point into them dangling.
  if (lists.size() != n) lists.assign(n, std::vector<OvOption>());
  for (size_t k = 0; k < n; ++k) {
    const OvOptionRow* table = builtin_tables[k];
    size_t length = 0;
    while (table[length].name != nullptr) ++length;
    // One element more than the options, for the null row: selection has 4 options and so 5
    // elements. Resizing is skipped when the size is already right, which keeps the data in place
    // for pointers taken earlier.
    if (lists[k].size() != length + 1) lists[k].resize(length + 1);
    // The bound is inclusive so that the null row is copied too; loops such as the count in
    // OvStoppingConditionSetup run until they meet it. Every element is rewritten, which undoes
    // changes a host made in place. The trait is not carried over, as OvOption receives just the
    // name and the function.
    for (size_t i = 0; i <= length; ++i) lists[k][i] = OvOption{table[i].name, table[i].function};
  }
}

// The defaults of engine e's parameter values, its choices pointing at e's slots and at e's own
// copies of the option lists.
static OvParameterValues OvParameterDefaults(OvEngine* e) {
  // The lists must already have been filled by OvOptionLists, because the indexes below are not
  // checked and the data() pointers are stored in the result.
  std::vector<std::vector<OvOption>>& lists = e->registry.option_lists;
  // The values are matched to the members of OvParameterValues by position, not by the names in
  // the comments, so two neighbours of the same type can be swapped without a compile error. A
  // choice is given as option index, action slot and option list: {1, crossover_op, lists[2]}
  // means onepoint. The output_file default is a string literal with its const cast away, so it
  // must not be written through or freed.
  return OvParameterValues{
    3,  // alphabet_size
    10.0,  // annealing_temperature
    0.95,  // annealing_decay
    0,  // autoseed
    0.0,  // bias
    {1, &e->actions.crossover_op, lists[2].data()},  // crossover
    3,  // crossover_points
    1.0,  // crossover_rate
    0.0,  // crossover_rate_uniform
    1.0,  // crossover_rate_onepoint
    0.0,  // crossover_rate_twopoint
    0.0,  // crossover_rate_npoint
    {0, datatype_names},  // datatype
    0.0,  // diversity_convergence_level
    1,  // elitism
    0,  // file_output
    0,  // first_generation
    0.0,  // fitness_convergence_level
    0.0,  // fitness_target
    100,  // generations
    {0, &e->actions.init_op, lists[3].data()},  // init
    0.0,  // init_minimum
    0.0,  // init_maximum
    0.0,  // init_mean
    1.0,  // init_sd
    8,  // integer_size
    10,  // length
    {0, &e->actions.mutation_op, lists[4].data()},  // mutation
    1.0,  // mutation_decay_rate
    1.0,  // mutation_decay_rate_step
    1.0,  // mutation_decay_rate_uniform
    1.0,  // mutation_decay_rate_gaussian
    1.0,  // mutation_rate
    1.0,  // mutation_rate_invert
    0.0,  // mutation_rate_reinit
    0.0,  // mutation_rate_step
    0.0,  // mutation_rate_uniform
    0.0,  // mutation_rate_gaussian
    {0, &e->actions.mutation_rate_type_op, lists[0].data()},  // mutation_rate_type
    {0, &e->actions.mutation_rate_type_invert_op, lists[1].data()},  // mutation_rate_type_invert
    {0, &e->actions.mutation_rate_type_reinit_op, lists[0].data()},  // mutation_rate_type_reinit
    {0, &e->actions.mutation_rate_type_step_op, lists[0].data()},  // mutation_rate_type_step
    {0, &e->actions.mutation_rate_type_uniform_op, lists[0].data()},  // mutation_rate_type_uniform
    {0, &e->actions.mutation_rate_type_gaussian_op, lists[0].data()},  // mutation_rate_type_gaussian
    1.0,  // mutation_size
    1.0,  // mutation_size_step
    1.0,  // mutation_size_uniform
    1.0,  // mutation_size_gaussian
    {0, &e->actions.normalisation_op, lists[5].data()},  // normalisation
    const_cast<char*>("output.ovl"),  // output_file
    20,  // population
    8,  // real_exponent
    8,  // real_mantissa
    0,  // reevaluate
    {0, &e->actions.replacement_op, lists[6].data()},  // replacement
    {0, &e->actions.replacement_condition_op, lists[7].data()},  // replacement_condition
    1.0,  // replacement_rate
    {0, &e->actions.replacement_rate_type_op, lists[8].data()},  // replacement_rate_type
    2,  // replacement_tournament_size
    1,  // report_banner
    0,  // report_diversity
    0,  // report_every_pool
    0,  // report_final_pool
    1,  // report_fitness_max
    1,  // report_fitness_mean
    1,  // report_fitness_min
    1,  // report_fitness_sd
    1,  // report_generation
    0,  // report_pool_ranked
    1,  // report_pool_stats
    1,  // report_pool_stats_header
    1,  // report_settings
    1,  // screen_output
    1,  // report_interval
    0,  // seed
    {0, &e->actions.selection_op, lists[9].data()},  // selection
    2,  // selection_tournament_size
    {0, &e->actions.stop_op, lists[10].data()},  // stop
    1,  // stop_generations
    0,  // stop_fitness_convergence
    0,  // stop_fitness_target
    0,  // stop_diversity_convergence
  nullptr,  // lower_bounds
  nullptr,  // upper_bounds
  nullptr,  // whole_genes
    1,  // threads
};
}

// The three list parameters are registered as OV_TYPE_STRING, just like output_file, so the type
// cannot tell them apart and the storage address is compared instead. The argument is the address
// of the member, not the string it points to, and it has to lie in the values that OvParams refers
// to.
bool OvIsListParameter(const void* storage) {
  return storage == &OvParams.lower_bounds || storage == &OvParams.upper_bounds || storage == &OvParams.whole_genes;
}

// The built-in entries of engine e, in registry order, pointing at e's parameter values.
static void OvBuiltinRegistry(OvEngine* e) {
  // Each row gives a name, the address of the value, an on-change action or null, and a type. The
  // type must fit the storage, because users cast the untyped address by it:
  // OvStoppingConditionSetup reads a switch or an integer as int*. A row with null name and
  // storage ends the table. Real_exponent and real_mantissa share one action, so a change to
  // either runs the same code.
  e->registry.builtin = {
    {"alphabet_size", &e->params.alphabet_size, OvAlphabetSizeChanged, OV_TYPE_INT},
    {"annealing_temperature", &e->params.annealing_temperature, nullptr, OV_TYPE_DOUBLE},
    {"annealing_decay", &e->params.annealing_decay, nullptr, OV_TYPE_DOUBLE},
    {"autoseed", &e->params.autoseed, nullptr, OV_TYPE_SWITCH},
    {"bias", &e->params.bias, nullptr, OV_TYPE_DOUBLE},
    {"crossover", &e->params.crossover, OvCrossoverChanged, OV_TYPE_CHOICE},
    {"crossover_points", &e->params.crossover_points, nullptr, OV_TYPE_INT},
    {"crossover_rate", &e->params.crossover_rate, OvCrossoverRateChanged, OV_TYPE_DOUBLE},
    {"crossover_rate_uniform", &e->params.crossover_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_onepoint", &e->params.crossover_rate_onepoint, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_twopoint", &e->params.crossover_rate_twopoint, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_npoint", &e->params.crossover_rate_npoint, nullptr, OV_TYPE_DOUBLE},
    {"datatype", &e->params.datatype, OvDatatypeChanged, OV_TYPE_NAME_CHOICE},
    {"diversity_convergence_level", &e->params.diversity_convergence_level, OvDiversityConvergenceLevelChanged, OV_TYPE_DOUBLE},
    {"elitism", &e->params.elitism, nullptr, OV_TYPE_SWITCH},
    {"file_output", &e->params.file_output, nullptr, OV_TYPE_SWITCH},
    {"first_generation", &e->params.first_generation, nullptr, OV_TYPE_INT},
    {"fitness_convergence_level", &e->params.fitness_convergence_level, OvFitnessConvergenceLevelChanged, OV_TYPE_DOUBLE},
    {"fitness_target", &e->params.fitness_target, OvFitnessTargetChanged, OV_TYPE_DOUBLE},
    {"generations", &e->params.generations, OvGenerationsChanged, OV_TYPE_INT},
    {"init", &e->params.init, nullptr, OV_TYPE_CHOICE},
    {"init_minimum", &e->params.init_minimum, nullptr, OV_TYPE_DOUBLE},
    {"init_maximum", &e->params.init_maximum, nullptr, OV_TYPE_DOUBLE},
    {"init_mean", &e->params.init_mean, nullptr, OV_TYPE_DOUBLE},
    {"init_sd", &e->params.init_sd, nullptr, OV_TYPE_DOUBLE},
    {"integer_size", &e->params.integer_size, OvIntegerSizeChanged, OV_TYPE_INT},
    {"length", &e->params.length, nullptr, OV_TYPE_INT},
    {"mutation", &e->params.mutation, OvMutationChanged, OV_TYPE_CHOICE},
    {"mutation_decay_rate", &e->params.mutation_decay_rate, OvMutationDecayRateChanged, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_step", &e->params.mutation_decay_rate_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_uniform", &e->params.mutation_decay_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_gaussian", &e->params.mutation_decay_rate_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate", &e->params.mutation_rate, OvMutationRateChanged, OV_TYPE_DOUBLE},
    {"mutation_rate_invert", &e->params.mutation_rate_invert, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_reinit", &e->params.mutation_rate_reinit, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_step", &e->params.mutation_rate_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_uniform", &e->params.mutation_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_gaussian", &e->params.mutation_rate_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_type", &e->params.mutation_rate_type, OvMutationRateTypeChanged, OV_TYPE_CHOICE},
    {"mutation_rate_type_invert", &e->params.mutation_rate_type_invert, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_reinit", &e->params.mutation_rate_type_reinit, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_step", &e->params.mutation_rate_type_step, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_uniform", &e->params.mutation_rate_type_uniform, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_gaussian", &e->params.mutation_rate_type_gaussian, nullptr, OV_TYPE_CHOICE},
    {"mutation_size", &e->params.mutation_size, OvMutationSizeChanged, OV_TYPE_DOUBLE},
    {"mutation_size_step", &e->params.mutation_size_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_size_uniform", &e->params.mutation_size_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_size_gaussian", &e->params.mutation_size_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"normalisation", &e->params.normalisation, OvNormalisationChanged, OV_TYPE_CHOICE},
    {"output_file", &e->params.output_file, OvOutputFileChanged, OV_TYPE_STRING},
    {"population", &e->params.population, nullptr, OV_TYPE_INT},
    {"real_exponent", &e->params.real_exponent, OvRealSizeChanged, OV_TYPE_INT},
    {"real_mantissa", &e->params.real_mantissa, OvRealSizeChanged, OV_TYPE_INT},
    {"reevaluate", &e->params.reevaluate, nullptr, OV_TYPE_SWITCH},
    {"replacement", &e->params.replacement, OvReplacementChanged, OV_TYPE_CHOICE},
    {"replacement_condition", &e->params.replacement_condition, nullptr, OV_TYPE_CHOICE},
    {"replacement_rate", &e->params.replacement_rate, nullptr, OV_TYPE_DOUBLE},
    {"replacement_rate_type", &e->params.replacement_rate_type, nullptr, OV_TYPE_CHOICE},
    {"replacement_tournament_size", &e->params.replacement_tournament_size, nullptr, OV_TYPE_INT},
    {"report_banner", &e->params.report_banner, nullptr, OV_TYPE_SWITCH},
    {"report_diversity", &e->params.report_diversity, nullptr, OV_TYPE_SWITCH},
    {"report_every_pool", &e->params.report_every_pool, nullptr, OV_TYPE_SWITCH},
    {"report_final_pool", &e->params.report_final_pool, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_max", &e->params.report_fitness_max, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_mean", &e->params.report_fitness_mean, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_min", &e->params.report_fitness_min, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_sd", &e->params.report_fitness_sd, nullptr, OV_TYPE_SWITCH},
    {"report_generation", &e->params.report_generation, nullptr, OV_TYPE_SWITCH},
    {"report_pool_ranked", &e->params.report_pool_ranked, nullptr, OV_TYPE_SWITCH},
    {"report_pool_stats", &e->params.report_pool_stats, nullptr, OV_TYPE_SWITCH},
    {"report_pool_stats_header", &e->params.report_pool_stats_header, nullptr, OV_TYPE_SWITCH},
    {"report_settings", &e->params.report_settings, nullptr, OV_TYPE_SWITCH},
    {"screen_output", &e->params.screen_output, nullptr, OV_TYPE_SWITCH},
    {"report_interval", &e->params.report_interval, nullptr, OV_TYPE_INT},
    {"seed", &e->params.seed, nullptr, OV_TYPE_INT},
    {"selection", &e->params.selection, nullptr, OV_TYPE_CHOICE},
    {"selection_tournament_size", &e->params.selection_tournament_size, nullptr, OV_TYPE_INT},
    {"stop", &e->params.stop, OvStopChanged, OV_TYPE_CHOICE},
    {"stop_generations", &e->params.stop_generations, nullptr, OV_TYPE_SWITCH},
    {"stop_fitness_convergence", &e->params.stop_fitness_convergence, OvStopFitnessConvergenceChanged, OV_TYPE_SWITCH},
    {"stop_fitness_target", &e->params.stop_fitness_target, nullptr, OV_TYPE_SWITCH},
    {"stop_diversity_convergence", &e->params.stop_diversity_convergence, OvStopDiversityConvergenceChanged, OV_TYPE_SWITCH},
    {"lower_bounds", &e->params.lower_bounds, nullptr, OV_TYPE_STRING},
    {"upper_bounds", &e->params.upper_bounds, nullptr, OV_TYPE_STRING},
    {"whole_genes", &e->params.whole_genes, nullptr, OV_TYPE_STRING},
    {"threads", &e->params.threads, OvThreadsChanged, OV_TYPE_INT},
    {nullptr, nullptr, nullptr, 0},
};
}

// Sets up engine e in the order its pointers require: option lists, then the values that point
// into them, then the registry entries that point at the values. The action slots themselves are
// not written here; the choices just record their addresses.
void OvParametersInit(OvEngine* e) {
  OvOptionLists(e);
  e->params = OvParameterDefaults(e);
  OvBuiltinRegistry(e);
  // Taken after the table is filled, because filling it can move its storage and an earlier
  // pointer would be left dangling.
  e->registry.registry = e->registry.builtin.data();
}

// Gives the caller the defaults without touching e->params or the registry. The choices in the
// result still point at e's slots and lists, so the values are not independent of the engine and
// must not be used after it is gone.
void OvParameterDefaultValues(OvEngine* e, OvParameterValues* values) {
  // Also puts e's existing option lists back as built in, so a host's changes to them are lost
  // even though the current parameter values stay. Lists already of the right size are rewritten
  // in place, and pointers held by e->params remain valid.
  OvOptionLists(e);
  *values = OvParameterDefaults(e);
}
