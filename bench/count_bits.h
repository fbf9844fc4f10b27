// Set bits of a packed bit string, for the OneMax fitness of the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>

// Eight bytes at a time without a popcount instruction: the fallback.
inline int CountWord(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

inline int CountBitsPortable(const unsigned char* bits, int bytes) {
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

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same count with the compiler's popcount, compiled for the instruction; used only when the
// processor reports it.
__attribute__((target("popcnt"))) inline int CountBitsPopcnt(const unsigned char* bits, int bytes) {
  int ones = 0, b = 0;
  for (; b + 8 <= bytes; b += 8) {
    unsigned long long x;
    std::memcpy(&x, bits + b, 8);
    ones += __builtin_popcountll(x);
  }
  if (b < bytes) {
    unsigned long long x = 0;
    std::memcpy(&x, bits + b, static_cast<size_t>(bytes - b));
    ones += __builtin_popcountll(x);
  }
  return ones;
}

inline bool HavePopcnt() {
  static const bool have = __builtin_cpu_supports("popcnt");
  return have;
}

inline int CountBits(const unsigned char* bits, int bytes) {
  return HavePopcnt() ? CountBitsPopcnt(bits, bytes) : CountBitsPortable(bits, bytes);
}
#else
inline int CountBits(const unsigned char* bits, int bytes) { return CountBitsPortable(bits, bytes); }
#endif
