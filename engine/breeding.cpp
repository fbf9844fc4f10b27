// The breeding step: how many children a generation gets, and how they are bred.
#include "engine/breeding.h"

#include "engine/actions.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "operators/bounds.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/normalisation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/datatypes.h"

// Set once the current pool has been warned that its children array is too small.

#if defined(__GNUC__)
#define OV_RARE __attribute__((cold, noinline))
#else
#define OV_RARE
#endif

// The rare paths stay out of line: evaluation and replacement ask the count before every child.
OV_RARE static int OvFirstCount(int n) {
  ov_engine->evaluation.capacity_warned = 0;
  if (OvParams.replacement_rate < 0 &&
      (OvActions.replacement_rate_type_op == OvReplacementAbsolute ||
       OvActions.replacement_rate_type_op == OvReplacementAbsoluteKept)) {
    OvWarningFormat("Replacement Rate %g is negative; it is taken as 0", OvParams.replacement_rate);
  }
  return n;
}

// The children array was sized when the pool was made; rates changed since then cannot enlarge it.
OV_RARE static int OvCountBeyondCapacity(int n) {
  if (!ov_engine->evaluation.capacity_warned) {
    ov_engine->evaluation.capacity_warned = 1;
    OvWarningFormat("Check replacement options; %d children asked for, but the pool has room for %d", n,
                    ov_engine->pool.children_capacity);
  }
  return ov_engine->pool.children_capacity;
}

int OvChildCount(int initial) {
  int n = OvActions.replacement_rate_type_op();
  int size = ov_engine->pool.current_pool != nullptr ? ov_engine->pool.current_pool->size : OvActions.pool_size();
  if (OvParams.elitism && n == size) --n;
  if (n < 0) n = 0;
  if (initial) return OvFirstCount(n);
  return n > ov_engine->pool.children_capacity ? OvCountBeyondCapacity(n) : n;
}

static OvAugmentedChromosome* OvSelectParent() {
  OvAugmentedChromosome* parent = nullptr;
  OvActions.selection_op(&parent);
  if (parent == nullptr) OvFatal("Selection gave no parent");
  return parent;
}

// Whether cross and what it calls around the operators (rate query, cut, gene size) are the
// engine's own.
static bool OvCrossIsTheEngines() {
  return OvActions.cross == OvDefaultActions.cross && OvActions.crossover_rate == OvDefaultActions.crossover_rate &&
         OvActions.crossover_point == OvDefaultActions.crossover_point &&
         OvActions.gene_size == OvDefaultActions.gene_size;
}

// Whether drawing parents and crossing them can run only the engine's own code, which changes
// no rate, rule or size: then mutation may be planned for the whole step.
static bool OvBreedRunsEngineCodeOnly() {
  const OvBuiltinOptions& own = ov_builtin_options;
  OvSelectFn select = OvActions.selection_op;
  // Tournament selection compares members through the normalisation slot.
  if (!OvIsBuiltinOption(own.selection, OV_FN(select)) ||
      (select == OvSelectTournament && !OvIsBuiltinOption(own.normalisation, OV_FN(OvActions.normalisation_op))) ||
      !OvCrossIsTheEngines()) {
    return false;
  }
  // An operator whose rate is not above zero is never applied; the rates stand for the step.
  const OvOption* options = OvParams.crossover.options;
  for (int i = 0; i < ov_engine->crossover.crossover_operator_count; ++i) {
    if (*ov_engine->crossover.crossover_rate_cells[i] > 0.0 && !OvIsBuiltinOption(own.crossover, options[i].function)) return false;
  }
  return true;
}

// Whether breeding, drawing and crossing parents the engine's own way already, runs nothing but the
// engine's own code, which changes nothing an evaluation reads: then each child may be evaluated as
// soon as it is complete.
static bool OvMutatingIsTheEngines() {
  return OvIsBuiltinOption(ov_builtin_options.normalisation, OV_FN(OvActions.normalisation_op)) &&
         OvMutationRunsEngineCodeOnly() && OvDatatypeSlotsAreTheRows();
}

// Copies the parents into the pair and crosses it. When cross and everything it calls are the
// engine's own, copying and a first exchange are made in one pass over the strings.
static int OvCopyAndCross(OvChromosome* a, OvChromosome* b, const OvChromosome* p1, const OvChromosome* p2) {
  if (OvCrossIsTheEngines()) return OvCrossCopies(a, b, p1, p2);
  OvChromosomeCopy(a, p1);
  OvChromosomeCopy(b, p2);
  return OvActions.cross(a, b);
}

// Drops the mutation plan however the breeding step ends.
struct OvMutationPlanScope {
  explicit OvMutationPlanScope(bool use) { OvMutationPlanUse(use); }
  ~OvMutationPlanScope() { OvMutationPlanUse(false); }
};

// A breeding step left by an exception leaves no thread evaluating its children.
struct OvBredChildrenScope {
  bool bred = false;
  ~OvBredChildrenScope() {
    if (!bred) OvParallelQuiesce();
  }
};

int OvBreed() {
  int n = OvActions.child_count(0);
  // A replaced child_count slot gets the same bounds as the default.
  if (n > ov_engine->pool.children_capacity) n = ov_engine->pool.children_capacity;
  if (n < 0) n = 0;
  OvActions.selection_op(nullptr);
  const bool engine_parents = OvBreedRunsEngineCodeOnly();
  OvMutationPlanScope plan(engine_parents && OvMutationPlanReady());
  OvBredChildrenScope scope;
  if (ov_engine->evaluation.while_breeding && engine_parents && OvMutatingIsTheEngines()) OvChildrenToBreed(n);
  for (int k = 0; 2 * k + 1 < n; ++k) {
    OvAugmentedChromosome* a = &ov_engine->pool.children[2 * k];
    OvAugmentedChromosome* b = &ov_engine->pool.children[2 * k + 1];
    OvAugmentedChromosome* p1 = OvSelectParent();
    OvAugmentedChromosome* p2 = OvSelectParent();
    int crossed = OvCopyAndCross(a->chromosome, b->chromosome, p1->chromosome, p2->chromosome);
    OvKeepInBounds(a->chromosome);
    OvKeepInBounds(b->chromosome);
    a->parent1 = p1;
    b->parent1 = p2;
    a->parent2 = crossed ? p2 : nullptr;
    b->parent2 = crossed ? p1 : nullptr;
    OvActions.mutate(a->chromosome);
    OvActions.mutate(b->chromosome);
    OvKeepInBounds(a->chromosome);
    OvKeepInBounds(b->chromosome);
    OvChildrenBred(2 * k + 2);
  }
  if (n % 2 == 1) {
    OvAugmentedChromosome* z = &ov_engine->pool.children[n - 1];
    OvAugmentedChromosome* p1 = OvSelectParent();
    z->parent2 = nullptr;
    if (ov_engine->selection.pair_odd_child) {
      OvAugmentedChromosome* p2 = OvSelectParent();
      if (OvCopyAndCross(z->chromosome, ov_engine->pool.spare_parent, p1->chromosome, p2->chromosome)) z->parent2 = p2;
      OvKeepInBounds(z->chromosome);
    } else {
      OvChromosomeCopy(z->chromosome, p1->chromosome);
    }
    z->parent1 = p1;
    OvActions.mutate(z->chromosome);
    OvKeepInBounds(z->chromosome);
    OvChildrenBred(n);
  }
  scope.bred = true;
  return 0;
}
