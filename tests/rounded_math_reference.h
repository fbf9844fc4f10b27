// The correctly rounded log, exp and pow of MPFR, the reference the engine's own are held to, and
// the argument ranges the engine calls them with.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace ovtest {

enum class RoundedFunction { kLog, kExp, kPow };

// MPFR with the exponent range of doubles, so that subnormal results round as a double's do.
inline double Reference(RoundedFunction f, double x, double y = 0.0) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t a, b, r;
  mpfr_inits2(53, a, b, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  int inexact = f == RoundedFunction::kLog   ? mpfr_log(r, a, MPFR_RNDN)
                : f == RoundedFunction::kExp ? mpfr_exp(r, a, MPFR_RNDN)
                                             : mpfr_pow(r, a, b, MPFR_RNDN);
  inexact = mpfr_subnormalize(r, inexact, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return d;
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// The engine's arguments, drawn as it draws them.
struct EngineArguments {
  std::mt19937_64 source;
  explicit EngineArguments(uint64_t seed) : source(seed) {}
  double Unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(source); }
  int Integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(source); }
  // 2^lo to 2^hi, even in the exponent.
  double Spread(double lo, double hi) { return std::exp2(lo + (hi - lo) * Unit()); }

  // The polar method's s = x^2 + y^2 below 1, x and y 2 k / 32768 - 1 from 15-bit draws.
  double GaussianS() {
    for (;;) {
      const double x = 2.0 * (Integer(0, 32767) * 0.000030517578125) - 1.0;
      const double y = 2.0 * (Integer(0, 32767) * 0.000030517578125) - 1.0;
      const double s = x * x + y * y;
      if (s < 1.0 && s != 0.0) return s;
    }
  }
  // 1 - p for a mutation probability p per position.
  double KeepProbability() { return 1.0 - Spread(-40.0, 0.0) * (1.0 - 1e-9); }
  // -delta / temperature of the annealed condition: fitness gaps over temperatures, 2^-60 to 750.
  double AnnealingExponent() { return -std::fmin(Spread(-60.0, 9.6), 750.0); }
  // A decay rate (mutation or annealing) and a generation.
  void Decay(double* base, double* generation) {
    *base = Unit() < 0.5 ? 0.9 + 0.0999 * Unit() : 0.5 + Unit();
    *generation = Integer(0, 30000);
  }
  // rank_geometric: (1 / bias)^(1 / (n - 1)) for bias above 1, and r^n.
  void GeometricRatio(double* base, double* exponent) {
    *base = 1.0 / (1.0 + Spread(-20.0, 10.0));
    *exponent = 1.0 / (Integer(2, 5000) - 1);
  }
  void GeometricPower(double* base, double* exponent) {
    *base = Unit() < 0.5 ? Unit() : 1.0 - Spread(-30.0, -1.0);
    *exponent = Integer(2, 5000);
  }
};

}  // namespace ovtest
