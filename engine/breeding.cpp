// The breeding step: how many children a generation gets, and how they are bred.
#include "engine/breeding.h"

#include "engine/actions.h"
#include "engine/pool.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "params/parameters.h"
#include "report/output.h"

// Set once the current pool has been warned that its children array is too small.
static int capacity_warned = 0;

int OvChildCount(int initial) {
  int n = OvActions.replacement_rate_type_op();
  int size = current_pool != nullptr ? current_pool->size : OvActions.pool_size();
  if (OvParams.elitism && n == size) --n;
  if (n < 0) n = 0;
  if (initial) {
    capacity_warned = 0;
    if (OvParams.replacement_rate < 0 &&
        (OvActions.replacement_rate_type_op == OvReplacementAbsolute ||
         OvActions.replacement_rate_type_op == OvReplacementAbsoluteKept)) {
      OvWarningFormat("Replacement Rate %g is negative; it is taken as 0", OvParams.replacement_rate);
    }
    return n;
  }
  // The children array was sized when the pool was made; rates changed since then cannot enlarge it.
  if (n > children_capacity) {
    if (!capacity_warned) {
      capacity_warned = 1;
      OvWarningFormat("Check replacement options; %d children asked for, but the pool has room for %d",
                      n, children_capacity);
    }
    n = children_capacity;
  }
  return n;
}

static OvAugmentedChromosome* OvSelectParent() {
  OvAugmentedChromosome* parent = nullptr;
  OvActions.selection_op(&parent);
  if (parent == nullptr) OvFatal("Selection gave no parent");
  return parent;
}

int OvBreed() {
  int n = OvActions.child_count(0);
  // A replaced child_count slot gets the same bounds as the default.
  if (n > children_capacity) n = children_capacity;
  if (n < 0) n = 0;
  OvActions.selection_op(nullptr);
  for (int k = 0; 2 * k + 1 < n; ++k) {
    OvAugmentedChromosome* a = &children[2 * k];
    OvAugmentedChromosome* b = &children[2 * k + 1];
    OvAugmentedChromosome* p1 = OvSelectParent();
    OvAugmentedChromosome* p2 = OvSelectParent();
    OvChromosomeCopy(a->chromosome, p1->chromosome);
    OvChromosomeCopy(b->chromosome, p2->chromosome);
    int crossed = OvActions.cross(a->chromosome, b->chromosome);
    a->parent1 = p1;
    b->parent1 = p2;
    a->parent2 = crossed ? p2 : nullptr;
    b->parent2 = crossed ? p1 : nullptr;
    OvActions.mutate(a->chromosome);
    OvActions.mutate(b->chromosome);
  }
  if (n % 2 == 1) {
    OvAugmentedChromosome* z = &children[n - 1];
    OvAugmentedChromosome* p1 = OvSelectParent();
    z->parent2 = nullptr;
    if (pair_odd_child) {
      OvAugmentedChromosome* p2 = OvSelectParent();
      OvChromosomeCopy(z->chromosome, p1->chromosome);
      OvChromosomeCopy(spare_parent, p2->chromosome);
      if (OvActions.cross(z->chromosome, spare_parent)) z->parent2 = p2;
    } else {
      OvChromosomeCopy(z->chromosome, p1->chromosome);
    }
    z->parent1 = p1;
    OvActions.mutate(z->chromosome);
  }
  return 0;
}
