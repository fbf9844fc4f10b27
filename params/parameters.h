// The values of the built-in parameters, one field per parameter, named as users type them.
#pragma once

#include "params/registry.h"

struct OvParameterValues {
  int alphabet_size;
  double annealing_temperature;
  double annealing_decay;
  int autoseed;
  double bias;
  OvChoice crossover;
  int crossover_points;
  double crossover_rate;
  double crossover_rate_uniform;
  double crossover_rate_onepoint;
  double crossover_rate_twopoint;
  double crossover_rate_npoint;
  OvNameChoice datatype;
  double diversity_convergence_level;
  int elitism;
  int file_output;
  // Despite its name, the running generation counter: the number of the generation under way or
  // last run (0 before the first), up by one with each generation and carried into the next run.
  int first_generation;
  double fitness_convergence_level;
  double fitness_target;
  int generations;
  OvChoice init;
  double init_minimum;
  double init_maximum;
  double init_mean;
  double init_sd;
  int integer_size;
  int length;
  OvChoice mutation;
  double mutation_decay_rate;
  double mutation_decay_rate_step;
  double mutation_decay_rate_uniform;
  double mutation_decay_rate_gaussian;
  double mutation_rate;
  double mutation_rate_invert;
  double mutation_rate_reinit;
  double mutation_rate_step;
  double mutation_rate_uniform;
  double mutation_rate_gaussian;
  OvChoice mutation_rate_type;
  OvChoice mutation_rate_type_invert;
  OvChoice mutation_rate_type_reinit;
  OvChoice mutation_rate_type_step;
  OvChoice mutation_rate_type_uniform;
  OvChoice mutation_rate_type_gaussian;
  double mutation_size;
  double mutation_size_step;
  double mutation_size_uniform;
  double mutation_size_gaussian;
  OvChoice normalisation;
  char* output_file;
  int population;
  int real_exponent;
  int real_mantissa;
  int reevaluate;
  OvChoice replacement;
  OvChoice replacement_condition;
  double replacement_rate;
  OvChoice replacement_rate_type;
  int replacement_tournament_size;
  int report_banner;
  int report_diversity;
  int report_every_pool;
  int report_final_pool;
  int report_fitness_max;
  int report_fitness_mean;
  int report_fitness_min;
  int report_fitness_sd;
  int report_generation;
  int report_pool_ranked;
  int report_pool_stats;
  int report_pool_stats_header;
  int report_settings;
  int screen_output;
  int report_interval;
  int seed;
  OvChoice selection;
  int selection_tournament_size;
  OvChoice stop;
  int stop_generations;
  int stop_fitness_convergence;
  int stop_fitness_target;
  int stop_diversity_convergence;
  char* lower_bounds;
  char* upper_bounds;
  char* whole_genes;
  int threads;
};

// The parameter values of the engine in force.
#define OvParams (ov_engine->params)

struct OvEngine;
// Gives engine e its built-in parameter values, option lists and registry entries, all its own.
void OvParametersInit(OvEngine* e);
// The built-in values of e's parameters, its option lists put back as built in.
void OvParameterDefaultValues(OvEngine* e, OvParameterValues* values);

// What the generation plan may take for granted of a built-in option, beyond its being the engine's
// own code (which every row of the tables below is).
enum : unsigned {
  // A selection that compares members through the normalisation slot.
  OV_TRAIT_READS_NORMALISATION = 1u << 0,
  // A selection that keeps running sums of the shares (with their guide) over the members.
  OV_TRAIT_RUNNING_SUMS = 1u << 1,
  // A selection that keeps a count tree over the members.
  OV_TRAIT_COUNT_TREE = 1u << 2,
  // A rate rule that answers the rate times a factor: a rate of zero or NaN never mutates.
  OV_TRAIT_RATE_TIMES_FACTOR = 1u << 3,
  // An operator that reads neither its choice's index nor a slot: the bit flip, the one-point cut.
  OV_TRAIT_READS_NO_SLOT = 1u << 4,
  // A replacement rate type that counts children absolutely.
  OV_TRAIT_ABSOLUTE_COUNT = 1u << 5,
};

// A row of a built-in option table: the option, and its traits.
struct OvOptionRow {
  const char* name;
  OvFunction function;
  unsigned traits;
};

// The engine's own option tables as built in, constant. A fast path takes only functions listed
// here: a host's options merged into a choice later, even under a built-in name, or written over an
// engine's copy of a list in place, are not among them.
struct OvBuiltinOptions {
  const OvOptionRow* rate_type;
  const OvOptionRow* rate_type_bits;
  const OvOptionRow* crossover;
  const OvOptionRow* init;
  const OvOptionRow* mutation;
  const OvOptionRow* normalisation;
  const OvOptionRow* replacement;
  const OvOptionRow* replacement_condition;
  const OvOptionRow* replacement_rate_type;
  const OvOptionRow* selection;
  const OvOptionRow* stop;
};
extern const OvBuiltinOptions ov_builtin_options;

// The row of table whose function is f, or null: f is then none of the engine's own.
inline const OvOptionRow* OvBuiltinRow(const OvOptionRow* table, OvFunction f) {
  for (; table->name != nullptr; ++table) {
    if (table->function == f) return table;
  }
  return nullptr;
}

#include "engine/engine.h"
