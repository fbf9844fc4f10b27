// The breeding step: how many children a generation gets, and how they are bred.
#include "engine/breeding.h"

#include "engine/actions.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/plan.h"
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

#if defined(__GNUC__)
#define OV_RARE __attribute__((cold, noinline))
#else
#define OV_RARE
#endif

// The rare paths stay out of line: evaluation and replacement ask the count before every child.
OV_RARE static int OvFirstCount(int n) {
  ov_engine->evaluation.capacity_warned = 0;
  if (OvParams.replacement_rate < 0 && OvPlanAbsoluteReplacement()) {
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

// Asked before every child: the engine is read once, not again after each slot call.
int OvChildCount(int initial) {
  OvEngine& e = *ov_engine;
  int n = e.actions.replacement_rate_type_op();
  int size = e.pool.current_pool != nullptr ? e.pool.current_pool->size : e.actions.pool_size();
  if (e.params.elitism && n == size) --n;
  if (n < 0) n = 0;
  if (initial) return OvFirstCount(n);
  return n > e.pool.children_capacity ? OvCountBeyondCapacity(n) : n;
}

static OvAugmentedChromosome* OvSelectParent() {
  OvAugmentedChromosome* parent = nullptr;
  OvActions.selection_op(&parent);
  if (parent == nullptr) OvFatal("Selection gave no parent");
  return parent;
}

// Copies the parents into the pair and crosses it. When cross and everything it calls are the
// engine's own, copying and a first exchange are made in one pass over the strings; whole_step: the
// plan says so for the whole breeding step.
// Inline in the pair loop: out of line, its call costs W1 about 1 % of its instructions.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline int OvCopyAndCross(OvChromosome* a, OvChromosome* b, const OvChromosome* p1, const OvChromosome* p2,
                                 bool whole_step) {
  if (whole_step || OvPlanCrossCopies()) return OvCrossCopies(a, b, p1, p2);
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
  const OvGenerationPlan& plan = OvBreedingPlan();
  const bool copies = plan.breeding_engine_only;
  OvMutationPlanScope mutation(plan.mutation_planned);
  OvBredChildrenScope scope;
  if (plan.children_to_threads) OvChildrenToBreed(n);
  for (int k = 0; 2 * k + 1 < n; ++k) {
    OvAugmentedChromosome* a = &ov_engine->pool.children[2 * k];
    OvAugmentedChromosome* b = &ov_engine->pool.children[2 * k + 1];
    OvAugmentedChromosome* p1 = OvSelectParent();
    OvAugmentedChromosome* p2 = OvSelectParent();
    int crossed = OvCopyAndCross(a->chromosome, b->chromosome, p1->chromosome, p2->chromosome, copies);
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
      if (OvCopyAndCross(z->chromosome, ov_engine->pool.spare_parent, p1->chromosome, p2->chromosome, copies)) z->parent2 = p2;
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
