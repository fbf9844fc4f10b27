// Parent selection: roulette, integral, uniform and tournament, with their per-generation preparations.
#include "operators/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/actions.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "operators/shares.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"


// Running sums of normalised fitness in member order, so that a roulette draw is a binary
// search. The sums are the very additions of the linear scan, and they are used only when
// no share is negative or NaN (the sums then never decrease, and the first sum above u is
// the one the scan stops at). Valid for one pool and one preparation.
static const int kRouletteWindow = 4;

// A guide to the running sums: u from the generator is a multiple of 2^-15, so with a power of
// two of buckets no larger than 2^15, bucket j = u * buckets is exact and holds the u from
// j / buckets on. guide[j] is the first member whose sum exceeds j / buckets, so the member
// for u lies from guide[j] to guide[j + 1] (guide[buckets] is the pool size).

// A Fenwick tree over selection_count, so a draw without replacement finds the first member
// whose running count exceeds a in logarithmic time. Counts are integers: the result is exact.

void OvSelectionInvalidate() {
  ov_engine->selection.cumulative_pool = nullptr;
  ov_engine->selection.cumulative_size = 0;
  ov_engine->selection.count_tree_pool = nullptr;
  ov_engine->selection.count_tree_size = 0;
}

static OvPool* OvSelectionPool() {
  OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr || pool->size < 1 || pool->members == nullptr) {
    OvFatal("Selection needs a pool with at least one member");
  }
  return pool;
}

[[noreturn]] static void OvOverdrawn() {
  OvFatal("Selection was asked for more parents than this generation's selection prepared");
}

// Builds the running sums; returns 0 (and leaves the table unused) when they could decrease.
static int OvBuildCumulative(const OvPool* pool) {
  ov_engine->selection.cumulative_pool = nullptr;
  ov_engine->selection.cumulative_size = 0;
  const int n = pool->size;
  // Padded with sums above every u, so that a draw may count over a window past the end.
  if (ov_engine->selection.cumulative.size() < static_cast<size_t>(n) + kRouletteWindow) ov_engine->selection.cumulative.resize(n + kRouletteWindow);
  for (int w = 0; w < kRouletteWindow; ++w) ov_engine->selection.cumulative[n + w] = HUGE_VAL;
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    double x = pool->members[i].normalised_fitness;
    if (!(x >= 0.0)) return 0;
    s += x;
    ov_engine->selection.cumulative[i] = s;
  }
  int buckets = 1;
  while (buckets < n && buckets < 32768) buckets *= 2;
  if (ov_engine->selection.guide.size() < static_cast<size_t>(buckets) + 1) ov_engine->selection.guide.resize(static_cast<size_t>(buckets) + 1);
  int i = 0;
  // buckets is a power of two, so its reciprocal is exact and j * step is exactly j / buckets.
  const double step = 1.0 / buckets;
  for (int j = 0; j < buckets; ++j) {
    const double bound = j * step;
    while (i < n && ov_engine->selection.cumulative[i] <= bound) ++i;
    ov_engine->selection.guide[j] = i;
  }
  ov_engine->selection.guide[buckets] = n;
  ov_engine->selection.guide_buckets = buckets;
  ov_engine->selection.cumulative_pool = pool;
  ov_engine->selection.cumulative_size = n;
  return 1;
}

static int OvRouletteIndex(const OvPool* pool) {
  const int n = pool->size;
  const double u = OvRandomUnit();
  if (ov_engine->selection.cumulative_pool == pool && ov_engine->selection.cumulative_size == n) {
    const double* sums = ov_engine->selection.cumulative.data();
    const int j = static_cast<int>(u * ov_engine->selection.guide_buckets);
    const int lo = ov_engine->selection.guide[j];
    const int hi = ov_engine->selection.guide[j + 1];
    int index;
    if (hi - lo <= kRouletteWindow) {
      // Every sum before lo is at most u and every sum from hi on above it, so the answer is lo
      // plus the sums up to u in a fixed window: counted without a branch on the draw.
      index = lo;
      for (int w = 0; w < kRouletteWindow; ++w) index += sums[lo + w] <= u;
    } else {
      index = static_cast<int>(std::upper_bound(sums + lo, sums + hi, u) - sums);
    }
    return index < n ? index : n - 1;
  }
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    s += pool->members[i].normalised_fitness;
    if (s > u) return i;
  }
  return n - 1;
}

static void OvBuildCountTree(const OvPool* pool) {
  const int n = pool->size;
  if (ov_engine->selection.count_tree.size() < static_cast<size_t>(n) + 1) ov_engine->selection.count_tree.resize(static_cast<size_t>(n) + 1);
  ov_engine->selection.count_tree[0] = 0;
  for (int i = 1; i <= n; ++i) ov_engine->selection.count_tree[i] = pool->members[i - 1].selection_count;
  for (int i = 1; i <= n; ++i) {
    int parent = i + (i & -i);
    if (parent <= n) ov_engine->selection.count_tree[parent] += ov_engine->selection.count_tree[i];
  }
  ov_engine->selection.count_tree_top = 1;
  while (ov_engine->selection.count_tree_top * 2 <= n) ov_engine->selection.count_tree_top *= 2;
  ov_engine->selection.count_tree_pool = pool;
  ov_engine->selection.count_tree_size = n;
}

// The member index whose running count first exceeds a, or the pool size if none does.
static int OvCountTreeFind(int64_t a) {
  int pos = 0;
  for (int step = ov_engine->selection.count_tree_top; step > 0; step /= 2) {
    int next = pos + step;
    if (next <= ov_engine->selection.count_tree_size && ov_engine->selection.count_tree[next] <= a) {
      pos = next;
      a -= ov_engine->selection.count_tree[next];
    }
  }
  return pos;
}

static void OvCountTreeDecrement(int index) {
  for (int i = index + 1; i <= ov_engine->selection.count_tree_size; i += i & -i) --ov_engine->selection.count_tree[i];
}

// The random draw without replacement shared by "integral" and "uniform".
static OvAugmentedChromosome* OvDrawCounted(OvPool* pool) {
  if (ov_engine->selection.selection_remaining < 1) OvOverdrawn();
  // Counts set by other code than a preparation are taken as they stand.
  if (ov_engine->selection.count_tree_pool != pool || ov_engine->selection.count_tree_size != pool->size) OvBuildCountTree(pool);
  int a = OvRandomBelow(ov_engine->selection.selection_remaining);
  --ov_engine->selection.selection_remaining;
  int index = OvCountTreeFind(a);
  if (index >= pool->size) OvOverdrawn();
  OvAugmentedChromosome* m = &pool->members[index];
  --m->selection_count;
  OvCountTreeDecrement(index);
  return m;
}


void OvSelectionRunStart() {
  ov_engine->selection.unchoosable_warned = 0;
  ov_engine->selection.random_search_warned = 0;
}

// The largest u the generator gives.
static const double kTopDraw = 32767.0 / 32768.0;

// How many members no draw can reach with the shares as they stand, and whether the last one can
// be reached. copies: the integral counts have been given. roulette: roulette draws follow, over
// the shares (sound: OvBuildCumulative found that their sums never decrease). The draw for u picks
// the first member whose running sum exceeds u, or the last member when none does; so a member is
// reached when its sum rises above every sum before it and above 0 while those stay within the
// draws. With sums that never decrease that is every member with a share, however small: a share
// below the generator's step is its resolution, not a member left out. Only reads the pool.
static int OvUnreachable(const OvPool* pool, bool copies, bool roulette, bool sound, bool* last_reachable) {
  const int n = pool->size;
  int unreachable = 0;
  double sum = 0.0;
  double top = 0.0;
  for (int i = 0; i < n; ++i) {
    const OvAugmentedChromosome* m = &pool->members[i];
    const double x = m->normalised_fitness;
    bool reached = copies && m->selection_count > 0;
    if (roulette) {
      sum += x;
      if (sound ? x > 0.0 : sum > top && top <= kTopDraw) reached = true;
      if (sum > top) top = sum;
      if (i == n - 1 && top <= kTopDraw) reached = true;
    }
    if (!reached) ++unreachable;
    if (i == n - 1) *last_reachable = reached;
  }
  return unreachable;
}

// Told once per run each, and only read the shares and counts: no draw is made or changed. Members
// whose share of 0 the normalisation means (a value of exactly 0) are no fault and not counted.
static void OvWarnUnchoosable(const OvPool* pool, const char* method, bool copies, bool roulette, bool sound) {
  const OvNormalisationState& state = ov_engine->normalisation;
  if (state.normalisation_no_share && !ov_engine->selection.random_search_warned) {
    ov_engine->selection.random_search_warned = 1;
    OvWarningFormat("Selection %s chooses every member alike: normalisation %s gives none of the %d members a "
                    "share, as the values it shares by (fitness and bias) are all 0 or less, so each is given an "
                    "equal one and the run is a random search. Use a rank normalisation (rank_linear, "
                    "rank_geometric), a reverse one if a smaller fitness is better, a bias that makes every "
                    "fitness + bias at least 0, or a fitness that is never negative",
                    method, OvChoiceCurrent(&OvParams.normalisation), pool->size);
  }
  if (ov_engine->selection.unchoosable_warned) return;
  bool last_reachable = false;
  int count = OvUnreachable(pool, copies, roulette, sound, &last_reachable);
  count -= state.normalisation_zero_shares - (state.normalisation_last_zero && last_reachable ? 1 : 0);
  if (count <= 0) return;
  ov_engine->selection.unchoosable_warned = 1;
  const char* normalisation = OvChoiceCurrent(&OvParams.normalisation);
  const int unshared = state.normalisation_unshared - (state.normalisation_last_unshared && last_reachable ? 1 : 0);
  if (count == unshared) {
    OvWarningFormat("Selection %s can never choose %d of the %d members: their fitness is negative, and "
                    "normalisation %s gives them no share. Use a rank normalisation (rank_linear, "
                    "rank_geometric), a reverse one if a smaller fitness is better, a bias that makes every "
                    "fitness + bias at least 0, or a fitness that is never negative",
                    method, count, pool->size, normalisation);
  } else {
    OvWarningFormat("Selection %s can never choose %d of the %d members: normalisation %s gives them shares "
                    "that are negative, not a number or 0 beside an infinite one, or shares that negative ones "
                    "before them hide, and no draw reaches them. Its formula can lose all precision when the "
                    "fitness values are very close, and a NaN or infinite fitness spoils the "
                    "shares. Use a rank normalisation (rank_linear, rank_geometric), which gives every member "
                    "a share",
                    method, count, pool->size, normalisation);
  }
}

int OvSelectRoulette(OvAugmentedChromosome** out) {
  OvPool* pool = OvSelectionPool();
  if (out == nullptr) {
    ov_engine->selection.pair_odd_child = 1;
    const bool sound = OvBuildCumulative(pool) != 0;
    OvWarnUnchoosable(pool, "roulette", false, true, sound);
    return 0;
  }
  *out = &pool->members[OvRouletteIndex(pool)];
  return 0;
}

int OvSelectIntegral(OvAugmentedChromosome** out) {
  OvPool* pool = OvSelectionPool();
  if (out != nullptr) {
    *out = OvDrawCounted(pool);
    return 0;
  }
  OvSelectionInvalidate();
  const int n = OvActions.child_count(0);
  int64_t total = 0;
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    // A negative or NaN share (from a foreign normalisation) gives no copies.
    int c = n > 0 ? OvTrunc32(m->normalised_fitness * n) : 0;
    if (c < 0) c = 0;
    m->selection_count = c;
    if (n > 0) m->normalised_fitness -= static_cast<double>(c) / n;
    total += c;
  }
  if (total < OvActions.child_count(0)) {
    // Over the remainders, which the top-up does not change.
    const bool sound = OvBuildCumulative(pool) != 0;
    OvWarnUnchoosable(pool, "integral", true, true, sound);
    while (total < OvActions.child_count(0)) {
      ++pool->members[OvRouletteIndex(pool)].selection_count;
      ++total;
    }
    // The remainders are no roulette for later draws.
    ov_engine->selection.cumulative_pool = nullptr;
    ov_engine->selection.cumulative_size = 0;
  } else {
    OvWarnUnchoosable(pool, "integral", true, false, false);
  }
  OvBuildCountTree(pool);
  ov_engine->selection.selection_remaining = n > 0 ? n : 0;
  ov_engine->selection.pair_odd_child = 0;
  return 0;
}

// Marks count members of the pool, leaving the rest clear; picks from whichever side is smaller.
static void OvMarkUniform(OvPool* pool, int count) {
  const int size = pool->size;
  OvAugmentedChromosome* members = pool->members;
  const bool mark_all_then_clear = 2 * static_cast<int64_t>(count) > size;
  const int64_t picks = mark_all_then_clear ? static_cast<int64_t>(size) - count : count;
  // OvRandomBelow reaches only 32768 distinct members; asking for more picks would never end.
  if (size > 32768 && picks > 32768) {
    OvFatalFormat("Uniform selection cannot choose %d of %d members: the random generator "
                  "reaches only 32768 of them",
                  count, size);
  }
  if (mark_all_then_clear) {
    for (int i = 0; i < size; ++i) members[i].selection_count = 1;
    for (int64_t k = 0; k < picks; ++k) {
      int j;
      do {
        j = OvRandomBelow(size);
      } while (members[j].selection_count == 0);
      members[j].selection_count = 0;
    }
  } else {
    for (int i = 0; i < size; ++i) members[i].selection_count = 0;
    for (int64_t k = 0; k < picks; ++k) {
      int j;
      do {
        j = OvRandomBelow(size);
      } while (members[j].selection_count == 1);
      members[j].selection_count = 1;
    }
  }
}

int OvSelectUniform(OvAugmentedChromosome** out) {
  OvPool* pool = OvSelectionPool();
  if (out != nullptr) {
    if (ov_engine->selection.selection_cursor == -1) {
      *out = OvDrawCounted(pool);
      return 0;
    }
    for (int i = ov_engine->selection.selection_cursor < 0 ? 0 : ov_engine->selection.selection_cursor; i < pool->size; ++i) {
      if (pool->members[i].selection_count != 0) {
        *out = &pool->members[i];
        ov_engine->selection.selection_cursor = i + 1;
        return 0;
      }
    }
    OvOverdrawn();
  }
  OvSelectionInvalidate();
  const int n = OvActions.child_count(0);
  double rate = 0.0;
  OvActions.crossover_rate(&rate);
  const bool random_order = rate != 0.0;
  if (random_order) {
    ov_engine->selection.selection_cursor = -1;
  } else {
    ov_engine->selection.selection_cursor = 0;
  }
  OvMarkUniform(pool, n);
  if (random_order) {
    // As many copies as were marked: a brood larger than the pool cannot draw past it.
    ov_engine->selection.selection_remaining = n < 0 ? 0 : std::min(n, pool->size);
    OvBuildCountTree(pool);
  }
  ov_engine->selection.pair_odd_child = 0;
  return 0;
}

int OvSelectTournament(OvAugmentedChromosome** out) {
  OvPool* pool = OvSelectionPool();
  if (out == nullptr) {
    OvSelectionInvalidate();
    ov_engine->selection.pair_odd_child = 1;
    return 0;
  }
  const int size = pool->size;
  int a = OvRandomBelow(size);
  for (int k = 1; k < OvParams.selection_tournament_size; ++k) {
    int b = OvRandomBelow(size);
    if (OvBetter(&pool->members[b], &pool->members[a])) a = b;
  }
  *out = &pool->members[a];
  return 0;
}
