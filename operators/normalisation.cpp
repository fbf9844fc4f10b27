// Fitness normalisation: the eleven methods, the pool's best and worst, the direction query.
#include "operators/normalisation.h"

#include <cmath>
#include <cstring>

#include "engine/actions.h"
#include "engine/pool.h"
#include "engine/rounded_math.h"
#include "operators/selection.h"
#include "operators/shares.h"
#include "params/parameters.h"
#include "report/output.h"

// The pool to normalise, or null when there is nothing to do. Shares are about to change,
// so any table that selection built from the old ones is dropped.
static OvPool* OvNormalisationPool() {
  OvSelectionInvalidate();
  ov_engine->normalisation = OvNormalisationState();
  OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr || pool->size < 1 || pool->members == nullptr) return nullptr;
  return pool;
}

static void OvEqualShares(OvPool* pool) {
  const double share = 1.0 / pool->size;
  for (int i = 0; i < pool->size; ++i) pool->members[i].normalised_fitness = share;
}

static void OvDivideBySum(OvPool* pool, double sum) {
  if (sum == 0.0) {
    OvEqualShares(pool);
    return;
  }
  for (int i = 0; i < pool->size; ++i) pool->members[i].normalised_fitness /= sum;
}

// best follows the largest fitness, worst the smallest; the first of equals wins. A NaN fitness
// ranks below every number, as in the ranked view: otherwise a NaN first member would stay best
// (no comparison with it holds) and the host would return it.
static inline bool OvNaNOver(const OvAugmentedChromosome* kept, const OvAugmentedChromosome* m) {
  return std::isnan(kept->fitness) && !std::isnan(m->fitness);
}

static void OvTrackLargestBest(OvPool* pool, OvAugmentedChromosome* m) {
  if (m->fitness > pool->best->fitness || OvNaNOver(pool->best, m)) pool->best = m;
  if (m->fitness < pool->worst->fitness || OvNaNOver(m, pool->worst)) pool->worst = m;
}

static void OvTrackSmallestBest(OvPool* pool, OvAugmentedChromosome* m) {
  if (m->fitness < pool->best->fitness || OvNaNOver(pool->best, m)) pool->best = m;
  if (m->fitness > pool->worst->fitness || OvNaNOver(m, pool->worst)) pool->worst = m;
}

// A NaN bias counts as unusable too.
static void OvCheckBias(bool unusable, const char* message) {
  if (unusable) {
    OvActions.warning(message);
    OvParams.bias = 2.0;
  }
}

static const char* const scale_bias_message =
    "Need bias > 1.0 for scaled fitness normalisation; overriding to 2.0";
static const char* const mean_scale_bias_message =
    "Need bias > 1.0 for mean scale normalisation; overriding to 2.0";
static const char* const rank_bias_message =
    "Need bias > 1.0 for ranked fitness normalisation; overriding to 2.0";
static const char* const geometric_bias_message =
    "Need bias > 0.0, not equal 1.0 for geometric ranked fitness normalisation; overriding to 2.0";

// The three share-by-formula methods: track best and worst, share each member by the formula
// (negative shares count as 0), then divide by the sum.
template <typename Share>
static void OvShareBy(OvPool* pool, void (*track)(OvPool*, OvAugmentedChromosome*), Share share) {
  pool->best = pool->worst = &pool->members[0];
  double sum = 0.0;
  int unshared = 0;
  int zeros = 0;
  bool last_unshared = false;
  bool last_zero = false;
  const int last = pool->size - 1;
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    track(pool, m);
    double v = share(m);
    // 1 / -inf is -0: no share either, though it is kept as it came, as the listings show it.
    if (v < 0.0 || (v == 0.0 && std::signbit(v))) {
      if (v < 0.0) v = 0.0;
      ++unshared;
      last_unshared = i == last;
    } else if (v == 0.0) {
      ++zeros;
      last_zero = i == last;
    }
    m->normalised_fitness = v;
    sum += v;
  }
  OvDivideBySum(pool, sum);
  OvNormalisationState& state = ov_engine->normalisation;
  // With no share at all every member gets an equal one, so no member is left out; with a NaN
  // sum every share is NaN, and selection sees that for itself.
  if (sum > 0.0) {
    state.normalisation_unshared = unshared;
    state.normalisation_last_unshared = last_unshared;
    state.normalisation_zero_shares = zeros;
    state.normalisation_last_zero = last_zero;
  }
  state.normalisation_no_share = sum == 0.0 && unshared > 0;
}

int OvNormaliseDirect(int query) {
  if (query) return 0;
  OvPool* pool = OvNormalisationPool();
  if (pool == nullptr) return 0;
  OvShareBy(pool, OvTrackLargestBest, [](const OvAugmentedChromosome* m) { return m->fitness + OvParams.bias; });
  return 0;
}

int OvNormaliseReverse(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool == nullptr) return 0;
  OvShareBy(pool, OvTrackSmallestBest, [](const OvAugmentedChromosome* m) { return OvParams.bias - m->fitness; });
  return 0;
}

int OvNormaliseInvert(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool == nullptr) return 0;
  OvShareBy(pool, OvTrackSmallestBest, [](const OvAugmentedChromosome* m) {
    double g = m->fitness + OvParams.bias;
    if (g != 0.0) return 1.0 / g;
    OvActions.warning("A biased fitness of zero was found; should be strictly positive");
    return 1e200;
  });
  return 0;
}

// One pass: best the first of largest fitness, worst the first of smallest; returns the sum.
static double OvExtremesAndSum(OvPool* pool) {
  pool->best = pool->worst = &pool->members[0];
  double sum = 0.0;
  for (int i = 0; i < pool->size; ++i) {
    OvTrackLargestBest(pool, &pool->members[i]);
    sum += pool->members[i].fitness;
  }
  return sum;
}

// Returns 0 when every fitness was equal and the shares were made equal.
static int OvLinearScale(OvPool* pool, double c) {
  const double n = pool->size;
  const double s = OvExtremesAndSum(pool);
  const double a = pool->best->fitness;
  const double b = pool->worst->fitness;
  if (a == b) {
    OvEqualShares(pool);
    return 0;
  }
  const double d = n * a * c - n * b + s * (1.0 - c);
  const double k = (1.0 - c) / d;
  const double q = (a * c - b) / d;
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    m->normalised_fitness = k * m->fitness + q;
  }
  return 1;
}

int OvNormaliseScale(int query) {
  if (query) return 0;
  OvPool* pool = OvNormalisationPool();
  if (pool == nullptr) return 0;
  OvCheckBias(!(OvParams.bias > 1.0), scale_bias_message);
  OvLinearScale(pool, 1.0 / OvParams.bias);
  return 0;
}

int OvNormaliseReverseScale(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool == nullptr) return 0;
  OvCheckBias(!(OvParams.bias > 1.0), scale_bias_message);
  if (OvLinearScale(pool, OvParams.bias)) {
    OvAugmentedChromosome* t = pool->best;
    pool->best = pool->worst;
    pool->worst = t;
    // A NaN, tracked as the smallest, would now be best; it ranks below every number here too.
    if (std::isnan(pool->best->fitness)) {
      pool->worst = pool->best;
      for (int i = 0; i < pool->size; ++i) {
        OvAugmentedChromosome* m = &pool->members[i];
        if (OvNaNOver(pool->best, m) || m->fitness < pool->best->fitness) pool->best = m;
      }
    }
  }
  return 0;
}

// The worst member's share is 0 by design, and so is any share that rounding leaves about it.
static void OvClampTinyShares(OvPool* pool) {
  OvNormalisationState& state = ov_engine->normalisation;
  for (int i = 0; i < pool->size; ++i) {
    if (pool->members[i].normalised_fitness < 1e-10) {
      pool->members[i].normalised_fitness = 0.0;
      ++state.normalisation_zero_shares;
      state.normalisation_last_zero = i == pool->size - 1;
    }
  }
}

// Mean scaling over best a and worst b, each tracked by its own rule; the two directions mirror
// each other, the reverse one writing every difference the other way round.
static void OvMeanScale(OvPool* pool, bool smaller_better) {
  OvCheckBias(!(OvParams.bias > 1.0), mean_scale_bias_message);
  const double n = pool->size;
  pool->best = pool->worst = &pool->members[0];
  double sum = 0.0;
  for (int i = 0; i < pool->size; ++i) {
    if (smaller_better) {
      OvTrackSmallestBest(pool, &pool->members[i]);
    } else {
      OvTrackLargestBest(pool, &pool->members[i]);
    }
    sum += pool->members[i].fitness;
  }
  const double mean = sum / n;
  const double a = pool->best->fitness;
  const double b = pool->worst->fitness;
  if (a == b) {
    OvEqualShares(pool);
    return;
  }
  const double d = OvParams.bias;
  const bool standard = smaller_better ? d * mean - a >= (d - 1.0) * b : d * mean - a <= (d - 1.0) * b;
  for (int i = 0; i < pool->size; ++i) {
    OvAugmentedChromosome* m = &pool->members[i];
    const double f = m->fitness;
    if (standard) {
      m->normalised_fitness = ((d - 1.0) * f + a - d * mean) / (n * (a - mean));
    } else {
      m->normalised_fitness = smaller_better ? (b - f) / (n * (b - mean)) : (f - b) / (n * (mean - b));
    }
  }
  OvClampTinyShares(pool);
}

int OvNormaliseMeanScale(int query) {
  if (query) return 0;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvMeanScale(pool, false);
  return 0;
}

int OvNormaliseReverseMeanScale(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvMeanScale(pool, true);
  return 0;
}

static void OvRankLinear(OvPool* pool) {
  OvCheckBias(!(OvParams.bias > 1.0), rank_bias_message);
  OvAugmentedChromosome** ranked = OvRankedView(true);
  if (ranked == nullptr) return;
  const int n = pool->size;
  const double d = OvParams.bias;
  const double last = 2.0 / (n * (d + 1.0));
  const double step = n > 1 ? last * (d - 1.0) / (n - 1) : 0.0;
  ranked[n - 1]->normalised_fitness = last;
  for (int k = n - 2; k >= 0; --k) ranked[k]->normalised_fitness = ranked[k + 1]->normalised_fitness + step;
  pool->best = ranked[0];
  pool->worst = ranked[n - 1];
}

int OvNormaliseRankLinear(int query) {
  if (query) return 0;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvRankLinear(pool);
  return 0;
}

int OvNormaliseReverseRankLinear(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvRankLinear(pool);
  return 0;
}

static void OvRankGeometric(OvPool* pool) {
  OvCheckBias(OvParams.bias == 1.0 || !(OvParams.bias > 0.0), geometric_bias_message);
  OvAugmentedChromosome** ranked = OvRankedView(true);
  if (ranked == nullptr) return;
  const int n = pool->size;
  const double bias = OvParams.bias;
  // With one member the exponent is infinite and r is 0: the member takes the whole share.
  const double r = bias < 1.0 ? bias : OvPow(1.0 / bias, 1.0 / (n - 1));
  ranked[0]->normalised_fitness = (1.0 - r) / (1.0 - OvPow(r, n));
  for (int k = 1; k < n; ++k) ranked[k]->normalised_fitness = ranked[k - 1]->normalised_fitness * r;
  pool->best = ranked[0];
  pool->worst = ranked[n - 1];
}

int OvNormaliseRankGeometric(int query) {
  if (query) return 0;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvRankGeometric(pool);
  return 0;
}

int OvNormaliseReverseRankGeometric(int query) {
  if (query) return 1;
  OvPool* pool = OvNormalisationPool();
  if (pool != nullptr) OvRankGeometric(pool);
  return 0;
}

int OvNormalisationChanged(OvParameter* entry) {
  static const char* const rank_methods[] = {"rank_linear", "reverse_rank_linear", "rank_geometric",
                                             "reverse_rank_geometric"};
  const char* name = OvParameterText(entry);
  if (name == nullptr) return 0;
  for (const char* rank : rank_methods) {
    if (std::strcmp(name, rank) == 0) ov_engine->flags.pool_ranked = 1;
  }
  return 0;
}
