// The 15-bit generator and the random primitives every operator draws from.
#pragma once

#include <cstdint>

// The engine's generator part: the state and the second deviate of the last polar-method pair.
struct OvRandomState {
  uint32_t state = 0;
  int normal_cached = 0;
  double normal_cache = 0.0;
};

// The generator of the engine in force (defined with the engine record).
inline OvRandomState& OvRandom();

// One draw from a state kept by the caller: a loop of draws keeps the state in a register and
// stores it back once, which gives the same sequence as drawing one at a time.
inline int OvRandomDrawFrom(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 32767u);
}

inline int OvRandomDraw() { return OvRandomDrawFrom(OvRandom().state); }

// The state k draws on from state, in one multiply and add (k from 0 to 8): the rule applied k
// times is state * a^k + c * (a^(k-1) + ... + 1), all modulo 2^32.
struct OvRandomStep {
  uint32_t multiplier;
  uint32_t increment;
};
constexpr OvRandomStep OvRandomSteps(int k) {
  OvRandomStep step{1u, 0u};
  for (int i = 0; i < k; ++i) step = {step.multiplier * 214013u, step.increment * 214013u + 2531011u};
  return step;
}
inline uint32_t OvRandomJump(uint32_t state, int k) {
  static constexpr OvRandomStep steps[9] = {OvRandomSteps(0), OvRandomSteps(1), OvRandomSteps(2),
                                            OvRandomSteps(3), OvRandomSteps(4), OvRandomSteps(5),
                                            OvRandomSteps(6), OvRandomSteps(7), OvRandomSteps(8)};
  return state * steps[k].multiplier + steps[k].increment;
}

inline double OvRandomUnit() { return OvRandomDraw() * 0.000030517578125; }
inline int OvRandomBit() { return (OvRandomDraw() >> 12) & 1; }
// n is taken as an unsigned 32-bit number.
inline int OvRandomBelow(int n) {
  double scaled = OvRandomUnit() * static_cast<double>(static_cast<uint32_t>(n));
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(scaled)));
}
// The count is formed in 64 bits so that the full 32-bit range (2^32 values) is drawable;
// every count that fits 32 bits behaves exactly as the unsigned 32-bit form.
inline int OvRandomBetween(int a, int b) {
  int64_t count = static_cast<int64_t>(b) - a + 1;
  double n = count == 4294967296LL ? 4294967296.0 : static_cast<double>(static_cast<uint32_t>(count));
  int64_t offset = static_cast<int64_t>(OvRandomUnit() * n);
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(offset));
}
double OvRandomNormal();
inline double OvRandomGaussian(double sd) { return OvRandomNormal() * sd; }
void OvSeedGenerator(uint32_t seed);
int OvSeedRandom();

#include "engine/engine.h"
