// Replacement: rate types, the five policies, the three conditions and the annealing temperature.
#include "operators/replacement.h"

#include <cmath>
#include <cstring>

#include "engine/actions.h"
#include "engine/evaluation.h"
#include "engine/plan.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "engine/rounded_math.h"
#include "params/parameters.h"
#include "report/output.h"


// Places the generation's children into the current pool. A policy picks a target member for a
// child and passes the pair to OvActions.replacement_condition_op, where a condition decides
// whether the child's string and fitness overwrite the target. The policies here hold an OvPlacing
// while they work, which sets the flag OvCopyChild reads, and call sort_pool once the members may
// have changed. The rate functions turn replacement_rate into a count, and the annealed condition
// uses the temperature that OvUpdateTemperature computes.
static int OvMemberCount() { return ov_engine->pool.current_pool != nullptr ? ov_engine->pool.current_pool->size : OvActions.pool_size(); }

// NaN fails every comparison, so the checks are written to reject it too.
[[noreturn]] static void OvProportionOutOfRange() {
  OvFatal("Replacement Rate must be in the range [0,1] if replacement_rate_type is proportion");
}

int OvReplacementProportion() {
  double r = OvParams.replacement_rate;
  if (!(r >= 0.0 && r <= 1.0)) OvProportionOutOfRange();
  // The cast drops the fraction: a rate of 0.25 with 10 members gives 2.5, so 2.
  return static_cast<int>(r * OvMemberCount());
}

// A negative rate counts as 0; it is converted only once in range, as a huge one would overflow.
static int OvAbsoluteRate(int members) {
  double r = OvParams.replacement_rate;
  if (!(r <= members)) OvFatal("Replacement Rate cannot exceed pool size");
  return r < 0.0 ? 0 : static_cast<int>(r);
}

int OvReplacementAbsolute() { return OvAbsoluteRate(OvMemberCount()); }

// Here the rate is the number of members to keep: 50 members and a rate of 10 give 40.
int OvReplacementAbsoluteKept() {
  int members = OvMemberCount();
  return members - OvAbsoluteRate(members);
}

// Asked before each child, as the count may change while children are placed.
static inline int OvChildrenToPlace() {
  int n = OvActions.child_count(0);
  return n < ov_engine->pool.children_capacity ? n : ov_engine->pool.children_capacity;
}

// While one of the engine's policies places the generation's children.
struct OvPlacing {
  // The destructor puts the earlier value back on every return path, so a nested placement cannot
  // clear the flag for the outer one.
  OvPlacing() : was(ov_engine->replacement.exchanging) { ov_engine->replacement.exchanging = ov_engine->plan.exchange_children; }
  ~OvPlacing() { ov_engine->replacement.exchanging = was; }
  bool was;
};

// During this policy fresh means "to be replaced". All members start marked, random ones are
// spared, and those still marked meet the children.
int OvReplaceUniform() {
  OvPlacing placing;
  OvPool* pool = ov_engine->pool.current_pool;
  int size = pool->size;
  OvAugmentedChromosome* members = pool->members;
  int n = OvChildrenToPlace();
  if (n <= 0) {
    for (int i = 0; i < size; ++i) members[i].fresh = 0;
    OvActions.sort_pool();
    return 0;
  }
  for (int i = 0; i < size; ++i) members[i].fresh = 1;
  int spare = size - n;
  int marked = size;
  // The best member uses up one spared place. With 10 members and 4 children, 5 draws remain and 4
  // marks are left; with 10 children only 9 marks are left and the last child is not placed.
  if (OvParams.elitism && pool->best != nullptr) {
    pool->best->fresh = 0;
    --spare;
    --marked;
  }
  for (; spare > 0; --spare) {
    // j counts among the members still marked, so no draw is wasted on a spared one. With marks 1,
    // 0, 1, 1 and j = 1, member 2 is spared. marked must fall with each cleared mark, or j could
    // point past the last.
    int j = OvRandomBelow(marked);
    --marked;
    for (int i = 0, count = 0; i < size; ++i) {
      if (!members[i].fresh) continue;
      if (count++ == j) {
        members[i].fresh = 0;
        break;
      }
    }
  }
  int child = 0;
  for (int i = size - 1; i >= 0 && child < n; --i) {
    // The child index advances even if the condition refuses, so a refused child gets no second
    // target.
    if (members[i].fresh) OvActions.replacement_condition_op(&members[i], &ov_engine->pool.children[child++]);
  }
  OvActions.sort_pool();
  return 0;
}

int OvReplaceRanked() { return OvActions.replace_ranked(); }

int OvReplaceRankedWork() {
  OvPlacing placing;
  OvPool* pool = ov_engine->pool.current_pool;
  // A pool made before "ranked" was chosen gets its view now, once.
  if (pool->ranked == nullptr) OvRankedView(true);
  int size = pool->size;
  for (int i = 0; i < OvChildrenToPlace() && i < size; ++i) {
    // ranked runs from best to worst, so with 10 members the first child meets ranked[9], the next
    // ranked[8].
    OvActions.replacement_condition_op(pool->ranked[size - 1 - i], &ov_engine->pool.children[i]);
  }
  OvActions.sort_pool();
  return 0;
}

int OvReplaceCrowding() {
  OvPlacing placing;
  OvPool* pool = ov_engine->pool.current_pool;
  int size = pool->size;
  for (int i = 0; i < OvChildrenToPlace(); ++i) {
    OvChromosome* child = ov_engine->pool.children[i].chromosome;
    int j = OvRandomBelow(size);
    double best_distance = 0.0;
    OvActions.distance(pool->members[j].chromosome, child, &best_distance);
    for (int t = 1; t < OvParams.replacement_tournament_size; ++t) {
      int c = OvRandomBelow(size);
      double d = 0.0;
      OvActions.distance(pool->members[c].chromosome, child, &d);
      // The nearest of the drawn members becomes the target; on equal distances the earlier draw
      // stays.
      if (d < best_distance) {
        j = c;
        best_distance = d;
      }
    }
    OvActions.replacement_condition_op(&pool->members[j], &ov_engine->pool.children[i]);
  }
  OvActions.sort_pool();
  return 0;
}

int OvReplaceTournament() {
  OvPlacing placing;
  OvPool* pool = ov_engine->pool.current_pool;
  int size = pool->size;
  for (int i = 0; i < OvChildrenToPlace(); ++i) {
    int a = OvRandomBelow(size);
    for (int t = 1; t < OvParams.replacement_tournament_size; ++t) {
      int b = OvRandomBelow(size);
      // Moves to the worse of the two, the reverse of parent selection, so the tournament's loser
      // faces the child.
      if (OvBetter(&pool->members[a], &pool->members[b])) a = b;
    }
    OvActions.replacement_condition_op(&pool->members[a], &ov_engine->pool.children[i]);
  }
  OvActions.sort_pool();
  return 0;
}

int OvReplaceParental() {
  OvPlacing placing;
  for (int i = 0; i < OvChildrenToPlace(); ++i) {
    // A child that was never bred has no parent to compete for.
    if (ov_engine->pool.children[i].parent1 != nullptr) OvActions.replacement_condition_op(ov_engine->pool.children[i].parent1, &ov_engine->pool.children[i]);
  }
  OvActions.sort_pool();
  return 0;
}

static int OvCopyChild(OvAugmentedChromosome* target, OvAugmentedChromosome* child) {
  // After an exchange the child no longer holds its own string, so nothing should read it from
  // there.
  if (ov_engine->replacement.exchanging) {
    OvChromosomeExchange(target->chromosome, child->chromosome);
  } else {
    OvChromosomeCopy(target->chromosome, child->chromosome);
  }
  target->fitness = child->fitness;
  target->fresh = 1;
  return 1;
}

int OvConditionUnconditional(OvAugmentedChromosome* target, OvAugmentedChromosome* child) {
  return OvCopyChild(target, child);
}

int OvConditionIfImproved(OvAugmentedChromosome* target, OvAugmentedChromosome* child) {
  return OvBetter(child, target) ? OvCopyChild(target, child) : 0;
}

int OvConditionAnnealed(OvAugmentedChromosome* target, OvAugmentedChromosome* child) {
  if (OvBetter(child, target)) return OvCopyChild(target, child);
  // The better child has already passed, so only the size of the gap matters, whichever direction
  // is better.
  double delta = std::fabs(target->fitness - child->fitness);
  double q;
  if (ov_engine->replacement.current_temperature > 0.0) {
    // A gap of 1 at temperature 2 gives exp(-0.5), about 0.61; a wider gap or a lower temperature
    // gives less.
    q = OvExp(-delta / ov_engine->replacement.current_temperature);
  } else {
    // No temperature left: only an equal child may pass, as in the limit of a falling temperature.
    q = delta == 0.0 ? 1.0 : 0.0;
  }
  // u stays below 1, so q = 1 passes and q = 0 fails. The draw is made even then, so the random
  // sequence does not depend on which branch set q.
  double u = OvRandomUnit();
  return u < q ? OvCopyChild(target, child) : 0;
}

void OvUpdateTemperature() {
  // Computed from the starting value each time, so repeated calls do not cool it further: 100 with
  // decay 0.9 at generation 2 gives 81.
  ov_engine->replacement.current_temperature = OvParams.annealing_temperature *
                        OvPow(OvParams.annealing_decay, static_cast<double>(OvParams.first_generation));
}

int OvReplacementChanged(OvParameter* entry) {
  const OvChoice* choice =
      entry != nullptr ? static_cast<const OvChoice*>(entry->storage) : &OvParams.replacement;
  // The flag is only raised here, as a rank normalisation raises the same one and may still need
  // it.
  if (std::strcmp(OvChoiceCurrent(choice), "ranked") == 0) ov_engine->flags.pool_ranked = 1;
  return 0;
}
