// Generator state, the polar-method normal deviate and seeding.
#include "engine/random.h"

#include <cmath>
#include <ctime>

#include "params/parameters.h"

// Normal deviates are made in pairs from one accepted point: one is returned, the other cached for
// the next call, which then draws nothing.
uint32_t ov_random_state = 0;
int ov_normal_cached = 0;
double ov_normal_cache = 0.0;

double OvRandomNormal() {
  if (ov_normal_cached) {
    ov_normal_cached = 0;
    return ov_normal_cache;
  }
  double x, y, s;
  do {
    x = 2.0 * OvRandomUnit() - 1.0;
    y = 2.0 * OvRandomUnit() - 1.0;
    // Two draws of 16384 give s = 0, which would divide by zero below.
    s = x * x + y * y;
  } while (!(s < 1.0) || s == 0.0);
  double d = std::sqrt(-2.0 * std::log(s) / s);
  ov_normal_cache = x * d;
  ov_normal_cached = 1;
  return y * d;
}

void OvSeedGenerator(uint32_t seed) { ov_random_state = seed; }

int OvSeedRandom() {
  // A deviate cached under the earlier state would otherwise be returned first after reseeding.
  ov_normal_cached = 0;
  uint32_t seed = OvParams.autoseed ? static_cast<uint32_t>(std::time(nullptr))
                                    : static_cast<uint32_t>(OvParams.seed);
  OvSeedGenerator(seed);
  return 0;
}
