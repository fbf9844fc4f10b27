// Mutation: the operator table, rate rules, skip distances and the datatype variants.
#pragma once

#include <vector>

#include "engine/records.h"
#include "params/registry.h"

// The mutation table, one entry per option of "mutation" at the last run start; all null before
// the first. Cells and records are parameter storage where a parameter of the name exists.
struct OvMutationPrivate;
struct OvMutationState;
// Gives back the operator table of state.
void OvMutationTableFree(OvMutationState* state);

// The engine's mutation part: the operator table, one entry per mutation option.
struct OvMutationState {
  int mutation_operator_count = 0;
  double** mutation_rate_cells = nullptr;
  OvChoice** mutation_rate_type_records = nullptr;
  double** mutation_size_cells = nullptr;
  double** mutation_decay_cells = nullptr;
  double* mutation_current_size = nullptr;
  double* mutation_inverse_log = nullptr;
  int* mutation_skip = nullptr;
  OvMutationPrivate* mutation_private = nullptr;
  // Set by the breeding step while it mutates by the plan's operators (see engine/plan.h).
  bool plan_in_use = false;
  // The entry whose rate the rules answer for while the plan asks them; -1: the choice's index.
  int query_entry = -1;
  bool probability_warning_given = false;
  // The skip distance of every draw (1 to 32767) for one inverse log, so that a flip's next
  // position is one load from its draw; built once the same inverse log has held for two
  // generations (skip_table_key is then that inverse log, skip_table_built true).
  std::vector<int> skip_table;
  double skip_table_key = 0.0;
  bool skip_table_built = false;
  double skip_last_inverse_log = 0.0;
  OvMutationState() = default;
  OvMutationState(const OvMutationState&) = delete;
  OvMutationState& operator=(const OvMutationState&) = delete;
  ~OvMutationState() { OvMutationTableFree(this); }
};

// log(k / 32768) for the skip's draw k (1 to 32767): the distance from a draw is this times the
// operator's inverse log. Read from a table of OvLog's values where the build wrote one
// (ov_skip_log_table), else from OvLog itself.
double OvSkipLog(int k);
extern const bool ov_skip_log_table;

// Called without a chromosome, an operator answers its granularity: 0 per gene, -1 per bit,
// anything else once per chromosome.
int OvMutateInvert(OvChromosome* c, int position);
int OvMutateReinit(OvChromosome* c, int position);
int OvMutateStep(OvChromosome* c, int position);
int OvMutateUniform(OvChromosome* c, int position);
int OvMutateGaussian(OvChromosome* c, int position);

int OvMutateStepInteger(OvChromosome* c, int gene);
int OvMutateUniformInteger(OvChromosome* c, int gene);
int OvMutateGaussianInteger(OvChromosome* c, int gene);
int OvMutateStepReal(OvChromosome* c, int gene);
int OvMutateUniformReal(OvChromosome* c, int gene);
int OvMutateGaussianReal(OvChromosome* c, int gene);

// Gene-counted and bit-counted rate rules. *value 0.0 asks the probability per position,
// anything else the expected mutations per chromosome.
int OvRatePerChromosome(double* value);
int OvRatePerGene(double* value);
int OvRatePerChromosomeBits(double* value);
int OvRatePerGeneBits(double* value);

int OvMutate(OvChromosome* c);
// Distance to the next mutated position of the operator being applied; always at least 1.
int OvMutationSkip();
int OvMutationSize(double* out);

// While the plan is in use (set by the breeding step), mutate flips the plan's operators without
// asking the rules per child.
void OvMutationPlanUse(bool use);
typedef int (*OvRateFn)(double* value);
// The rate rule of operator i, and what rule answers for operator i's rate (asked with 0), without
// touching the choice or the slots.
OvRateFn OvMutationRecordRule(int i);
double OvMutationRuleAnswer(OvRateFn rule, int i);
int OvMutationSetup(int initial);

int OvMutationChanged(OvParameter* entry);
int OvMutationRateChanged(OvParameter* entry);
int OvMutationRateTypeChanged(OvParameter* entry);
int OvMutationSizeChanged(OvParameter* entry);
int OvMutationDecayRateChanged(OvParameter* entry);
