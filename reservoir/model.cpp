// The reservoir's month-by-month water balance, borrowing, target decoding and scoring.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/actions.h"
#include "reservoir/reservoir.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

#include "engine/engine.h"
#include "gateway/mex_api.h"

[[noreturn]] static void ReservoirHostFail(const char* message) {
  mexErrMsgIdAndTxt("tarnel:model", "%s", message);
  std::abort();  // not reached: the host's error exit ends the call
}

static const char reservoir_key = 0;

void ReservoirFail(const char* message) {
  ReservoirModelInForce().fail(message);
  std::abort();  // a fail that returned would leave the run reading what it must not
}

// Empty until a run's inputs are read; the host's memory and error exit until a host gives others.
ReservoirModel& ReservoirModelInForce() {
  struct Held {
    ReservoirModel model{};
    Held() {
      model.host_allocate = mxCalloc;
      model.host_free = mxFree;
      model.fail = ReservoirHostFail;
    }
  };
  return OvEngineHostData<Held>(&reservoir_key).model;
}

int ReservoirFamilyOf(const char* family_word) {
  if (family_word == nullptr) return RESERVOIR_INTEGER;
  if (std::strcmp(family_word, "bitwise") == 0) return RESERVOIR_BITWISE;
  if (std::strcmp(family_word, "real") == 0) return RESERVOIR_REAL;
  return RESERVOIR_INTEGER;
}

void ReservoirSetScalars(double capacity, double initial_storage, double final_storage_target,
                         double release_min, double release_max, double decision_mode,
                         double penalty_weight, int rows) {
  ReservoirModel& m = ReservoirModelInForce();
  m.capacity = capacity < 0.0 ? 0.0 : capacity;
  m.initial_storage = initial_storage > m.capacity ? m.capacity : initial_storage;
  m.final_storage_target = final_storage_target > m.capacity ? m.capacity : final_storage_target;
  m.release_min = release_min < 0.0 ? 0.0 : release_min;
  m.release_max = release_max < 0.0 ? 0.0 : release_max;
  if (m.release_min > m.release_max) {
    double t = m.release_min;
    m.release_min = m.release_max;
    m.release_max = t;
  }
  // Truncation toward zero lands in 1..3 exactly when the value lies in [1, 4); testing the
  // range first keeps huge values from overflowing the conversion.
  m.decision_mode = (decision_mode >= 1.0 && decision_mode < 4.0) ? static_cast<int>(decision_mode) : 3;
  m.penalty_weight = penalty_weight > 0.0 ? penalty_weight : 0.0;
  switch (m.decision_mode) {
    case 1: m.decision_count = 1; break;
    case 2: m.decision_count = rows; break;
    default: m.decision_count = m.month_count; break;
  }
}

// Unsigned value of w bits as a double, for fields wider than 32 bits.
static double WideUnsigned(const unsigned char* bits, int p, int w) {
  double h = 0.0;
  for (int q = p; q < p + w; ++q) h = h * 2.0 + OvBitGet(bits, q);
  return h;
}

// From this width on 2^w is beyond the double range, and (h - half) / half would be NaN.
static const int kWidestExactField = 1024;

// (h - half) / half for a field of at least kWidestExactField bits, worked out as 2x - 1 with x
// = h / 2^w from the field's leading bits: the bits after them, and the 2^-w that the exact
// value differs by, lie below what a double holds next to 1.
static double WideFieldPosition(const unsigned char* bits, int p) {
  const int lead = kWidestExactField - 1;
  return 2.0 * std::ldexp(WideUnsigned(bits, p, lead), -lead) - 1.0;
}

double ReservoirDecode(OvChromosome* c, int i) {
  const ReservoirModel& m = ReservoirModelInForce();
  double e;
  if (m.family == RESERVOIR_REAL) {
    e = OvActions.datatype_get_real(c->bits, i);
  } else {
    int g = OvGeneSize();
    if (g == 1) g = c->length / m.decision_count;
    if (g < kWidestExactField) {
      const double h = g <= 32 ? static_cast<double>(static_cast<uint32_t>(OvBitsToUnsigned(c->bits, i * g, g)))
                               : WideUnsigned(c->bits, i * g, g);
      double half = (std::ldexp(1.0, g) - 1.0) / 2.0;
      e = (h - half) / half;
    } else {
      e = WideFieldPosition(c->bits, i * g);
    }
  }
  return (m.release_min + m.release_max) / 2.0 + e * (m.release_max - m.release_min) / 2.0;
}

double ReservoirBorrow(int k, double x) {
  ReservoirModel& m = ReservoirModelInForce();
  const double available = k > 0 ? m.borrowable[k - 1] : 0.0;
  const double q = x < available ? x : available;
  if (!(q > 0.0)) return q;
  const double a = m.release_min;
  double c = q;
  for (int j = k - 1; j >= 0 && c > 0.0; --j) {
    double e = m.release[j] - a;
    if (!(e < c)) e = c;
    if (e < 0.0) e = 0.0;
    m.release[j] -= e;
    m.storage[j] += c;
    m.borrowable[j] -= c;
    c -= e;
  }
  return q;
}

void ReservoirSimulate() {
  ReservoirModel& m = ReservoirModelInForce();
  const int t_count = m.month_count;
  const int r_count = m.decision_count;
  const double a = m.release_min;
  const double k_cap = m.capacity;
  const bool borrowing = !(m.penalty_weight > 0.0);
  const size_t bytes = static_cast<size_t>(t_count) * sizeof(double);
  std::memset(m.release, 0, bytes);
  std::memset(m.storage, 0, bytes);
  std::memset(m.spill, 0, bytes);
  std::memset(m.borrowable, 0, bytes);
  double s = m.initial_storage;
  int r = 0;             // i mod R, kept by wrapping instead of dividing
  for (int i = 0; i < t_count; ++i) {
    double w = s + m.inflow[i] - m.evaporation[i];
    const double goal = m.target[r];
    double rel = w < goal ? w : goal;
    if (borrowing) {
      if (rel < a) {
        double b = ReservoirBorrow(i, a - rel);
        rel += b;
        w += b;
      }
      // The last month also tries to reach the final storage target, measured against
      // its own end storage so that only the water actually missing is taken back.
      if (i == t_count - 1 && m.final_storage_target > w - rel) {
        w += ReservoirBorrow(i, m.final_storage_target - (w - rel));
      }
    }
    m.release[i] = rel;
    double st = w - rel;
    if (st > k_cap) {
      m.spill[i] = st - k_cap;
      st = k_cap;
    }
    m.storage[i] = st;
    const double surplus = rel > a ? rel - a : 0.0;
    const double room = k_cap - st;
    // Read after this month's borrowing, which lowers the months before it.
    const double grown = (i > 0 ? m.borrowable[i - 1] : 0.0) + surplus;
    m.borrowable[i] = grown < room ? grown : room;
    s = st;
    if (++r == r_count) r = 0;
  }
}

// Scores the targets now held in target[0 .. R-1] after a simulation; the targets are
// replaced by their firm releases.
double ReservoirScore() {
  ReservoirModel& m = ReservoirModelInForce();
  const int t_count = m.month_count;
  const int r_count = m.decision_count;
  int r = 0;
  for (int i = 0; i < t_count; ++i) {
    if (m.release[i] < m.target[r]) m.target[r] = m.release[i];
    if (++r == r_count) r = 0;
  }
  const double a = m.release_min;
  const double penalty = -(m.release_max * m.penalty_weight) / r_count;
  double fitness = 0.0;
  for (int j = 0; j < r_count; ++j) {
    if (m.target[j] - a >= a / -1000.0) {
      fitness += m.target[j] / r_count;
    } else {
      fitness += penalty;
    }
  }
  return fitness;
}
