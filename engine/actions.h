// The action table: every replaceable stage of the engine, in slot order.
#pragma once

#include "engine/records.h"

// The slot types are plain function pointers with no context argument. A lambda with captures
// cannot be stored in one, and a function that needs more than its arguments must find it
// elsewhere, such as in the engine in force.
typedef int (*OvPairFn)(OvChromosome* a, OvChromosome* b);
// Initialisation and mutation slots share this type, so the compiler does not notice a mutation
// function put in an initialisation slot.
typedef int (*OvGeneFn)(OvChromosome* c, int gene);
// The double goes by pointer because the return value is an int; a fractional rate could not be
// returned that way.
typedef int (*OvRateFn)(double* value);
typedef int (*OvQueryFn)(int query);
typedef int (*OvConditionFn)(OvAugmentedChromosome* target, OvAugmentedChromosome* child);
// Slots without arguments: one that answers a size or a count, and a stage or hook, whose answer is
// 0 (for the stopping test, whether the run stops).
typedef int (*OvSizeFn)();
// To the compiler this is the same type as OvSizeFn. The two names only tell the reader how to
// take the answer: a size of 0 is a quantity, a stage's 0 is a status.
typedef int (*OvStageFn)();
// The chosen member comes back through out, leaving the return value free for a status.
typedef int (*OvSelectFn)(OvAugmentedChromosome** out);
typedef int (*OvDistanceFn)(OvChromosome* a, OvChromosome* b, double* out);
// The fitness is written through the pointer and the int is a separate status: OvEvaluateZero
// stores 0.0 and also returns 0, two unrelated zeros.
typedef int (*OvEvaluateFn)(OvChromosome* c, double* fitness);
typedef int (*OvTextFn)(const char* text);
typedef int (*OvChromosomeFn)(OvChromosome* c);
typedef int (*OvReadFn)(OvChromosome* c, const char* text);
// The one slot type that returns a double. It hands back the gene itself, so it has no separate
// status with which to report a failure.
typedef double (*OvGetRealFn)(unsigned char* bits, int gene);
typedef int (*OvGetIntegerFn)(unsigned char* bits, int gene);
// The setters and getters receive the raw bits and a gene index, not the chromosome, so its length
// is not among their arguments and the index must already be in range when they are called.
typedef int (*OvSetRealFn)(unsigned char* bits, int gene, double value);
typedef int (*OvSetIntegerFn)(unsigned char* bits, int gene, int value);

// A plain struct of pointers: copying it copies every choice at once, which is how defaults can be
// restored as a whole. A new slot also needs its line in OvDefaultActionTable, or it starts null
// and calling it is undefined.
struct OvActionTable {
  OvPairFn crossover_op;                        // 1
  OvGeneFn init_op;                             // 2
  OvGeneFn mutation_op;                         // 3
  OvRateFn mutation_rate_type_op;               // 4
  // Each of these five belongs to one mutation operator and is separate from the general rate type
  // above, so replacing one leaves the other operators' rates as they were.
  OvRateFn mutation_rate_type_invert_op;        // 5
  OvRateFn mutation_rate_type_reinit_op;        // 6
  OvRateFn mutation_rate_type_step_op;          // 7
  OvRateFn mutation_rate_type_uniform_op;       // 8
  OvRateFn mutation_rate_type_gaussian_op;      // 9
  OvQueryFn normalisation_op;                   // 10
  OvConditionFn replacement_condition_op;       // 11
  OvStageFn replacement_op;                     // 12
  OvSizeFn replacement_rate_type_op;            // 13
  OvSelectFn selection_op;                      // 14
  OvStageFn stop_op;                            // 15
  OvStageFn calc_statistics;                    // 16
  OvSizeFn chromosome_size;                     // 17
  OvPairFn cross;                               // 18
  OvQueryFn crossover_setup;                    // 19
  OvRateFn crossover_rate;                      // 20
  OvDistanceFn distance;                        // 21
  OvStageFn evaluate_children;                  // 22
  OvEvaluateFn evaluate;                        // 23
  OvTextFn fatal_error;                         // 24: must not return
  OvStageFn breed;                              // 25
  OvQueryFn crossover_point;                    // 26
  OvSizeFn gene_size;                           // 27
  OvGetRealFn get_gene_real;                    // 28
  OvGetIntegerFn get_gene_integer;              // 29
  OvChromosomeFn init_chromosome;               // 30
  OvChromosomeFn mutate;                        // 31
  OvRateFn mutation_size;                       // 32
  OvQueryFn mutation_setup;                     // 33
  OvQueryFn child_count;                        // 34
  OvTextFn write_text;                          // 35
  OvStageFn pool_init;                          // 36
  OvQueryFn evaluate_pool;                      // 37
  OvSizeFn pool_size;                           // 38
  // The four hooks from here to start_run have a default that does nothing, so a replacement has
  // no built-in work to carry over, unlike the stages around them.
  OvStageFn end_generation;                     // 39
  OvStageFn end_run;                            // 40
  OvStageFn start_generation;                   // 41
  OvStageFn start_run;                          // 42
  OvStageFn sort_pool;                          // 43
  OvStageFn seed_random;                        // 44
  OvReadFn read_chromosome;                     // 45
  OvSetRealFn set_gene_real;                    // 46
  OvSetIntegerFn set_gene_integer;              // 47
  OvStageFn stop_check;                         // 48
  OvStageFn stop_setup;                         // 49
  OvQueryFn report_statistics;                  // 50
  OvStageFn report_configuration;               // 51
  OvChromosomeFn write_chromosome;              // 52
  OvTextFn warning;                             // 53
  // The datatype slots up to 65 mirror more general ones above: gene size, gene access, reading
  // and writing have an entry in both groups with the same type, so check the prefix when setting
  // one.
  OvSizeFn datatype_gene_size;                  // 54
  OvGetRealFn datatype_get_real;                // 55
  OvGetIntegerFn datatype_get_integer;          // 56
  OvSetRealFn datatype_set_real;                // 57
  OvSetIntegerFn datatype_set_integer;          // 58
  OvChromosomeFn datatype_write_chromosome;     // 59
  OvReadFn datatype_read_chromosome;            // 60
  OvGeneFn datatype_init_uniform;               // 61
  OvGeneFn datatype_init_gaussian;              // 62
  OvGeneFn datatype_mutate_step;                // 63
  OvGeneFn datatype_mutate_uniform;             // 64
  OvGeneFn datatype_mutate_gaussian;            // 65
  OvStageFn replace_ranked;                     // 66
  OvTextFn load_input;                          // 67
};

// The action table of the engine in force.
#define OvActions (ov_engine->actions)

// The table as an engine starts, so tests and a host can restore defaults.
extern const OvActionTable OvDefaultActions;

// The four hooks share this default.
int OvHookNothing();
// Gives every chromosome the same score, 0, so a run without a fitness function of its own still
// has a valid function to call.
int OvEvaluateZero(OvChromosome* c, double* fitness);

#include "engine/engine.h"
