// The 15-bit generator and the random primitives every operator draws from.
#pragma once

#include <cstdint>

extern uint32_t ov_random_state;
extern int ov_normal_cached;
extern double ov_normal_cache;

inline int OvRandomDraw() {
  ov_random_state = ov_random_state * 214013u + 2531011u;
  return static_cast<int>((ov_random_state >> 16) & 32767u);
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
