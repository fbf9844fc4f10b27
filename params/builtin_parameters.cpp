// The built-in parameter table: 85 entries in registry order, their defaults and option lists.
#include "params/parameters.h"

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

// Defines the engine's built-in parameters as static data: the option lists that map names to
// functions, the default values in OvParams, and the registry that ties each parameter name to its
// storage, type and on-change action. A choice in OvParams holds the index of its current option,
// the OvActions slot it governs and its option list. The registry points into OvParams, so a value
// found by name and the field the engine reads are the same memory. The option lists are also
// copied at load into ov_builtin_options, which keeps the engine's own functions recognisable
// after a list has been edited in place.
static OvOption rate_type_options[] = {
    {"per_chromosome", OV_FN(OvRatePerChromosome)},
    {"per_gene", OV_FN(OvRatePerGene)},
    {nullptr, nullptr},
};
// Same names in the same order as rate_type_options, so an index means the same rate type in both
// lists. Only mutation_rate_type_invert uses this one, which gives the invert operator its own
// pair of functions.
static OvOption rate_type_bit_options[] = {
    {"per_chromosome", OV_FN(OvRatePerChromosomeBits)},
    {"per_gene", OV_FN(OvRatePerGeneBits)},
    {nullptr, nullptr},
};
// The order fixes the meaning of the stored index: OvParams.crossover starts at 1, which is
// "onepoint". Putting an entry in front of it would silently change the default operator. Each
// name also has a crossover_rate_<name> parameter.
static OvOption crossover_options[] = {
    {"uniform", OV_FN(OvCrossoverUniform)},
    {"onepoint", OV_FN(OvCrossoverOnePoint)},
    {"twopoint", OV_FN(OvCrossoverTwoPoint)},
    {"npoint", OV_FN(OvCrossoverNPoint)},
    {nullptr, nullptr},
};
// Option names need to be unique only within their own list: "uniform" stands here and also under
// crossover, mutation, replacement and selection, each time with a different function.
static OvOption init_options[] = {
    {"uniform", OV_FN(OvInitUniform)},
    {"gaussian", OV_FN(OvInitGaussian)},
    {nullptr, nullptr},
};
// Each name has its own mutation_rate_<name> and mutation_rate_type_<name> parameter. Only step,
// uniform and gaussian have size and decay parameters as well, so a new operator may need entries
// in OvParams and in the registry besides its line here.
static OvOption mutation_options[] = {
    {"invert", OV_FN(OvMutateInvert)},
    {"reinit", OV_FN(OvMutateReinit)},
    {"step", OV_FN(OvMutateStep)},
    {"uniform", OV_FN(OvMutateUniform)},
    {"gaussian", OV_FN(OvMutateGaussian)},
    {nullptr, nullptr},
};
// Five methods come with a reverse form, and "invert" stands alone. The functions are also asked
// for their direction: OvStopFitnessTarget calls the current one with 1 and takes 0 to mean that
// larger fitness is better, so a function added here has to answer that call. The selection
// warning in operators/selection.cpp recommends "rank_linear" and "rank_geometric" by name, so
// renaming them means changing that text too.
static OvOption normalisation_options[] = {
    {"direct", OV_FN(OvNormaliseDirect)},
    {"reverse", OV_FN(OvNormaliseReverse)},
    {"invert", OV_FN(OvNormaliseInvert)},
    {"scale", OV_FN(OvNormaliseScale)},
    {"reverse_scale", OV_FN(OvNormaliseReverseScale)},
    {"mean_scale", OV_FN(OvNormaliseMeanScale)},
    {"reverse_mean_scale", OV_FN(OvNormaliseReverseMeanScale)},
    {"rank_linear", OV_FN(OvNormaliseRankLinear)},
    {"reverse_rank_linear", OV_FN(OvNormaliseReverseRankLinear)},
    {"rank_geometric", OV_FN(OvNormaliseRankGeometric)},
    {"reverse_rank_geometric", OV_FN(OvNormaliseReverseRankGeometric)},
    {nullptr, nullptr},
};
// Index 0, "uniform", is the default. These functions take no arguments, whereas the conditions in
// the next list take a target and a child.
static OvOption replacement_options[] = {
    {"uniform", OV_FN(OvReplaceUniform)},
    {"ranked", OV_FN(OvReplaceRanked)},
    {"crowding", OV_FN(OvReplaceCrowding)},
    {"tournament", OV_FN(OvReplaceTournament)},
    {"parental", OV_FN(OvReplaceParental)},
    {nullptr, nullptr},
};
// These functions share the signature (target, child). OvOption stores functions of different
// signatures alike through OV_FN, so a function put in the wrong list is not caught by its type
// here and would be called with the wrong arguments.
static OvOption replacement_condition_options[] = {
    {"unconditional", OV_FN(OvConditionUnconditional)},
    {"if_improved", OV_FN(OvConditionIfImproved)},
    {"annealed", OV_FN(OvConditionAnnealed)},
    {nullptr, nullptr},
};
// The list decides how replacement_rate is to be read. The default pair is "proportion" with a
// rate of 1.0, so a change to either default has to be weighed together with the other.
static OvOption replacement_rate_type_options[] = {
    {"proportion", OV_FN(OvReplacementProportion)},
    {"absolute", OV_FN(OvReplacementAbsolute)},
    {"absolute_kept", OV_FN(OvReplacementAbsoluteKept)},
    {nullptr, nullptr},
};
// Each function serves two calls: with a null argument it prepares the generation's selection, and
// with a pointer it draws one parent. A function added here has to handle both, since the same
// slot is used for either.
static OvOption selection_options[] = {
    {"roulette", OV_FN(OvSelectRoulette)},
    {"integral", OV_FN(OvSelectIntegral)},
    {"uniform", OV_FN(OvSelectUniform)},
    {"tournament", OV_FN(OvSelectTournament)},
    {nullptr, nullptr},
};
// OvStoppingConditionSetup puts "stop_" before each name and looks the result up in the registry,
// so these names must match the switches there. A test whose switch is not found gets a private
// cell at 0 and stays off until `stop` itself selects it. The order is also the order in which
// OvStopCheck runs the tests.
static OvOption stop_options[] = {
    {"generations", OV_FN(OvStopGenerations)},
    {"fitness_convergence", OV_FN(OvStopFitnessConvergence)},
    {"fitness_target", OV_FN(OvStopFitnessTarget)},
    {"diversity_convergence", OV_FN(OvStopDiversityConvergence)},
    {nullptr, nullptr},
};
// Copies made as the library loads: a host that changes an entry of a table in place changes the
// choice, not what the engine knows as its own.
static std::vector<OvOption> OvCopyOptions(const OvOption* table) {
  std::vector<OvOption> copy;
  // The entry is pushed before its name is tested, so the terminator is copied too and the copy
  // can be walked like the original: the two rate types give three entries. The table must
  // therefore end with a null name, or the loop would run past it.
  do copy.push_back(*table); while ((table++)->name != nullptr);
  return copy;
}
// One copy is enough for the list that five choices share: mutation_rate_type and its reinit,
// step, uniform and gaussian forms all point at rate_type_options. An entry edited in place there
// changes all five, but not this copy.
static const std::vector<OvOption> own_rate_type = OvCopyOptions(rate_type_options);
static const std::vector<OvOption> own_rate_type_bits = OvCopyOptions(rate_type_bit_options);
static const std::vector<OvOption> own_crossover = OvCopyOptions(crossover_options);
static const std::vector<OvOption> own_init = OvCopyOptions(init_options);
static const std::vector<OvOption> own_mutation = OvCopyOptions(mutation_options);
static const std::vector<OvOption> own_normalisation = OvCopyOptions(normalisation_options);
static const std::vector<OvOption> own_replacement = OvCopyOptions(replacement_options);
static const std::vector<OvOption> own_replacement_condition = OvCopyOptions(replacement_condition_options);
static const std::vector<OvOption> own_replacement_rate_type = OvCopyOptions(replacement_rate_type_options);
static const std::vector<OvOption> own_selection = OvCopyOptions(selection_options);
static const std::vector<OvOption> own_stop = OvCopyOptions(stop_options);

// Holds bare pointers into the vectors above, so it has to be defined after them: within one
// source file, objects initialised at load are set up in order of definition. The vectors are
// const and never grow, which keeps the pointers valid. The entries are positional and have the
// same type, so two of them swapped would still compile and would pass one list off as another.
const OvBuiltinOptions ov_builtin_options = {
    own_rate_type.data(),         own_rate_type_bits.data(),        own_crossover.data(),
    own_init.data(),              own_mutation.data(),              own_normalisation.data(),
    own_replacement.data(),       own_replacement_condition.data(), own_replacement_rate_type.data(),
    own_selection.data(),         own_stop.data(),
};

// A name choice has no functions and no slot, only this null-terminated list. The position of a
// name is the value stored in OvParams.datatype, so index 0 makes "bit" the default, and a new
// name placed anywhere but at the end renumbers those after it.
static const char* const datatype_names[] = {
    "bit", "integer", "unsigned_integer", "real", "symbol", "native_char", "native_unsigned_char", "native_short", "native_unsigned_short", "native_int", "native_unsigned_int", "native_float", "native_double", nullptr,
};

// The values are matched to the fields of OvParameterValues by position, and the trailing names
// are only comments: a value inserted or swapped in the wrong place can compile and shift the
// defaults. No on-change action runs for these values, so linked defaults have to agree by hand.
// Crossover index 1 goes with crossover_rate_onepoint at 1.0 and the other crossover rates at 0.0,
// mutation index 0 goes with mutation_rate_invert at 1.0, and stop index 0 goes with
// stop_generations at 1. The output_file default is a string literal, so it must be neither
// written to nor freed.
OvParameterValues OvParams = {
    3,  // alphabet_size
    10.0,  // annealing_temperature
    0.95,  // annealing_decay
    0,  // autoseed
    0.0,  // bias
    {1, &OvActions.crossover_op, crossover_options},  // crossover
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
    {0, &OvActions.init_op, init_options},  // init
    0.0,  // init_minimum
    0.0,  // init_maximum
    0.0,  // init_mean
    1.0,  // init_sd
    8,  // integer_size
    10,  // length
    {0, &OvActions.mutation_op, mutation_options},  // mutation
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
    {0, &OvActions.mutation_rate_type_op, rate_type_options},  // mutation_rate_type
    {0, &OvActions.mutation_rate_type_invert_op, rate_type_bit_options},  // mutation_rate_type_invert
    {0, &OvActions.mutation_rate_type_reinit_op, rate_type_options},  // mutation_rate_type_reinit
    {0, &OvActions.mutation_rate_type_step_op, rate_type_options},  // mutation_rate_type_step
    {0, &OvActions.mutation_rate_type_uniform_op, rate_type_options},  // mutation_rate_type_uniform
    {0, &OvActions.mutation_rate_type_gaussian_op, rate_type_options},  // mutation_rate_type_gaussian
    1.0,  // mutation_size
    1.0,  // mutation_size_step
    1.0,  // mutation_size_uniform
    1.0,  // mutation_size_gaussian
    {0, &OvActions.normalisation_op, normalisation_options},  // normalisation
    const_cast<char*>("output.ovl"),  // output_file
    20,  // population
    8,  // real_exponent
    8,  // real_mantissa
    0,  // reevaluate
    {0, &OvActions.replacement_op, replacement_options},  // replacement
    {0, &OvActions.replacement_condition_op, replacement_condition_options},  // replacement_condition
    1.0,  // replacement_rate
    {0, &OvActions.replacement_rate_type_op, replacement_rate_type_options},  // replacement_rate_type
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
    {0, &OvActions.selection_op, selection_options},  // selection
    2,  // selection_tournament_size
    {0, &OvActions.stop_op, stop_options},  // stop
    1,  // stop_generations
    0,  // stop_fitness_convergence
    0,  // stop_fitness_target
    0,  // stop_diversity_convergence
  nullptr,  // lower_bounds
  nullptr,  // upper_bounds
    1,  // threads
};

// The two bounds are registered as OV_TYPE_STRING like output_file, so the type alone cannot tell
// them apart. The test compares the storage address, which stays the same when registry entries
// move, and so callers pass an entry's storage, not the entry itself.
bool OvIsListParameter(const void* storage) {
  return storage == &OvParams.lower_bounds || storage == &OvParams.upper_bounds;
}

// Each entry gives the name, the storage, the on-change action (null where a change needs nothing
// further) and the type. Storage is an untyped pointer, so the type must agree with the field in
// OvParams: a double tagged OV_TYPE_INT would be accessed as an int. Switches are stored as int,
// which OvStoppingConditionSetup relies on. The actions carry the links between parameters:
// setting "generations" runs OvGenerationsChanged, which turns stop_generations on. The order
// follows OvParams, and the entry with a null name ends the table.
OvParameter parameter_registry_builtin[] = {
    {"alphabet_size", &OvParams.alphabet_size, OvAlphabetSizeChanged, OV_TYPE_INT},
    {"annealing_temperature", &OvParams.annealing_temperature, nullptr, OV_TYPE_DOUBLE},
    {"annealing_decay", &OvParams.annealing_decay, nullptr, OV_TYPE_DOUBLE},
    {"autoseed", &OvParams.autoseed, nullptr, OV_TYPE_SWITCH},
    {"bias", &OvParams.bias, nullptr, OV_TYPE_DOUBLE},
    {"crossover", &OvParams.crossover, OvCrossoverChanged, OV_TYPE_CHOICE},
    {"crossover_points", &OvParams.crossover_points, nullptr, OV_TYPE_INT},
    {"crossover_rate", &OvParams.crossover_rate, OvCrossoverRateChanged, OV_TYPE_DOUBLE},
    {"crossover_rate_uniform", &OvParams.crossover_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_onepoint", &OvParams.crossover_rate_onepoint, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_twopoint", &OvParams.crossover_rate_twopoint, nullptr, OV_TYPE_DOUBLE},
    {"crossover_rate_npoint", &OvParams.crossover_rate_npoint, nullptr, OV_TYPE_DOUBLE},
    {"datatype", &OvParams.datatype, OvDatatypeChanged, OV_TYPE_NAME_CHOICE},
    {"diversity_convergence_level", &OvParams.diversity_convergence_level, OvDiversityConvergenceLevelChanged, OV_TYPE_DOUBLE},
    {"elitism", &OvParams.elitism, nullptr, OV_TYPE_SWITCH},
    {"file_output", &OvParams.file_output, nullptr, OV_TYPE_SWITCH},
    {"first_generation", &OvParams.first_generation, nullptr, OV_TYPE_INT},
    {"fitness_convergence_level", &OvParams.fitness_convergence_level, OvFitnessConvergenceLevelChanged, OV_TYPE_DOUBLE},
    {"fitness_target", &OvParams.fitness_target, OvFitnessTargetChanged, OV_TYPE_DOUBLE},
    {"generations", &OvParams.generations, OvGenerationsChanged, OV_TYPE_INT},
    {"init", &OvParams.init, nullptr, OV_TYPE_CHOICE},
    {"init_minimum", &OvParams.init_minimum, nullptr, OV_TYPE_DOUBLE},
    {"init_maximum", &OvParams.init_maximum, nullptr, OV_TYPE_DOUBLE},
    {"init_mean", &OvParams.init_mean, nullptr, OV_TYPE_DOUBLE},
    {"init_sd", &OvParams.init_sd, nullptr, OV_TYPE_DOUBLE},
    {"integer_size", &OvParams.integer_size, OvIntegerSizeChanged, OV_TYPE_INT},
    {"length", &OvParams.length, nullptr, OV_TYPE_INT},
    {"mutation", &OvParams.mutation, OvMutationChanged, OV_TYPE_CHOICE},
    {"mutation_decay_rate", &OvParams.mutation_decay_rate, OvMutationDecayRateChanged, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_step", &OvParams.mutation_decay_rate_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_uniform", &OvParams.mutation_decay_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_decay_rate_gaussian", &OvParams.mutation_decay_rate_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate", &OvParams.mutation_rate, OvMutationRateChanged, OV_TYPE_DOUBLE},
    {"mutation_rate_invert", &OvParams.mutation_rate_invert, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_reinit", &OvParams.mutation_rate_reinit, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_step", &OvParams.mutation_rate_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_uniform", &OvParams.mutation_rate_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_gaussian", &OvParams.mutation_rate_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"mutation_rate_type", &OvParams.mutation_rate_type, OvMutationRateTypeChanged, OV_TYPE_CHOICE},
    {"mutation_rate_type_invert", &OvParams.mutation_rate_type_invert, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_reinit", &OvParams.mutation_rate_type_reinit, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_step", &OvParams.mutation_rate_type_step, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_uniform", &OvParams.mutation_rate_type_uniform, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_type_gaussian", &OvParams.mutation_rate_type_gaussian, nullptr, OV_TYPE_CHOICE},
    {"mutation_size", &OvParams.mutation_size, OvMutationSizeChanged, OV_TYPE_DOUBLE},
    {"mutation_size_step", &OvParams.mutation_size_step, nullptr, OV_TYPE_DOUBLE},
    {"mutation_size_uniform", &OvParams.mutation_size_uniform, nullptr, OV_TYPE_DOUBLE},
    {"mutation_size_gaussian", &OvParams.mutation_size_gaussian, nullptr, OV_TYPE_DOUBLE},
    {"normalisation", &OvParams.normalisation, OvNormalisationChanged, OV_TYPE_CHOICE},
    {"output_file", &OvParams.output_file, OvOutputFileChanged, OV_TYPE_STRING},
    {"population", &OvParams.population, nullptr, OV_TYPE_INT},
    {"real_exponent", &OvParams.real_exponent, OvRealSizeChanged, OV_TYPE_INT},
    {"real_mantissa", &OvParams.real_mantissa, OvRealSizeChanged, OV_TYPE_INT},
    {"reevaluate", &OvParams.reevaluate, nullptr, OV_TYPE_SWITCH},
    {"replacement", &OvParams.replacement, OvReplacementChanged, OV_TYPE_CHOICE},
    {"replacement_condition", &OvParams.replacement_condition, nullptr, OV_TYPE_CHOICE},
    {"replacement_rate", &OvParams.replacement_rate, nullptr, OV_TYPE_DOUBLE},
    {"replacement_rate_type", &OvParams.replacement_rate_type, nullptr, OV_TYPE_CHOICE},
    {"replacement_tournament_size", &OvParams.replacement_tournament_size, nullptr, OV_TYPE_INT},
    {"report_banner", &OvParams.report_banner, nullptr, OV_TYPE_SWITCH},
    {"report_diversity", &OvParams.report_diversity, nullptr, OV_TYPE_SWITCH},
    {"report_every_pool", &OvParams.report_every_pool, nullptr, OV_TYPE_SWITCH},
    {"report_final_pool", &OvParams.report_final_pool, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_max", &OvParams.report_fitness_max, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_mean", &OvParams.report_fitness_mean, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_min", &OvParams.report_fitness_min, nullptr, OV_TYPE_SWITCH},
    {"report_fitness_sd", &OvParams.report_fitness_sd, nullptr, OV_TYPE_SWITCH},
    {"report_generation", &OvParams.report_generation, nullptr, OV_TYPE_SWITCH},
    {"report_pool_ranked", &OvParams.report_pool_ranked, nullptr, OV_TYPE_SWITCH},
    {"report_pool_stats", &OvParams.report_pool_stats, nullptr, OV_TYPE_SWITCH},
    {"report_pool_stats_header", &OvParams.report_pool_stats_header, nullptr, OV_TYPE_SWITCH},
    {"report_settings", &OvParams.report_settings, nullptr, OV_TYPE_SWITCH},
    {"screen_output", &OvParams.screen_output, nullptr, OV_TYPE_SWITCH},
    {"report_interval", &OvParams.report_interval, nullptr, OV_TYPE_INT},
    {"seed", &OvParams.seed, nullptr, OV_TYPE_INT},
    {"selection", &OvParams.selection, nullptr, OV_TYPE_CHOICE},
    {"selection_tournament_size", &OvParams.selection_tournament_size, nullptr, OV_TYPE_INT},
    {"stop", &OvParams.stop, OvStopChanged, OV_TYPE_CHOICE},
    {"stop_generations", &OvParams.stop_generations, nullptr, OV_TYPE_SWITCH},
    {"stop_fitness_convergence", &OvParams.stop_fitness_convergence, OvStopFitnessConvergenceChanged, OV_TYPE_SWITCH},
    {"stop_fitness_target", &OvParams.stop_fitness_target, nullptr, OV_TYPE_SWITCH},
    {"stop_diversity_convergence", &OvParams.stop_diversity_convergence, OvStopDiversityConvergenceChanged, OV_TYPE_SWITCH},
    {"lower_bounds", &OvParams.lower_bounds, nullptr, OV_TYPE_STRING},
    {"upper_bounds", &OvParams.upper_bounds, nullptr, OV_TYPE_STRING},
    {"threads", &OvParams.threads, OvThreadsChanged, OV_TYPE_INT},
    {nullptr, nullptr, nullptr, 0},
};

// Starts at the built-in table but moves once further parameters are registered, so entries should
// be reached through this pointer and an OvParameter pointer should not be kept across a
// registration. The storage of the built-in parameters stays in OvParams throughout.
OvParameter* registry = parameter_registry_builtin;
