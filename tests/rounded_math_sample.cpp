// The engine's log, exp and pow at COUNT arguments of each of the engine's kinds, one line of bits
// per value, for scripts/windows_check to compare between the Linux and the Windows build.
//
//   rounded_math_sample COUNT
//
// The arguments come from the 64-bit Mersenne Twister's raw outputs, which the C++ standard fixes,
// so both builds see the same ones. On standard error: how often the platform's own log, exp and
// pow give other bits than ours.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/rounded_math.h"

namespace {

std::mt19937_64 source(20270104);

double Unit() { return static_cast<double>(source() >> 11) * 0x1p-53; }

// From 2^lo to 2^hi, even in the exponent, built from bits (no library function of the platform).
double Spread(int lo, int hi) {
  const uint64_t exponent = static_cast<uint64_t>(1023 + lo + static_cast<int>(source() % static_cast<uint64_t>(hi - lo)));
  double power;
  const uint64_t bits = exponent << 52;
  std::memcpy(&power, &bits, sizeof power);
  return (1.0 + Unit()) * power;
}

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

long differ[3] = {0, 0, 0};

void Print(int kind, double ours, double platform) {
  std::printf("%016" PRIx64 "\n", Bits(ours));
  if (Bits(ours) != Bits(platform)) ++differ[kind];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    // The polar method's s from two 15-bit draws, 1 - p, an annealing exponent.
    double s;
    do {
      const double x = 2.0 * (static_cast<double>(source() >> 49) * 0.000030517578125) - 1.0;
      const double y = 2.0 * (static_cast<double>(source() >> 49) * 0.000030517578125) - 1.0;
      s = x * x + y * y;
    } while (!(s < 1.0) || s == 0.0);
    Print(0, OvLog(s), std::log(s));
    const double keep = 1.0 - Spread(-40, 0) * 0.5;
    Print(0, OvLog(keep), std::log(keep));
    const double a = -std::fmin(Spread(-60, 10), 750.0);
    Print(1, OvExp(a), std::exp(a));
    // A decay over generations, a geometric ratio and its power.
    const double decay = 0.9 + 0.0999 * Unit(), generation = static_cast<double>(source() % 30001);
    Print(2, OvPow(decay, generation), std::pow(decay, generation));
    const double base = 1.0 / (1.0 + Spread(-20, 10)), root = 1.0 / static_cast<double>(source() % 4999 + 1);
    Print(2, OvPow(base, root), std::pow(base, root));
    const double r = Unit(), n = static_cast<double>(source() % 4999 + 2);
    Print(2, OvPow(r, n), std::pow(r, n));
  }
  std::fprintf(stderr, "the platform's log differs from ours at %ld of %ld arguments, exp at %ld of %ld, pow at %ld of %ld\n",
               differ[0], 2 * count, differ[1], count, differ[2], 3 * count);
  return 0;
}
