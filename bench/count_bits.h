// Set bits of a packed bit string, for the OneMax fitness of the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>

// Eight bytes at a time; no popcount instruction is assumed.
inline int CountWord(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

inline int CountBits(const unsigned char* bits, int bytes) {
  int ones = 0, b = 0;
  for (; b + 8 <= bytes; b += 8) {
    uint64_t x;
    std::memcpy(&x, bits + b, 8);
    ones += CountWord(x);
  }
  if (b < bytes) {
    uint64_t x = 0;
    std::memcpy(&x, bits + b, static_cast<size_t>(bytes - b));
    ones += CountWord(x);
  }
  return ones;
}
