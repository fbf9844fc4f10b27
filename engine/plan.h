// The generation plan: which parts of breeding, evaluation and placement run only the engine's own
// code, decided once at the start of each generation from the slots and options in force.
#pragma once

#include <vector>

// The engine's plan part. The stages read it; every test of a slot's or an option's identity is
// made in engine/plan.cpp, from the slots compared with the defaults and the options' traits in
// their rows of the option tables. A fast path gives what the slot-by-slot path would, draw for
// draw: the plan only says where nothing but the engine's own code runs.
//
// Host code that runs inside a generation (a fitness, a warning that reaches a host) and changes
// slots there takes effect with the next generation's plan; the plan asks, for what it allows, that
// every slot from the plan to the step it speeds up is the engine's own.
struct OvGenerationPlan {
  bool made = false;  // by OvPlanGeneration, for the generation under way; dropped after placement
  // Drawing and crossing parents runs only the engine's own code, which changes no rate, rule or
  // size: the mutation of the whole breeding step may then be planned.
  bool parents_engine_only = false;
  // Breeding runs only the engine's own code, which changes nothing an evaluation reads: each child
  // may be evaluated as soon as it is complete.
  bool breeding_engine_only = false;
  // The children go to the worker threads while they are bred.
  bool children_to_threads = false;
  // A placed child hands its string to the member, in exchange for the member's (OvChromosomeExchange).
  bool exchange_children = false;
  // The mutation of the breeding step: the operators that mutate, each the bit flip, which reads
  // neither the choice index nor a slot. Only while mutation_planned.
  bool mutation_planned = false;
  std::vector<int> planned_operators;
};

// After the part: the slot types below come with the action table, whose header brings the record.
#include "engine/actions.h"
#include "params/registry.h"

// Makes the plan of the generation about to breed. Called by OvGeneration after start_generation.
void OvPlanGeneration();
// The generation's children are placed: what follows takes the slot-by-slot paths.
void OvPlanDrop();
// The plan a breeding step goes by: the generation's, or one made on the spot for a breeding step
// outside a generation (no threads, no exchange).
const OvGenerationPlan& OvBreedingPlan();

// Tests the general paths make per call, where host code may have changed a slot since the plan.
// Whether cross and what it calls around the operators (rate query, cut, gene size) are the
// engine's own, so that OvCrossCopies may copy and cross in one pass. A breeding step that runs
// only the engine's own code (breeding_engine_only) need not ask again between pairs. Inline: the
// others ask it for every pair.
inline const OvActionTable& OvActionsInForce();
inline bool OvPlanCrossCopies() {
  const OvActionTable& a = OvActionsInForce();
  return a.cross == OvDefaultActions.cross && a.crossover_rate == OvDefaultActions.crossover_rate &&
         a.crossover_point == OvDefaultActions.crossover_point && a.gene_size == OvDefaultActions.gene_size;
}
// Whether f is one of the engine's own crossover operators.
bool OvPlanOwnCrossover(OvFunction f);
// Whether an operator with this rule and rate never mutates: each of the engine's rules answers the
// rate times a factor, so a rate of zero or NaN never gives a probability above zero.
bool OvPlanNeverMutates(OvRateFn rule, double rate);
// Whether op is the bit flip, whose positions the mutation stage flips directly, and whether f is
// the one-point crossover, whose one exchange is made while copying (both read no slot; inline,
// since they are asked per child).
int OvMutateInvert(OvChromosome* c, int position);
int OvCrossoverOnePoint(OvChromosome* a, OvChromosome* b);
inline bool OvPlanIsBitFlip(OvGeneFn op) { return op == OvMutateInvert; }
inline bool OvPlanIsOnePoint(OvFunction f) { return f == OV_FN(OvCrossoverOnePoint); }
// Whether the rate query in force is the engine's, which only reads the operator's cell.
bool OvPlanOwnCrossoverRate();
// Whether both initialiser slots are the engine's uniform bits, which a byte at a time may make.
bool OvPlanInitialisesBitsByBytes();
// What the selection in force keeps over the members: running sums with their guide, a count tree.
void OvPlanSelectionTables(bool* running_sums, bool* count_tree);
// Whether the replacement rate type in force counts children absolutely (a negative rate warns).
bool OvPlanAbsoluteReplacement();
// How the datatype_get_real slot in force reads a gene's raw code: the column of the datatype row
// whose reader it is; "other" for a reader of a host's.
int OvPlanRawRealKind();
