// Pool statistics: fitness minimum, maximum, mean, deviation and the bit, symbolic and real diversity.
#include "engine/statistics.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/pool.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "representation/bits.h"


// Counters kept between generations; they grow only when a pool or alphabet needs more.

static void OvCalcFitnessStatistics(const OvPool* pool) {
  const int n = pool->size;
  double lo = pool->members[0].fitness;
  double hi = lo;
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < n; ++i) {
    double f = pool->members[i].fitness;
    if (f < lo) lo = f;
    if (f > hi) hi = f;
    sum += f;
    squares += f * f;
  }
  ov_engine->statistics.fitness_min = lo;
  ov_engine->statistics.fitness_max = hi;
  ov_engine->statistics.fitness_mean = sum / n;
  if (n < 2) {
    ov_engine->statistics.fitness_sd = 0.0;
  } else {
    double v = (squares - sum * ov_engine->statistics.fitness_mean) / (n - 1);
    ov_engine->statistics.fitness_sd = v < 0.0 ? 0.0 : std::sqrt(v);
  }
}

// The bits every member has: a host's size query may give members of different lengths, and a
// reader must not go past the end of the shortest.
static int OvCommonLength(const OvPool* pool) {
  int length = pool->members[0].chromosome->length;
  for (int i = 1; i < pool->size; ++i) {
    if (pool->members[i].chromosome->length < length) length = pool->members[i].chromosome->length;
  }
  return length;
}

static int OvCommonGenes(const OvPool* pool) {
  return ov_engine->representation.gene_size > 0 ? OvCommonLength(pool) / ov_engine->representation.gene_size : 0;
}

static void OvCalcBitDiversity(const OvPool* pool) {
  const int n = pool->size;
  const int length = OvCommonLength(pool);
  if (n < 2 || length < 1) {
    ov_engine->statistics.pool_diversity = 0.0;
    return;
  }
  if (ov_engine->statistics.bit_counts.size() < static_cast<size_t>(length)) ov_engine->statistics.bit_counts.resize(length);
  std::memset(ov_engine->statistics.bit_counts.data(), 0, sizeof(uint32_t) * length);
  // Member by member so that each chromosome is read once, in order.
  for (int i = 0; i < n; ++i) {
    const unsigned char* bits = pool->members[i].chromosome->bits;
    for (int b = 0; b < length; ++b) ov_engine->statistics.bit_counts[b] += OvBitGet(bits, b);
  }
  uint64_t total = 0;
  for (int b = 0; b < length; ++b) {
    uint64_t c = ov_engine->statistics.bit_counts[b];
    total += (n - c) * c;
  }
  ov_engine->statistics.pool_diversity = static_cast<double>(total) * 2.0 /
                   (static_cast<double>(n) * length * (static_cast<double>(n) - 1.0));
}

void OvCalcSymbolicDiversity() {
  const OvPool* pool = ov_engine->pool.current_pool;
  if (pool == nullptr || pool->size < 1) return;
  const int n = pool->size;
  const int alphabet = OvParams.alphabet_size;
  const int genes = OvCommonGenes(pool);
  if (n <= 1 || alphabet < 1 || genes < 1) {
    ov_engine->statistics.pool_diversity = 0.0;
    return;
  }
  if (ov_engine->statistics.symbol_counts.size() < static_cast<size_t>(alphabet)) {
    OvGrowOrFatal("Memory allocation failed in OvCalcSymbolicDiversity", [&] { ov_engine->statistics.symbol_counts.resize(alphabet); });
  }
  uint64_t total = 0;
  for (int g = 0; g < genes; ++g) {
    std::memset(ov_engine->statistics.symbol_counts.data(), 0, sizeof(uint32_t) * alphabet);
    for (int i = 0; i < n; ++i) {
      int s = OvActions.get_gene_integer(pool->members[i].chromosome->bits, g);
      // The reader gives 0 to A-1; anything else (a replaced slot) is not counted.
      if (s >= 0 && s < alphabet) ++ov_engine->statistics.symbol_counts[s];
    }
    for (int s = 0; s < alphabet; ++s) {
      uint64_t c = ov_engine->statistics.symbol_counts[s];
      total += (n - c) * c;
    }
  }
  ov_engine->statistics.pool_diversity = static_cast<double>(total) /
                   (static_cast<double>(n) * genes * (static_cast<double>(n) - 1.0));
}

static void OvCalcRealDiversity(const OvPool* pool) {
  const int n = pool->size;
  const int genes = OvCommonGenes(pool);
  if (n < 2 || genes < 1) {
    ov_engine->statistics.pool_diversity = 0.0;
    return;
  }
  double spread_sum = 0.0;
  for (int g = 0; g < genes; ++g) {
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
      double x = OvActions.get_gene_real(pool->members[i].chromosome->bits, g);
      sum += x;
      squares += x * x;
    }
    double v = (squares - sum * (sum / n)) / (n - 1);
    spread_sum += v < 0.0 ? 0.0 : std::sqrt(v);
  }
  ov_engine->statistics.pool_diversity = spread_sum / genes;
}

int OvReportInterval() { return OvParams.report_interval < 1 ? 1 : OvParams.report_interval; }

int OvStatisticsDue(int generation) { return generation % OvReportInterval() == 0; }

int OvCalcStatistics() {
  const OvPool* pool = ov_engine->pool.current_pool;
  // A pool without members has nothing to summarise; the last values stand.
  if (pool == nullptr || pool->size < 1 || pool->members == nullptr) return 0;
  if ((OvParams.report_pool_stats && OvStatisticsDue(OvParams.first_generation)) || ov_engine->flags.need_fitness_stats) {
    OvCalcFitnessStatistics(pool);
  }
  if (OvParams.report_diversity || ov_engine->flags.need_diversity) {
    // Looked up only when a figure is wanted: the datatype's row is found by name.
    switch (OvDatatypeDiversity()) {
      case OV_DIVERSITY_SYMBOL: OvCalcSymbolicDiversity(); break;
      case OV_DIVERSITY_BIT: OvCalcBitDiversity(pool); break;
      case OV_DIVERSITY_REAL: OvCalcRealDiversity(pool); break;
    }
  }
  return 0;
}
