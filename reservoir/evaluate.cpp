// The fitness of one chromosome on one worker's arrays: whole-chromosome decoding, the lean water balance, borrowing over the months that can still give.
#include <cmath>
#include <cstdint>

#include "engine/actions.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/genes.h"
#include "reservoir/reservoir.h"

// Fields wider than this take ReservoirDecode's wide-field arithmetic.
static const int kWidestWordField = 32;

// Targets from fields of g bits: what ReservoirDecode gives, with the arithmetic common to every
// field done once. mid + e * span / 2.0 is the same expression, evaluated in the same order.
static void DecodeFields(const ReservoirModel& m, OvChromosome* c, int g, double* target) {
  const int r_count = m.decision_count;
  const double mid = (m.release_min + m.release_max) / 2.0;
  const double span = m.release_max - m.release_min;
  const double half = (std::ldexp(1.0, g) - 1.0) / 2.0;
  const unsigned char* bits = c->bits;
  if (g == 8) {
    for (int j = 0; j < r_count; ++j) target[j] = mid + ((bits[j] - half) / half) * span / 2.0;
  } else if (g == 16) {
    for (int j = 0; j < r_count; ++j) {
      const double h = static_cast<double>((bits[2 * j] << 8) | bits[2 * j + 1]);
      target[j] = mid + ((h - half) / half) * span / 2.0;
    }
  } else {
    for (int j = 0; j < r_count; ++j) {
      const double h = static_cast<double>(static_cast<uint32_t>(OvBitsToUnsigned(bits, j * g, g)));
      target[j] = mid + ((h - half) / half) * span / 2.0;
    }
  }
}

// Decodes every target of c into target; false when its genes can only be read through the
// datatype's slot, which may only be called on the host thread (host_thread false).
static bool DecodeTargets(const ReservoirModel& m, OvChromosome* c, double* target, bool host_thread) {
  const int r_count = m.decision_count;
  if (m.family == RESERVOIR_REAL) {
    if (m.real_code.kind == OV_RAW_REAL_OTHER) {
      if (!host_thread) return false;
      for (int j = 0; j < r_count; ++j) target[j] = ReservoirDecode(c, j);
      return true;
    }
    OvReadRawReals(m.real_code, c->bits, r_count, target);
    const double mid = (m.release_min + m.release_max) / 2.0;
    const double span = m.release_max - m.release_min;
    for (int j = 0; j < r_count; ++j) target[j] = mid + target[j] * span / 2.0;
    return true;
  }
  int g = OvGeneSize();
  if (g == 1) g = c->length / r_count;
  if (g > kWidestWordField) {
    // Reads only the chromosome and the run's settings.
    for (int j = 0; j < r_count; ++j) target[j] = ReservoirDecode(c, j);
  } else {
    DecodeFields(m, c, g, target);
  }
  return true;
}

// Whether month j, with release r, would change anything when borrowing visits it: it gives water
// (r - a > 0, or NaN, which takes all that is asked), or r - a is -0, which the visit turns into +0.
// A month that would not change never does again: visits leave it as it is.
static inline bool CanGive(double r, double a) {
  const double d = r - a;
  return !(d < 0.0) && !(d == 0.0 && !std::signbit(d));
}

// ReservoirBorrow over the months that can still give, latest first. The months it passes over
// would give nothing; the storage and borrowable amounts it would raise and lower there are not
// read by the score, and the latest month's borrowable amount is `available`.
static double Borrow(double x, double a, double& available, int& latest, double* release, int* giver) {
  const double q = x < available ? x : available;
  if (!(q > 0.0)) return q;
  available -= q;
  double c = q;
  int* link = &latest;  // what points at month j
  for (int j = latest; j >= 0 && c > 0.0; j = giver[j]) {
    double e = release[j] - a;
    if (!(e < c)) e = c;
    if (e < 0.0) e = 0.0;
    release[j] -= e;
    c -= e;
    if (CanGive(release[j], a)) {
      link = &giver[j];
    } else {
      *link = giver[j];
    }
  }
  return q;
}

// Penalty mode moves no water, so each month's release is final when it is made.
static void SimulateWithoutBorrowing(const ReservoirModel& m, const double* target, double* firm) {
  const int t_count = m.month_count;
  const int r_count = m.decision_count;
  const double k_cap = m.capacity;
  const double* inflow = m.inflow;
  const double* evaporation = m.evaporation;
  double s = m.initial_storage;
  int r = 0;
  for (int i = 0; i < t_count; ++i) {
    const double w = s + inflow[i] - evaporation[i];
    const double goal = target[r];
    const double rel = w < goal ? w : goal;
    double st = w - rel;
    if (st > k_cap) st = k_cap;
    // Written as a choice rather than a branch: whether the water meets the target is the least
    // predictable test of the month.
    firm[r] = rel < firm[r] ? rel : firm[r];
    s = st;
    if (++r == r_count) r = 0;
  }
}

static void SimulateWithBorrowing(const ReservoirModel& m, const double* target, double* firm, ReservoirWork* work) {
  const int t_count = m.month_count;
  const int r_count = m.decision_count;
  const double a = m.release_min;
  const double k_cap = m.capacity;
  double* release = work->release;
  int* giver = work->giver;
  double s = m.initial_storage;
  double available = 0.0;  // the borrowable amount of the month before
  int latest = -1;         // the latest month that can give
  int r = 0;
  for (int i = 0; i < t_count; ++i) {
    double w = s + m.inflow[i] - m.evaporation[i];
    const double goal = target[r];
    double rel = w < goal ? w : goal;
    if (rel < a) {
      double b = Borrow(a - rel, a, available, latest, release, giver);
      rel += b;
      w += b;
    }
    if (i == t_count - 1 && m.final_storage_target > w - rel) {
      w += Borrow(m.final_storage_target - (w - rel), a, available, latest, release, giver);
    }
    release[i] = rel;
    double st = w - rel;
    if (st > k_cap) st = k_cap;
    const double surplus = rel > a ? rel - a : 0.0;
    const double room = k_cap - st;
    const double grown = available + surplus;
    available = grown < room ? grown : room;
    if (CanGive(rel, a)) {
      giver[i] = latest;
      latest = i;
    }
    s = st;
    if (++r == r_count) r = 0;
  }
  r = 0;
  for (int i = 0; i < t_count; ++i) {
    if (release[i] < firm[r]) firm[r] = release[i];
    if (++r == r_count) r = 0;
  }
}

static double Score(const ReservoirModel& m, const double* firm) {
  const int r_count = m.decision_count;
  const double a = m.release_min;
  const double penalty = -(m.release_max * m.penalty_weight) / r_count;
  double fitness = 0.0;
  for (int j = 0; j < r_count; ++j) {
    // Both sides worked out and one chosen, which costs less than a mispredicted branch.
    const double share = firm[j] / r_count;
    fitness += firm[j] - a >= a / -1000.0 ? share : penalty;
  }
  return fitness;
}

static double Evaluate(const ReservoirModel& m, ReservoirWork* work) {
  const int r_count = m.decision_count;
  for (int j = 0; j < r_count; ++j) work->firm[j] = work->target[j];
  if (m.penalty_weight > 0.0) {
    SimulateWithoutBorrowing(m, work->target, work->firm);
  } else {
    SimulateWithBorrowing(m, work->target, work->firm, work);
  }
  return Score(m, work->firm);
}

double ReservoirEvaluate(OvChromosome* c, ReservoirWork* work) {
  const ReservoirModel& m = ReservoirModelInForce();
  DecodeTargets(m, c, work->target, true);
  return Evaluate(m, work);
}

bool ReservoirFits(const OvChromosome* c) {
  const ReservoirModel& m = ReservoirModelInForce();
  const int r = m.decision_count;
  if (m.family == RESERVOIR_BITWISE) return c->length % r == 0 && c->length >= r;
  return OvGeneSize() >= 1 && OvGeneCount(c) == r;
}

int ReservoirFitnessParallel(OvChromosome* c, double* fitness, int worker) {
  const ReservoirModel& m = ReservoirModelInForce();
  if (worker < 0 || worker >= m.work_count || m.work == nullptr || m.decision_count < 1) return 1;
  if (!ReservoirFits(c)) return 1;
  ReservoirWork* work = &m.work[worker];
  if (!DecodeTargets(m, c, work->target, false)) return 1;
  *fitness = Evaluate(m, work);
  return 0;
}
