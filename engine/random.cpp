// Generator state, the polar-method normal deviate and seeding.
#include "engine/random.h"

#include <cmath>
#include <ctime>

#include "engine/rounded_math.h"
#include "params/parameters.h"


// Each accepted point gives two deviates: y * d is returned now and x * d is kept, so the next
// call draws nothing.
double OvRandomNormal() {
  if (ov_engine->random.normal_cached) {
    ov_engine->random.normal_cached = 0;
    return ov_engine->random.normal_cache;
  }
  double x, y, s;
  do {
    x = 2.0 * OvRandomUnit() - 1.0;
    y = 2.0 * OvRandomUnit() - 1.0;
    s = x * x + y * y;
  } while (!(s < 1.0) || s == 0.0);
  // Here 0 < s < 1, so the logarithm is finite and negative and the root is real.
  double d = std::sqrt(-2.0 * OvLog(s) / s);
  ov_engine->random.normal_cache = x * d;
  ov_engine->random.normal_cached = 1;
  return y * d;
}

void OvSeedGenerator(uint32_t seed) { ov_engine->random.state = seed; }

int OvSeedRandom() {
  // OvSeedGenerator leaves the cache alone; without this, the first deviate after seeding could
  // come from the old sequence.
  ov_engine->random.normal_cached = 0;
  uint32_t seed = OvParams.autoseed ? static_cast<uint32_t>(std::time(nullptr))
                                    : static_cast<uint32_t>(OvParams.seed);
  OvSeedGenerator(seed);
  return 0;
}
