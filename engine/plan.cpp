// The generation plan: every test of a slot's or an option's identity, and the plan made from them.
#include "engine/plan.h"

#include "engine/breeding.h"
#include "engine/engine.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "operators/crossover.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "operators/replacement.h"
#include "params/parameters.h"
#include "representation/datatypes.h"

namespace {

const OvBuiltinOptions& own = ov_builtin_options;

bool Own(const OvOptionRow* table, OvFunction f) { return OvBuiltinRow(table, f) != nullptr; }

unsigned Traits(const OvOptionRow* table, OvFunction f) {
  const OvOptionRow* row = OvBuiltinRow(table, f);
  return row != nullptr ? row->traits : 0u;
}

const OvActionTable& Defaults() { return OvDefaultActions; }

bool OwnRule(OvRateFn rule) { return Own(own.rate_type, OV_FN(rule)) || Own(own.rate_type_bits, OV_FN(rule)); }

bool RuleTimesFactor(OvRateFn rule) {
  return ((Traits(own.rate_type, OV_FN(rule)) | Traits(own.rate_type_bits, OV_FN(rule))) & OV_TRAIT_RATE_TIMES_FACTOR) != 0;
}

// The count of children and what it asks (the rate type) are the engine's own: between the plan and
// breeding, and before every child that is evaluated or placed, nothing else runs.
bool CountIsTheEngines(const OvActionTable& a) {
  return a.child_count == Defaults().child_count && Own(own.replacement_rate_type, OV_FN(a.replacement_rate_type_op));
}

// Drawing and crossing parents: selection (with the normalisation it compares by), cross, and every
// crossover operator that may be applied. An operator whose rate is not above zero never is.
bool ParentsEngineOnly(const OvActionTable& a) {
  const unsigned selection = Traits(own.selection, OV_FN(a.selection_op));
  if (!Own(own.selection, OV_FN(a.selection_op)) || !CountIsTheEngines(a) || !OvPlanCrossCopies()) return false;
  if ((selection & OV_TRAIT_READS_NORMALISATION) != 0 && !Own(own.normalisation, OV_FN(a.normalisation_op))) return false;
  const OvEngine& e = *ov_engine;
  const OvOption* options = e.params.crossover.options;
  for (int i = 0; i < e.crossover.crossover_operator_count; ++i) {
    if (*e.crossover.crossover_rate_cells[i] > 0.0 && !Own(own.crossover, options[i].function)) return false;
  }
  return true;
}

// Mutating: mutate and its size query, and each operator that may mutate with its rule.
bool MutationEngineOnly(const OvActionTable& a) {
  if (a.mutate != Defaults().mutate || a.mutation_size != Defaults().mutation_size) return false;
  const OvEngine& e = *ov_engine;
  if (e.mutation.mutation_rate_cells == nullptr) return true;
  const OvOption* options = e.params.mutation.options;
  for (int i = 0; i < e.mutation.mutation_operator_count; ++i) {
    const OvRateFn rule = OvMutationRecordRule(i);
    if (OvPlanNeverMutates(rule, *e.mutation.mutation_rate_cells[i])) continue;
    if (!OwnRule(rule) || !Own(own.mutation, options[i].function)) return false;
  }
  return true;
}

// Placing the children: the policy and what it calls (the condition, the ranked work, the sort, the
// distance and the normalisation it compares by, the gene readers, given as datatype_slots) and the
// count it asks.
bool PlacementEngineOnly(const OvActionTable& a, bool datatype_slots);

// The gene slots and the datatype's are those its row of the datatype table puts in.
bool DatatypeSlotsAreTheRows(const OvActionTable& a) {
  const OvDatatypeRow* row = OvDatatypeRowInForce();
  if (row == nullptr) return false;
  return a.datatype_mutate_step == row->mutate_step && a.datatype_mutate_uniform == row->mutate_uniform &&
         a.datatype_mutate_gaussian == row->mutate_gaussian && a.datatype_init_uniform == row->init_uniform &&
         a.datatype_init_gaussian == row->init_gaussian && a.datatype_gene_size == row->gene_size &&
         a.datatype_write_chromosome == row->write && a.datatype_read_chromosome == row->read &&
         a.datatype_get_integer == row->get_integer && a.datatype_get_real == row->get_real &&
         a.datatype_set_real == row->set_real && a.datatype_set_integer == row->set_integer &&
         a.gene_size == Defaults().gene_size && a.get_gene_real == Defaults().get_gene_real &&
         a.get_gene_integer == Defaults().get_gene_integer && a.set_gene_real == Defaults().set_gene_real &&
         a.set_gene_integer == Defaults().set_gene_integer && a.chromosome_size == Defaults().chromosome_size;
}

bool IsDatatypeDistance(OvDistanceFn fn) {
  for (int k = 0; k < OvDatatypeRowCount(); ++k) {
    if (OvDatatypeRowAt(k)->distance == fn) return true;
  }
  return false;
}

bool PlacementEngineOnly(const OvActionTable& a, bool datatype_slots) {
  return datatype_slots && Own(own.replacement, OV_FN(a.replacement_op)) &&
         Own(own.replacement_condition, OV_FN(a.replacement_condition_op)) &&
         a.replace_ranked == Defaults().replace_ranked && a.sort_pool == Defaults().sort_pool &&
         IsDatatypeDistance(a.distance) && Own(own.normalisation, OV_FN(a.normalisation_op)) &&
         CountIsTheEngines(a);
}

bool IsDatatypeGeneSize(OvSizeFn fn) {
  for (int k = 0; k < OvDatatypeRowCount(); ++k) {
    if (OvDatatypeRowAt(k)->gene_size == fn) return true;
  }
  return false;
}

// The mutation of a breeding step whose parents are the engine's: the operators whose rule gives a
// probability above zero, when every rule is the engine's and each such operator is the bit flip.
// The rules' answers stand only while the size queries are the engine's own.
void PlanMutation(const OvActionTable& a, OvGenerationPlan* plan) {
  plan->mutation_planned = false;
  plan->planned_operators.clear();
  const OvEngine& e = *ov_engine;
  if (a.mutate != Defaults().mutate || e.mutation.mutation_rate_cells == nullptr ||
      a.chromosome_size != Defaults().chromosome_size || !IsDatatypeGeneSize(a.datatype_gene_size)) {
    return;
  }
  const OvOption* options = e.params.mutation.options;
  for (int i = 0; i < e.mutation.mutation_operator_count; ++i) {
    const OvRateFn rule = OvMutationRecordRule(i);
    // An engine rule at a rate of zero or NaN answers no probability above zero: not asked.
    if (OvPlanNeverMutates(rule, *e.mutation.mutation_rate_cells[i])) continue;
    if (!OwnRule(rule)) {
      plan->planned_operators.clear();
      return;
    }
    if (!(OvMutationRuleAnswer(rule, i) > 0.0)) continue;
    if ((Traits(own.mutation, options[i].function) & OV_TRAIT_READS_NO_SLOT) == 0) {
      plan->planned_operators.clear();
      return;
    }
    plan->planned_operators.push_back(i);
  }
  plan->mutation_planned = true;
}

// The parts of the plan a breeding step reads; datatype_slots: DatatypeSlotsAreTheRows.
void PlanBreeding(const OvActionTable& a, bool datatype_slots, OvGenerationPlan* plan) {
  plan->parents_engine_only = ParentsEngineOnly(a);
  // The initialiser: the reinit mutation calls it.
  plan->breeding_engine_only = plan->parents_engine_only && datatype_slots &&
                               Own(own.normalisation, OV_FN(a.normalisation_op)) && Own(own.init, OV_FN(a.init_op)) &&
                               MutationEngineOnly(a);
  if (plan->parents_engine_only) {
    PlanMutation(a, plan);
  } else {
    plan->mutation_planned = false;
    plan->planned_operators.clear();
  }
}

}  // namespace

void OvPlanGeneration() {
  const OvActionTable& a = ov_engine->actions;
  OvGenerationPlan& plan = ov_engine->plan;
  const bool datatype_slots = DatatypeSlotsAreTheRows(a);
  PlanBreeding(a, datatype_slots, &plan);
  // Nothing but the engine's own code between breeding a child and evaluating it.
  plan.children_to_threads = plan.breeding_engine_only && a.breed == Defaults().breed &&
                             a.evaluate_children == Defaults().evaluate_children && OvChildrenGoToThreads();
  // Each of the engine's policies places a child at most once; the engine's breeding writes every
  // child it counts whole, and its count cannot change within a generation.
  plan.exchange_children = a.breed == Defaults().breed && a.evaluate_children == Defaults().evaluate_children &&
                           PlacementEngineOnly(a, datatype_slots);
  plan.made = true;
}

void OvPlanDrop() {
  // The operators' list keeps its room for the next plan.
  OvGenerationPlan& plan = ov_engine->plan;
  std::vector<int> operators;
  operators.swap(plan.planned_operators);
  operators.clear();
  plan = OvGenerationPlan();
  plan.planned_operators.swap(operators);
}

const OvGenerationPlan& OvBreedingPlan() {
  OvGenerationPlan& plan = ov_engine->plan;
  if (!plan.made) {
    PlanBreeding(ov_engine->actions, DatatypeSlotsAreTheRows(ov_engine->actions), &plan);
    plan.children_to_threads = false;
    plan.exchange_children = false;
  }
  return plan;
}

bool OvPlanOwnCrossover(OvFunction f) { return Own(own.crossover, f); }

bool OvPlanNeverMutates(OvRateFn rule, double rate) { return (rate == 0.0 || rate != rate) && RuleTimesFactor(rule); }

bool OvPlanOwnCrossoverRate() { return ov_engine->actions.crossover_rate == OvCrossoverRate; }

bool OvPlanInitialisesBitsByBytes() {
  return ov_engine->actions.init_op == OvInitUniform && ov_engine->actions.datatype_init_uniform == OvInitUniformBit;
}

void OvPlanSelectionTables(bool* running_sums, bool* count_tree) {
  const unsigned traits = Traits(own.selection, OV_FN(ov_engine->actions.selection_op));
  *running_sums = (traits & OV_TRAIT_RUNNING_SUMS) != 0;
  *count_tree = (traits & OV_TRAIT_COUNT_TREE) != 0;
}

int OvPlanRawRealKind() {
  for (int k = 0; k < OvDatatypeRowCount(); ++k) {
    const OvDatatypeRow* row = OvDatatypeRowAt(k);
    if (row->get_real == ov_engine->actions.datatype_get_real) return row->raw_real;
  }
  return OV_RAW_REAL_OTHER;
}

bool OvPlanAbsoluteReplacement() {
  return (Traits(own.replacement_rate_type, OV_FN(ov_engine->actions.replacement_rate_type_op)) & OV_TRAIT_ABSOLUTE_COUNT) != 0;
}
